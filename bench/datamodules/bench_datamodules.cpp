// Scrolling the 10,000 documents of a period while every child dataset follows the current row:
// each document has an invoice with two instalments (a child and a grandchild) and an item. The
// query module, the main module's client datasets and, as a baseline, the same child reads with
// the statements prepared again for every document.

#include "database/database_schema.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consulta.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

using namespace tavir;

namespace {

// Each document brings one invoice, two instalments and one item, so the database holds 50,000
// rows: 10,000 documents and 40,000 below them.
constexpr int kDocumentos = 10000;
// The same number goes into the module's context, into every inserted row and into the baseline's
// where clauses; they have to agree for the rows to be found.
constexpr int kMovimento = 12;

// Prepares the installation, data and lock folders, creates the main module on them and fills its
// database. The member order matters: dm is built on controle and both work inside dir, and
// destruction runs backwards, so the module goes first, then controle, and the folder is removed
// last.
struct Ambiente
{
    QTemporaryDir dir;
    TPastasPrograma pastas;
    std::unique_ptr<TDMControleBaseDados> controle;
    std::unique_ptr<TDM> dm;

    Ambiente()
    {
        const QByteArray path = QFile::encodeName(dir.path());
        setenv("TMPDIR", path.constData(), 1);
        setenv("TAVIR_HOME", path.constData(), 1);
        pastas.instalacao = dir.path() + QStringLiteral("/instalacao");
        pastas.dados = dir.path() + QStringLiteral("/dados");
        pastas.pastaTrava = dir.path() + QStringLiteral("/trava");
        for (const QString &p : {pastas.instalacao + QStringLiteral("/RegrasValidacao"), pastas.instalacao + QStringLiteral("/Dados"),
                                 pastas.dados, pastas.pastaTrava})
            QDir().mkpath(p);
        // The context file has to be in place before carregarContextoTxt reads this folder.
        QFile::copy(QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO) + QStringLiteral("/contexto.rgv"),
                    pastas.instalacao + QStringLiteral("/RegrasValidacao/contexto.rgv"));
        QFile bibliotecas(pastas.instalacao + QStringLiteral("/Bibliotecas.ini"));
        bibliotecas.open(QIODevice::WriteOnly);
        bibliotecas.write("[Versoes]\nlibKestrelWS=1.0.1.0\nlibKestrelGNRE=1.0.0.0\n");
        bibliotecas.close();
        TContextoZET ctx;
        ctx.carregarContextoTxt(pastas.instalacao + QStringLiteral("/RegrasValidacao"));
        // The tables of the empty database come from ctx.Tabelas(), so the layout must be loaded
        // first. The inserts in preenche rely on the tables this layout defines.
        DatabaseSchema::createEmptyDatabase(pastas.instalacao + QStringLiteral("/Dados/Banco_Vazio.fdb"), layoutTables(ctx.Tabelas()));
        controle = std::make_unique<TDMControleBaseDados>();
        dm = std::make_unique<TDM>(*controle, pastas);
        // Messages are dropped and questions answered with yes, so no step waits for a user. Both
        // handlers are set before DataModuleCreate so that they already apply while it runs.
        dm->OnMensagem = [](TTipoMensagem, const QString &) {};
        dm->OnPergunta = [](const QString &) { return true; };
        // Without the module none of the benchmarks here can run, and this constructor has no
        // benchmark state through which to report the failure.
        if (!dm->DataModuleCreate())
            std::abort();
        // Set before any dataset is opened, so that the module points to the same movement as the
        // rows preenche writes.
        dm->ContextoAplicacao()->DadosMovimento().Movimento = kMovimento;
        preenche();
    }

    // Writes all rows through the module's own attachment in one separate transaction. The four
    // statements are prepared once and only their parameters change, which keeps the set-up short.
    void preenche()
    {
        FbAttachment &db = dm->sqlCon.attachment();
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        FbStatement doc(tr, QStringLiteral("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_NUM_DOC) values (:M, :S, :N)"));
        FbStatement fat(tr, QStringLiteral("insert into T302_DOCNFFATURA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                           "T302_NUM_TIT) values (:M, :S, :I, 'T1')"));
        FbStatement parc(tr, QStringLiteral("insert into T303_DOCNFFATURAPARCELA (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                            "T002_2_INCREMENTO, T303_NUM_PARC) values (:M, :S, :I, :J, :P)"));
        FbStatement item(tr, QStringLiteral("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                                            "T309_NUM_ITEM) values (:M, :S, :I, '1')"));
        for (int s = 1; s <= kDocumentos; ++s) {
            doc.setParameter(QStringLiteral("M"), FbValue(kMovimento));
            doc.setParameter(QStringLiteral("S"), FbValue(s));
            doc.setParameter(QStringLiteral("N"), FbValue(QString::number(s)));
            doc.execute(tr);
            fat.setParameter(QStringLiteral("M"), FbValue(kMovimento));
            fat.setParameter(QStringLiteral("S"), FbValue(s));
            // The invoice takes the document's number as its own increment, so it is unique over
            // the period; the instalments below repeat it to point to their invoice.
            fat.setParameter(QStringLiteral("I"), FbValue(s));
            fat.execute(tr);
            for (int j = 1; j <= 2; ++j) {
                parc.setParameter(QStringLiteral("M"), FbValue(kMovimento));
                parc.setParameter(QStringLiteral("S"), FbValue(s));
                parc.setParameter(QStringLiteral("I"), FbValue(s));
                // Gives each instalment a number of its own over the whole period: document 1 gets
                // 3 and 4, document 2 gets 5 and 6, document 10,000 gets 20,001 and 20,002.
                parc.setParameter(QStringLiteral("J"), FbValue(2 * s + j));
                parc.setParameter(QStringLiteral("P"), FbValue(QString::number(j)));
                parc.execute(tr);
            }
            item.setParameter(QStringLiteral("M"), FbValue(kMovimento));
            item.setParameter(QStringLiteral("S"), FbValue(s));
            item.setParameter(QStringLiteral("I"), FbValue(s));
            item.execute(tr);
        }
        // The benchmarks read in transactions of their own, which see these rows only once they
        // are committed.
        tr.commit();
    }
};

Ambiente &ambiente()
{
    // There is no main here to build it early: the first benchmark to run does so, before its
    // timed loop, and the others reuse it.
    static Ambiente a;
    return a;
}

// Both counts are totals over all iterations. The documents become a rate, per CPU second since no
// registration here asks for real time, while the child rows become an average per iteration.
void conta(benchmark::State &state, int documentos, int filhos)
{
    state.counters["documentos/s"] = benchmark::Counter(double(documentos), benchmark::Counter::kIsRate);
    state.counters["linhas filhas"] = double(filhos) / double(state.iterations());
}

// The query module: every document scroll reopens the invoice and item queries, every invoice
// scroll the instalments.
void BM_RolarConsulta(benchmark::State &state)
{
    Ambiente &a = ambiente();
    TDMConsulta consulta(*a.dm);
    TSQLDataSet *doc = consulta.FindDataSet(QStringLiteral("cdsDOCNF"));
    TSQLDataSet *parcela = consulta.FindDataSet(QStringLiteral("cdsDOCNFFATURAPARCELA"));
    TSQLDataSet *item = consulta.FindDataSet(QStringLiteral("cdsDOCNFITEM"));
    int documentos = 0, filhos = 0;
    // One transaction for the whole read, as a generation reads a period: each child open only
    // binds and runs its prepared query.
    a.dm->sqlCon.StartTransaction();
    for (auto _ : state) {
        // Closing first makes every iteration read the documents again instead of walking rows
        // already open.
        doc->Close();
        doc->Open();
        for (doc->First(); !doc->Eof(); doc->Next()) {
            ++documentos;
            // Reading both counts at every document makes the scroll depend on the children being
            // in step. With the rows of preenche each document adds two instalments and one item,
            // 30,000 in a pass; the invoice itself is not counted.
            filhos += parcela->RecordCount() + item->RecordCount();
        }
    }
    a.dm->sqlCon.Commit();
    conta(state, documentos, filhos);
}
// One iteration already covers 10,000 scrolls, so a single pass is measured.
BENCHMARK(BM_RolarConsulta)->Unit(benchmark::kMillisecond)->Iterations(1);

// The main module's client datasets: a document scroll reopens its children, an invoice scroll
// refilters the instalments in memory.
void BM_RolarDataSetsDM(benchmark::State &state)
{
    Ambiente &a = ambiente();
    // The same three dataset names as in the query module, here taken from the main module, so
    // both benchmarks walk the same documents and count the same children.
    TClientDataSet *doc = a.dm->FindClientDataSet(QStringLiteral("cdsDOCNF"));
    TClientDataSet *parcela = a.dm->FindClientDataSet(QStringLiteral("cdsDOCNFFATURAPARCELA"));
    TClientDataSet *item = a.dm->FindClientDataSet(QStringLiteral("cdsDOCNFITEM"));
    int documentos = 0, filhos = 0;
    // One transaction for the whole read, as a generation reads a period: each child open only
    // binds and runs its prepared query.
    a.dm->sqlCon.StartTransaction();
    for (auto _ : state) {
        doc->Close();
        doc->Open();
        for (doc->First(); !doc->Eof(); doc->Next()) {
            ++documentos;
            filhos += parcela->RecordCount() + item->RecordCount();
        }
    }
    // The commit comes after the timed loop, so its cost is not in the rate.
    a.dm->sqlCon.Commit();
    conta(state, documentos, filhos);
}
BENCHMARK(BM_RolarDataSetsDM)->Unit(benchmark::kMillisecond)->Iterations(1);

// Baseline: the three child reads of every document with their statements prepared anew.
void BM_FilhosPreparadosACadaDocumento(benchmark::State &state)
{
    Ambiente &a = ambiente();
    FbAttachment &db = a.dm->sqlCon.attachment();
    int documentos = 0, filhos = 0;
    // Instalments are looked up by document rather than by invoice; as each document has a single
    // invoice, this finds the same two rows.
    const QString consultas[] = {
        QStringLiteral("select * from T302_DOCNFFATURA where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S"),
        QStringLiteral("select * from T309_DOCNFITEM where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S"),
        QStringLiteral("select * from T303_DOCNFFATURAPARCELA where T000_MOVIMENTO = :M and T001_SEQUENCIAL = :S"),
    };
    for (auto _ : state) {
        // Unlike in the two benchmarks above, the transaction starts and commits inside the loop,
        // so both are part of the measured time.
        FbTransaction tr(db, FbTransaction::Scope::Autonomous);
        for (int s = 1; s <= kDocumentos; ++s) {
            ++documentos;
            for (const QString &sql : consultas) {
                // Constructed anew for every query of every document: 30,000 statements in a pass,
                // which is the cost this baseline exists to show.
                FbStatement stmt(tr, sql);
                stmt.setParameter(QStringLiteral("M"), FbValue(kMovimento));
                stmt.setParameter(QStringLiteral("S"), FbValue(s));
                FbResultSet rs = stmt.openCursor(tr);
                // Fetches each cursor to its end. One invoice, one item and two instalments make 4
                // rows per document, 40,000 in a pass, against 30,000 above, because invoices are
                // counted here.
                while (rs.next())
                    ++filhos;
            }
        }
        tr.commit();
    }
    conta(state, documentos, filhos);
}
BENCHMARK(BM_FilhosPreparadosACadaDocumento)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
