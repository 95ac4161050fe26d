// The backup of a period of many rows (1,000,000 by default: half notes, half their partial
// values): the period is imported from the report fixture's record file and the notes written
// beside it outside the timing; then the period is backed up, and the same rows are read through
// the engine's own interfaces (one prepared query a table, every row fetched into its message
// buffer and nothing else). Prints rows and megabytes per second, the archive's size, the peak
// memory of the backup and the ratio of the two times.

#include "bench/comum/anexo_api.h"
#include "bench/comum/memoria.h"
#include "bench/comum/pasta_bench.h"

#include "database/datamodules/dm.h"
#include "maintenance/copia_seguranca.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_insert_batch.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <firebird/Interface.h>
#include <malloc.h>

#include <cstdio>
#include <cstring>
#include <vector>

using namespace tavir;

namespace {

constexpr int kPrimeiraNota = 900000;

//! Writes pNotas notes of the period, each with one partial value.
void escreveNotas(TDM &pDM, int pMovimento, int pNotas)
{
    FbTransaction tr(pDM.sqlCon.attachment());
    {
        FbInsertBatch notas(tr, QStringLiteral("T370_LANCNF"),
                            {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T370_IND_OPER"),
                             QStringLiteral("T370_IND_EMIT"), QStringLiteral("T370_COD_PART"), QStringLiteral("T370_COD_MOD"),
                             QStringLiteral("T370_COD_SIT"), QStringLiteral("T370_SER"), QStringLiteral("T370_NUM_DOC"),
                             QStringLiteral("T370_DT_EMIS"), QStringLiteral("T370_DT_DOC"), QStringLiteral("T370_COP"),
                             QStringLiteral("T370_VL_CONT"), QStringLiteral("T370_VL_BC_ICMS"), QStringLiteral("T370_VL_ICMS"),
                             QStringLiteral("T370_VL_ICMS_ST")});
        FbInsertBatch parciais(tr, QStringLiteral("T371_LANCNFVALORPARCIAL"),
                               {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T002_1_INCREMENTO"),
                                QStringLiteral("T371_CFOP"), QStringLiteral("T371_VL_CONT_P"), QStringLiteral("T371_VL_BC_ICMS_P"),
                                QStringLiteral("T371_VL_ICMS_P")});
        for (int i = 0; i < pNotas; ++i) {
            const qint64 valor = 10000 + (i * 7919LL) % 5000000;
            const QDate dia(2015, 3, 1 + i % 31);
            const FbValue n[] = {FbValue(pMovimento), FbValue(kPrimeiraNota + i), FbValue(i % 2), FbValue(1),
                                 FbValue(QStringLiteral("BENCH%1").arg(i % 200)), FbValue(QStringLiteral("55")), FbValue(0),
                                 FbValue(QStringLiteral("1")), FbValue(100000 + i), FbValue(dia), FbValue(dia), FbValue(QStringLiteral("SV20")),
                                 FbValue::numeric(valor, 2), FbValue::numeric(valor, 2), FbValue::numeric(valor * 17 / 100, 2),
                                 FbValue::numeric(i % 3 == 0 ? valor / 10 : 0, 2)};
            notas.add(tr, n);
            const FbValue p[] = {FbValue(pMovimento), FbValue(kPrimeiraNota + i), FbValue(1), FbValue(i % 2 ? 5102 : 1102),
                                 FbValue::numeric(valor, 2), FbValue::numeric(valor, 2), FbValue::numeric(valor * 17 / 100, 2)};
            parciais.add(tr, p);
        }
        notas.flush();
        parciais.flush();
    }
    tr.commit();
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
    const bench::TOpcoesPasta opcoes = bench::leOpcoesPasta(argc, argv, "--linhas", 1000000);
    const int linhas = opcoes.quantidade;
    try {
        QTemporaryDir pasta;
        bench::preparaPasta(pasta, opcoes.guarda);
        fixture::TFixtureRelatorios fx(pasta.path() + QStringLiteral("/dados"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        const int movimento = fx.importa(fixture::arquivoRegistrosMarco2015(QStringLiteral(TAVIR_TESTDATA)));
        escreveNotas(fx.dm(), movimento, linhas / 2);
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
        return picoMb < 256 && segundos < 3 * segundosLeitura ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
}
