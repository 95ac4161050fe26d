// Validates generated record files of the test layout of 1 and 4 million lines and reports lines
// per second, megabytes per second, allocations per line and the peak memory of each file, beside
// the time of reading the same file once with no work (the floor). Each file is validated several
// times in a row: the fastest run and the median are reported, since on a shared machine the
// same work can take very different times from one run to the next. The critique list of every
// run is compared with the recorded one (testdata/golden/validador). The machine's load is printed
// beside the times. The files are written once into a private scratch folder and reused by later
// runs. The validations of each file run in a child process of their own, so that the peak memory
// reported belongs to that file alone. The floor's reading runs in the same process, outside the
// timed validations: a profile of the whole process shows its newline count (QtPrivate::count).
// The reference beside the figure is an awk pass (mawk, else gawk or awk) that counts the lines of
// each record id of the same file, run by the bench in the same run: the ratio of the fastest
// validation to the fastest of its passes is taken under one load.
//   bench_validador [--repeticoes N] [linhas...]      (default: 5 runs of 1000000 and 4000000)

#include "bench/comum/contagem_alocacoes.h"
#include "bench/validador/arquivos_bench.h"
#include "layout/contexto_zet.h"
#include "rules/criticas_zet.h"
#include "rules/tests/golden_criticas.h"
#include "rules/validador_zet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

using namespace tavir;
using tavir::bench::arquivoDe;

namespace {

// This program's path as it was started, for the profile command.
const char *g_programa = "bench_validador";

// The floor: the file read once in blocks, only its line breaks counted.
qint64 contaLinhas(const QString &pCaminho)
{
    QFile f(pCaminho);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 n = 0;
    QByteArray bloco(1 << 20, Qt::Uninitialized);
    qint64 lidos = 0;
    while ((lidos = f.read(bloco.data(), bloco.size())) > 0)
        n += QByteArrayView(bloco.constData(), lidos).count('\n');
    return n;
}

// The awk that counts the lines per record id: mawk (Debian's), else gawk or awk; empty without one.
QString programaAwk()
{
    for (const char *nome : {"mawk", "gawk", "awk"}) {
        const QString caminho = QStandardPaths::findExecutable(QString::fromLatin1(nome));
        if (!caminho.isEmpty())
            return caminho;
    }
    return {};
}

// One awk pass over the file, counting the lines of each record id; the seconds it took (the
// whole process: start, reading, counting, printing), or -1 when it did not run. pLinhas gets the
// sum of its counts, which must equal the file's line count.
double passagemAwk(const QString &pAwk, const QString &pCaminho, qint64 &pLinhas)
{
    pLinhas = 0;
    int tubo[2];
    if (pAwk.isEmpty() || pipe(tubo) != 0)
        return -1;
    const QByteArray programa = QFile::encodeName(pAwk);
    const QByteArray arquivo = QFile::encodeName(pCaminho);
    QElapsedTimer t;
    t.start();
    // Spawned, not forked: the copy of this process's tables (the layout loaded) is not timed.
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    posix_spawn_file_actions_adddup2(&acoes, tubo[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&acoes, tubo[0]);
    posix_spawn_file_actions_addclose(&acoes, tubo[1]);
    char separador[] = "-F|";
    char contagem[] = "{n[$2]++} END{for(k in n) print k, n[k]}";
    char *argumentos[] = {const_cast<char *>(programa.constData()), separador, contagem,
                          const_cast<char *>(arquivo.constData()), nullptr};
    pid_t filho = -1;
    const int erro = posix_spawn(&filho, programa.constData(), &acoes, nullptr, argumentos, environ);
    posix_spawn_file_actions_destroy(&acoes);
    close(tubo[1]);
    if (erro != 0) {
        close(tubo[0]);
        return -1;
    }
    QByteArray saida;
    char bloco[4096];
    ssize_t lidos = 0;
    while ((lidos = read(tubo[0], bloco, sizeof bloco)) > 0)
        saida.append(bloco, lidos);
    close(tubo[0]);
    int estado = 0;
    waitpid(filho, &estado, 0);
    const double s = double(t.nsecsElapsed()) / 1e9;
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
        return -1;
    for (const QByteArray &linha : saida.split('\n')) {
        const qsizetype espaco = linha.lastIndexOf(' ');
        if (espaco > 0)
            pLinhas += linha.mid(espaco + 1).toLongLong();
    }
    return s;
}

// The recorded list of this file, when there is one: "igual", "DIFERENTE" or "sem lista gravada".
const char *comparaGolden(qint64 pLinhas, const QString &pLista)
{
    const QString gravada = test::leGolden(QStringLiteral("gerado_%1.txt").arg(pLinhas));
    if (gravada.isNull())
        return "sem lista gravada";
    // A long list is recorded as its hash and size (1 and 4 million lines), a short one as it is.
    bool iguais = gravada == pLista;
    if (gravada.startsWith(QLatin1String("sha256 ")))
        iguais = gravada.section(QLatin1Char('\n'), 0, 0) ==
                 QStringLiteral("sha256 %1 tamanho %2").arg(QString::fromLatin1(test::hashTexto(pLista))).arg(pLista.size());
    return iguais ? "iguais às gravadas" : "DIFERENTES das gravadas";
}

// Runs in the child: reads the file (the floor) and validates it pRepeticoes times, then prints
// the figures.
int mede(qint64 pPedidas, const QString &pCaminho, int pRepeticoes)
{
    TContextoZET ctx;
    if (!bench::preparaContexto(ctx, pCaminho))
        return 1;
    const qint64 bytes = QFileInfo(pCaminho).size();
    QElapsedTimer t;
    qint64 linhas = 0;
    double piso = 0;
    for (int i = 0; i < 3; ++i) {
        t.start();
        linhas = contaLinhas(pCaminho);
        const double s = double(t.nsecsElapsed()) / 1e9;
        piso = i == 0 ? s : std::min(piso, s);
    }
    // The reference: three awk passes over the same file, the fastest kept.
    const QString awk = programaAwk();
    double tempoAwk = -1;
    qint64 linhasAwk = 0;
    for (int i = 0; i < 3; ++i) {
        const double s = passagemAwk(awk, pCaminho, linhasAwk);
        if (s < 0)
            break;
        tempoAwk = tempoAwk < 0 ? s : std::min(tempoAwk, s);
    }

    std::vector<double> tempos;
    unsigned long long alocacoes = 0;
    bool ok = true;
    bool todasIguais = true;
    const char *comparacao = "";
    QString primeiraLista;
    qint64 qtdErros = 0;
    QString primeiraCritica[5];
    quint64 linhaCritica[5] = {};
    int qtdMostradas = 0;
    for (int r = 0; r < pRepeticoes; ++r) {
        TValidadorZET v;
        // A plain validation: nothing reads the accumulators afterwards.
        v.setSoAgrupadoresLidos(true);
        const unsigned long long alocAntes = bench::alocacoes();
        t.restart();
        const bool valido = v.validarArquivo(&ctx, pCaminho, false);
        tempos.push_back(double(t.nsecsElapsed()) / 1e9);
        // The allocations of the first run, which also prepares what later runs find prepared.
        if (r == 0)
            alocacoes = bench::alocacoes() - alocAntes;
        QString lista = test::serializaCriticas(valido, v.QtdErrosValidacao(), *v.Criticas());
        if (r == 0) {
            comparacao = comparaGolden(pPedidas, lista);
            primeiraLista = std::move(lista);
            ok = valido;
            qtdErros = v.QtdErrosValidacao();
            for (int i = 0; i < v.Criticas()->Count() && i < 5; ++i, ++qtdMostradas) {
                linhaCritica[i] = static_cast<quint64>(v.Criticas()->getItem(i)->NumLinhaArquivo());
                primeiraCritica[i] = v.Criticas()->getItem(i)->MensagemErro();
            }
        } else if (lista != primeiraLista) {
            // Every run gives the first one's list (its validity and count of critiques included).
            todasIguais = false;
        }
    }
    std::vector<double> ordenados = tempos;
    std::sort(ordenados.begin(), ordenados.end());
    const double melhor = ordenados.front();
    const size_t meio = ordenados.size() / 2;
    const double mediana = ordenados.size() % 2 ? ordenados[meio] : (ordenados[meio - 1] + ordenados[meio]) / 2;

    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    const double mb = double(bytes) / 1e6;
    std::printf("%9lld linhas %8.1f MB  melhor de %d: %6.2f s %10.0f linhas/s %7.1f MB/s  (mediana %5.2f s %9.0f "
                "linhas/s)  %6.2f alocações/linha  pico de memória %7.1f MB  | piso (leitura sem trabalho) %5.2f s "
                "%8.1f MB/s  | %s (%lld críticas), críticas %s%s\n",
                static_cast<long long>(linhas), mb, pRepeticoes, melhor, double(linhas) / melhor, mb / melhor, mediana,
                double(linhas) / mediana, double(alocacoes) / double(linhas ? linhas : 1),
                double(uso.ru_maxrss) / 1024.0, piso, mb / piso, ok ? "válido" : "INVÁLIDO",
                static_cast<long long>(qtdErros), comparacao,
                todasIguais ? "" : " (AS EXECUÇÕES DERAM LISTAS DIFERENTES)");
    if (tempoAwk > 0)
        std::printf("          referência: %s -F'|' '{n[$2]++} END{for(k in n) print k, n[k]}' (melhor de 3) %5.2f s "
                    "%10.0f linhas/s%s  | melhor validação / awk %.2f×\n",
                    qPrintable(QFileInfo(awk).fileName()), tempoAwk, double(linhas) / tempoAwk,
                    linhasAwk == linhas ? "" : " (AS CONTAGENS DO AWK NÃO SOMAM AS LINHAS)", melhor / tempoAwk);
    else
        std::printf("          referência: sem awk (mawk, gawk ou awk) que rode nesta máquina\n");
    std::printf("          tempos das execuções:");
    for (double s : tempos)
        std::printf(" %.2f", s);
    // The same work runs at half the speed on a busy shared machine: a figure is comparable with
    // another only beside the load it was taken under.
    double carga[1] = {-1};
    getloadavg(carga, 1);
    std::printf(" s  | carga da máquina %.1f (média de 1 min) em %ld processadores\n", carga[0],
                sysconf(_SC_NPROCESSORS_ONLN));
    std::printf("          perfil só das validações: valgrind --tool=callgrind --trace-children=yes "
                "--toggle-collect='*validarArquivo*' %s --repeticoes 1 200000\n",
                g_programa);
    for (int i = 0; !ok && i < qtdMostradas; ++i)
        std::printf("   linha %llu: %s\n", static_cast<unsigned long long>(linhaCritica[i]),
                    qPrintable(primeiraCritica[i]));
    std::fflush(stdout);
    return ok && todasIguais ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<qint64> tamanhos;
    int repeticoes = 5;
    if (argc > 0)
        g_programa = argv[0];
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--repeticoes") == 0 && i + 1 < argc)
            repeticoes = std::max(1, std::atoi(argv[++i]));
        else
            tamanhos.push_back(std::atoll(argv[i]));
    }
    if (tamanhos.empty())
        tamanhos = {1000000, 4000000};
    int falhas = 0;
    for (qint64 n : tamanhos) {
        if (n <= 0)
            continue;
        const QString caminho = arquivoDe(n);
        std::fflush(stdout);
        const pid_t filho = fork();
        if (filho == 0)
            _exit(mede(n, caminho, repeticoes));
        int estado = 0;
        waitpid(filho, &estado, 0);
        if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
            ++falhas;
    }
    return falhas == 0 ? 0 : 1;
}
