// Restores of real archives that the backup writes at test time from an imported period, into
// an empty installation and over periods that exist: the new keys and their links, the counters,
// the questions' answers, failures that leave the database as it was, hostile and damaged
// archives, and the archives of other data versions.

#include "maintenance/copia_seguranca.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "periods/substituicao_movimento.h"
#include "platform/dataset/client_data_set.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/paths/app_paths.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/zip/zip_archive.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/pedido_encerramento.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "tools/testsupport/zip_bruto.h"

#include <QBuffer>
#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <signal.h>
#include <sys/types.h>

namespace tavir::test {
namespace {

using Valores = std::vector<std::pair<const char *, FbValue>>;

// Runs a query in a read-only transaction of its own and gives one text per row, its columns
// joined by "|". The row NUMERIC 5 and null becomes "5|∅". The tests compare these lists directly,
// so a caller whose query can give several rows needs an order by or must sort the result.
QStringList consulta(TDM &dm, const QString &sql, const Valores &parametros = {})
{
    FbTransactionOptions op;
    op.readOnly = true;
    FbTransaction tr(dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);
    FbStatement st(tr, sql);
    // A parameter the SQL does not name is skipped, which lets a test keep one list such as {M, C}
    // and pass it to queries that use M, C or neither. A misspelt name is skipped just as quietly.
    for (const auto &[nome, valor] : parametros)
        if (st.hasParameter(QString::fromLatin1(nome)))
            st.setParameter(QString::fromLatin1(nome), valor);
    FbResultSet rs = st.openCursor(tr);
    QStringList out;
    while (rs.next()) {
        QStringList l;
        // Null has a mark of its own, so that a column that comes back as an empty text instead of
        // null shows as a difference.
        for (int i = 0; i < rs.columnCount(); ++i)
            l.append(rs.isNull(i) ? s("∅") : rs.value(i).toText());
        out.append(l.join(QLatin1Char('|')));
    }
    tr.commit();
    return out;
}

// Runs one statement and commits it before returning, so that consulta, which reads in another
// transaction, sees its effect. An exception from the statement leaves before the commit.
void executa(TDM &dm, const QString &sql, const Valores &parametros = {})
{
    FbTransaction tr(dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
    FbStatement st(tr, sql);
    for (const auto &[nome, valor] : parametros)
        if (st.hasParameter(QString::fromLatin1(nome)))
            st.setParameter(QString::fromLatin1(nome), valor);
    st.execute(tr);
    tr.commit();
}

//! Every row of every table.
QMap<QString, QStringList> todasAsLinhas(TDM &dm)
{
    QMap<QString, QStringList> out;
    // System tables and views are left out: a view has its definition in rdb$view_blr and would
    // only repeat rows of the tables. The names are trimmed because the system table keeps them
    // padded with blanks.
    for (const QString &t : consulta(dm, s("select trim(rdb$relation_name) from rdb$relations where coalesce(rdb$system_flag, 0) = 0 "
                                          "and rdb$view_blr is null order by 1"))) {
        // The name goes in double quotes so that the server takes it exactly as the system table
        // stores it.
        QStringList l = consulta(dm, s("select * from \"%1\"").arg(t));
        // Without an order by the server may give the rows in another order after a restore.
        // Sorted, two snapshots are equal exactly when each table has the same rows the same
        // number of times.
        l.sort();
        out.insert(t, l);
    }
    return out;
}

//! Every file under a folder, with its size.
QStringList listagem(const QString &pPasta)
{
    // Paths are kept relative to the folder, starting with "/", so that a listing can be filtered
    // by prefix. Hidden and system entries count too: a temporary file left behind must not escape
    // the comparison.
    QStringList out;
    QDirIterator it(pPasta, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        // A folder is listed with size 0, because the size a file system reports for a folder can
        // change without its contents being different at the end.
        out << it.filePath().mid(pPasta.size()) + QLatin1Char(' ') + QString::number(it.fileInfo().isDir() ? 0 : it.fileInfo().size());
    }
    out.sort();
    return out;
}

// One entry of an archive in memory: its name and its uncompressed bytes. The helpers below read
// an archive into a list of these, change the list and write it again.
struct TEntrada
{
    QString nome;
    QByteArray bytes;
};

// Reads the whole archive into memory in the order the reader lists the entries. gravaArquivo
// writes in list order, so a rewritten archive keeps the order of its source.
std::vector<TEntrada> entradas(const QString &pArquivo)
{
    zip::ZipLimits l;
    // The compression ratio limit is lifted because tables of repeated values may shrink a great
    // deal. The reader's other limits stay as they are by default.
    l.maxRatio = std::numeric_limits<qint64>::max();
    zip::ZipReader r(pArquivo, l);
    std::vector<TEntrada> out;
    for (const QString &n : r.entryNames())
        out.push_back({n, r.readEntry(n)});
    return out;
}

// Loads a dataset from the bytes of an entry. The buffer is local and needed only during the load;
// the caller owns the dataset. salva does the opposite, and the two together are how a test edits
// a table inside an archive.
std::unique_ptr<TClientDataSet> carrega(const QByteArray &pBytes, const QString &pNome = s("cds"))
{
    QBuffer b;
    b.setData(pBytes);
    b.open(QIODevice::ReadOnly);
    auto cds = std::make_unique<TClientDataSet>(pNome);
    cds->LoadFromStream(b);
    return cds;
}

// The bytes of the dataset in the form carrega reads. They replace the entry's bytes when an
// archive is written again.
QByteArray salva(TClientDataSet &cds)
{
    QBuffer b;
    b.open(QIODevice::WriteOnly);
    cds.SaveToStream(b);
    return b.data();
}

//! Writes an archive of the entries through the program's own writer.
void gravaArquivo(const QString &pArquivo, const std::vector<TEntrada> &pEntradas)
{
    // A file left under the same name by an earlier case is removed first, so that the archive
    // holds the given entries whatever the writer does with a file that exists.
    QFile::remove(pArquivo);
    zip::ZipWriter w(pArquivo);
    // Feeds the writer from memory. open() goes back to the start, so the same stream can be read
    // more than once. With 10 bytes and a max of 8, read() gives 8, then 2, then 0, and 0 is the
    // end.
    struct Fluxo : zip::ZipStream
    {
        QByteArray b;
        qint64 p = 0;
        void open() override { p = 0; }
        qint64 read(char *d, qint64 max) override
        {
            const qint64 n = qMin<qint64>(max, b.size() - p);
            memcpy(d, b.constData() + p, size_t(n));
            p += n;
            return n;
        }
    };
    for (const TEntrada &e : pEntradas) {
        auto f = std::make_unique<Fluxo>();
        f->b = e.bytes;
        // The stream goes over to the writer, which may read it as late as close(); it therefore
        // holds its own bytes and does not point into pEntradas.
        w.addStream(e.nome, std::move(f));
    }
    w.close();
}

//! A copy of the archive whose tables pass through pMuda (name, dataset) first.
QString reescrito(const QString &pOrigem, const QString &pDestino, const std::function<void(const QString &, TClientDataSet &)> &pMuda)
{
    // Every entry goes through a dataset, even one pMuda leaves alone, so each entry of the source
    // must be a table that carrega can load. The source is read completely before the destination
    // is written. CHECKREG is not touched here: a change that must agree with it has to
    // recalculate it, as defineVersao does.
    std::vector<TEntrada> es = entradas(pOrigem);
    for (TEntrada &e : es) {
        std::unique_ptr<TClientDataSet> cds = carrega(e.bytes);
        pMuda(e.nome, *cds);
        e.bytes = salva(*cds);
    }
    gravaArquivo(pDestino, es);
    return pDestino;
}

//! Sets the archive's data version and makes every checked row's CHECKREG agree with it.
void defineVersao(const QString &pNome, TClientDataSet &cds, int pVersao, bool pRecalcula = true)
{
    // The version is one number, 1000 times VERSAO plus RELEASEVERSAO: 1013 is stored as 1 and 13,
    // and 999 as 0 and 999. It is set before the loop below, so that a check value in this same
    // table would be taken from the new version.
    if (pNome.compare(s("ControleVersao.cds"), Qt::CaseInsensitive) == 0) {
        cds.First();
        cds.Edit();
        cds.FieldByName(s("VERSAO")).setAsInteger(pVersao / 1000);
        cds.FieldByName(s("RELEASEVERSAO")).setAsInteger(pVersao % 1000);
        cds.Post();
    }
    // Tables without a CHECKREG column are passed over. With pRecalcula false the rows keep the
    // check values they had, which suits the archives of versions below 1015, where the restore
    // asks for no checksum.
    if (pRecalcula && cds.FindField(s("CHECKREG")))
        for (cds.First(); !cds.Eof(); cds.Next()) {
            cds.Edit();
            cds.FieldByName(s("CHECKREG")).setAsString(TDM::calcCheck(cds));
            cds.Post();
        }
}

// Gives each test a source installation with one imported period, the archive the backup writes
// from it, and a second installation to restore into. The tests compare what consulta reads on the
// two sides. They depend on nothing but their own folder, since both installations are made again
// for each test.
class Restauracao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        origem = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/origem"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*origem, fixture::arquivoRegistrosMarco2015(testDataDir()));
        // The source's taxpayer key. It serves only to read and write the source: in the
        // destination the tests use the keys the restore reports.
        contribuinte = consulta(origem->dm(), s("select CONTRIBUINTE from MOVIMENTO where MOVIMENTO = :M"), {{"M", movimento}}).value(0).toInt();
        // The extra rows must be in the source before CriarCopia runs, or the archive would lack
        // the generations, signatures and counters that the tests look for.
        rodeiaOPeriodo();
        copiaOrigem = std::make_unique<TDMCopiaSeguranca>(origem->dm());
        pastaArquivos = tempDir() + s("/arquivos");
        QDir().mkpath(pastaArquivos);
        QString nome, msg;
        // An assertion that fails here ends SetUp as a fatal failure, and googletest then does not
        // run the test's body, so no test goes on with an empty archive name.
        ASSERT_TRUE(copiaOrigem->CriarCopia(movimento, s("032015"), pastaArquivos, nome, msg, true)) << msg.toStdString();
        // CriarCopia gives the name without its extension.
        arquivo = nome + s(".bkp");

        destino = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/destino"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO));
        copia = std::make_unique<TDMCopiaSeguranca>(destino->dm());
        // Stands in for the user: it keeps each question's text, so that a test can count them,
        // and gives the same answer to them all. The function refers to the fixture, which
        // outlives copia.
        copia->Pergunta = [this](const QString &p) {
            perguntas << p;
            return resposta;
        };
    }
    void TearDown() override
    {
        // The two backup modules were built on the data modules of the installations, so they go
        // first and the installations after them.
        copia.reset();
        copiaOrigem.reset();
        destino.reset();
        origem.reset();
    }

    //! Inserts a row of a layout table with its ancestors, every required column filled.
    void insereNaCadeia(const QString &pTabela, const QMap<QString, FbValue> &pValores)
    {
        // Writes a row of pTabela and the rows it hangs from, using the layout to find the parents
        // and the database's system tables to find the columns that must have a value.
        TDM &dm = origem->dm();
        std::vector<LayoutTable> tabelas = layoutTables(dm.Contexto()->Tabelas());
        std::vector<const LayoutTable *> cadeia;
        // Climbs from the table to its root and puts each parent in front, so that cadeia runs
        // from the root down to pTabela and a parent's row is there before its child's.
        for (QString t = pTabela; !t.isEmpty();) {
            const auto it = std::find_if(tabelas.begin(), tabelas.end(), [&](const LayoutTable &x) { return x.name == t; });
            ASSERT_NE(it, tabelas.end()) << t.toStdString();
            cadeia.insert(cadeia.begin(), &*it);
            t = it->parent;
        }
        for (const LayoutTable *t : cadeia) {
            QStringList cols, params;
            Valores vals;
            // One text per NOT NULL column, such as "T829_UNID|37": the name and the number of its
            // type, split again below.
            const QStringList obrigatorias = consulta(dm, s("select trim(f.rdb$field_name) || '|' || fl.rdb$field_type from rdb$relation_fields f "
                                                            "join rdb$fields fl on fl.rdb$field_name = f.rdb$field_source "
                                                            "where f.rdb$relation_name = :T and f.rdb$null_flag = 1"),
                                                      {{"T", t->name}});
            // vals keeps bare pointers to the parameter names, so the names must live until
            // executa has run. When the vector grows it moves its QByteArrays, and their
            // characters stay where they are in memory, so pointers taken earlier remain good.
            static std::vector<QByteArray> nomes;
            for (const QString &o : obrigatorias) {
                const QString c = o.section(QLatin1Char('|'), 0, 0);
                const int tipo = o.section(QLatin1Char('|'), 1, 1).toInt();
                FbValue v;
                // The order of these branches decides the value. The period's number comes first,
                // then 1 for the other key columns, then the value the caller gave, then a filler
                // by type: the text X, the first of March 2015 or the number 1. A required key
                // column therefore takes 1 even when pValores names it.
                if (c == QLatin1String("T000_MOVIMENTO"))
                    v = FbValue(movimento);
                else if (t->key.contains(c))
                    v = FbValue(1);
                else if (t == cadeia.back() && pValores.contains(c))
                    v = pValores.value(c);
                else
                    v = (tipo == 14 || tipo == 37) ? FbValue(s("X")) : tipo == 12 ? FbValue(s("2015-03-01")) : FbValue(1);
                cols << c;
                params << s(":P%1").arg(cols.size());
                nomes.push_back(s("P%1").arg(cols.size()).toLatin1());
                vals.emplace_back(nomes.back().constData(), v);
            }
            // Optional columns are written only for pTabela itself and only when the caller gives
            // them. Those already in the list are skipped, since a column named twice makes the
            // insert invalid.
            if (t == cadeia.back())
                for (auto it = pValores.begin(); it != pValores.end(); ++it)
                    if (!cols.contains(it.key())) {
                        cols << it.key();
                        params << s(":P%1").arg(cols.size());
                        nomes.push_back(s("P%1").arg(cols.size()).toLatin1());
                        vals.emplace_back(nomes.back().constData(), it.value());
                    }
            // Builds the condition on the whole key: the period's number and 1 for the rest, the
            // same values the insert uses.
            QStringList onde;
            for (const QString &k : t->key)
                onde << (k == QLatin1String("T000_MOVIMENTO") ? s("%1 = %2").arg(k).arg(movimento) : s("%1 = 1").arg(k));
            // Selecting from rdb$database, which has one row, allows an insert with a condition. A
            // row that already has this key stays as it is and nothing is added, so two chains may
            // share an ancestor without a duplicate key.
            executa(dm, s("insert into %1 (%2) select %3 from rdb$database where not exists (select 1 from %1 where %4)")
                            .arg(t->name, cols.join(s(", ")), params.join(s(", ")), onde.join(s(" and "))),
                    vals);
        }
    }

    //! Two generations (D, and E whose parent is D), three signatures over them, a transmission,
    //! a profile of the month, the accountant, a registration in another state, a counter of the
    //! period, and the two values the restore rewrites.
    void rodeiaOPeriodo()
    {
        // The codes are written by hand (901 to 941) so that a test can tell a key that was
        // carried over from one that was drawn. A change to these rows has to be followed in the
        // tests, which expect two generations, three signatures and one transmission.
        TDM &dm = origem->dm();
        const Valores mc{{"M", movimento}, {"C", contribuinte}};
        executa(dm, s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, OBRIGATORIEDADE) values (905, :M, 'DV', 'E')"), mc);
        executa(dm, s("update GERACAO set CODIGO_GERACAO_PAI = null where CODIGO_GERACAO = 905"));
        executa(dm, s("insert into GERACAO (CODIGO_GERACAO, MOVIMENTO, UF, OBRIGATORIEDADE) values (901, :M, 'DV', 'D')"), mc);
        // The parent is set by an update because row 905 was inserted before 901 existed. The
        // order of insertion is what puts the child first.
        executa(dm, s("update GERACAO set CODIGO_GERACAO_PAI = 901 where CODIGO_GERACAO = 905"));
        // The E row comes first in the archive: its parent must not depend on the order.
        executa(dm, s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, CPF) values (911, 905, '11111111111')"));
        // Two signatures hang from generation 901 and one from 905, so signatures that all went to
        // a single generation would be noticed.
        executa(dm, s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, CPF) values (912, 901, '22222222222')"));
        executa(dm, s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, CPF) values (913, 901, '33333333333')"));
        // The transmission belongs to the child generation, 905, and carries that number in its
        // protocol text. The protocol does not change in a restore, so it tells which generation
        // the row must point to.
        executa(dm, s("insert into TRANSMISSAO (CODIGO_TRANSMISSAO, CODIGO_GERACAO, PROTOCOLO_TRANSMISSAO) values (921, 905, 'P905')"));
        executa(dm, s("insert into PERFIL (CODIGO_PERFIL, CONTRIBUINTE, PERFIL, DATA_INICIAL, DATA_FINAL) values (941, :C, 'A', '2015-03-01', '2015-03-31')"), mc);
        executa(dm, s("update or insert into CONTADOR (CONTRIBUINTE, NOME, CRC) values (:C, 'Contadora Exemplo', 'DV-012345/O-1') matching (CONTRIBUINTE)"), mc);
        executa(dm, s("insert into INSCRICOESSUBSTITUTAS (CONTRIBUINTE, UF, IE_ST) values (:C, 'SP', '110042490114')"), mc);
        // The counter's table name begins with the period's prefix from p7. A restore under
        // another number must write it with the new prefix and keep the 77. No row of the layout
        // backs this value, so it can only come from the archive.
        executa(dm, s("update or insert into CONTROLEAUTOINCREMENTO (TABELA, CAMPO, VALOR) values (:T, 'T001_SEQUENCIAL', 77) matching (TABELA, CAMPO)"),
                {{"T", trabalho::p7(movimento) + s("T900_CONTAGEM")}});
        // A unit of two blanks is expected back as "0", and the -1 in the next row as 1. These are
        // the two values that do not return as they were stored.
        insereNaCadeia(s("T829_QAFITEMINCENTIVADO"), {{s("T829_UNID"), FbValue(s("  "))}, {s("T829_COD_ITEM"), FbValue(s("ITEM1"))}});
        insereNaCadeia(s("T814_QAFLANCITEM"), {{s("T814_IND_AP"), FbValue(-1)}});
    }

    // With the defaults both decisions are already taken, replace the period and update the
    // taxpayer, so no question is asked. The tests expect 0 for a full restore, 1 for a failure, 2
    // when only the taxpayer was updated, 3 when only the period was restored, 4 for a cancelled
    // one and 5 for an archive of another obligation.
    int restaura(const QString &pArquivo, QString *pMsg = nullptr, bool sobrescreve = true, bool atualiza = true, bool naoSobrescreve = false,
                 bool naoAtualiza = false)
    {
        QString msg;
        const int r = copia->RestaurarCopia(pArquivo, msg, sobrescreve, atualiza, naoSobrescreve, naoAtualiza);
        if (pMsg)
            *pMsg = msg;
        return r;
    }
    // Reads the destination through a transaction of its own, so it shows what was committed and
    // not what a restore still has pending.
    QStringList noDestino(const QString &sql, const Valores &p = {}) { return consulta(destino->dm(), sql, p); }

    //! Restores the archive into the destination from a child program, kills it (SIGKILL) once the
    //! period's rows are written and the completing transaction is open, and returns the period's
    //! number it said (0 when it never got there); the destination's module is closed meanwhile.
    int restauraEMata(const QString &pArquivo)
    {
        // The child opens the same folders, so the module here must be closed first. Whoever calls
        // this has to drop copia before, as it was built on that module, and call
        // destino->inicia() afterwards.
        destino->encerra();
        QProcess filho;
        const TPastasPrograma &p = destino->pastas();
        filho.start(QStringLiteral(TAVIR_RESTAURACAO_INTERROMPIDA), {p.instalacao, p.dados, p.pastaTrava, pArquivo});
        EXPECT_TRUE(filho.waitForStarted(30000));
        QByteArray saida;
        // Output may come in several pieces, so it is gathered until the word appears. The loop
        // also ends when the child is no longer running, and then the check below shows its error
        // output.
        while (!saida.contains("gravando") && filho.state() == QProcess::Running)
            if (filho.waitForReadyRead(60000))
                saida += filho.readAllStandardOutput();
        EXPECT_TRUE(saida.contains("gravando")) << saida.constData() << filho.readAllStandardError().constData();
        filho.kill(); // SIGKILL, and nothing when the child has already ended
        EXPECT_TRUE(filho.waitForFinished(30000));
        // A child that reached its own end would report a normal exit. CrashExit shows that the
        // kill came while the restore was still open, which is the state the callers examine.
        EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);
        // The word has 8 letters and the number follows a separator, hence the 9: from "gravando
        // 12" and a line end, what remains after trimming is "12", so the result is 12.
        return saida.contains("gravando") ? saida.mid(saida.indexOf("gravando") + 9).trimmed().toInt() : 0;
    }

    //! A copy of the archive whose period row has the number pNumero (the number a restore over an
    //! existing period compares) and, when given, another name for the taxpayer.
    QString comNumero(int pNumero, const QString &pNomeEmpr = {})
    {
        // The file name depends on the number and on whether a name was given, numero112.bkp or
        // numero112_nome.bkp, so a test can hold both at once. CHECKREG is left as it was; the
        // restore accepts that because the archive's version, 1013, is below 1015.
        return reescrito(arquivo, pastaArquivos + s("/numero%1%2.bkp").arg(pNumero).arg(pNomeEmpr.isEmpty() ? s("") : s("_nome")),
                         [&](const QString &n, TClientDataSet &cds) {
                             if (n == QLatin1String("Movimento.cds")) {
                                 cds.First();
                                 cds.Edit();
                                 // A restore replaces the period directly when this number equals
                                 // the one that is there, and goes through a second period when it
                                 // differs. The tests choose the path with m or m + 100.
                                 cds.FieldByName(s("MOVIMENTO")).setAsInteger(pNumero);
                                 cds.Post();
                             }
                             if (n == QLatin1String("Contribuinte.cds") && !pNomeEmpr.isEmpty()) {
                                 cds.First();
                                 cds.Edit();
                                 cds.FieldByName(s("NOME_EMPR")).setAsString(pNomeEmpr);
                                 cds.Post();
                             }
                         });
    }

    // The source and the destination installation. The destination starts without taxpayers or
    // periods.
    std::unique_ptr<fixture::TFixtureRelatorios> origem, destino;
    std::unique_ptr<TDMCopiaSeguranca> copiaOrigem, copia;
    // The keys of the period and its taxpayer in the source. The restored ones are read from
    // copia->CodMovimentoNovo and copia->CodContribuinteNovo.
    int movimento = 0, contribuinte = 0;
    QString pastaArquivos, arquivo;
    // The questions the restore asked, in order. A test that counts them clears the list first.
    QStringList perguntas;
    bool resposta = false;
};

// The first restore finds no taxpayer, so every key is new. The second one finds the taxpayer by
// its IE and replaces the period, which shows that nothing is doubled and that the old number's
// counters are gone.
TEST_F(Restauracao, NumaInstalacaoVaziaTudoGanhaChavesNovasComOsVinculosMantidos)
{
    ASSERT_TRUE(noDestino(s("select * from CONTRIBUINTE")).isEmpty());
    QString msg;
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    EXPECT_EQ(msg, s("Restaurado com sucesso"));
    EXPECT_TRUE(perguntas.isEmpty());
    // These are the numbers the restore drew in the destination. The queries below use them and
    // never the source's own keys.
    const int m = copia->CodMovimentoNovo, c = copia->CodContribuinteNovo;
    ASSERT_GT(m, 0);
    const Valores mc{{"M", m}, {"C", c}};

    // The taxpayer and the profile, under the keys the counters gave.
    const QString ie = consulta(origem->dm(), s("select IE from CONTRIBUINTE where CONTRIBUINTE = :C"), {{"C", contribuinte}}).value(0);
    EXPECT_EQ(noDestino(s("select IE from CONTRIBUINTE where CONTRIBUINTE = :C"), mc), QStringList{ie});
    // The counter stands at the key just given. If it stayed behind, the next taxpayer would be
    // given a key that is in use.
    EXPECT_EQ(noDestino(s("select VALOR from CONTROLEAUTOINCREMENTO where TABELA = 'CONTRIBUINTE'")).value(0).toInt(), c);
    EXPECT_EQ(noDestino(s("select count(*) from PERFIL where CONTRIBUINTE = :C and PERFIL = 'A'"), mc), QStringList{s("1")});
    EXPECT_EQ(noDestino(s("select CONTRIBUINTE, CRC from CONTADOR"), mc), QStringList{s("%1|DV-012345/O-1").arg(c)});
    EXPECT_EQ(noDestino(s("select CONTRIBUINTE, UF, IE_ST from INSCRICOESSUBSTITUTAS"), mc), QStringList{s("%1|SP|110042490114").arg(c)});
    EXPECT_EQ(noDestino(s("select CONTRIBUINTE, STATUS from MOVIMENTO where MOVIMENTO = :M"), mc), QStringList{s("%1|F").arg(c)});
    EXPECT_TRUE(noDestino(s("select * from MOVIMENTOPENDENTE")).isEmpty());

    // E's parent is D's new code; every signature and transmission follows its generation.
    const QStringList ger = noDestino(s("select OBRIGATORIEDADE, CODIGO_GERACAO, coalesce(CODIGO_GERACAO_PAI, 0) from GERACAO where MOVIMENTO = :M "
                                        "order by OBRIGATORIEDADE"),
                                      mc);
    // Ordered by obligation, D is the first row and E the second. In a row such as "E|2|1" the
    // second part is the code and the third the parent's.
    ASSERT_EQ(ger.size(), 2);
    const QString d = ger[0].section(QLatin1Char('|'), 1, 1), e = ger[1].section(QLatin1Char('|'), 1, 1);
    // 901 was the code in the source. Seeing another one here shows that the link checked next was
    // really translated and not merely carried over.
    EXPECT_NE(d, s("901"));
    EXPECT_EQ(ger[1].section(QLatin1Char('|'), 2, 2), d);
    EXPECT_EQ(noDestino(s("select CPF, CODIGO_GERACAO from ASSINATURA order by CPF")),
              (QStringList{s("11111111111|") + e, s("22222222222|") + d, s("33333333333|") + d}));
    EXPECT_EQ(noDestino(s("select PROTOCOLO_TRANSMISSAO, CODIGO_GERACAO from TRANSMISSAO")), QStringList{s("P905|") + e});

    // The rewritten values, and every row of every layout table under the new number.
    EXPECT_EQ(noDestino(s("select T829_UNID from T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = :M"), mc), QStringList{s("0")});
    EXPECT_EQ(noDestino(s("select T814_IND_AP from T814_QAFLANCITEM where T000_MOVIMENTO = :M"), mc), QStringList{s("1")});
    // Counts the tables that had a key to compare, because the loop would also pass if the whole
    // layout were empty.
    int tabelasComChave = 0;
    for (const LayoutTable &t : layoutTables(destino->dm().Contexto()->Tabelas())) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(noDestino(s("select count(*) from %1 where T000_MOVIMENTO = :M").arg(t.name), mc),
                  consulta(origem->dm(), s("select count(*) from %1 where T000_MOVIMENTO = :M").arg(t.name), {{"M", movimento}}));
        // Every counter its table's greatest key as stored, or the archive's counter when that is greater
        // (the greatest keys are taken from the rows as they are written).
        for (const QString &k : t.key) {
            // Leaves only the table's own increment, the last column of its key. The period's
            // number has no counter of this kind, and T001_SEQUENCIAL in a child table is the key
            // of its ancestor, which is checked there.
            if (k == QLatin1String("T000_MOVIMENTO") || (k == QLatin1String("T001_SEQUENCIAL") && !t.parent.isEmpty()) || k != t.key.last())
                continue;
            const int maior = noDestino(s("select coalesce(max(%1), 0) from %2 where T000_MOVIMENTO = :M").arg(k, t.name), mc).value(0).toInt();
            const QString contadorSql = s("select coalesce(max(VALOR), 0) from CONTROLEAUTOINCREMENTO where TABELA = :T and CAMPO = :C");
            const int contador = noDestino(contadorSql, {{"T", trabalho::p7(m) + t.name}, {"C", k}}).value(0).toInt();
            const int doArquivo = consulta(origem->dm(), contadorSql, {{"T", trabalho::p7(movimento) + t.name}, {"C", k}}).value(0).toInt();
            // With rows up to key 5 and an archive counter of 9, the counter must be 9; with no
            // counter in the archive it must be 5. Either way the next key drawn is not one a row
            // already has.
            EXPECT_EQ(contador, std::max(maior, doArquivo)) << k.toStdString();
            if (maior > 0)
                ++tabelasComChave;
        }
    }
    EXPECT_GT(tabelasComChave, 3);
    EXPECT_EQ(noDestino(s("select VALOR from CONTROLEAUTOINCREMENTO where TABELA = :T"), {{"T", trabalho::p7(m) + s("T900_CONTAGEM")}}),
              QStringList{s("77")});

    // Again, from an archive of a period of another number: the taxpayer is found by its IE, and
    // the period is replaced under a new number with its counters re-prefixed.
    const QStringList perfis = noDestino(s("select count(*) from PERFIL"));
    // m + 100 differs from the number in the destination, so the new period is written beside the
    // old one and takes its place. The old number does not come back.
    ASSERT_EQ(restaura(comNumero(m + 100), &msg), 0) << msg.toStdString();
    const int m2 = copia->CodMovimentoNovo;
    EXPECT_NE(m2, m);
    EXPECT_EQ(copia->CodContribuinteNovo, c);
    EXPECT_EQ(noDestino(s("select MOVIMENTO from MOVIMENTO")), QStringList{QString::number(m2)});
    EXPECT_EQ(noDestino(s("select count(*) from CONTRIBUINTE")), QStringList{s("1")});
    EXPECT_EQ(noDestino(s("select count(*) from PERFIL")), perfis);
    // The counters are found by prefix: those of the replaced period must go with it, while the
    // value 77 now stands under the prefix of m2.
    EXPECT_EQ(noDestino(s("select count(*) from CONTROLEAUTOINCREMENTO where TABELA starting with :P"), {{"P", trabalho::p7(m)}}),
              QStringList{s("0")});
    EXPECT_EQ(noDestino(s("select VALOR from CONTROLEAUTOINCREMENTO where TABELA = :T"), {{"T", trabalho::p7(m2) + s("T900_CONTAGEM")}}),
              QStringList{s("77")});
    EXPECT_EQ(noDestino(s("select count(*) from GERACAO")), QStringList{s("2")});
}

// The archive carries the number the destination already has. The restore keeps it, which means
// that the old rows, counters and folder have to go before the new ones can take their place.
TEST_F(Restauracao, SobreOPeriodoDoMesmoNumeroONumeroFica)
{
    QString msg;
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    const int m = copia->CodMovimentoNovo;
    const QString pasta = destino->dm().PastaDoMovimento(m, s("032015"));
    {
        // A file of the old period's folder, which must not outlive it.
        QFile velho(pasta + s("/velho.cds"));
        ASSERT_TRUE(velho.open(QIODevice::WriteOnly));
    }
    // Puts one known file in the folder the restore prepares. The folder's contents at the end
    // then tell the new folder from the old one, which had velho.cds.
    copia->PreparaPastaMovimento = [](const QString &pPasta) {
        QFile f(pPasta + s("/modelo.cds"));
        if (!f.open(QIODevice::WriteOnly))
            throw TavirError(s("pasta"));
    };
    // The old period's rows are told from the new ones by a row only the old one has.
    executa(destino->dm(), s("insert into ASSINATURA (ASSINATURA, CODIGO_GERACAO, CPF) select 99001, min(CODIGO_GERACAO), '99999999999' "
                             "from GERACAO where MOVIMENTO = :M"),
            {{"M", m}});
    // Taken before the second restore, to show afterwards that keeping the number drew nothing
    // from the period counter.
    const QStringList contadorMovimento = noDestino(s("select VALOR from CONTROLEAUTOINCREMENTO where TABELA = 'MOVIMENTO'"));

    ASSERT_EQ(restaura(comNumero(m), &msg), 0) << msg.toStdString();
    EXPECT_EQ(msg, s("Restaurado com sucesso"));
    EXPECT_EQ(copia->CodMovimentoNovo, m);
    const Valores mm{{"M", m}};
    EXPECT_EQ(noDestino(s("select MOVIMENTO, STATUS from MOVIMENTO")), QStringList{s("%1|F").arg(m)});
    EXPECT_TRUE(noDestino(s("select * from MOVIMENTOPENDENTE")).isEmpty());
    // No number was drawn for it.
    EXPECT_EQ(noDestino(s("select VALOR from CONTROLEAUTOINCREMENTO where TABELA = 'MOVIMENTO'")), contadorMovimento);
    // The old rows went with the old period, the new ones under the number, linked as before.
    EXPECT_EQ(noDestino(s("select count(*) from ASSINATURA where CPF = '99999999999'")), QStringList{s("0")});
    EXPECT_EQ(noDestino(s("select count(*) from ASSINATURA")), QStringList{s("3")});
    const QStringList ger = noDestino(s("select OBRIGATORIEDADE, CODIGO_GERACAO, coalesce(CODIGO_GERACAO_PAI, 0) from GERACAO where MOVIMENTO = :M "
                                        "order by OBRIGATORIEDADE"),
                                      mm);
    ASSERT_EQ(ger.size(), 2);
    EXPECT_EQ(ger[1].section(QLatin1Char('|'), 2, 2), ger[0].section(QLatin1Char('|'), 1, 1));
    EXPECT_EQ(noDestino(s("select count(*) from GERACAO")), QStringList{s("2")});
    for (const LayoutTable &t : layoutTables(destino->dm().Contexto()->Tabelas())) {
        SCOPED_TRACE(t.name.toStdString());
        // The count on this side has no condition on the period, unlike the source's. Rows left
        // under any number would raise it.
        EXPECT_EQ(noDestino(s("select count(*) from %1").arg(t.name)),
                  consulta(origem->dm(), s("select count(*) from %1 where T000_MOVIMENTO = :M").arg(t.name), {{"M", movimento}}));
    }
    EXPECT_EQ(noDestino(s("select TABELA, VALOR from CONTROLEAUTOINCREMENTO where TABELA = :T"), {{"T", trabalho::p7(m) + s("T900_CONTAGEM")}}),
              QStringList{trabalho::p7(m) + s("T900_CONTAGEM|77")});
    EXPECT_EQ(noDestino(s("select count(*) from CONTRIBUINTE")), QStringList{s("1")});
    // The folder is the new period's.
    EXPECT_EQ(QDir(pasta).entryList(QDir::Files), QStringList{s("modelo.cds")});
    // The folder is prepared in the scratch area; nothing may remain there once it has become the
    // period's folder.
    EXPECT_FALSE(QFileInfo::exists(AppPaths::privateScratchDir() + s("/Restauracao/PastaMovimento")));
}

//! The dataset with the columns pColunas gives from its own, the rows copied by name.
std::unique_ptr<TClientDataSet> comColunas(TClientDataSet &pOrigem, const std::function<QStringList(QStringList)> &pColunas)
{
    // Builds a new dataset from the column names that pColunas returns, in its order. A name left
    // out loses the column and its values. Each returned name must be one of the source's.
    QStringList nomes;
    for (int i = 0; i < pOrigem.FieldCount(); ++i)
        nomes << pOrigem.Fields(i).FieldName();
    const QStringList novas = pColunas(nomes);
    auto out = std::make_unique<TClientDataSet>(pOrigem.Name());
    for (const QString &n : novas) {
        const TFieldDef &d = pOrigem.FieldByName(n).Def();
        // The fields are declared as not required, so that a row with nulls can be posted in any
        // column order. Size and precision are kept, or texts and decimals could come out changed.
        out->FieldDefs().Add(d.Name, d.DataType, d.Size, false).Precision = d.Precision;
    }
    out->CreateDataSet();
    for (pOrigem.First(); !pOrigem.Eof(); pOrigem.Next()) {
        out->Append();
        for (const QString &n : novas) {
            const TField &f = pOrigem.FieldByName(n);
            // Null is passed on as an empty value, so it stays null in the copy.
            out->FieldByName(n).setValue(f.IsNull() ? FbValue() : f.Value());
        }
        out->Post();
    }
    return out;
}

//! True when the period's rows and its taxpayer's pass the program's checksum verification.
bool checksumsConferem(TDM &dm, int pMovimento)
{
    // Both datasets are closed and opened again because a restore may have run since they were
    // loaded, and Locate would then search the rows of before.
    dm.cdsMovimento.Close();
    dm.Movimento.sqlds.Close();
    dm.cdsMovimento.Open();
    // A period that is not there counts as a failure, so that a wrong number cannot pass as rows
    // that agree.
    if (!dm.cdsMovimento.Locate(s("MOVIMENTO"), FbValue(pMovimento)))
        return false;
    const bool ok = dm.VerificaCheckReg(true);
    dm.cdsMovimento.Close();
    dm.cdsContribuinte.Close();
    return ok;
}

TEST_F(Restauracao, AsColunasSaoLidasPeloNomeEUmaColunaAusenteFalhaATabela)
{
    QString msg, entradaT829;
    // The archive's entry name is looked up by the table it belongs to, since the two names are
    // different.
    for (const TEntradaCopia &e : copia->Entradas())
        if (e.Tabela == QLatin1String("T829_QAFITEMINCENTIVADO"))
            entradaT829 = e.Nome;
    ASSERT_FALSE(entradaT829.isEmpty());
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    EXPECT_TRUE(checksumsConferem(destino->dm(), copia->CodMovimentoNovo));
    // A picture of the period without its generated keys, which change from one restore to the
    // next. Signatures are joined to the obligation letter of their generation, so the link is
    // compared and not the code.
    const auto retrato = [&](int m) {
        const Valores mm{{"M", m}};
        return QStringList{noDestino(s("select PERIODO_FISCAL, OBRIGATORIEDADE, STATUS, CNPJ_MF from MOVIMENTO where MOVIMENTO = :M"), mm).join(s(";")),
                           noDestino(s("select IE, NOME_EMPR, UF from CONTRIBUINTE")).join(s(";")),
                           noDestino(s("select OBRIGATORIEDADE, UF from GERACAO where MOVIMENTO = :M order by 1"), mm).join(s(";")),
                           noDestino(s("select A.CPF, G.OBRIGATORIEDADE from ASSINATURA A join GERACAO G on G.CODIGO_GERACAO = A.CODIGO_GERACAO "
                                       "where G.MOVIMENTO = :M order by 1"),
                                     mm)
                               .join(s(";")),
                           noDestino(s("select PERFIL, DATA_INICIAL, DATA_FINAL from PERFIL order by 1")).join(s(";")),
                           noDestino(s("select T829_COD_ITEM, T829_UNID from T829_QAFITEMINCENTIVADO where T000_MOVIMENTO = :M"), mm).join(s(";"))};
    };
    const QStringList esperado = retrato(copia->CodMovimentoNovo);

    // Every table with its columns the other way round.
    const QString invertido = reescrito(arquivo, pastaArquivos + s("/invertido.bkp"), [](const QString &, TClientDataSet &cds) {
        // Reversing the columns puts practically every value in another position. A restore that
        // read by position would fill the wrong columns, and the picture would differ.
        std::unique_ptr<TClientDataSet> novo = comColunas(cds, [](QStringList l) {
            std::reverse(l.begin(), l.end());
            return l;
        });
        // The buffer is closed and opened again for reading, which also takes it back to its
        // beginning. The dataset that the caller gave is then loaded again in place.
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        novo->SaveToStream(b);
        b.close();
        b.open(QIODevice::ReadOnly);
        cds.LoadFromStream(b);
    });
    ASSERT_EQ(restaura(invertido, &msg), 0) << msg.toStdString();
    EXPECT_EQ(retrato(copia->CodMovimentoNovo), esperado);
    EXPECT_TRUE(checksumsConferem(destino->dm(), copia->CodMovimentoNovo));

    // A layout table whose rows lack a column of the current table fails, is logged, and
    // nothing of the restore stays.
    const QString semColuna = reescrito(arquivo, pastaArquivos + s("/sem_coluna.bkp"), [&](const QString &n, TClientDataSet &cds) {
        // Only the entry of T829_QAFITEMINCENTIVADO loses a column; the other tables are restored
        // as usual, so the failure comes from this one.
        if (n != entradaT829)
            return;
        std::unique_ptr<TClientDataSet> novo = comColunas(cds, [](QStringList l) {
            l.removeAll(s("T829_COD_ITEM"));
            return l;
        });
        QBuffer b;
        b.open(QIODevice::WriteOnly);
        novo->SaveToStream(b);
        b.close();
        b.open(QIODevice::ReadOnly);
        cds.LoadFromStream(b);
    });
    // An old log is removed, so that the text read below can only come from this failure.
    QFile::remove(copia->ArquivoLogErros());
    const auto antes = todasAsLinhas(destino->dm());
    EXPECT_EQ(restaura(semColuna, &msg), 1);
    EXPECT_TRUE(msg.startsWith(s("Erro na restauração de dados; mais detalhes no log de erros: "))) << msg.toStdString();
    // The comparison covers each table of the database, the counters included. The period restored
    // earlier in this test must be intact.
    EXPECT_EQ(todasAsLinhas(destino->dm()), antes);
    QFile log(copia->ArquivoLogErros());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(texto.contains(s("Nome do CDS: cds") + QFileInfo(entradaT829).completeBaseName() + s("\r\nLinha: | "))) << texto.toStdString();
    EXPECT_TRUE(texto.contains(s("Erro: A coluna T829_COD_ITEM não está na cópia de segurança."))) << texto.toStdString();
}

// Runs the same archive with each combination of answers and checks the code, the message, the
// number of questions and what was written to the period, the taxpayer and the accountant.
TEST_F(Restauracao, AsRespostasSobreOPeriodoEOContribuinte)
{
    QString msg;
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    const int m = copia->CodMovimentoNovo;
    // The archive's taxpayer under another name, to see whether it was written, and its period
    // of another number, so that a replaced period shows by its new number; its accountant
    // renamed too, as part of the taxpayer's data.
    const QString outro = reescrito(comNumero(m + 100, s("Nome Novo Ltda")), pastaArquivos + s("/outro_contador.bkp"),
                                    [](const QString &n, TClientDataSet &cds) {
                                        if (n == QLatin1String("Contador.cds")) {
                                            cds.First();
                                            cds.Edit();
                                            cds.FieldByName(s("NOME")).setAsString(s("Contadora Nova"));
                                            cds.Post();
                                        }
                                    });
    const auto nome = [&] { return noDestino(s("select NOME_EMPR from CONTRIBUINTE")).value(0); };
    const auto contador = [&] { return noDestino(s("select NOME from CONTADOR")).value(0); };
    const QString nomeAntes = nome(), contadorAntes = contador();

    // One combination: the four choices in the order of RestaurarCopia, the answer to any
    // question, and then the result that is expected.
    struct Caso
    {
        const char *nome;
        bool sobrescreve, atualiza, naoSobrescreve, naoAtualiza, resposta;
        int codigo;
        const char *msg;
        bool periodoMantido, nomeNovo;
        int perguntas;
    };
    // A choice given by a flag is not asked about. With the four flags false both questions come,
    // and two answers of no end in code 4, as if both refusals had been given beforehand.
    const Caso casos[] = {
        {"não para os dois", false, false, true, true, false, 4, "Operação cancelada pelo usuário.", true, false, 0},
        {"perguntado, não", false, false, false, false, false, 4, "Operação cancelada pelo usuário.", true, false, 2},
        // Declined with the update chosen: the update is made, so code 2 says what happened.
        {"período não, contribuinte sim", false, true, true, false, false, 2, "Dados do contribuinte atualizados", true, true, 0},
        {"período sim, contribuinte não", true, false, false, true, false, 3, "Restaurado com sucesso", false, false, 0},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // An earlier case may have changed the names. They are put back, so that each case starts
        // from the old ones and a change can be put down to it alone.
        executa(destino->dm(), s("update CONTRIBUINTE set NOME_EMPR = :N"), {{"N", nomeAntes}});
        executa(destino->dm(), s("update CONTADOR set NOME = :N"), {{"N", contadorAntes}});
        const QString antes = noDestino(s("select MOVIMENTO from MOVIMENTO")).value(0);
        perguntas.clear();
        resposta = k.resposta;
        QString texto;
        const int r = copia->RestaurarCopia(outro, texto, k.sobrescreve, k.atualiza, k.naoSobrescreve, k.naoAtualiza);
        EXPECT_EQ(r, k.codigo) << texto.toStdString();
        EXPECT_EQ(texto, s(k.msg));
        EXPECT_EQ(perguntas.size(), k.perguntas);
        // The archive has another number than the destination, so a replaced period gets a new
        // one. An equal number before and after means that the period was left alone.
        EXPECT_EQ(noDestino(s("select MOVIMENTO from MOVIMENTO")).value(0) == antes, k.periodoMantido);
        EXPECT_EQ(nome(), k.nomeNovo ? s("Nome Novo Ltda") : nomeAntes);
        // The accountant follows the choice made for the taxpayer and not the one for the period:
        // in the last case the period is replaced and both names stay.
        EXPECT_EQ(contador(), k.nomeNovo ? s("Contadora Nova") : contadorAntes);
        EXPECT_EQ(noDestino(s("select count(*) from MOVIMENTO")), QStringList{s("1")});
    }
    Q_UNUSED(m);
}

// A restore that brings a new taxpayer and is killed before it ends: its reserved taxpayer key
// is given back at the next start (once; the next taxpayer gets it), and never one a taxpayer holds.
TEST_F(Restauracao, UmaRestauracaoMortaDeUmContribuinteNovoDevolveSuaChaveNoInicio)
{
    const QString sql = s("select VALOR from CONTROLEAUTOINCREMENTO where TABELA = 'CONTRIBUINTE' and CAMPO = 'CONTRIBUINTE'");
    const QStringList antes = noDestino(sql);
    // The module copia was built on is about to be closed by restauraEMata, so copia goes first.
    // It is made again further down for the restore that ends.
    copia.reset();
    ASSERT_GT(restauraEMata(arquivo), 0);
    destino->inicia();
    // The key is drawn and committed before the taxpayer's row, so it outlives the kill while the
    // row does not. Without this difference the rest of the test would prove nothing.
    ASSERT_NE(noDestino(sql), antes) << "the killed restore reserved no key";
    EXPECT_EQ(noDestino(s("select count(*) from CONTRIBUINTE")), QStringList{s("0")});
    EXPECT_TRUE(TDMCopiaSeguranca::devolveReservaDeRestauracaoInterrompida(destino->dm()));
    const QStringList devolvido = noDestino(sql);
    // Giving the key back may leave the counter as it was or, when it had no row before, a row
    // with 0. From either one the next taxpayer gets the same key.
    EXPECT_TRUE(devolvido == antes || devolvido == QStringList{s("0")}) << devolvido.join(u',').toStdString();
    // Once only.
    EXPECT_FALSE(TDMCopiaSeguranca::devolveReservaDeRestauracaoInterrompida(destino->dm()));
    // A restore that ends keeps its key and leaves nothing to give back.
    copia = std::make_unique<TDMCopiaSeguranca>(destino->dm());
    QString msg;
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    const QStringList usado = noDestino(sql);
    // The restore that ended left no reservation, so the call finds nothing to do, and the counter
    // keeps the key that the new taxpayer holds.
    EXPECT_FALSE(TDMCopiaSeguranca::devolveReservaDeRestauracaoInterrompida(destino->dm()));
    EXPECT_EQ(noDestino(sql), usado);
}

TEST_F(Restauracao, UmaRestauracaoMortaDeixaOPeriodoAntigoEOInicioARemove)
{
    QString msg;
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    // The period that must survive both kills. Its rows, its status and its folder are checked
    // after each one.
    const int antigo = copia->CodMovimentoNovo;
    const QString pastaAntiga = destino->dm().PastaDoMovimento(antigo, s("032015"));
    ASSERT_TRUE(QFileInfo::exists(pastaAntiga));
    // Over another number the new period is written beside the old one, marked; over the same
    // number the whole restore is one transaction that never committed.
    struct Caso
    {
        const char *nome;
        QString arquivo;
        bool mesmoNumero;
    };
    // Both archives are made before the snapshot. The first follows the path with a marked second
    // period, the second the path with a single transaction.
    const Caso casos[] = {{"outro número", comNumero(antigo + 100), false}, {"mesmo número", comNumero(antigo), true}};
    const auto antes = todasAsLinhas(destino->dm());
    copia.reset();
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        // It says when the period's rows are written and the completing transaction is open.
        const int m = restauraEMata(k.arquivo);
        // Over the same number the child reports the number that is there. Otherwise it reports a
        // new one, which is greater because the counter only goes up.
        if (k.mesmoNumero)
            ASSERT_EQ(m, antigo);
        else
            ASSERT_GT(m, antigo);

        // Opens the destination again after the child's death. Nothing has been cleaned up at this
        // point; the test makes the calls of the program's start itself, one by one.
        destino->inicia();
        EXPECT_EQ(noDestino(s("select STATUS from MOVIMENTO where MOVIMENTO = :M"), {{"M", antigo}}), QStringList{s("F")});
        if (k.mesmoNumero) {
            // Nothing of it was committed: there is nothing to remove.
            EXPECT_TRUE(noDestino(s("select * from MOVIMENTOPENDENTE")).isEmpty());
            EXPECT_EQ(TSubstituicaoMovimento(destino->dm()).retomaPendencias(), 0);
        } else {
            // The new period's rows are already committed, and the mark in MOVIMENTOPENDENTE is
            // what tells the start that they belong to a period that was not completed.
            EXPECT_EQ(noDestino(s("select count(*) from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"), {{"M", m}}), QStringList{s("1")});
            EXPECT_EQ(noDestino(s("select MOVIMENTO, SITUACAO from MOVIMENTOPENDENTE")), QStringList{s("%1|I").arg(m)});
            // The number returned is that of the periods dealt with: 1 here, for the marked one,
            // whose rows and folder go. In the other case there is no mark and it is 0.
            EXPECT_EQ(TSubstituicaoMovimento(destino->dm()).retomaPendencias(), 1);
            EXPECT_FALSE(QFileInfo::exists(destino->dm().PastaDoMovimento(m, s("032015"))));
        }
        // The keys the killed process drew for its new rows (generations, signatures,
        // transmissions) go back at the start, once: then everything is as before.
        EXPECT_NE(todasAsLinhas(destino->dm()).value(s("CONTROLEAUTOINCREMENTO")), antes.value(s("CONTROLEAUTOINCREMENTO")))
            << "the killed restore drew no key";
        EXPECT_TRUE(TDMCopiaSeguranca::devolveReservaDeRestauracaoInterrompida(destino->dm()));
        EXPECT_FALSE(TDMCopiaSeguranca::devolveReservaDeRestauracaoInterrompida(destino->dm()));
        const auto depois = todasAsLinhas(destino->dm());
        // Table by table, so that a failure names the table. The next case relies on this state
        // too, since it compares with the same snapshot.
        for (auto it = antes.begin(); it != antes.end(); ++it)
            EXPECT_EQ(depois.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_TRUE(QFileInfo::exists(pastaAntiga));
    }
}

// An archive whose period has an obligation other than the program's is turned away before
// anything is written, in the database or in the data folder.
TEST_F(Restauracao, OutraObrigatoriedadeDaCodigo5ENadaEscreve)
{
    const QString outro = reescrito(arquivo, pastaArquivos + s("/obrigatoriedade.bkp"), [](const QString &n, TClientDataSet &cds) {
        if (n == QLatin1String("Movimento.cds")) {
            cds.First();
            cds.Edit();
            cds.FieldByName(s("OBRIGATORIEDADE")).setAsString(s("G"));
            cds.Post();
        }
    });
    const auto antes = todasAsLinhas(destino->dm());
    // The files are listed as well as the rows, since a folder made for the period would not show
    // in the database.
    const QStringList arquivos = listagem(destino->pastas().dados);
    QString msg;
    EXPECT_EQ(restaura(outro, &msg), 5);
    EXPECT_EQ(msg, s("Esse backup não pertence ao TAVIR (não restaurado)"));
    EXPECT_EQ(todasAsLinhas(destino->dm()), antes);
    EXPECT_EQ(listagem(destino->pastas().dados), arquivos);
}

// Makes the restore fail in the last layout table, in the taxpayer and in the generations, over
// both kinds of replacement. Each time the database, the folders and the number reported must be
// as if nothing had been tried.
TEST_F(Restauracao, UmaFalhaDeixaOBancoComoEstavaEVaiParaOLog)
{
    QString msg;
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    const int m = copia->CodMovimentoNovo;
    // The replacement has a new name for the taxpayer, so an update that went through would show;
    // over the period of its own number (one transaction) and over another one (the marked period).
    const std::pair<const char *, QString> substitutos[] = {{"mesmo número", comNumero(m, s("Nome Novo Ltda"))},
                                                            {"outro número", comNumero(m + 100, s("Nome Novo Ltda"))}};
    // With this hook the restore has a folder with a file in it when it fails, so the checks
    // further down show that the folder is removed too.
    copia->PreparaPastaMovimento = [](const QString &pPasta) {
        QFile f(pPasta + s("/modelo.cds"));
        if (!f.open(QIODevice::WriteOnly))
            throw TavirError(s("pasta"));
    };
    const std::vector<LayoutTable> tabelas = layoutTables(destino->dm().Contexto()->Tabelas());
    // The last table of the layout fails latest: by then the rows of the tables before it are
    // written and have to be undone.
    const QString ultima = tabelas.back().name;
    for (const auto &[caso, outro] : substitutos) {
        for (const QString &alvo : {ultima, s("CONTRIBUINTE"), s("GERACAO")}) {
            SCOPED_TRACE(std::string(caso) + " / " + alvo.toStdString());
            QFile::remove(copia->ArquivoLogErros());
            const auto antes = todasAsLinhas(destino->dm());
            const QStringList pastas = listagem(destino->pastas().dados + s("/Dados"));
            // The hook is called with the name of the table being written and throws for the
            // chosen one. It refers to alvo, which belongs to the loop, so it is taken away right
            // after the restore.
            copia->AoGravarTabela = [&](const QString &t) {
                if (t == alvo)
                    throw EDatabaseError(s("falha provocada em ") + t, s("teste"));
            };
            EXPECT_EQ(restaura(outro, &msg), 1);
            copia->AoGravarTabela = {};
            // A failure in a layout table points the user to the log, while one in the other
            // tables brings the database's own message. Both go to the log, as the checks below
            // show.
            EXPECT_TRUE(alvo == ultima ? msg.startsWith(s("Erro na restauração de dados; mais detalhes no log de erros: "))
                                       : msg.startsWith(s("Erro no Acesso dos dados de Backup: \rMensagem (falha provocada em ")))
                << msg.toStdString();
            const auto depois = todasAsLinhas(destino->dm());
            for (auto it = antes.begin(); it != antes.end(); ++it)
                EXPECT_EQ(depois.value(it.key()), it.value()) << it.key().toStdString();
            // The new number goes back to 0, so that a caller cannot take the number of a restore
            // that failed for that of a period.
            EXPECT_EQ(copia->CodMovimentoNovo, 0);
            // The old period's folder as it was, and no folder of the new one anywhere.
            EXPECT_EQ(listagem(destino->pastas().dados + s("/Dados")), pastas);
            EXPECT_FALSE(QFileInfo::exists(AppPaths::privateScratchDir() + s("/Restauracao/PastaMovimento")));

            QFile log(copia->ArquivoLogErros());
            ASSERT_TRUE(log.open(QIODevice::ReadOnly));
            const QString texto = QString::fromUtf8(log.readAll());
            EXPECT_TRUE(texto.startsWith(s("Data / Hora: "))) << texto.toStdString();
            EXPECT_TRUE(texto.contains(s("\r\nErro: falha provocada em ") + alvo + s("\r\n\r\n"))) << texto.toStdString();
            // For the taxpayer the log must also hold the row that was being written. The new name
            // in it shows that the row comes from the archive and not from the database.
            if (alvo == s("CONTRIBUINTE")) {
                EXPECT_TRUE(texto.contains(s("Nome do CDS: cdsContribuinte\r\nLinha: | ")) && texto.contains(s(" NOME_EMPR : Nome Novo Ltda |")))
                    << texto.toStdString();
            }
            // The log holds values of the taxpayer's rows, so nobody but the file's owner may read
            // or write it.
            EXPECT_EQ(log.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                      QFileDevice::Permissions());
        }
    }
}

// A restore that fails in an installation without periods leaves the key counters as they
// were: no counter row the restore brought into being stays behind.
TEST_F(Restauracao, UmaFalhaNumaInstalacaoVaziaNaoDeixaContadores)
{
    // GERACAO and CONTRIBUINTE are different points at which to fail. In an empty installation the
    // counters have no rows yet, so a restore has to remove the ones it made and not just set them
    // back.
    for (const char *alvo : {"GERACAO", "CONTRIBUINTE"}) {
        SCOPED_TRACE(alvo);
        const auto antes = todasAsLinhas(destino->dm());
        copia->AoGravarTabela = [&](const QString &t) {
            if (t == QLatin1String(alvo))
                throw EDatabaseError(s("falha provocada em ") + t, s("teste"));
        };
        QString msg;
        EXPECT_EQ(restaura(arquivo, &msg), 1) << msg.toStdString();
        copia->AoGravarTabela = {};
        const auto depois = todasAsLinhas(destino->dm());
        for (auto it = antes.begin(); it != antes.end(); ++it)
            EXPECT_EQ(depois.value(it.key()), it.value()) << it.key().toStdString();
        EXPECT_EQ(depois.value(s("CONTROLEAUTOINCREMENTO")), antes.value(s("CONTROLEAUTOINCREMENTO")));
    }
}

TEST_F(Restauracao, ArquivosHostisOuDanificadosSaoRecusadosSemDeixarNada)
{
    // The valid entries are the base of nearly every case. Each case differs from them in one
    // thing, so the refusal can be put down to that thing.
    const std::vector<TEntrada> boas = entradas(arquivo);
    // Builds an archive from the valid entries, lets muda change them and adds the extras at the
    // end. rawZip writes names and sizes as they are given, which the program's own writer might
    // not accept.
    const auto com = [&](std::vector<RawEntry> extras, const std::function<void(std::vector<RawEntry> &)> &muda = {}) {
        std::vector<RawEntry> r;
        for (const TEntrada &e : boas)
            r.push_back({e.nome.toUtf8(), e.bytes, true});
        if (muda)
            muda(r);
        r.insert(r.end(), extras.begin(), extras.end());
        return rawZip(r);
    };
    // Finds an entry to damage. A name that is not there throws, so a case cannot go on with an
    // archive that was never changed. The reference is good only until the list changes.
    const auto entradaDe = [](std::vector<RawEntry> &r, const char *nome) -> RawEntry & {
        for (RawEntry &e : r)
            if (e.name == nome)
                return e;
        throw std::runtime_error(nome);
    };
    // The largest table of the layout, read as it is restored: found damaged after rows of the
    // tables before it were written.
    const QStringList internas = [&] {
        // The first entries, as many as there are internal steps, are the tables outside the
        // layout. The remaining ones belong to the layout and are restored as such.
        QStringList l;
        for (size_t i = 0; i < size_t(TDMCopiaSeguranca::EtapasInternas().size()); ++i)
            l << copia->Entradas()[i].Nome;
        return l;
    }();
    QByteArray maiorDoLeiaute;
    qsizetype tamanhoMaior = 0;
    for (const TEntrada &e : boas)
        if (!internas.contains(e.nome) && e.nome.compare(s("IDENTIFICACAO.cds"), Qt::CaseInsensitive) != 0 && e.bytes.size() > tamanhoMaior) {
            tamanhoMaior = e.bytes.size();
            maiorDoLeiaute = e.nome.toUtf8();
        }
    // The damage is done 20 bytes from the end, so the table must be long enough for that place to
    // lie among its rows.
    ASSERT_GT(tamanhoMaior, 1000);
    // The cases keep only a pointer to this text, so it has to be declared before them and live as
    // long as they do.
    const QByteArray mensagemDoLeiaute = "A entrada \"" + maiorDoLeiaute + "\" da cópia de segurança está danificada";
    // An archive and a part of the message that must refuse it. teto is the entry limit for the
    // case; 0 leaves the setting out, and the default applies.
    struct Caso
    {
        const char *nome;
        QByteArray bytes;
        const char *mensagem;
        qint64 teto = 0;
    };
    const std::vector<Caso> casos = {
        {"soma de uma tabela do leiaute",
         com({}, [&](auto &r) {
             // A byte near the end is changed, and XOR with a value other than zero cannot leave
             // it as it was. Reading the table in order comes to the damage late.
             RawEntry &e = entradaDe(r, maiorDoLeiaute.constData());
             e.data[e.data.size() - 20] = char(e.data[e.data.size() - 20] ^ 0x55);
         }),
         mensagemDoLeiaute.constData()},
        {"pasta acima", com({{"../x.cds", "x"}}), "\"../x.cds\" (\"..\")"},
        {"caminho absoluto", com({{"/abs.cds", "x"}}), "\"/abs.cds\" (caminho absoluto)"},
        {"barra invertida", com({{"a\\b.cds", "x"}}), "(barra invertida)"},
        {"numa pasta", com({{"pasta/x.cds", "x"}}), "\"pasta/x.cds\" dentro de uma pasta"},
        {"link simbólico", com({{"link.cds", "/etc/passwd", false, 0120777}}), "link simbólico \"link.cds\""},
        {"repetida em outra caixa", com({{"MOVIMENTO.CDS", "x"}}), "\"MOVIMENTO.CDS\" mais de uma vez"},
        // Refused by the archive library itself: said in Portuguese, not in its words.
        {"repetida", com({{"Movimento.cds", "x"}}), "está danificado (duas entradas com o mesmo nome)"},
        {"NUL no nome de uma tabela", com({{QByteArray("Movimento.cds\0x", 15), "x"}}), "(caractere nulo)"},
        {"nome estranho", com({{"outra.cds", "x"}}), "\"outra.cds\", que não é uma tabela"},
        {"cifrada", com({}, [&](auto &r) { entradaDe(r, "Lote.cds").encrypted = true; }), "exige senha para a entrada \"Lote.cds\""},
        {"byte trocado", QByteArray(), "\"Movimento.cds\" danificada"},
        // Cut short (a copy interrupted on its way): damaged, not of an older format.
        {"cortada", QByteArray(), "não é uma cópia de segurança válida: está danificado ou incompleto."},
        {"soma da tabela",
         com({}, [&](auto &r) {
             // The same damage in the middle of one of the internal tables, which must be refused
             // with the name of its entry.
             RawEntry &e = entradaDe(r, "Geracao.cds");
             e.data[e.data.size() / 2] = char(e.data[e.data.size() / 2] ^ 0x55);
         }),
         "A entrada \"Geracao.cds\" da cópia de segurança está danificada"},
        {"sem Movimento.cds", com({}, [](auto &r) { std::erase_if(r, [](const RawEntry &e) { return e.name == "Movimento.cds"; }); }),
         "não contém a entrada \"Movimento.cds\""},
        {"acima do teto", com({}), "maior do que o limite de 200 bytes", 200},
        // Within the cap by its headers, past it as it inflates: counted while decompressing.
        {"infla além do declarado",
         com({}, [&](auto &r) {
             // 8 MiB of one letter compress to very little, and the header declares 100 bytes. The
             // limit is 4 MiB, so neither the header nor the compressed size gives it away: it is
             // the count while inflating that stops it.
             RawEntry &e = entradaDe(r, "Lote.cds");
             e.data = QByteArray(8 << 20, 'A');
             e.deflate = true;
             e.declaredSize = 100;
         }),
         "\"Lote.cds\" maior do que o tamanho declarado", 4 << 20},
    };
    // The snapshots are taken once, before the first case. What one case left behind would
    // therefore fail that case and those after it.
    const auto antes = todasAsLinhas(destino->dm());
    const QStringList dados = listagem(destino->pastas().dados);
    // Every file of the test's folders but the private scratch folder's and the settings.
    const QString rascunho = AppPaths::privateScratchDir().mid(tempDir().size());
    const auto tudo = [&] {
        QStringList l = listagem(tempDir());
        // Besides the scratch folder, the settings file and the folder of the damaged archives are
        // left out, since the loop itself writes to them.
        l.removeIf([&](const QString &x) { return x.startsWith(rascunho) || x.contains(s("TAVIR.ini")) || x.startsWith(s("/hostis")); });
        return l;
    };
    const QStringList todos = tudo();
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        QByteArray bytes = k.bytes;
        if (QByteArray(k.nome) == "byte trocado") {
            // A byte of the compressed Movimento.cds, the writer's first entry, in the real archive.
            QFile real(arquivo);
            ASSERT_TRUE(real.open(QIODevice::ReadOnly));
            bytes = real.readAll();
            ASSERT_TRUE(bytes.startsWith("PK\x03\x04"));
            // In a zip file's local header two little-endian numbers at 26 and 28 give the lengths
            // of the name and the extra field, and the data follow them. With the 13 letters of
            // Movimento.cds and no extra field the data begin at 30 + 13 = 43, and the byte
            // changed is number 55.
            const auto u16 = [&](int p) { return int(quint8(bytes[p])) | int(quint8(bytes[p + 1])) << 8; };
            const int inicio = 30 + u16(26) + u16(28);
            bytes[inicio + 12] = char(bytes[inicio + 12] ^ 0x20);
        }
        if (QByteArray(k.nome) == "cortada") {
            QFile real(arquivo);
            ASSERT_TRUE(real.open(QIODevice::ReadOnly));
            bytes = real.readAll();
            // Half the file is gone, and with it the directory that a zip file has at its end,
            // although the beginning still looks like an archive.
            bytes.truncate(bytes.size() / 2);
        }
        const QString hostil = tempDir() + s("/hostis/hostil.bkp");
        QDir().mkpath(QFileInfo(hostil).path());
        QFile f(hostil);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(bytes);
        f.close();
        {
            // The settings object has its own block, because its destructor writes the file. The
            // restore must find the limit there when it reads it.
            QSettings ini(destino->dm().arquivoIni(), QSettings::IniFormat);
            if (k.teto)
                ini.setValue(s("Backup/TamanhoMaximoEntrada"), k.teto);
            else
                ini.remove(s("Backup/TamanhoMaximoEntrada"));
        }
        QString msg;
        EXPECT_EQ(restaura(hostil, &msg), 1);
        EXPECT_TRUE(msg.startsWith(s("Erro na Descompactação do Arquivo: \rArquivo (")) && msg.contains(s(k.mensagem))) << msg.toStdString();
        // The library's own English words must not reach the user. These are pieces of its
        // messages, looked for in each refusal.
        for (const char *ingles : {"File already exists", "Invalid argument", "Zip archive inconsistent", "error"})
            EXPECT_FALSE(msg.contains(s(ingles))) << msg.toStdString();
        EXPECT_EQ(todasAsLinhas(destino->dm()), antes);
        // The archive is alone in its folder and has its full size: nothing was unpacked beside
        // it, as an entry named with ".." might have been.
        EXPECT_EQ(listagem(QFileInfo(hostil).path()), QStringList{s("/hostil.bkp %1").arg(bytes.size())});
        QStringList agora = listagem(destino->pastas().dados);
        // The settings file changes size with the limit this loop writes, so it is taken out of
        // both lists before they are compared.
        agora.removeIf([](const QString &l) { return l.startsWith(s("/TAVIR.ini")); });
        QStringList esperado = dados;
        esperado.removeIf([](const QString &l) { return l.startsWith(s("/TAVIR.ini")); });
        EXPECT_EQ(agora, esperado);
        EXPECT_EQ(tudo(), todos);
    }
}

// Asks for the upgrade of archives whose version is outside the accepted range, or whose rows do
// not agree with their check values, and expects the exact message and no trace on disk or in the
// database.
TEST_F(Restauracao, VersoesForaDaFaixaOuCorrompidasSaoRecusadas)
{
    // The part after the point is not padded: 1015 reads 1.15 and 999 reads 0.999. The upper
    // limit, 1.13, is the version of the archives that the backup writes here.
    const QString faixa = s("Erro nos ajustes de versão: \rArquivo fora da faixa de atualização \rVersão Backup: %1\r Versão Mínima: 1.0\r"
                            " Versão Máxima: 1.13");
    const QString corrompido = s("Erro ao tentar restaurar backup, os dados estão corrompidos,\rentre em contato com o administrador do sistema.");
    struct Caso
    {
        const char *nome;
        int versao;
        bool adultera;
        QString mensagem;
    };
    // Both archives of version 1015 are too new, but they are told apart: the intact one gets the
    // message about the range and the altered one the message about corrupted data. The checksum
    // is therefore looked at first.
    const Caso casos[] = {
        {"abaixo da mínima", 999, false, faixa.arg(s("0.999"))},
        {"acima da atual", 1016, false, faixa.arg(s("1.16"))},
        {"1015 íntegra, mais nova", 1015, false, faixa.arg(s("1.15"))},
        {"1015 com CHECKREG adulterado", 1015, true, corrompido},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        const QString a = reescrito(arquivo, pastaArquivos + s("/v%1.bkp").arg(k.versao), [&](const QString &n, TClientDataSet &cds) {
            defineVersao(n, cds, k.versao);
            if (k.adultera && n == QLatin1String("Movimento.cds")) {
                cds.First();
                cds.Edit();
                // Changed after defineVersao recalculated CHECKREG, so the row and its check value
                // no longer agree. Going from 1 to 0, and from anything else to 1, makes sure the
                // value really changes.
                cds.FieldByName(s("COMMOVIMENTO")).setAsString(cds.FieldByName(s("COMMOVIMENTO")).AsString() == s("1") ? s("0") : s("1"));
                cds.Post();
            }
        });
        int v = 0, r = 0;
        // The version comes back as one number and also in its two parts, which are what
        // AjustaBackupVersaoAtual takes.
        ASSERT_EQ(copia->VersaoDoArquivo(a, &v, &r), k.versao);
        const auto antes = todasAsLinhas(destino->dm());
        const QStringList arquivos = listagem(tempDir());
        try {
            // The refusal comes as an exception. Reaching the next line means that the archive was
            // accepted.
            copia->AjustaBackupVersaoAtual(v, r, a);
            ADD_FAILURE() << "admitido";
        } catch (const TavirError &e) {
            EXPECT_EQ(e.message(), k.mensagem);
        }
        // Refused: nothing written, no file made outside the private scratch folder.
        EXPECT_EQ(todasAsLinhas(destino->dm()), antes);
        const QString rascunho = AppPaths::privateScratchDir().mid(tempDir().size());
        QStringList agora = listagem(tempDir()), esperado = arquivos;
        for (QStringList *l : {&agora, &esperado})
            l->removeIf([&](const QString &x) { return x.startsWith(rascunho) || x.contains(s("TAVIR.ini")); });
        EXPECT_EQ(agora, esperado);
    }

    // Rows that cannot be checked are no proof of intact rows.
    const QString sem = pastaArquivos + s("/sem_movimento.bkp");
    std::vector<TEntrada> es = entradas(arquivo);
    std::erase_if(es, [](const TEntrada &e) { return e.nome == QLatin1String("Movimento.cds"); });
    gravaArquivo(sem, es);
    QString motivo;
    // The table is missing altogether, so there is no row to disagree. The check must still answer
    // no, and name the table as the reason.
    EXPECT_FALSE(copia->verificaCheckRegBkp(sem, &motivo));
    EXPECT_TRUE(motivo.contains(s("Movimento.cds"))) << motivo.toStdString();
}

TEST_F(Restauracao, AVersaoAtualERestauradaSemCopiaDeTrabalho)
{
    // A working copy left from before would make the check below fail without reason, so it is
    // removed first.
    QFile::remove(copia->ArquivoTrabalho());
    int v = 0, r = 0;
    ASSERT_EQ(copia->VersaoDoArquivo(arquivo, &v, &r), 1013);
    // An archive of the current version is given back under its own path. A copy is made only when
    // there is something to upgrade.
    EXPECT_EQ(copia->AjustaBackupVersaoAtual(v, r, arquivo), arquivo);
    EXPECT_TRUE(copia->FlagControleAutoIncremento);
    EXPECT_FALSE(QFileInfo::exists(copia->ArquivoTrabalho()));

    // Below 1015 no checksum is asked: a row whose CHECKREG does not agree is admitted as it
    // stands and restored unchanged, and the archive is only read.
    const QString adulterado = reescrito(arquivo, pastaArquivos + s("/v1013_adulterado.bkp"), [](const QString &n, TClientDataSet &cds) {
        if (n == QLatin1String("Movimento.cds")) {
            cds.First();
            cds.Edit();
            cds.FieldByName(s("COMMOVIMENTO")).setAsString(cds.FieldByName(s("COMMOVIMENTO")).AsString() == s("1") ? s("0") : s("1"));
            cds.Post();
        }
    });
    QString motivo;
    // Confirms that the altered row fails the checksum when someone asks. The success of the
    // restore below then shows that for this version nobody does.
    ASSERT_FALSE(copia->verificaCheckRegBkp(adulterado, &motivo));
    QFile fa(adulterado);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    const QByteArray bytes = fa.readAll();
    fa.close();
    ASSERT_EQ(copia->AjustaBackupVersaoAtual(v, r, adulterado), adulterado);
    EXPECT_FALSE(QFileInfo::exists(copia->ArquivoTrabalho()));
    QString msg;
    ASSERT_EQ(restaura(adulterado, &msg), 0) << msg.toStdString();
    const int m = copia->CodMovimentoNovo;
    for (const LayoutTable &t : layoutTables(destino->dm().Contexto()->Tabelas())) {
        SCOPED_TRACE(t.name.toStdString());
        EXPECT_EQ(noDestino(s("select count(*) from %1 where T000_MOVIMENTO = :M").arg(t.name), {{"M", m}}),
                  consulta(origem->dm(), s("select count(*) from %1 where T000_MOVIMENTO = :M").arg(t.name), {{"M", movimento}}));
    }
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    // The bytes are compared with those read before, so the restore neither repaired the check
    // value nor touched the file in another way.
    EXPECT_EQ(fa.readAll(), bytes);
}

//! The entries of an archive whose central or local header carries a 64-bit size field (extra
//! field 0x0001); "(ilegível)" when the directory cannot be walked.
QStringList entradasComZip64(const QByteArray &z)
{
    // Numbers in a zip file are little-endian: the bytes 0D 00 are 13. The 32-bit reader joins two
    // of these.
    const auto u16 = [&](qsizetype p) { return int(quint8(z[p])) | int(quint8(z[p + 1])) << 8; };
    const auto u32 = [&](qsizetype p) { return quint32(u16(p)) | quint32(u16(p + 2)) << 16; };
    // An extra field is a chain of blocks, each with an identifier and a length of two bytes and
    // then its data. A block with 16 bytes of data takes 20, so the next one begins 20 further on.
    const auto temExtra64 = [&](qsizetype inicio, int tamanho) {
        for (qsizetype p = inicio; p + 4 <= inicio + tamanho; p += 4 + u16(p + 2))
            if (u16(p) == 0x0001)
                return true;
        return false;
    };
    // The closing record is searched for from the end, where it stands, after the entries and the
    // directory. Its fixed part has 22 bytes, which must fit in the file before any is read.
    const qsizetype fim = z.lastIndexOf(QByteArray("PK\x05\x06", 4));
    if (fim < 0 || fim + 22 > z.size())
        return {s("(ilegível)")};
    QStringList out;
    // Offset 16 of the closing record says where the directory begins and offset 10 how many
    // entries it has.
    qsizetype p = qsizetype(u32(fim + 16));
    for (int i = 0; i < u16(fim + 10); ++i) {
        // The fixed part of a directory header has 46 bytes. The position and the signature are
        // checked before anything is read from it, so a damaged directory gives the mark and not a
        // read past the end.
        if (p + 46 > z.size() || u32(p) != 0x02014b50)
            return {s("(ilegível)")};
        const int nome = u16(p + 28), extra = u16(p + 30), comentario = u16(p + 32);
        const qsizetype local = qsizetype(u32(p + 42));
        const QString n = QString::fromUtf8(z.mid(p + 46, nome));
        if (local + 30 > z.size() || u32(local) != 0x04034b50)
            return {s("(ilegível)")};
        // The local header has its own name and extra lengths, which may differ from the
        // directory's, so they are read again there. The field counts in either place.
        if (temExtra64(p + 46 + nome, extra) || temExtra64(local + 30 + u16(local + 26), u16(local + 28)))
            out << n;
        // On to the next header, past the three parts of variable length. With a name of 8 letters
        // and neither extra field nor comment the step is 54.
        p += 46 + nome + extra + comentario;
    }
    return out;
}

//! A fuel table as an archive of version 1.05 had it: the current template under the old names.
std::unique_ptr<TClientDataSet> tabelaAntiga(const QString &pModelo, const QMap<QString, QString> &pRenomeia, const QStringList &pSem,
                                             const std::vector<QMap<QString, FbValue>> &pLinhas)
{
    // Takes the current template as the model, leaves out the columns in pSem and gives the ones
    // in pRenomeia their old names. pLinhas names its columns by the old names.
    QFile f(pModelo);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pModelo.toStdString();
    std::unique_ptr<TClientDataSet> modelo = carrega(f.readAll());
    auto out = std::make_unique<TClientDataSet>(s("cdsAntiga"));
    for (int i = 0; i < modelo->FieldCount(); ++i) {
        const TFieldDef &d = modelo->Fields(i).Def();
        if (pSem.contains(d.Name))
            continue;
        // A column without an entry in pRenomeia keeps its name. The fields are declared as not
        // required, because the rows are filled in two steps and some values are meant to be
        // missing.
        TFieldDef &n = out->FieldDefs().Add(pRenomeia.value(d.Name, d.Name), d.DataType, d.Size, false);
        n.Precision = d.Precision;
    }
    out->CreateDataSet();
    for (const auto &l : pLinhas) {
        out->Append();
        for (auto it = l.begin(); it != l.end(); ++it)
            out->FieldByName(it.key()).setValue(it.value());
        // The keys and required texts and dates the row does not name.
        for (int i = 0; i < modelo->FieldCount(); ++i) {
            const TFieldDef &d = modelo->Fields(i).Def();
            // The search is by the current name, so a column that was renamed or left out is not
            // found and gets no filler. A value the row did name is not null and stays.
            TField *campo = out->FindField(d.Name);
            if (!campo || !d.Required || !campo->IsNull() || d.Name == QLatin1String("T411_CNPJ"))
                continue;
            if (d.DataType == TFieldType::ftString)
                campo->setAsString(s("X"));
            else if (d.DataType == TFieldType::ftDate || d.DataType == TFieldType::ftDateTime || d.DataType == TFieldType::ftTimeStamp)
                campo->setValue(QDate(2015, 3, 1));
            else if (d.Name.startsWith(QLatin1String("T00")))
                campo->setValue(1);
        }
        out->Post();
    }
    return out;
}

TEST_F(Restauracao, UmArquivo1005ChegaAVersaoAtualComAsConversoesDosCombustiveis)
{
    // The own key column of a table's rows (its deepest increment), so that two rows differ.
    const auto ultimaChave = [&](const QString &pTabela) {
        for (const LayoutTable &t : layoutTables(destino->dm().Contexto()->Tabelas()))
            if (t.name == pTabela)
                return t.key.back();
        return QString();
    };
    // Writes the current empty templates, which tabelaAntiga reads next. They must be there before
    // the first call to mod.
    copia->CriarCdsLimpos();
    const QDir modelos(copia->PastaModelos());
    const auto mod = [&](const char *n) { return modelos.filePath(QString::fromLatin1(n)); };
    std::vector<TEntrada> es = entradas(arquivo);
    // Replaces the bytes of the entry with this name. An archive without the entry is left as it
    // is, since nothing is added.
    const auto poe = [&](const QString &nome, TClientDataSet &cds) {
        for (TEntrada &e : es)
            if (e.nome == nome)
                e.bytes = salva(cds);
    };
    for (TEntrada &e : es) {
        std::unique_ptr<TClientDataSet> cds = carrega(e.bytes);
        // The check values are not recalculated: the archive is of version 1005, and checksums are
        // asked for only from 1015 on.
        defineVersao(e.nome, *cds, 1005, false);
        e.bytes = salva(*cds);
    }
    const FbValue M(movimento);
    poe(s("CADASTROBOMBA.cds"), *tabelaAntiga(mod("CADASTROBOMBA.cds"), {{s("T405_COD_PART"), s("T405_EQP_CNPJ")}}, {},
                                              {{{s("T000_MOVIMENTO"), M}, {s("T001_SEQUENCIAL"), 1}, {s("T405_BOMBA"), s("B1")},
                                                {s("T405_EQP_FAB"), s("Fab")}, {s("T405_EQP_CNPJ"), s("11222333000181")}}}));
    poe(s("COMBUSTIVELMOVIMENTACAO.cds"),
        *tabelaAntiga(mod("COMBUSTIVELMOVIMENTACAO.cds"), {}, {s("T410_VOL_DISP_TOT"), s("T410_VL_ACUM_MES"), s("T410_COD_INF_OBS")},
                      {{{s("T000_MOVIMENTO"), M}, {s("T001_SEQUENCIAL"), 1}, {s("T410_IND_TOT"), 1}, {s("T410_DT_MOV"), QDate(2015, 3, 2)}}}));
    poe(s("TANQUEMOVIMENTACAO.cds"), *tabelaAntiga(mod("TANQUEMOVIMENTACAO.cds"), {}, {s("T407_VOL_DISP_TANQUE"), s("T407_ESTQ_FIN_TANQUE")},
                                                   {{{s("T000_MOVIMENTO"), M}, {s("T407_TANQUE"), s("T1")}}}));
    // The first row has a CNPJ and a UF. The second has neither, and a key of its own, to show
    // what the upgrade puts in the participant column when there is nothing to move into it.
    poe(s("TANQUEENTRADA.cds"),
        *tabelaAntiga(mod("TANQUEENTRADA.cds"),
                      {{s("T411_COD_PART"), s("T411_CNPJ")}, {s("T411_VAZIO1"), s("T411_UF")}, {s("T411_VAZIO2"), s("T411_IE")},
                       {s("T411_DT_EMIS"), s("T411_DT_DOC")}},
                      {}, {{{s("T000_MOVIMENTO"), M}, {s("T411_CNPJ"), s("11222333000181")}, {s("T411_UF"), s("SP")}},
                           {{s("T000_MOVIMENTO"), M}, {ultimaChave(s("T411_TANQUEENTRADA")), 2}}}));
    poe(s("ENCERRANTE.cds"), *tabelaAntiga(mod("ENCERRANTE.cds"), {}, {s("T408_VOL_BICO")}, {{{s("T000_MOVIMENTO"), M}, {s("T408_BOMBA"), s("B1")}}}));
    // The fuel the movements hang from, so that the upgraded copy restores.
    poe(s("COMBUSTIVEL.cds"), *tabelaAntiga(mod("COMBUSTIVEL.cds"), {{s("T406_VAZIO1"), s("T406_COD_INF_OBS")}}, {},
                                            {{{s("T000_MOVIMENTO"), M}, {s("T001_SEQUENCIAL"), 1}}}));
    const QString antigo = pastaArquivos + s("/v1005.bkp");
    gravaArquivo(antigo, es);
    QFile fa(antigo);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    const QByteArray bytesAntes = fa.readAll();
    fa.close();

    int v = 0, r = 0;
    ASSERT_EQ(copia->VersaoDoArquivo(antigo, &v, &r), 1005);
    std::vector<QString> etapas;
    // Keeps the text of each step, to check below that the upgrade was announced. The function
    // refers to a local list, so it is removed as soon as the upgrade has returned.
    copia->OnAcompanhaBackup = [&](TDMCopiaSeguranca &, const QString &etapa, int, int, int) { etapas.push_back(etapa); };
    const QString trabalho = copia->AjustaBackupVersaoAtual(v, r, antigo);
    copia->OnAcompanhaBackup = {};
    // The upgrade works on a copy in the private scratch folder. The archive it was given is
    // compared byte by byte further down.
    EXPECT_EQ(trabalho, copia->ArquivoTrabalho());
    EXPECT_TRUE(trabalho.startsWith(AppPaths::privateScratchDir()));
    EXPECT_NE(std::find(etapas.begin(), etapas.end(), s("Ajustando cópia de segurança da versão 1.005 para a versão 1.013...")), etapas.end());
    EXPECT_EQ(etapas.back(), s("Finalizando ajustes da versão da cópia de segurança..."));
    EXPECT_EQ(copia->VersaoDoArquivo(trabalho), 1013);
    ASSERT_TRUE(fa.open(QIODevice::ReadOnly));
    EXPECT_EQ(fa.readAll(), bytesAntes);
    fa.close();
    {
        // The working copy's entries carry their sizes in the classic fields only.
        QFile ft(trabalho);
        ASSERT_TRUE(ft.open(QIODevice::ReadOnly));
        EXPECT_EQ(entradasComZip64(ft.readAll()), QStringList());
    }

    std::map<QString, std::unique_ptr<TClientDataSet>> novas;
    for (const TEntrada &e : entradas(trabalho))
        novas[e.nome] = carrega(e.bytes);
    // Gives a column's text in the row with this index, counted from 0. A column that does not
    // exist and one that is null give different marks, because the upgrade has to remove some
    // columns and leave others empty. A table that is missing throws.
    const auto valor = [&](const char *tabela, int linha, const char *campo) {
        TClientDataSet &c = *novas.at(QString::fromLatin1(tabela));
        c.First();
        for (int i = 0; i < linha; ++i)
            c.Next();
        const TField *f = c.FindField(QString::fromLatin1(campo));
        return !f ? s("(sem coluna)") : f->IsNull() ? s("∅") : f->AsString();
    };
    struct Esperado
    {
        const char *tabela;
        int linha;
        const char *campo, *valor;
    };
    // Values moved to a column with another name, columns that are new and start at 0 or null, and
    // an old column that must be gone.
    const Esperado esperados[] = {
        {"CADASTROBOMBA.cds", 0, "T405_COD_PART", "11222333000181"},
        {"CADASTROBOMBA.cds", 0, "T405_EQP_CNPJ", "(sem coluna)"},
        {"COMBUSTIVELMOVIMENTACAO.cds", 0, "T410_VL_UNIT", "0"},
        {"COMBUSTIVELMOVIMENTACAO.cds", 0, "T410_VOL_DISP_TOT", "0"},
        {"COMBUSTIVELMOVIMENTACAO.cds", 0, "T410_VL_ACUM_MES", "0"},
        {"COMBUSTIVELMOVIMENTACAO.cds", 0, "T410_DT_MOV", "02/03/2015"},
        {"COMBUSTIVELMOVIMENTACAO.cds", 0, "T410_COD_INF_OBS", "∅"},
        {"TANQUEMOVIMENTACAO.cds", 0, "T407_VOL_FECH", "0"},
        {"TANQUEMOVIMENTACAO.cds", 0, "T407_ESTQ_FIN_TANQUE", "0"},
        {"TANQUEENTRADA.cds", 0, "T411_COD_PART", "11222333000181"},
        {"TANQUEENTRADA.cds", 0, "T411_VAZIO1", "SP"},
        // Without a CNPJ the required participant takes the text "Nulo".
        {"TANQUEENTRADA.cds", 1, "T411_COD_PART", "Nulo"},
        {"ENCERRANTE.cds", 0, "T408_VOL_BICO", "0"},
    };
    for (const Esperado &e : esperados)
        EXPECT_EQ(valor(e.tabela, e.linha, e.campo), s(e.valor)) << e.tabela << " " << e.campo;

    // The upgraded copy restores, its tank entries with it.
    QString msg;
    // The result is kept, so that the log can be added to the failure's message: for a layout
    // table the message only refers to the log.
    const int restaurado = restaura(trabalho, &msg);
    QFile log(copia->ArquivoLogErros());
    ASSERT_EQ(restaurado, 0) << msg.toStdString() << "\n" << (log.open(QIODevice::ReadOnly) ? log.readAll().toStdString() : std::string());
    EXPECT_EQ(noDestino(s("select T411_COD_PART from T411_TANQUEENTRADA where T000_MOVIMENTO = :M order by 1"), {{"M", copia->CodMovimentoNovo}}),
              (QStringList{s("11222333000181"), s("Nulo")}));
}

// Only the version number is old here; the tables already have the current columns. The upgrade
// must cope with fuel tables that have no rows and columns that are already there.
TEST_F(Restauracao, UmArquivoAntigoSemCombustiveisERestauradoNaVersaoAtual)
{
    const QString antigo = reescrito(arquivo, pastaArquivos + s("/v1003.bkp"), [](const QString &n, TClientDataSet &cds) { defineVersao(n, cds, 1003, false); });
    int v = 0, r = 0;
    ASSERT_EQ(copia->VersaoDoArquivo(antigo, &v, &r), 1003);
    const QString trabalho = copia->AjustaBackupVersaoAtual(v, r, antigo);
    EXPECT_EQ(copia->VersaoDoArquivo(trabalho), 1013);
    QString msg;
    ASSERT_EQ(restaura(trabalho, &msg), 0) << msg.toStdString();
    EXPECT_EQ(noDestino(s("select count(*) from ASSINATURA")), QStringList{s("3")});
}

// The same tables in an archive of plain entries (sizes in the local headers, stored or deflated),
// as another writer makes them, restore to the same rows as the archive the backup writes.
TEST_F(Restauracao, UmArquivoDeEntradasSimplesRestauraAsMesmasLinhas)
{
    // Gives "table:count" for the period last restored. The number is read from copia at each
    // call, so the same function serves after every restore.
    const auto contagens = [&] {
        QStringList l;
        for (const LayoutTable &t : layoutTables(destino->dm().Contexto()->Tabelas()))
            l << t.name + s(":") + noDestino(s("select count(*) from %1 where T000_MOVIMENTO = :M").arg(t.name), {{"M", copia->CodMovimentoNovo}}).join(s(""));
        for (const char *t : {"GERACAO", "LOTE", "GUIA", "MOTIVOREJEICAO"})
            l << s(t) + s(":") + noDestino(s("select count(*) from %1 where MOVIMENTO = :M").arg(s(t)), {{"M", copia->CodMovimentoNovo}}).join(s(""));
        return l;
    };
    QString msg;
    ASSERT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    const QStringList esperado = contagens();
    // More than three tables must have rows. Equal counts would otherwise say little, as a restore
    // that wrote nothing would also give equal zeros.
    ASSERT_TRUE(esperado.filter(QRegularExpression(s(":[1-9]"))).size() > 3) << esperado.join(s(" ")).toStdString();
    // Both ways of storing an entry are tried, plain and deflated, with the same tables. The
    // second and third restores replace the period of the one before.
    for (const bool comprime : {false, true}) {
        SCOPED_TRACE(comprime ? "deflate" : "stored");
        std::vector<RawEntry> r;
        for (const TEntrada &e : entradas(arquivo))
            r.push_back({e.nome.toUtf8(), e.bytes, comprime});
        const QString simples = pastaArquivos + (comprime ? s("/simples_deflate.bkp") : s("/simples_stored.bkp"));
        QFile f(simples);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rawZip(r));
        f.close();
        ASSERT_EQ(restaura(simples, &msg), 0) << msg.toStdString();
        EXPECT_EQ(contagens(), esperado);
        EXPECT_TRUE(checksumsConferem(destino->dm(), copia->CodMovimentoNovo));
    }
}

// Every row of every layout table comes back as it was, column by column, whatever the value:
// nulls, the greatest and least numbers of each kind, dates at both ends and Latin-1 text (the
// BLOBs and the other kinds the store request takes are in the firebird tests).
TEST_F(Restauracao, CadaLinhaDoLeiauteVoltaComoEraEmCadaColuna)
{
    TDM &dm = origem->dm();
    // Adds invoices whose rows the updates below then change. They are found by their
    // T001_SEQUENCIAL, 900000 and 900001.
    origem->escreveNotas(movimento, 3);
    const Valores m{{"M", movimento}};
    // One row with the ends of its columns' ranges: the greatest and least money values with two
    // decimals, the greatest 32-bit and least 16-bit integers, the first and last dates, and
    // nulls. A conversion through floating point would already lose the last digits of
    // 9999999999999999.99.
    executa(dm, s("update T370_LANCNF set T370_COD_PART = :T, T370_VL_CONT = 9999999999999999.99, T370_VL_ICMS = -9999999999999999.99, "
                  "T370_NUM_DOC = 2147483647, T370_IND_OPER = -32768, T370_DT_EMIS = '0001-01-01', T370_DT_DOC = '9999-12-31', "
                  "T370_COD_MOD = null, T370_VL_ICMS_ST = null where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900000"),
            {{"M", movimento}, {"T", FbValue(s("ÁÉÍÓÚ áéíóú çÇ ãõ ñÑ ª º § ÿ ¼ ½"))}});
    executa(dm, s("update T371_LANCNFVALORPARCIAL set T371_VL_CONT_P = 0.01, T371_VL_BC_ICMS_P = -0.01, T371_VL_ICMS_P = null "
                  "where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900001"),
            m);
    executa(dm, s("update T101_IDENTIFICACAO set T101_CP = 9223372036854775807 where T000_MOVIMENTO = :M"), m);
    const QString pasta = tempDir() + s("/extremos");
    QDir().mkpath(pasta);
    QString nome, msg;
    // A second archive is made, because the one from SetUp was written before these values were
    // put in.
    ASSERT_TRUE(copiaOrigem->CriarCopia(movimento, s("032015"), pasta, nome, msg, true)) << msg.toStdString();
    ASSERT_EQ(restaura(nome + s(".bkp"), &msg), 0) << msg.toStdString();
    const int novo = copia->CodMovimentoNovo;

    // The columns the restore rewrites on purpose are compared by the test of the new keys.
    const QStringList reescritas{s("T000_MOVIMENTO"), s("T829_UNID"), s("T814_IND_AP")};
    int comLinhas = 0;
    qsizetype linhas = 0;
    for (const LayoutTable &t : layoutTables(destino->dm().Contexto()->Tabelas())) {
        SCOPED_TRACE(t.name.toStdString());
        // The columns are listed by name, and the same list is used on both sides, so that the
        // values line up whatever the order of the columns is in each database.
        QStringList colunas = consulta(dm, s("select trim(rdb$field_name) from rdb$relation_fields where rdb$relation_name = :T "
                                             "order by rdb$field_position"),
                                       {{"T", t.name.toUpper()}});
        for (const QString &r : reescritas)
            colunas.removeAll(r);
        ASSERT_FALSE(colunas.isEmpty());
        const QString sql = s("select %1 from %2 where T000_MOVIMENTO = :M").arg(colunas.join(s(", ")), t.name);
        // The rows are sorted as text before being compared, since the order in which they come is
        // not part of what is promised.
        QStringList antes = consulta(dm, sql, m), depois = noDestino(sql, {{"M", novo}});
        antes.sort();
        depois.sort();
        EXPECT_EQ(depois, antes);
        if (!antes.isEmpty())
            ++comLinhas;
        linhas += antes.size();
    }
    // Makes sure that the comparison had something to compare: tables with rows and enough rows in
    // them.
    EXPECT_GT(comLinhas, 10);
    EXPECT_GT(linhas, 20);
    // Compared with written-out values and not with the source. If the update had matched no row,
    // both sides would still be equal, and only this check would notice.
    EXPECT_EQ(noDestino(s("select T370_COD_PART, T370_VL_CONT, T370_VL_ICMS, T370_NUM_DOC, T370_IND_OPER, T370_DT_EMIS, T370_DT_DOC, "
                          "coalesce(T370_COD_MOD, 'nulo') from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900000"),
                        {{"M", novo}}),
              QStringList{s("ÁÉÍÓÚ áéíóú çÇ ãõ ñÑ ª º § ÿ ¼ ½|9999999999999999.99|-9999999999999999.99|2147483647|-32768|0001-01-01|"
                            "9999-12-31|nulo")});
    EXPECT_EQ(noDestino(s("select T101_CP from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"), {{"M", novo}}),
              QStringList{s("9223372036854775807")});
    EXPECT_TRUE(checksumsConferem(destino->dm(), novo));
}

// The entry cap bounds each table, not the archive: the tables are not held in memory together,
// so an archive holding more than one entry may is restored.
TEST_F(Restauracao, OTetoDaEntradaNaoLimitaOArquivoInteiro)
{
    qint64 maior = 0, total = 0;
    for (const TEntrada &e : entradas(arquivo)) {
        // The largest table and the sum of them all. The limit is set to the first, which the sum
        // exceeds, so the restore works only if the tables are counted one by one.
        maior = qMax<qint64>(maior, e.bytes.size());
        total += e.bytes.size();
    }
    ASSERT_GT(total, maior);
    {
        QSettings ini(destino->dm().arquivoIni(), QSettings::IniFormat);
        // An entry of exactly the limit is accepted. With one byte less, set further down, the
        // same archive is refused, which fixes the boundary.
        ini.setValue(s("Backup/TamanhoMaximoEntrada"), maior);
    }
    QString msg;
    EXPECT_EQ(restaura(arquivo, &msg), 0) << msg.toStdString();
    {
        QSettings ini(destino->dm().arquivoIni(), QSettings::IniFormat);
        ini.setValue(s("Backup/TamanhoMaximoEntrada"), maior - 1);
    }
    EXPECT_EQ(restaura(arquivo, &msg), 1);
    EXPECT_TRUE(msg.contains(s("maior do que o limite de %1 bytes").arg(maior - 1))) << msg.toStdString();
}

// The working copy of an older archive: the tables no step changes go into it as they are stored
// (not loaded), a table the archive lacks comes in empty from its template, and the copy restores.
TEST_F(Restauracao, ACopiaDeTrabalhoLevaAsTabelasComoEstaoEAcrescentaAsQueFaltam)
{
    const QString antigo = reescrito(arquivo, pastaArquivos + s("/v1003_base.bkp"), [](const QString &n, TClientDataSet &cds) { defineVersao(n, cds, 1003, false); });
    std::vector<TEntrada> es = entradas(antigo);
    // The largest table of the layout is kept; a table the archive lacks is one without rows.
    QStringList internas;
    for (size_t i = 0; i < size_t(TDMCopiaSeguranca::EtapasInternas().size()); ++i)
        internas << copia->Entradas()[i].Nome;
    QString maior, ausente;
    qsizetype tamanho = 0;
    for (const TEntrada &e : es) {
        if (internas.contains(e.nome) || e.nome.compare(s("IDENTIFICACAO.cds"), Qt::CaseInsensitive) == 0)
            continue;
        const int linhas = carrega(e.bytes)->RecordCount();
        // The table to be kept must have rows, and the largest is chosen so that saving it again
        // would have the most chances to change its bytes.
        if (linhas > 0 && e.bytes.size() > tamanho) {
            tamanho = e.bytes.size();
            maior = e.nome;
        }
        // The first table without rows can be taken out without losing data, and the restore at
        // the end does not depend on it.
        if (linhas == 0 && ausente.isEmpty())
            ausente = e.nome;
    }
    ASSERT_FALSE(maior.isEmpty());
    ASSERT_FALSE(ausente.isEmpty());
    std::erase_if(es, [&](const TEntrada &e) { return e.nome == ausente; });
    const QString semTabela = pastaArquivos + s("/v1003.bkp");
    gravaArquivo(semTabela, es);

    // The version is given in its two parts: 1 and 3 stand for 1003.
    const QString trabalho = copia->AjustaBackupVersaoAtual(1, 3, semTabela);
    const std::vector<TEntrada> copiadas = entradas(trabalho);
    const auto bytesDe = [](const std::vector<TEntrada> &l, const QString &n) {
        for (const TEntrada &e : l)
            if (e.nome.compare(n, Qt::CaseInsensitive) == 0)
                return e.bytes;
        return QByteArray("(sem a entrada)");
    };
    // One more entry than the archive had: the table that was missing, and nothing else.
    EXPECT_EQ(copiadas.size(), es.size() + 1);
    // Equal bytes show that the table was passed on as it was stored.
    EXPECT_EQ(bytesDe(copiadas, maior), bytesDe(es, maior)) << maior.toStdString();
    const std::unique_ptr<TClientDataSet> vazia = carrega(bytesDe(copiadas, ausente));
    EXPECT_EQ(vazia->RecordCount(), 0);
    // Without rows but with its columns, as in the template. An entry without columns would fail
    // later, when the restore looks for them by name.
    EXPECT_GT(vazia->FieldCount(), 1);
    EXPECT_EQ(copia->VersaoDoArquivo(trabalho), 1013);
    QString msg;
    ASSERT_EQ(restaura(trabalho, &msg), 0) << msg.toStdString();
}

// A request to end as an older archive is upgraded on an installation without templates: the
// upgrade stops with the restore's sentence, but the templates it makes first are all written (a
// part of them would pass for the whole set at the next upgrade), and the next upgrade serves.
TEST_F(Restauracao, PedidoDeEncerramentoNaAtualizacaoDeixaOsModelosInteiros)
{
    const QString antigo =
        reescrito(arquivo, pastaArquivos + s("/v1003_pedido.bkp"), [](const QString &n, TClientDataSet &cds) { defineVersao(n, cds, 1003, false); });
    const QDir modelos(copia->PastaModelos());
    // Without the folder the upgrade has to make the templates itself, and that is the work the
    // request must not cut short. The folder is removed through a copy because modelos is
    // constant.
    QDir(modelos).removeRecursively();
    QStringList esperados;
    for (const TEntradaCopia &e : copia->Entradas())
        esperados << e.Nome;
    // File systems differ in the order they list names, so both lists are sorted in the same way,
    // without regard to case.
    esperados.sort(Qt::CaseInsensitive);
    {
        // The request lasts as long as this object. The block ends before the second upgrade, and
        // the assertion after it checks that the request is gone.
        TPedidoEncerramentoTeste pedido;
        pedido.pede();
        ASSERT_TRUE(encerramentoPedido());
        try {
            copia->AjustaBackupVersaoAtual(1, 3, antigo);
            ADD_FAILURE() << "the upgrade did not stop";
        } catch (const ETrabalhoInterrompido &e) {
            EXPECT_EQ(e.message(), restauracaoInterrompida());
        }
        QStringList escritos = modelos.entryList(QDir::Files);
        escritos.sort(Qt::CaseInsensitive);
        // One template for each entry of the archive. A partial set is the outcome that must not
        // happen, even though the upgrade was stopped.
        EXPECT_EQ(escritos, esperados);
    }
    ASSERT_FALSE(encerramentoPedido());
    const QString trabalho = copia->AjustaBackupVersaoAtual(1, 3, antigo);
    EXPECT_EQ(copia->VersaoDoArquivo(trabalho), 1013);
}

// The identification and the version are told from their own small entries: a damaged table of
// the period does not stop them (the restore itself still refuses the archive).
TEST_F(Restauracao, IdentificacaoLeSoAsEntradasQueUsa)
{
    std::vector<RawEntry> r;
    for (const TEntrada &e : entradas(arquivo))
        r.push_back({e.nome.toUtf8(), e.bytes, true});
    // Damages one table of the period and leaves alone the entries that say whose archive it is
    // and of which version.
    for (RawEntry &e : r)
        if (e.name == "Geracao.cds")
            e.data[e.data.size() / 2] = char(e.data[e.data.size() / 2] ^ 0x55);
    const QString danificado = pastaArquivos + s("/geracao_danificada.bkp");
    {
        // The block closes the file, so that its whole contents are on disk before the archive is
        // read.
        QFile f(danificado);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(rawZip(r));
    }
    const TIdentificacaoCopia boa = copia->IdentificacaoDoArquivo(arquivo);
    const TIdentificacaoCopia id = copia->IdentificacaoDoArquivo(danificado);
    EXPECT_EQ(id.CNPJ, boa.CNPJ);
    // Two empty names would also be equal, so the name must first be there for the comparison to
    // mean something.
    EXPECT_FALSE(id.NomeEmpresarial.isEmpty());
    EXPECT_EQ(id.NomeEmpresarial, boa.NomeEmpresarial);
    EXPECT_EQ(id.DataInicial, boa.DataInicial);
    EXPECT_EQ(copia->VersaoDoArquivo(danificado), copia->VersaoDoArquivo(arquivo));
    QString msg;
    // The same damage does stop a restore, which has to read the table. Being able to identify an
    // archive therefore does not mean that it can be restored.
    EXPECT_EQ(restaura(danificado, &msg), 1);
    EXPECT_TRUE(msg.contains(s("A entrada \"Geracao.cds\" da cópia de segurança está danificada"))) << msg.toStdString();
}

} // namespace
} // namespace tavir::test
