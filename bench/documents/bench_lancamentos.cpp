// Posts a period of 10,000 pending documents of 20 items each, once overwriting and once keeping
// coincident entries (each mode over a period of its own, both written through batched inserts
// before the runs): the fill's time, documents per second and the process's peak resident memory
// after each run.

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "documents/gravacao_pendentes.h"
#include "layout/contexto_zet.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_insert_batch.h"
#include "platform/firebird/fb_transaction.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <exception>
#include <memory>

namespace {

// Finds the VmHWM line in the kernel's status text of this process and returns its number in kB.
// The high-water mark does not fall by itself, so the figure after the second run also covers the
// fills and the first run. A file that cannot be opened, or that lacks the line, gives -1.
long picoKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &linha : f.readAll().split('\n'))
        if (linha.startsWith("VmHWM:"))
            return linha.mid(6).trimmed().split(' ').front().toLong();
    return -1;
}

constexpr int kDocumentos = 10000;
constexpr int kItens = 20;

// The pending documents and their items, written in one transaction through the batched
// inserts (one engine call for a run of rows).
void preenche(tavir::TDM &dm, int pMovimento)
{
    using tavir::FbValue;
    {
        // A generated period brings no pending documents; none are left either way.
        tavir::trabalho::TTransacao t(dm.sqlCon);
        tavir::trabalho::TComando cmd(dm.sqlCon);
        // The items go before the documents they refer to, the reverse of the insertion order
        // below. The table name is placed in the text because a statement parameter can stand for
        // a value, not for a table.
        for (const char *tabela : {"T309_DOCNFITEM", "T301_DOCNF"})
            cmd.executa(QStringLiteral("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QString::fromLatin1(tabela)),
                        {{"M", FbValue(pMovimento)}});
        t.confirma();
    }
    tavir::FbTransaction tr(dm.sqlCon.attachment());
    {
        // The values of doc[] below must follow this order of columns. The document's number d
        // fills both T001_SEQUENCIAL and T301_NUM_DOC.
        tavir::FbInsertBatch documentos(
            tr, QStringLiteral("T301_DOCNF"),
            {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"), QStringLiteral("T301_IND_OPER"),
             QStringLiteral("T301_IND_EMIT"), QStringLiteral("T301_COD_PART"), QStringLiteral("T301_COD_MOD"),
             QStringLiteral("T301_COD_SIT"), QStringLiteral("T301_SER"), QStringLiteral("T301_NUM_DOC"), QStringLiteral("T301_DT_DOC"),
             QStringLiteral("T301_VL_DOC"), QStringLiteral("T301_VL_MERC"), QStringLiteral("T301_IND_CONV")});
        tavir::FbInsertBatch itens(tr, QStringLiteral("T309_DOCNFITEM"),
                                   {QStringLiteral("T000_MOVIMENTO"), QStringLiteral("T001_SEQUENCIAL"),
                                    QStringLiteral("T002_1_INCREMENTO"), QStringLiteral("T309_NUM_ITEM"), QStringLiteral("T309_COD_ITEM"),
                                    QStringLiteral("T309_CFOP"), QStringLiteral("T309_VL_ITEM"), QStringLiteral("T309_ALIQ_ICMS"),
                                    QStringLiteral("T309_VL_BC_ICMS_I"), QStringLiteral("T309_VL_ICMS_I")});
        // Amounts are whole numbers with two decimals and agree with each other: 20 items of 10.00
        // make the 200.00 of vlMerc, and 18.00 % of 10.00 is the 1.80 of icms.
        const FbValue m(pMovimento), zero(0), um(1), part(QStringLiteral("PART1")), modelo(QStringLiteral("55")),
            serie(QStringLiteral("1")), dia(QDate(2015, 3, 3)), vlDoc(FbValue::numeric(21000, 2)),
            vlMerc(FbValue::numeric(20000, 2)), status(QStringLiteral("S")), produto(QStringLiteral("P1")),
            vlItem(FbValue::numeric(1000, 2)), aliq(FbValue::numeric(1800, 2)), icms(FbValue::numeric(180, 2));
        // The documents first: the items refer to them.
        for (int d = 1; d <= kDocumentos; ++d) {
            const FbValue seq(d);
            const FbValue doc[] = {m, seq, zero, um, part, modelo, zero, serie, seq, dia, vlDoc, vlMerc, status};
            documentos.add(tr, doc);
        }
        // Sends the rows still held by the batch; without it the last documents could be missing
        // when their items arrive.
        documentos.flush();
        for (int d = 1; d <= kDocumentos; ++d) {
            const FbValue seq(d);
            for (int i = 1; i <= kItens; ++i) {
                const FbValue n(i);
                // The remainder spreads the items over three codes: item 1 gets 5102, item 2 gets
                // 5103 and item 3 gets 5101. vlItem appears twice, as the item's value and as
                // T309_VL_BC_ICMS_I.
                const FbValue item[] = {m, seq, n, n, produto, FbValue(5101 + i % 3), vlItem, aliq, vlItem, icms};
                itens.add(tr, item);
            }
        }
        itens.flush();
    }
    tr.commit();
}

} // namespace

// Returns 0 after both runs, 1 when a posting reports failure and 2 when an exception reaches the
// handler.
int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    // Declared outside the try block, so the folder is removed only after fx, whose database lies
    // in it, has been destroyed.
    QTemporaryDir banco;
    try {
        tavir::fixture::TFixtureRelatorios fx(banco.path() + QStringLiteral("/dados"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        // One period for each mode, both filled before either run, so that no fill meets the
        // rows another run left behind.
        int movimentos[2];
        for (int k = 0; k < 2; ++k) {
            const QString pasta = banco.path() + QStringLiteral("/arquivo%1").arg(k);
            QDir().mkpath(pasta);
            movimentos[k] = fx.importaGerado(pasta, 60, 3 + k);
        }
        fx.abre(movimentos[0]);
        tavir::TDM &dm = fx.dm();
        tavir::trabalho::TComando cmd(dm.sqlCon);
        // One table stands for the whole group: when it is there, nothing of the script runs.
        if (!cmd.existe(QStringLiteral("SELECT 1 FROM RDB$RELATIONS WHERE RDB$RELATION_NAME = 'TA03_NATUREZAOPERACAO_PRUMO'"))) {
            // SET TERM is a directive of the isql client that the engine does not accept, and the
            // last character cut from each statement is its terminator. Each statement is
            // committed by itself, since Firebird makes a new table usable only after the commit.
            for (QString sql : tavir::schemaScript(tavir::tabelasDocumentosCarregados(tavir::layoutTables(dm.Contexto()->Tabelas())))) {
                if (sql.startsWith(QLatin1String("SET TERM")))
                    continue;
                sql.chop(1);
                tavir::trabalho::TTransacao t(dm.sqlCon);
                cmd.executa(sql);
                t.confirma();
            }
        }
        for (const int movimento : movimentos) {
            QElapsedTimer relogio;
            relogio.start();
            preenche(dm, movimento);
            std::printf("fill of period %d: %d documents and %d items written in %.1f s\n", movimento, kDocumentos,
                        kDocumentos * kItens, relogio.elapsed() / 1000.0);
        }
        std::printf("peak memory before the runs %ld kB\n", picoKb());
        for (const bool mantem : {false, true}) {
            // Opening the period stays outside the timed stretch. Overwriting takes the first
            // period and keeping takes the second.
            fx.abre(movimentos[mantem ? 1 : 0]);
            QElapsedTimer relogio;
            relogio.start();
            const tavir::documents::TResultadoGravacao r = tavir::documents::GravaLancamentosPendentes(dm, mantem);
            const double s = relogio.elapsed() / 1000.0;
            if (!r.Sucesso) {
                std::fprintf(stderr, "%s\n", r.Erro.toUtf8().constData());
                return 1;
            }
            // The rate uses the number of documents the run reports as posted, and a time of zero
            // is replaced by 1 to avoid dividing by it.
            std::printf("%s: %d documents of %d items posted in %.1f s, %.0f documents/s, peak memory %ld kB\n",
                        mantem ? "keep" : "overwrite", r.Lancados, kItens, s, r.Lancados / (s > 0 ? s : 1), picoKb());
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 2;
    }
    return 0;
}
