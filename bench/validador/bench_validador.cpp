// Validates generated record files of the test layout of 1 and 4 million lines and reports lines
// per second, megabytes per second and the peak memory of each run. The files are written once
// into a private scratch folder and reused by later runs. Each validation runs in a child process
// of its own, so that the peak memory reported belongs to that file alone.
//   bench_validador [linhas...]      (default: 1000000 4000000)

#include "bench/validador/arquivos_bench.h"
#include "layout/contexto_zet.h"
#include "rules/criticas_zet.h"
#include "rules/validador_zet.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

using namespace tavir;
using tavir::bench::arquivoDe;

namespace {

qint64 contaLinhas(const QString &pCaminho)
{
    QFile f(pCaminho);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    qint64 n = 0;
    QByteArray bloco;
    while (!(bloco = f.read(1 << 20)).isEmpty())
        n += bloco.count('\n');
    return n;
}

// Runs in the child: validates the file and prints the figures.
int mede(const QString &pCaminho)
{
    TContextoZET ctx;
    if (!bench::preparaContexto(ctx, pCaminho))
        return 1;
    const qint64 linhas = contaLinhas(pCaminho);
    const qint64 bytes = QFileInfo(pCaminho).size();

    TValidadorZET v;
    QElapsedTimer t;
    t.start();
    const bool ok = v.validarArquivo(&ctx, pCaminho, false);
    const double s = double(t.nsecsElapsed()) / 1e9;

    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    std::printf("%9lld linhas %8.1f MB  %6.2f s  %10.0f linhas/s  %7.1f MB/s  pico de memória %7.1f MB  %s (%lld críticas)\n",
                static_cast<long long>(linhas), double(bytes) / 1e6, s, double(linhas) / s, double(bytes) / 1e6 / s,
                double(uso.ru_maxrss) / 1024.0, ok ? "válido" : "INVÁLIDO", static_cast<long long>(v.QtdErrosValidacao()));
    if (!ok)
        for (int i = 0; i < v.Criticas()->Count() && i < 5; ++i)
            std::printf("   linha %llu: %s\n", static_cast<unsigned long long>(v.Criticas()->getItem(i)->NumLinhaArquivo()),
                        qPrintable(v.Criticas()->getItem(i)->MensagemErro()));
    std::fflush(stdout);
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    std::vector<qint64> tamanhos;
    for (int i = 1; i < argc; ++i)
        tamanhos.push_back(std::atoll(argv[i]));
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
            _exit(mede(caminho));
        int estado = 0;
        waitpid(filho, &estado, 0);
        if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0)
            ++falhas;
    }
    return falhas == 0 ? 0 : 1;
}
