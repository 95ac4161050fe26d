// The backup of a period of many rows (1,000,000 by default: half notes, half their partial
// values): the period is imported from the report fixture's record file and the notes written
// beside it outside the timing; then the period is backed up, and the same rows are read through
// the engine's own interfaces (one prepared query a table, every row fetched into its message
// buffer and nothing else). Prints rows and megabytes per second, the archive's size, the peak
// memory of the backup and the ratio of the two times. Then the archive is restored into an
// installation of its own, as the restore window runs it once the archive is admitted: its time
// and peak memory beside the backup's, its CPU (user and system) beside the CPU gbak -c spends
// loading the same rows (gbak -b, then -c, of the restored database, less the same for a
// database of the installation before any restore), and the perf command that profiles it.

#include "bench/comum/anexo_api.h"
#include "bench/comum/controle_perf.h"
#include "bench/comum/gbak.h"
#include "bench/comum/memoria.h"
#include "bench/comum/pasta_bench.h"

#include "database/datamodules/dm.h"
#include "maintenance/copia_seguranca.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <firebird/Interface.h>
#include <malloc.h>
#include <sys/resource.h>

#include <cstdio>
#include <cstring>
#include <optional>
#include <utility>
#include <vector>

using namespace tavir;

namespace {

//! The process's user and system CPU seconds so far, every thread's.
std::pair<double, double> cpuProcesso()
{
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return {double(r.ru_utime.tv_sec) + double(r.ru_utime.tv_usec) / 1e6, double(r.ru_stime.tv_sec) + double(r.ru_stime.tv_usec) / 1e6};
}

//! Reads every row of the period's layout tables through the engine's own interfaces, in one
//! read-only transaction; the number of rows read.
qint64 leituraDireta(const QString &pBanco, const std::vector<TEntradaCopia> &pEntradas, int pMovimento)
{
    using namespace Firebird;
    ThrowStatusWrapper st(FbEnvironment::master()->getStatus());
    IProvider *provedor = nullptr;
    IAttachment *att = bench::anexaApi(st, pBanco, provedor);
    static const unsigned char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency};
    ITransaction *tr = att->startTransaction(&st, sizeof tpb, tpb);
    qint64 linhas = 0;
    std::vector<unsigned char> buffer;
    for (const TEntradaCopia &e : pEntradas) {
        if (!e.Sql.contains(QLatin1String("T000_MOVIMENTO = :M")) || !e.Tabela.startsWith(QLatin1Char('T')))
            continue;
        const QByteArray sql = QStringLiteral("select * from %1 where T000_MOVIMENTO = %2").arg(e.Tabela).arg(pMovimento).toLatin1();
        IStatement *stmt = att->prepare(&st, tr, 0, sql.constData(), 3, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata *meta = stmt->getOutputMetadata(&st);
        buffer.resize(meta->getMessageLength(&st));
        IResultSet *rs = stmt->openCursor(&st, tr, nullptr, nullptr, meta, 0);
        while (rs->fetchNext(&st, buffer.data()) == IStatus::RESULT_OK)
            ++linhas;
        rs->close(&st);
        meta->release();
        stmt->free(&st);
    }
    tr->commit(&st);
    bench::encerraApi(st, att, provedor);
    return linhas;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    const bench::TOpcoesPasta opcoes = bench::leOpcoesPasta(argc, argv, "--linhas", 1000000);
    const int linhas = opcoes.quantidade;
    // perf record -D -1 --control=fifo:CTL,ACK ... --perf CTL ACK: sampling on for the restore only.
    bench::TControlePerf perf;
    for (int i = 1; i + 2 < argc; ++i)
        if (std::strcmp(argv[i], "--perf") == 0 && !perf.abre(argv[i + 1], argv[i + 2])) {
            std::fprintf(stderr, "os canais do perf não abrem\n");
            return 2;
        }
    try {
        QTemporaryDir pasta;
        bench::preparaPasta(pasta, opcoes.guarda);
        fixture::TFixtureRelatorios fx(pasta.path() + QStringLiteral("/dados"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        const int movimento = fx.importa(fixture::arquivoRegistrosMarco2015(QStringLiteral(TAVIR_TESTDATA)));
        fx.escreveNotas(movimento, linhas / 2);
        TDMCopiaSeguranca copia(fx.dm());
        const std::vector<TEntradaCopia> entradas = copia.Entradas();

        // The bare read first, so both find the pages in the engine's cache alike.
        leituraDireta(fx.banco(), entradas, movimento);
        QElapsedTimer t;
        t.start();
        const qint64 lidas = leituraDireta(fx.banco(), entradas, movimento);
        const double segundosLeitura = double(t.nsecsElapsed()) / 1e9;

        malloc_trim(0);
        bench::zeraPico();
        const long base = bench::picoKb();
        QString nome, msg;
        t.restart();
        const bool ok = copia.CriarCopia(movimento, QStringLiteral("032015"), pasta.path(), nome, msg, true);
        const double segundos = double(t.nsecsElapsed()) / 1e9;
        const double picoMb = double(bench::picoKb()) / 1024.0;
        if (!ok) {
            std::fprintf(stderr, "%s\n", qPrintable(msg));
            return 2;
        }
        const double tamanhoMb = double(QFileInfo(nome + QStringLiteral(".bkp")).size()) / (1024.0 * 1024.0);
        std::printf("cópia de %lld linhas: %.2f s (%.0f linhas/s, %.1f MB/s de arquivo); arquivo de %.1f MB\n", lidas, segundos,
                    double(lidas) / segundos, tamanhoMb / segundos, tamanhoMb);
        std::printf("pico de memória %.1f MB (%.1f MB acima do início)\n", picoMb, (picoMb * 1024.0 - double(base)) / 1024.0);
        std::printf("leitura direta das mesmas linhas: %.2f s (%.0f linhas/s); cópia / leitura: %.2f\n", segundosLeitura,
                    double(lidas) / segundosLeitura, segundos / segundosLeitura);

        // The engine alone on an installation before any restore: what gbak spends on the tables,
        // indexes and rows there before, taken off its figures after.
        bench::TReferenciaGbak gbakVazio;
        {
            fixture::TFixtureRelatorios vazio(pasta.path() + QStringLiteral("/vazio"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
            vazio.encerra();
            gbakVazio = bench::gbak(vazio.banco(), pasta.path(), QStringLiteral("vazio"));
        }
        fixture::TFixtureRelatorios destino(pasta.path() + QStringLiteral("/destino"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        std::optional<TDMCopiaSeguranca> restauracao(std::in_place, destino.dm());
        restauracao->FlagControleAutoIncremento = true;
        malloc_trim(0);
        bench::zeraPico();
        const long baseRestauracao = bench::picoKb();
        QString msgRestauracao;
        const double carga = bench::cargaMaquina();
        perf.envia("enable");
        const auto [usuarioAntes, sistemaAntes] = cpuProcesso();
        t.restart();
        const int codigo = restauracao->RestaurarCopia(nome + QStringLiteral(".bkp"), msgRestauracao, true, true, false, false);
        const double segundosRestauracao = double(t.nsecsElapsed()) / 1e9;
        const auto [usuarioDepois, sistemaDepois] = cpuProcesso();
        perf.envia("disable");
        const double picoRestauracaoMb = double(bench::picoKb()) / 1024.0;
        if (codigo != 0) {
            std::fprintf(stderr, "%s\n", qPrintable(msgRestauracao));
            return 2;
        }
        const double usuario = usuarioDepois - usuarioAntes;
        const double sistema = sistemaDepois - sistemaAntes;
        std::printf("restauração das %lld linhas: %.2f s (%.0f linhas/s, %.1f MB/s de arquivo); restauração / cópia: %.2f\n", lidas,
                    segundosRestauracao, double(lidas) / segundosRestauracao, tamanhoMb / segundosRestauracao, segundosRestauracao / segundos);
        std::printf("CPU da restauração: %.2f s de usuário, %.2f s de sistema (carga da máquina ao começar: %.1f)\n", usuario, sistema,
                    carga);
        std::printf("pico de memória da restauração %.1f MB (%.1f MB acima do início); o da cópia %.1f MB\n", picoRestauracaoMb,
                    (picoRestauracaoMb * 1024.0 - double(baseRestauracao)) / 1024.0, picoMb);
        restauracao.reset();
        destino.encerra();
        const bench::TReferenciaGbak gbakRestaurado = bench::gbak(destino.banco(), pasta.path(), QStringLiteral("restaurado"));
        if (gbakVazio.ok() && gbakRestaurado.ok()) {
            const double cpuGbak = gbakRestaurado.restauracao.cpu - gbakVazio.restauracao.cpu;
            const double usuarioGbak = gbakRestaurado.restauracao.cpuUsuario - gbakVazio.restauracao.cpuUsuario;
            std::printf("gbak -c do banco restaurado: %.2f s, %.2f s de CPU (%.2f de usuário); do banco vazio: %.2f s, %.2f s de CPU; "
                        "das linhas restauradas: %.2f s de CPU (%.2f de usuário)\n",
                        gbakRestaurado.restauracao.segundos, gbakRestaurado.restauracao.cpu, gbakRestaurado.restauracao.cpuUsuario,
                        gbakVazio.restauracao.segundos, gbakVazio.restauracao.cpu, cpuGbak, usuarioGbak);
            std::printf("razão restauração/gbak -c (CPU): %.2f (meta: até 3); de usuário: %.2f\n", (usuario + sistema) / cpuGbak,
                        usuario / usuarioGbak);
        } else {
            std::printf("gbak indisponível ou falhou (firebird3.0-utils): sem a razão da CPU\n");
        }
        std::printf("perfil da restauração sozinha: mkfifo ctl ack; perf record -g -F 499 -D -1 --control=fifo:ctl,ack -o "
                    "restauracao.perf -- bench_copia_seguranca --linhas %d --perf ctl ack; perf report -i restauracao.perf "
                    "--no-children --sort dso,sym\n",
                    linhas);
        return picoMb < 256 && picoRestauracaoMb < 256 && segundos < 3 * segundosLeitura ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
