// A generated record file (--linhas N; without it, 250,000 and then 1,000,000 lines) imported
// into a new period, then the period written back out as one file through the block generators,
// validated and compared with the file that went in. Prints the import's and the generation's
// lines per second, the generation's own peak memory (the high-water mark reset just before it)
// and whether every line came back the same.

#include "../comum/ambiente_importacao.h"
#include "../comum/memoria.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/gerador_periodo.h"
#include "generation/tests/periodo_aberto.h"
#include "generation/util_validacao.h"
#include "reading/importacao_arquivo.h"
#include "tools/gera_registros/gera_registros.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <malloc.h>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

using namespace tavir;

namespace {

struct TMedida
{
    qint64 linhas = 0;
    double segundosImportacao = 0, segundosGeracao = 0;
    long picoGeracaoKb = 0, inicioGeracaoKb = 0;
    qint64 diferentes = 0;
    bool mesmoTamanho = false;
    int criticas = 0;
};

TResultadoImportacaoArquivo importa(bench::TAmbienteImportacao &amb, const QString &arquivo, bool soValidar)
{
    TOpcoesImportacaoArquivo op;
    op.Arquivo = arquivo;
    op.PastaRegras = amb.pastaRegras();
    op.Pergunta = [](const QString &) { return true; };
    op.SoValidar = soValidar;
    return TImportacaoArquivo(amb.dm()).Executa(op);
}

TMedida mede(qint64 qtd)
{
    QTemporaryDir raiz;
    bench::TAmbienteImportacao amb(raiz.path(), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
    TMedida r;
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = qtd;
    const QString entrada = raiz.path() + QStringLiteral("/registros.txt");
    r.linhas = geraArquivoRegistros(entrada, o).QtdLinhas;

    QElapsedTimer t;
    t.start();
    const TResultadoImportacaoArquivo imp = importa(amb, entrada, false);
    r.segundosImportacao = double(t.nsecsElapsed()) / 1e9;
    if (!imp.Importado)
        throw std::runtime_error("import failed: " + imp.Erro.toStdString() + " " + imp.Criticas.mid(0, 5).join(QLatin1Char('\n')).toStdString());

    // The imported period opened as the program opens it.
    TDM &dm = amb.dm();
    TDMConsulta consulta(dm);
    test::abrePeriodoGeracao(dm, imp.Movimento);

    const QString saida = raiz.path() + QStringLiteral("/periodo.txt");
    // What the import freed goes back to the system first, so the mark starts from what is live.
    malloc_trim(0);
    if (!bench::zeraPico())
        throw std::runtime_error("/proc/self/clear_refs cannot be written");
    const long base = bench::picoKb();
    t.restart();
    gerarArquivoPeriodoCompleto(dm, saida);
    r.segundosGeracao = double(t.nsecsElapsed()) / 1e9;
    r.picoGeracaoKb = bench::picoKb();
    r.inicioGeracaoKb = base;
    TUtilValidacao::RegistrarContextoAplicacao(nullptr);

    const TResultadoImportacaoArquivo val = importa(amb, saida, true);
    r.criticas = int(val.Criticas.size()) + (val.Erro.isEmpty() ? 0 : 1);

    QFile a(entrada), b(saida);
    if (!a.open(QIODevice::ReadOnly) || !b.open(QIODevice::ReadOnly))
        throw std::runtime_error("the files cannot be read back");
    r.mesmoTamanho = a.size() == b.size();
    for (;;) {
        const QByteArray la = a.readLine(), lb = b.readLine();
        if (la.isEmpty() && lb.isEmpty())
            break;
        if (la != lb)
            ++r.diferentes;
    }
    return r;
}

void imprime(const TMedida &m)
{
    std::printf("%lld linhas: importação %.2f s, %.0f linhas/s; geração %.2f s, %.0f linhas/s (razão geração/importação %.2f); "
                "pico de memória da geração %.1f MB (%.1f MB acima do início); críticas %d; linhas diferentes %lld%s\n",
                static_cast<long long>(m.linhas), m.segundosImportacao, double(m.linhas) / m.segundosImportacao, m.segundosGeracao,
                double(m.linhas) / m.segundosGeracao, m.segundosImportacao / m.segundosGeracao, double(m.picoGeracaoKb) / 1024.0,
                double(m.picoGeracaoKb - m.inicioGeracaoKb) / 1024.0, m.criticas, static_cast<long long>(m.diferentes),
                m.diferentes == 0 && m.mesmoTamanho ? " (todas as linhas conferem)" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<qint64> tamanhos{250000, 1000000};
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--linhas") == 0)
            tamanhos = {std::atoll(argv[i + 1])};
    try {
        std::vector<TMedida> medidas;
        for (qint64 n : tamanhos) {
            medidas.push_back(mede(n));
            imprime(medidas.back());
        }
        if (medidas.size() == 2 && medidas[0].picoGeracaoKb > 0)
            std::printf("pico da geração a %lld linhas / a %lld linhas: %.3f (acima do início: %.3f)\n",
                        static_cast<long long>(medidas[1].linhas), static_cast<long long>(medidas[0].linhas),
                        double(medidas[1].picoGeracaoKb) / double(medidas[0].picoGeracaoKb),
                        double(medidas[1].picoGeracaoKb - medidas[1].inicioGeracaoKb) /
                            double(medidas[0].picoGeracaoKb - medidas[0].inicioGeracaoKb));
        bool ok = true;
        for (const TMedida &m : medidas)
            ok = ok && m.diferentes == 0 && m.mesmoTamanho && m.criticas == 0;
        return ok ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
}
