// Keys per second from the key generator, and single-row inserts per second through our
// database layer against the same inserts through the engine's own API, on the embedded engine
// in a temporary folder. Prints the ratio of the layer to the bare API at the end.

#include "bench/comum/anexo_api.h"
#include "bench/comum/relatorio_taxas.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_environment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "database/tabela_auto_incremento.h"

#include <QCoreApplication>
#include <QDate>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>
#include <firebird/Interface.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>

using namespace tavir;

namespace {

// Both insert benchmarks commit on multiples of this count, so they pay for equally many commits
// per row and the ratio stays fair. With 2,500 rows there are commits after 1,000 and 2,000, and
// the last 500 go in the commit after the loop.
constexpr int kRowsPerCommit = 1000;

struct Ambiente
{
    QTemporaryDir dir;
    QString banco;
    FbConnectParams params;

    Ambiente()
    {
        // dir has picked its folder before this body runs, so changing TMPDIR does not move it;
        // the change reaches only what reads the environment later.
        const QByteArray path = QFile::encodeName(dir.path());
        setenv("TMPDIR", path.constData(), 1);
        setenv("TAVIR_HOME", path.constData(), 1);
        banco = dir.path() + QStringLiteral("/bench.fdb");
        params.database = banco;
        params.userName = QStringLiteral("SYSDBA");
        FbAttachment::createDatabase(params);
        FbAttachment db;
        db.attach(params);
        // The two tables differ only in name and have no key or index, so both insert benchmarks
        // ask the same work of the engine and neither grows the other's table.
        for (const char *t : {"ITENS_CAMADA", "ITENS_API"})
            db.executeImmediate(QStringLiteral("create table %1 (ID integer not null, NOME varchar(60), "
                                               "VALOR numeric(15,2), DIA date)")
                                    .arg(QLatin1String(t)));
    }
};

Ambiente &ambiente()
{
    // Built on the first call and kept until the process ends, so every benchmark works on the
    // same database.
    static Ambiente a;
    return a;
}

void BM_NextID(benchmark::State &state)
{
    FbAttachment db;
    db.attach(ambiente().params);
    TTabelaAutoIncremento chaves;
    chaves.setConexao(&db);
    int ultimo = 0;
    // DoNotOptimize keeps the returned key observable, so the compiler cannot drop the result.
    for (auto _ : state)
        benchmark::DoNotOptimize(ultimo = chaves.NextID(QStringLiteral("0000001T370_LANCNF"), QStringLiteral("T001_SEQUENCIAL")));
    state.SetItemsProcessed(state.iterations());
}

void BM_InsertCamada(benchmark::State &state)
{
    FbAttachment db;
    db.attach(ambiente().params);
    // The transaction is replaced at each commit while the statement, prepared once, lives on;
    // that is why execute is handed the current transaction every time.
    auto tr = std::make_unique<FbTransaction>(db);
    FbStatement insert(*tr, QStringLiteral("insert into ITENS_CAMADA (ID, NOME, VALOR, DIA) values (:ID, :NOME, :VALOR, :DIA)"));
    const QString nome = QStringLiteral("Mercadoria de revenda nº ");
    const QDate dia(2015, 3, 31);
    int id = 0;
    for (auto _ : state) {
        ++id;
        insert.setParameter(QStringLiteral("ID"), id);
        insert.setParameter(QStringLiteral("NOME"), nome + QString::number(id));
        // The amount is passed unscaled with two decimals: id 3 gives 303, which is 3.03. Widening
        // before the multiplication avoids an int overflow past id 21,262,214.
        insert.setParameter(QStringLiteral("VALOR"), FbValue::numeric(qint64(id) * 101, 2));
        insert.setParameter(QStringLiteral("DIA"), dia.addDays(id % 365));
        insert.execute(*tr);
        if (id % kRowsPerCommit == 0) {
            tr->commit();
            tr = std::make_unique<FbTransaction>(db);
        }
    }
    // Commits the rows left since the last multiple of 1,000. It runs after the timed loop, as in
    // the API version.
    tr->commit();
    state.SetItemsProcessed(state.iterations());
}

// The same inserts written directly against the engine's interfaces.
void BM_InsertApi(benchmark::State &state)
{
    using namespace Firebird;
    IMaster *master = FbEnvironment::master();
    // Engine errors surface as FbException through this wrapper, so the calls below check no
    // status. It is declared outside the try so that success and failure both reach dispose.
    ThrowStatusWrapper st(master->getStatus());
    try {
        IProvider *prov = nullptr;
        IAttachment *att = bench::anexaApi(st, ambiente().banco, prov);
        ITransaction *tra = att->startTransaction(&st, 0, nullptr);
        IStatement *stmt = att->prepare(&st, tra, 0, "insert into ITENS_API (ID, NOME, VALOR, DIA) values (?, ?, ?, ?)",
                                        SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata *meta = stmt->getInputMetadata(&st);
        std::string buffer(meta->getMessageLength(&st), '\0');
        unsigned off[4];
        unsigned nul[4];
        for (unsigned i = 0; i < 4; ++i) {
            off[i] = meta->getOffset(&st, i);
            nul[i] = meta->getNullOffset(&st, i);
            // A zero indicator means "not null". No column is null here, so the flags are written
            // once and the loop fills only values.
            std::memset(&buffer[nul[i]], 0, sizeof(short));
        }
        // Day 0 of the engine's date type; 31 March 2015 is day 57112.
        const QDate epoch(1858, 11, 17);
        const QDate dia(2015, 3, 31);
        const QString nome = QStringLiteral("Mercadoria de revenda nº ");
        int id = 0;
        for (auto _ : state) {
            ++id;
            const int ident = id;
            std::memcpy(&buffer[off[0]], &ident, sizeof ident);
            const QByteArray texto = (nome + QString::number(id)).toLatin1();
            // A varchar in the message is a two-byte length followed by the characters, without
            // terminator. For id 7 the text has 26 Latin-1 bytes, so len is 26 and the characters
            // start at off[1] + 2.
            const unsigned short len = static_cast<unsigned short>(texto.size());
            std::memcpy(&buffer[off[1]], &len, sizeof len);
            std::memcpy(&buffer[off[1] + 2], texto.constData(), len);
            const ISC_INT64 valor = ISC_INT64(id) * 101;
            std::memcpy(&buffer[off[2]], &valor, sizeof valor);
            const ISC_DATE data = ISC_DATE(epoch.daysTo(dia.addDays(id % 365)));
            std::memcpy(&buffer[off[3]], &data, sizeof data);
            stmt->execute(&st, tra, meta, buffer.data(), nullptr, nullptr);
            if (id % kRowsPerCommit == 0) {
                tra->commit(&st);
                tra = att->startTransaction(&st, 0, nullptr);
            }
        }
        tra->commit(&st);
        // What depends on the attachment is let go before the detach, and the provider comes last.
        meta->release();
        stmt->free(&st);
        att->detach(&st);
        prov->release();
    } catch (const FbException &e) {
        bench::falhaApi(state, e);
    }
    st.dispose();
    state.SetItemsProcessed(state.iterations());
}

// Wall-clock time is used because time spent waiting for the disk would not show in CPU time.
BENCHMARK(BM_NextID)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_InsertCamada)->MinTime(2.0)->UseRealTime();
BENCHMARK(BM_InsertApi)->MinTime(2.0)->UseRealTime();

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    ambiente();
    bench::TRelatorioTaxas relatorio;
    benchmark::RunSpecifiedBenchmarks(&relatorio);
    const double chaves = relatorio.taxa("BM_NextID");
    const double camada = relatorio.taxa("BM_InsertCamada");
    const double api = relatorio.taxa("BM_InsertApi");
    // A benchmark left out by the command-line filter has rate 0, so its line is skipped and the
    // division below never sees a zero.
    if (chaves > 0)
        std::printf("\nNextID: %.0f chaves/s\n", chaves);
    if (camada > 0 && api > 0)
        std::printf("Inserções: camada %.0f/s, API direta %.0f/s, razão camada/API = %.3f\n", camada, api, camada / api);
    benchmark::Shutdown();
    return 0;
}
