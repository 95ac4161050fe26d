// A generated record file (--linhas N; without it, 1,000,000 lines) imported into a new period,
// then the period's automatic calculations run over it. Prints the import's seconds, each phase
// of the calculations with its seconds, their total against the import's, and the calculations'
// own peak memory (the high-water mark reset just before they start).

#include "../comum/ambiente_importacao.h"
#include "../comum/memoria.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm_consulta.h"
#include "generation/calculos/motor_geracao.h"
#include "generation/calculos/prepara_automaticos.h"
#include "generation/tests/periodo_aberto.h"
#include "generation/util_validacao.h"
#include "reading/importacao_arquivo.h"
#include "tools/gera_registros/gera_registros.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

using namespace tavir;

namespace {

int mede(qint64 qtd)
{
    QTemporaryDir raiz;
    bench::TAmbienteImportacao amb(raiz.path(), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
    TOpcoesGeracaoRegistros o;
    o.QtdLinhas = qtd;
    o.TodosRegistros = true;
    const QString entrada = raiz.path() + QStringLiteral("/registros.txt");
    const qint64 linhas = geraArquivoRegistros(entrada, o).QtdLinhas;

    QElapsedTimer t;
    t.start();
    TOpcoesImportacaoArquivo op;
    op.Arquivo = entrada;
    op.PastaRegras = amb.pastaRegras();
    op.Pergunta = [](const QString &) { return true; };
    const TResultadoImportacaoArquivo imp = TImportacaoArquivo(amb.dm()).Executa(op);
    const double segImportacao = double(t.nsecsElapsed()) / 1e9;
    if (!imp.Importado)
        throw std::runtime_error("import failed: " + imp.Erro.toStdString());

    TDM &dm = amb.dm();
    TDMConsulta consulta(dm);
    test::abrePeriodoGeracao(dm, imp.Movimento);

    std::vector<std::pair<QString, double>> fases;
    QElapsedTimer fase;
    TPreparaAutomaticos runner(dm);
    runner.Progresso = [&](const QString &pFase, int) {
        if (!fases.empty())
            fases.back().second = double(fase.nsecsElapsed()) / 1e9;
        fases.emplace_back(pFase, 0.0);
        fase.restart();
    };
    // What the import freed goes back to the system first, so the mark starts from what is live.
    malloc_trim(0);
    if (!bench::zeraPico())
        throw std::runtime_error("/proc/self/clear_refs cannot be written");
    const long base = bench::picoKb();
    fase.start();
    t.restart();
    const bool ok = runner.executaCalculosAutomaticos(true, false, false);
    const double segCalculos = double(t.nsecsElapsed()) / 1e9;
    if (!fases.empty())
        fases.back().second = double(fase.nsecsElapsed()) / 1e9;
    const long pico = bench::picoKb();
    TUtilValidacao::RegistrarContextoAplicacao(nullptr);

    std::printf("%lld linhas: importação %.2f s\n", static_cast<long long>(linhas), segImportacao);
    for (const auto &[nome, seg] : fases)
        std::printf("  %-45s %8.2f s\n", nome.toUtf8().constData(), seg);
    std::printf("cálculos %s: %.2f s (razão cálculos/importação %.2f); pico de memória %.1f MB (%.1f MB acima do início)\n",
                ok ? "concluídos" : runner.Resultado().Mensagem.toUtf8().constData(), segCalculos, segCalculos / segImportacao,
                double(pico) / 1024.0, double(pico - base) / 1024.0);
    std::fflush(stdout);
    return ok && segCalculos < segImportacao ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    qint64 linhas = 1000000;
    for (int i = 1; i + 1 < argc; ++i)
        if (std::strcmp(argv[i], "--linhas") == 0)
            linhas = std::atoll(argv[i + 1]);
    try {
        return mede(linhas);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
