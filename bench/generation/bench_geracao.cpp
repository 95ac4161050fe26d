// A generated record file (--linhas N, more than one size allowed; without it, 1,000,000 and then
// 4,000,000 lines) imported into a new period, then the period written back out as one file
// through the block generators (--repeticoes R times, 3 by default: the fastest and the median
// are reported, since on a shared machine the same work can take very different times from one
// run to the next), validated and compared with the file that went in. Then the engine reads the
// same database out on its own (`gbak -b`, as many times) and the generation is set beside it.
// Prints, for each size:
//   - the import's and the generation's lines per second;
//   - the generation's wall and CPU seconds and its time as a multiple of `gbak -b`'s;
//   - the share of the generation's CPU that is the engine's, taken as the CPU of the bare engine
//     reading the same rows (`gbak -b`) over the CPU of the generation's process;
//   - the allocations per line (every malloc and operator new of the process is counted) and the
//     generation's own peak memory (the high-water mark reset just before it);
//   - whether every line came back the same;
// and, with two sizes, the peak at the larger over the peak at the smaller.
// Where the allocations come from: --amostra-alocacoes N FILE writes the call stack of every N-th
// allocation of the first generation to FILE.
// For a profile of the generations alone, start it under perf with a control pipe; the benchmark
// turns the sampling on just before each generation and off after it (--perf CTL ACK):
//   mkfifo ctl ack
//   perf record -g -D -1 --control=fifo:ctl,ack -o perf.data -- bench_geracao --linhas 1000000 --repeticoes 1 --perf ctl ack

#include "../comum/ambiente_importacao.h"
#include "../comum/contagem_alocacoes.h"
#include "../comum/controle_perf.h"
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

#include <sys/resource.h>
#include <sys/wait.h>
#include <fcntl.h>
#include <spawn.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <malloc.h>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

extern char **environ;

using namespace tavir;

namespace {

struct TTempo
{
    double parede = 0, cpu = 0;
};

struct TMedida
{
    qint64 linhas = 0;
    double segundosImportacao = 0;
    std::vector<TTempo> geracoes, gbak;
    unsigned long long alocacoes = 0;
    long picoGeracaoKb = 0, inicioGeracaoKb = 0;
    qint64 diferentes = 0;
    bool mesmoTamanho = false;
    int criticas = 0;
    QString erroGbak;
};

// The perf control pipe (--perf CTL ACK): sampling on and off around each generation.
bench::TControlePerf g_perf;
// --amostra-alocacoes N FILE: the call stack of every N-th allocation of the first generation.
unsigned long long g_amostraCada = 0;
int g_amostraSaida = -1;

double cpuProcesso()
{
    timespec ts{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double segundos(const timeval &t) { return double(t.tv_sec) + double(t.tv_usec) / 1e6; }

TResultadoImportacaoArquivo importa(bench::TAmbienteImportacao &amb, const QString &arquivo, bool soValidar)
{
    TOpcoesImportacaoArquivo op;
    op.Arquivo = arquivo;
    op.PastaRegras = amb.pastaRegras();
    op.Pergunta = [](const QString &) { return true; };
    op.SoValidar = soValidar;
    return TImportacaoArquivo(amb.dm()).Executa(op);
}

// `gbak -b` of the database into pCopia, in a process of its own that inherits the engine's
// settings (the configuration and lock folders) of this one: its wall and CPU seconds, or the
// error in pErro.
TTempo gbak(const QString &pBanco, const QString &pCopia, QString &pErro)
{
    QFile::remove(pCopia);
    const QByteArray banco = QFile::encodeName(pBanco), copia = QFile::encodeName(pCopia);
    const QByteArray saida = QFile::encodeName(pCopia + QStringLiteral(".log"));
    std::vector<char *> args{const_cast<char *>("gbak"), const_cast<char *>("-b"), const_cast<char *>("-user"),
                             const_cast<char *>("SYSDBA"), const_cast<char *>(banco.constData()),
                             const_cast<char *>(copia.constData()), nullptr};
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_addopen(&acoes, 1, saida.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    posix_spawn_file_actions_adddup2(&acoes, 1, 2);
    QElapsedTimer t;
    t.start();
    pid_t pid = 0;
    const int erro = posix_spawnp(&pid, "gbak", &acoes, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&acoes);
    TTempo r;
    if (erro != 0) {
        pErro = QStringLiteral("gbak não pôde ser iniciado (%1)").arg(QString::fromLocal8Bit(std::strerror(erro)));
        return r;
    }
    int estado = 0;
    rusage uso{};
    wait4(pid, &estado, 0, &uso);
    r.parede = double(t.nsecsElapsed()) / 1e9;
    r.cpu = segundos(uso.ru_utime) + segundos(uso.ru_stime);
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        QFile log(pCopia + QStringLiteral(".log"));
        log.open(QIODevice::ReadOnly);
        pErro = QStringLiteral("gbak falhou: ") + QString::fromLocal8Bit(log.readAll()).trimmed();
    }
    return r;
}

TMedida mede(qint64 qtd, int repeticoes)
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

    const QString saida = raiz.path() + QStringLiteral("/periodo.txt");
    {
        // The imported period opened as the program opens it.
        TDM &dm = amb.dm();
        TDMConsulta consulta(dm);
        test::abrePeriodoGeracao(dm, imp.Movimento);

        for (int i = 0; i < repeticoes; ++i) {
            // What the import (or the run before) freed goes back to the system first, so the
            // mark starts from what is live.
            malloc_trim(0);
            if (!bench::zeraPico())
                throw std::runtime_error("/proc/self/clear_refs cannot be written");
            const long base = bench::picoKb();
            const unsigned long long alocAntes = bench::alocacoes();
            const double cpuAntes = cpuProcesso();
            g_perf.envia("enable\n");
            if (i == 0 && g_amostraCada > 0)
                bench::amostraAlocacoes(g_amostraCada, g_amostraSaida);
            t.restart();
            gerarArquivoPeriodoCompleto(dm, saida);
            TTempo g;
            g.parede = double(t.nsecsElapsed()) / 1e9;
            bench::amostraAlocacoes(0, -1);
            g_perf.envia("disable\n");
            g.cpu = cpuProcesso() - cpuAntes;
            r.geracoes.push_back(g);
            // The allocations and the peak of the first run, which also prepares what later runs
            // find prepared.
            if (i == 0) {
                r.alocacoes = bench::alocacoes() - alocAntes;
                r.picoGeracaoKb = bench::picoKb();
                r.inicioGeracaoKb = base;
            }
        }
        TUtilValidacao::RegistrarContextoAplicacao(nullptr);
    }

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

    // The engine alone reads the same database out, once the data module has let it go.
    amb.encerra();
    for (int i = 0; i < repeticoes && r.erroGbak.isEmpty(); ++i)
        r.gbak.push_back(gbak(amb.banco(), raiz.path() + QStringLiteral("/periodo.fbk"), r.erroGbak));
    return r;
}

// The fastest run (least wall time) and the median wall time.
std::pair<TTempo, double> melhorEMediana(std::vector<TTempo> v)
{
    if (v.empty())
        return {};
    std::sort(v.begin(), v.end(), [](const TTempo &a, const TTempo &b) { return a.parede < b.parede; });
    const size_t meio = v.size() / 2;
    const double mediana = v.size() % 2 ? v[meio].parede : (v[meio - 1].parede + v[meio].parede) / 2;
    return {v.front(), mediana};
}

void imprime(const TMedida &m)
{
    const auto [g, gMediana] = melhorEMediana(m.geracoes);
    const auto [b, bMediana] = melhorEMediana(m.gbak);
    const double linhas = double(m.linhas);
    std::printf("%lld linhas: importação %.2f s, %.0f linhas/s\n", static_cast<long long>(m.linhas), m.segundosImportacao,
                linhas / m.segundosImportacao);
    std::printf("  geração (melhor de %zu): %.2f s, %.0f linhas/s (meta >= 80000), CPU %.2f s; mediana %.2f s, %.0f linhas/s\n",
                m.geracoes.size(), g.parede, linhas / g.parede, g.cpu, gMediana, linhas / gMediana);
    std::printf("  tempos das gerações:");
    for (const TTempo &x : m.geracoes)
        std::printf(" %.2f (CPU %.2f)", x.parede, x.cpu);
    std::printf(" s\n");
    if (!m.erroGbak.isEmpty()) {
        std::printf("  gbak -b: %s\n", qPrintable(m.erroGbak));
    } else if (b.parede > 0) {
        std::printf("  gbak -b do mesmo banco (melhor de %zu): %.2f s, CPU %.2f s; mediana %.2f s\n", m.gbak.size(), b.parede,
                    b.cpu, bMediana);
        std::printf("  geração / gbak -b: tempo %.2f× (meta <= 2.5×; medianas %.2f×), CPU %.2f×; parte do motor na CPU da "
                    "geração %.0f %% (CPU do gbak -b / CPU da geração)\n",
                    g.parede / b.parede, gMediana / bMediana, g.cpu / b.cpu, 100.0 * std::min(1.0, b.cpu / g.cpu));
    }
    std::printf("  alocações por linha %.2f; pico de memória da geração %.1f MB (%.1f MB acima do início)\n",
                double(m.alocacoes) / linhas, double(m.picoGeracaoKb) / 1024.0,
                double(m.picoGeracaoKb - m.inicioGeracaoKb) / 1024.0);
    std::printf("  críticas %d; linhas diferentes %lld%s\n", m.criticas, static_cast<long long>(m.diferentes),
                m.diferentes == 0 && m.mesmoTamanho ? " (todas as linhas conferem)" : "");
    std::fflush(stdout);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::vector<qint64> tamanhos;
    int repeticoes = 3;
    const char *perfCtl = nullptr, *perfAck = nullptr;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--linhas") == 0 && i + 1 < argc)
            tamanhos.push_back(std::atoll(argv[++i]));
        else if (std::strcmp(argv[i], "--repeticoes") == 0 && i + 1 < argc)
            repeticoes = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--perf") == 0 && i + 2 < argc) {
            perfCtl = argv[++i];
            perfAck = argv[++i];
        } else if (std::strcmp(argv[i], "--amostra-alocacoes") == 0 && i + 2 < argc) {
            g_amostraCada = std::strtoull(argv[++i], nullptr, 10);
            g_amostraSaida = ::open(argv[++i], O_WRONLY | O_CREAT | O_TRUNC, 0600);
        }
    }
    if (tamanhos.empty())
        tamanhos = {1000000, 4000000};
    if (perfCtl) {
        if (!g_perf.abre(perfCtl, perfAck)) {
            std::fprintf(stderr, "the perf control pipes cannot be opened\n");
            return 1;
        }
    }
    std::printf("perfil das gerações: mkfifo ctl ack; perf record -g -D -1 --control=fifo:ctl,ack -o perf.data -- %s "
                "--linhas N --repeticoes 1 --perf ctl ack; perf report --no-children --sort dso,sym\n",
                argv[0]);
    std::printf("origem das alocações: %s --linhas N --repeticoes 1 --amostra-alocacoes 1000 pilhas.txt (a pilha de "
                "uma alocação em cada 1000 da primeira geração)\n",
                argv[0]);
    try {
        std::vector<TMedida> medidas;
        for (qint64 n : tamanhos) {
            medidas.push_back(mede(n, repeticoes));
            imprime(medidas.back());
        }
        if (medidas.size() >= 2 && medidas[0].picoGeracaoKb > 0)
            std::printf("pico da geração a %lld linhas / a %lld linhas: %.3f (meta <= 1.1; acima do início: %.3f)\n",
                        static_cast<long long>(medidas.back().linhas), static_cast<long long>(medidas[0].linhas),
                        double(medidas.back().picoGeracaoKb) / double(medidas[0].picoGeracaoKb),
                        double(medidas.back().picoGeracaoKb - medidas.back().inicioGeracaoKb) /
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
