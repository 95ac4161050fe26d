// The posting run of pending documents over a period imported into a started main data module:
// which documents are posted, held back and removed, the report blocks, the loaded participants
// moved into the registry, and a failure at any stage, or the process killed, leaving every table
// as it was.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "documents/tests/ambiente_periodo_importado.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/layout_tables.h"
#include "database/schema.h"
#include "documents/gravacao_pendentes.h"
#include "database/tabela_auto_incremento.h"
#include "layout/contexto_zet.h"
#include "layout/tabela.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QProcess>

#include <gtest/gtest.h>

#include <csignal>

#include <memory>
#include <stdexcept>
#include <string>

namespace tavir::test {
namespace {

using namespace tavir::documents;

// Differs from its base only in the name handed to preparaEm. The suite asks for this type through
// AmbienteCompartilhado in SetUpTestSuite, and the tests then work in that one environment.
class AmbienteGravacaoPendentes : public TAmbientePeriodoImportado
{
public:
    void prepara() { preparaEm("gravacao_pendentes"); }
};

// The tables that retrato() copies, so a table left out here could keep traces of a failed run
// unnoticed. Each one needs a T000_MOVIMENTO column, since the snapshot filters by it. T110, T115
// and the TA03 table are listed here but are not emptied by SetUp.
const char *const kTabelas[] = {"T301_DOCNF",        "T309_DOCNFITEM",          "T370_LANCNF",
                                "T371_LANCNFVALORPARCIAL", "T812_QAFLANC",       "T814_QAFLANCITEM",
                                "T110_PARTICIPANTE", "TA02_PARTICIPANTE_PRUMO", "T115_NATUREZAOPERACAO",
                                "TA03_NATUREZAOPERACAO_PRUMO"};

// Holds the data builders and readers the tests share. The environment is static and outlives each
// test, while the command object belongs to one test's instance. Rows a test adds to the
// registries therefore stay for the tests after it, which is why those tests compare counts before
// and after instead of expecting fixed totals.
class GravacaoPendentesTeste : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteGravacaoPendentes>::obtem(); }

    // Besides its normal call before each test, the loops call this by hand so that the second
    // mode or stop point starts from emptied tables rather than from what the previous pass left.
    void SetUp() override
    {
        // A fatal assertion leaves SetUp here, before the pointer is used below.
        ASSERT_NE(ambiente, nullptr);
        // Reopens the shared period, because a test may have left another one open, as the test
        // with generated imports does while it runs.
        ambiente->fixture->abre(ambiente->movimento);
        // Item rows are deleted before their headers (T309 before T301, T371 before T370, T814
        // before T812), so no step leaves items without a header.
        trabalho::TTransacao t(dm().sqlCon);
        for (const char *tabela : {"T309_DOCNFITEM", "T301_DOCNF", "T371_LANCNFVALORPARCIAL", "T370_LANCNF", "T814_QAFLANCITEM",
                                   "T812_QAFLANC", "TA02_PARTICIPANTE_PRUMO"})
            cmd().executa(s("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QString::fromLatin1(tabela)), {{"M", m()}});
        t.confirma();
    }

    // A pending document: its sequence, situation, document and merchandise values (null: none)
    // and its items' values, all of CFOP 1102.
    void documento(int pSeq, const char *pVlDoc, const char *pVlMerc, std::initializer_list<const char *> pItens, int pSit = 0)
    {
        // Several callers already hold a transaction when they call this, so this one must be able
        // to nest inside theirs.
        trabalho::TTransacao t(dm().sqlCon);
        // The values are pasted into the SQL as text, which is how "null" becomes a real NULL and
        // "100" a number. %2 fills both the sequence and the document number, so document 3 is 3
        // in sequencias() and also in lancados(). Every document starts with T301_IND_CONV 'S'.
        cmd().executa(s("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                        "T301_COD_MOD, T301_COD_SIT, T301_SER, T301_NUM_DOC, T301_DT_DOC, T301_VL_DOC, T301_VL_MERC, T301_IND_CONV) "
                        "values (%1, %2, 0, 1, 'PART1', '55', %3, '1', %2, '2015-03-03', %4, %5, 'S')")
                          .arg(ambiente->movimento).arg(pSeq).arg(pSit).arg(s(pVlDoc)).arg(s(pVlMerc)));
        // Counts from 1 and serves as both the increment and the item number. An empty list skips
        // the loop and leaves a document without items.
        int k = 0;
        for (const char *v : pItens) {
            ++k;
            // The unit, T309_UNID, is not among the columns written; the test of the blank units
            // depends on that. T309_IND_AP starts at 0, and the incentive quadro test changes it
            // to -1 for one document.
            cmd().executa(s("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, "
                            "T309_COD_ITEM, T309_CFOP, T309_VL_ITEM, T309_ALIQ_ICMS, T309_IND_AP) values (%1, %2, %3, %3, 'P1', 1102, "
                            "%4, 18, 0)")
                              .arg(ambiente->movimento).arg(pSeq).arg(k).arg(s(v)));
        }
        t.confirma();
    }
    // The usual mix: posted (1, 4), without value (2), merchandise against items (3), itemless (5).
    void mistura()
    {
        documento(1, "100", "100", {"60", "40"});
        // The item equals the merchandise value, 100 against 100, so the missing document value is
        // the one thing wrong here.
        documento(2, "null", "100", {"100"});
        documento(3, "100", "100", {"99"});
        // The merchandise value is null, yet the document is expected to be posted: a missing
        // merchandise value must not count as a divergence from the items' 50.
        documento(4, "50", "null", {"50"});
        documento(5, "10", "10", {});
    }

    // Every row of the period in the run's tables, as text.
    QStringList retrato()
    {
        // Each row becomes its table name followed by all its fields, joined by bars. The table
        // name keeps equal rows of different tables apart and lets a caller filter by table.
        QStringList out;
        for (const char *tabela : kTabelas) {
            // SELECT * brings in whatever columns the table has, so a changed status or unit shows
            // up just as a missing row does.
            cmd().linhas(s("SELECT * FROM %1 WHERE T000_MOVIMENTO = :M").arg(QString::fromLatin1(tabela)), {{"M", m()}},
                         [&](const TDataSet &ds) {
                             QStringList linha{QString::fromLatin1(tabela)};
                             // NULL is written out as a word, so a field that goes from NULL to an
                             // empty string counts as a change.
                             for (int i = 0; i < ds.FieldCount(); ++i)
                                 linha << (ds.Fields(i).IsNull() ? s("null") : ds.Fields(i).AsString());
                             out << linha.join(u'|');
                         });
        }
        // The queries have no ORDER BY, so the rows may come in a different order each time.
        // Sorting makes two snapshots comparable with a plain equality.
        out.sort();
        return out;
    }
    // The rows only in pAntes ("-") and only in pDepois ("+"), the first twenty, as text.
    static std::string diferenca(const QStringList &pAntes, const QStringList &pDepois)
    {
        // Looks at presence and not at how often a row occurs: a row found twice before and once
        // after gives no difference. A caller that cares must compare the sizes too, as the killed
        // process test does.
        QStringList out;
        for (const QString &l : pAntes)
            if (!pDepois.contains(l))
                out << s("- ") + l;
        for (const QString &l : pDepois)
            if (!pAntes.contains(l))
                out << s("+ ") + l;
        return out.mid(0, 20).join(u'\n').toStdString();
    }
    // Gives one element per row, not per document: for the item table, a document with two items
    // has its sequence listed twice. The size of the list is thus the row count.
    QStringList sequencias(const char *pTabela)
    {
        QStringList out;
        cmd().linhas(s("SELECT T001_SEQUENCIAL FROM %1 WHERE T000_MOVIMENTO = :M ORDER BY 1").arg(QString::fromLatin1(pTabela)),
                     {{"M", m()}}, [&](const TDataSet &ds) { out << ds.Fields(0).AsString(); });
        return out;
    }
    // Gives each entry as number:value, so documents 1 and 4 of the mix read "1:100" and "4:50"
    // once posted.
    QStringList lancados()
    {
        QStringList out;
        cmd().linhas(s("SELECT T370_NUM_DOC, T370_VL_CONT FROM T370_LANCNF WHERE T000_MOVIMENTO = :M ORDER BY 1"), {{"M", m()}},
                     [&](const TDataSet &ds) { out << ds.Fields(0).AsString() + s(":") + ds.Fields(1).AsString(); });
        return out;
    }
    // Reads the conversion status of one document. These tests meet 'S' as inserted, 'G' for no
    // document value, 'R' for merchandise against items and 'I' for a disagreement with the books.
    QString status(int pSeq)
    {
        const FbValue v = cmd().valor(s("SELECT T301_IND_CONV FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = %1").arg(pSeq),
                                      {{"M", m()}});
        return v.isNull() ? s("null") : v.toText();
    }

    // Asks the fixture on each call instead of keeping a reference, since the killed process test
    // shuts the fixture down and starts it again halfway through.
    static TDM &dm() { return ambiente->fixture->dm(); }
    static FbValue m() { return FbValue(ambiente->movimento); }
    trabalho::TComando &cmd()
    {
        // Built at first use and again after a reset, so that after the fixture restarts the next
        // call gets a command on the connection then in use.
        if (!comando)
            comando = std::make_unique<trabalho::TComando>(dm().sqlCon);
        return *comando;
    }

    // A plain pointer to the shared environment, which this class does not delete.
    static inline AmbienteGravacaoPendentes *ambiente = nullptr;
    // Tied to the connection it was made with, so it must be reset before the fixture is shut
    // down.
    std::unique_ptr<trabalho::TComando> comando;
};

TEST_F(GravacaoPendentesTeste, LancaOsProntosERemoveSoOsLancadosEOsSemItens)
{
    // The flag picks the mode: false overwrites the entries in the books, true keeps them. The mix
    // holds no earlier entry, so both modes must end alike here apart from the item marks checked
    // at the end.
    for (const bool mantem : {false, true}) {
        SCOPED_TRACE(mantem ? "mantendo" : "sobrescrevendo");
        SetUp();
        mistura();
        const TResultadoGravacao r = GravaLancamentosPendentes(dm(), mantem);
        ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
        EXPECT_FALSE(r.NadaLancado);
        EXPECT_EQ(lancados().join(u' ').toStdString(), "1:100 4:50");
        // Both items of document 1 have CFOP 1102 and rate 18, so 60 and 40 share one partial row.
        // With the one of document 4 that makes two rows for three posted items.
        EXPECT_EQ(sequencias("T371_LANCNFVALORPARCIAL").size(), 2);
        // 2 (no value) and 3 (99 against 100) stay pending; 5 had no item and goes.
        EXPECT_EQ(sequencias("T301_DOCNF"), (QStringList{s("2"), s("3")}));
        EXPECT_EQ(sequencias("T309_DOCNFITEM"), (QStringList{s("2"), s("3")}));
        EXPECT_EQ(status(2), s("G"));
        EXPECT_EQ(status(3), s("R"));
        EXPECT_TRUE(r.Inconsistente);
        // The whole report is compared, line by line and in order: first the block for missing
        // values, then the one for diverging merchandise, each closed by a blank line, dashes and
        // another blank line. Document 5 is removed without being mentioned. "Entrada" comes from
        // T301_IND_OPER 0.
        const QStringList esperado{
            s("Inconsistência na nota fiscal. Consulte documentos pendentes!"),
            s("Motivo: A(s) nota(s) abaixo possui(em) valor do documento não definido."),
            QString(),
            s("Inconsistência na nota fiscal. O registro será ignorado!"),
            s("Motivo: O Valor do documento fiscal é necessário e não foi informado conforme descrito abaixo."),
            s("Documento nº: 2"),
            s("Data: 03/03/2015"),
            s("Operação: Entrada"),
            s("Modelo: 55"),
            QString(),
            s("---"),
            QString(),
            s("Inconsistência na nota fiscal. Consulte documentos pendentes!"),
            s("Motivo: A(s) nota(s) abaixo possui(em) valor de mercadoria divergente do somatório dos itens."),
            QString(),
            s("Documento nº: 3"),
            s("Data: 03/03/2015"),
            s("Operação: Entrada"),
            s("Modelo: 55"),
            QString(),
            s("---"),
            QString(),
        };
        EXPECT_EQ(r.Relatorio, esperado);
        // The NULL test in the query below is needed: in SQL a NULL compared with <> 'P' is not
        // true, so unmarked items would slip out of the count.
        if (mantem) {
            // Every item of the period is marked, the held-back ones too.
            EXPECT_EQ(cmd().valor(s("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND "
                                    "(T309_IND_CONV IS NULL OR T309_IND_CONV <> 'P')"),
                                  {{"M", m()}})
                          .toInt(),
                      0);
        }
    }
}

TEST_F(GravacaoPendentesTeste, SemPendentesNadaLancaMasRemoveOsSemItens)
{
    // Neither document has items; they differ in that 5 has a value and 6 has none. This shows
    // that the check for a missing value comes ahead of the removal of itemless documents.
    documento(5, "10", "10", {});
    documento(6, "null", "10", {});
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), false);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // Having nothing to post is a success with its own flag, not an error.
    EXPECT_TRUE(r.NadaLancado);
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaCalculoAutomatico(), QChar(u'N'));
    // The itemless document of value 10 goes; the one without value is held back as "G".
    EXPECT_EQ(sequencias("T301_DOCNF"), (QStringList{s("6")}));
    EXPECT_TRUE(lancados().isEmpty());
}

// A failure at any stage (while the documents are built, after the entries, after the
// registries) leaves every table of the run as it was, in both modes.
TEST_F(GravacaoPendentesTeste, FalhaEmQualquerPontoNaoDeixaNadaDaExecucao)
{
    for (const bool mantem : {false, true}) {
        // The mix selects two documents, 1 and 4, so position 1 falls in the building, 3 after it,
        // 4 after the entries and 5 after the registries, the last stop before the commit.
        for (const int ponto : {1, 3, 4, 5}) {
            SCOPED_TRACE(testing::Message() << (mantem ? "mantendo" : "sobrescrevendo") << " no ponto " << ponto);
            SetUp();
            mistura();
            {
                trabalho::TTransacao t(dm().sqlCon);
                // Gives the registry stage a participant to move, so that a failure after that
                // stage has a registry row to undo as well.
                cmd().executa(s("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART, TA02_NOME) "
                                "values (%1, 77, 'NOVO', 'Participante novo')").arg(ambiente->movimento));
                t.confirma();
            }
            const QStringList antes = retrato();
            int chamadas = 0;
            // The progress callback is used to inject the failure. What it throws must come back
            // as a failed result with its text in Erro, not as an exception in the test.
            const TResultadoGravacao r = GravaLancamentosPendentes(dm(), mantem, [&](int pPosicao, int) {
                if (pPosicao == ponto)
                    throw std::runtime_error("falha de teste");
                ++chamadas;
            });
            EXPECT_FALSE(r.Sucesso);
            // The message depends on the mode: keeping adds a prefix, overwriting passes the
            // exception's text on as it is.
            EXPECT_EQ(r.Erro, mantem ? s("Erro ao gravar lançamentos: falha de teste") : s("falha de teste"));
            // Counts calls at positions other than the failing one. For point 1 this requires the
            // run to have reported another position before it.
            EXPECT_GT(chamadas, 0);
            // The snapshot includes the document rows, so a status changed by the classification
            // and not undone would fail here even with no row added or lost.
            EXPECT_EQ(retrato(), antes);
        }
    }
}

TEST_F(GravacaoPendentesTeste, ParticipanteCarregadoVaiParaOCadastro)
{
    documento(1, "100", "100", {"100"});
    // Takes a sequence that a registered participant already has, so the loaded row below is
    // certain to collide with it. The period must have at least one participant.
    const int seq = cmd().valor(s("SELECT MIN(T001_SEQUENCIAL) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toInt();
    {
        trabalho::TTransacao t(dm().sqlCon);
        // Its sequence is another participant's: it is renumbered before it is written.
        cmd().executa(s("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART, TA02_NOME) "
                        "values (%1, %2, 'NOVO_PART', 'Participante novo')").arg(ambiente->movimento).arg(seq));
        t.confirma();
    }
    const int antes = cmd().valor(s("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toInt();
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), false);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // A rise of exactly one shows that the newcomer was added and that the participant whose
    // sequence it shared was not overwritten.
    EXPECT_EQ(cmd().valor(s("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toInt(), antes + 1);
    const FbValue novo = cmd().valor(s("SELECT T001_SEQUENCIAL FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND "
                                       "T110_COD_PART = 'NOVO_PART'"),
                                     {{"M", m()}});
    ASSERT_FALSE(novo.isNull());
    EXPECT_NE(novo.toInt(), seq);
    // Once moved, the loaded row must be gone, or a later run would find it again.
    EXPECT_TRUE(sequencias("TA02_PARTICIPANTE_PRUMO").isEmpty());
}

TEST_F(GravacaoPendentesTeste, NaturezaCarregadaSoAtualizaAsDoCadastro)
{
    documento(1, "100", "100", {"100"});
    const FbValue existente(s("NT001"));
    {
        trabalho::TTransacao t(dm().sqlCon);
        // The registry of operation natures is not emptied by SetUp, so NT001 is replaced with a
        // row whose old description is known.
        cmd().executa(s("DELETE FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M AND T115_COD_NAT = 'NT001'"), {{"M", m()}});
        cmd().executa(s("insert into T115_NATUREZAOPERACAO (T000_MOVIMENTO, T001_SEQUENCIAL, T115_COD_NAT, T115_DESCR_NAT) "
                        "values (:M, 9001, 'NT001', 'Descrição antiga')"),
                      {{"M", m()}});
        t.confirma();
    }
    // Counted after NT001 is in place, so an update leaves the number as it is and any insertion
    // by the run would raise it.
    const int antes = cmd().valor(s("SELECT COUNT(*) FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toInt();
    {
        trabalho::TTransacao t(dm().sqlCon);
        // SetUp does not empty this table either; leftovers would mix with the two rows loaded
        // here, one known to the registry and one not.
        cmd().executa(s("DELETE FROM TA03_NATUREZAOPERACAO_PRUMO WHERE T000_MOVIMENTO = :M"), {{"M", m()}});
        cmd().executa(s("insert into TA03_NATUREZAOPERACAO_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA03_COD_NAT, TA03_DESCR_NAT) "
                            "values (:M, 1, :C, 'Descrição carregada')"),
                          {{"M", m()}, {"C", existente}});
        cmd().executa(s("insert into TA03_NATUREZAOPERACAO_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA03_COD_NAT, TA03_DESCR_NAT) "
                        "values (:M, 2, 'ZZ999', 'Ausente do cadastro')"),
                      {{"M", m()}});
        t.confirma();
    }
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), false);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // Unlike a loaded participant, a nature unknown to the registry is not added: the count stays
    // and ZZ999 does not appear.
    EXPECT_EQ(cmd().valor(s("SELECT COUNT(*) FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toInt(), antes);
    EXPECT_FALSE(cmd().existe(s("SELECT 1 FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M AND T115_COD_NAT = 'ZZ999'"),
                              {{"M", m()}}));
    EXPECT_EQ(cmd().valor(s("SELECT T115_DESCR_NAT FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M AND T115_COD_NAT = :C"),
                              {{"M", m()}, {"C", existente}})
                      .toText(),
                  s("Descrição carregada"));
    // Both loaded rows are used up, including ZZ999, which updated nothing.
    EXPECT_TRUE(sequencias("TA03_NATUREZAOPERACAO_PRUMO").isEmpty());
}

// With the incentive quadro only items of an apuração are posted: a document whose every item is
// outside it is not posted and, unlike before, stays pending instead of being deleted.
TEST_F(GravacaoPendentesTeste, ComQuadroItensForaDaApuracaoFicamPendentes)
{
    documento(1, "100", "100", {"100"});
    documento(2, "100", "100", {"100"});
    // Marks the single item of document 2 as outside the apuração; document 1 keeps the 0 it was
    // inserted with.
    cmd().executa(s("UPDATE T309_DOCNFITEM SET T309_IND_AP = -1 WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = 2"), {{"M", m()}});
    // This is a reference into the shared context, so the change below reaches the run and would
    // also reach later tests.
    TDadosIdentificacao &id = dm().ContextoAplicacao()->DadosIdentificacao();
    const QChar qaf = id.IND_QAF;
    id.IND_QAF = u'1';
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), false);
    // Restored before the assertions, because a failing ASSERT_TRUE leaves the test at once and
    // the changed value would stay for the others.
    id.IND_QAF = qaf;
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    EXPECT_EQ(lancados().join(u' ').toStdString(), "1:100");
    EXPECT_EQ(sequencias("T301_DOCNF"), (QStringList{s("2")}));
    // The document keeps the 'S' it was inserted with: it waits without being given a code for an
    // inconsistency.
    EXPECT_EQ(status(2), s("S"));
}

// The blank units are filled in the open period only.
TEST_F(GravacaoPendentesTeste, UnidadeSoDoPeriodoAberto)
{
    documento(1, "100", "100", {"100"});
    // The item's 99 against 100 holds this document back on purpose. Document 1 is posted and its
    // items removed, so document 2 is where the filled unit can still be read.
    documento(2, "100", "100", {"99"});
    const int outro = ambiente->movimento + 1000;
    {
        trabalho::TTransacao t(dm().sqlCon);
        // Clears what an earlier pass that stopped at a failed assertion may have left in the
        // other period, since the clean-up at the end would then not have run.
        cmd().executa(s("DELETE FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = %1").arg(outro));
        cmd().executa(s("DELETE FROM T301_DOCNF WHERE T000_MOVIMENTO = %1").arg(outro));
        cmd().executa(s("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_CONV) values (%1, 1, 'S')").arg(outro));
        cmd().executa(s("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_UNID) values (%1, 1, 1, '')")
                          .arg(outro));
        t.confirma();
    }
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), false);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    // Trimmed so that padding from the column does not matter in the comparison.
    EXPECT_EQ(cmd().valor(s("SELECT T309_UNID FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = 2"), {{"M", m()}})
                  .toText()
                  .trimmed(),
              s("0"));
    EXPECT_EQ(cmd().valor(s("SELECT T309_UNID FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = %1").arg(outro)).toText().trimmed(), QString());
    // SetUp empties only the shared period, so this test has to remove the rows of the other one
    // itself.
    trabalho::TTransacao t(dm().sqlCon);
    cmd().executa(s("DELETE FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = %1").arg(outro));
    cmd().executa(s("DELETE FROM T301_DOCNF WHERE T000_MOVIMENTO = %1").arg(outro));
    t.confirma();
}

// A thousand documents, the failure at the 500th: nothing of the run stays, in either mode.
TEST_F(GravacaoPendentesTeste, FalhaNoMeioDeMilDocumentos)
{
    for (const bool mantem : {false, true}) {
        SCOPED_TRACE(mantem ? "mantendo" : "sobrescrevendo");
        SetUp();
        {
            // One outer transaction holds the thousand documents, and the one opened inside
            // documento() nests in it.
            trabalho::TTransacao t(dm().sqlCon);
            for (int d = 1; d <= 1000; ++d)
                documento(d, "100", "100", {"60", "40"});
            t.confirma();
        }
        const QStringList antes = retrato();
        const TResultadoGravacao r = GravaLancamentosPendentes(dm(), mantem, [&](int pPosicao, int pMaximo) {
            // The maximum is the number of selected documents plus four further steps: 1000 + 4.
            // Position 500 is therefore still in the building of the documents.
            EXPECT_EQ(pMaximo, 1004);
            if (pPosicao == 500)
                throw std::runtime_error("falha de teste");
        });
        EXPECT_FALSE(r.Sucesso);
        EXPECT_EQ(retrato(), antes);
        // And without the failure the thousand are posted and gone.
        const TResultadoGravacao ok = GravaLancamentosPendentes(dm(), mantem);
        ASSERT_TRUE(ok.Sucesso) << ok.Erro.toStdString();
        // There is no SetUp between the two runs, so this one works on exactly what the failed run
        // left behind. Anything changed or lost there would show in the count.
        EXPECT_EQ(ok.Lancados, 1000);
        EXPECT_TRUE(sequencias("T301_DOCNF").isEmpty());
        EXPECT_EQ(sequencias("T370_LANCNF").size(), 1000);
    }
}

// More documents than one reading of items takes, two held back at the turn: every posted entry
// carries all of its document's items (a lost item would lower its value or keep it pending).
TEST_F(GravacaoPendentesTeste, ItensLidosEmPartesSemPerderNenhum)
{
    constexpr int kDocumentos = 2345;
    qint64 esperado = 0;
    {
        trabalho::TTransacao t(dm().sqlCon);
        for (int d = 1; d <= kDocumentos; ++d) {
            // Goes through 2, 3, 1 items as d grows, so the number of items read differs from the
            // number of documents and a cut between readings can fall inside the sequence of
            // items.
            const int itens = d % 3 + 1;
            // Kept in a local variable because documento() receives pointers into it, which must
            // stay valid during the call.
            const QByteArray valor = QByteArray::number(10 * itens);
            const bool retido = d == 1000 || d == 1001;
            // A braced list cannot stand alone as a branch of the conditional operator, so each
            // branch spells out its type. The branch chosen has as many tens as the value counts.
            documento(d, retido ? "null" : valor.constData(), valor.constData(),
                      itens == 1 ? std::initializer_list<const char *>{"10"}
                                 : itens == 2 ? std::initializer_list<const char *>{"10", "10"}
                                              : std::initializer_list<const char *>{"10", "10", "10"});
            if (!retido)
                esperado += 10 * itens;
        }
        t.confirma();
    }
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), false);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    EXPECT_EQ(r.Lancados, kDocumentos - 2);
    EXPECT_EQ(sequencias("T301_DOCNF"), (QStringList{s("1000"), s("1001")}));
    // The 2345 documents have 4691 items. Documents 1000 and 1001 take 2 and 3 of them out, which
    // leaves 4686 items of 10, or "46860.00". One lost item would lower the sum by 10.
    EXPECT_EQ(cmd().valor(s("SELECT SUM(T370_VL_CONT) FROM T370_LANCNF WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toText(),
              QString::number(esperado) + s(".00"));
    // The partial values must give the same total, so an item missing from the breakdown alone is
    // also caught.
    EXPECT_EQ(cmd().valor(s("SELECT SUM(T371_VL_CONT_P) FROM T371_LANCNFVALORPARCIAL WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toText(),
              QString::number(esperado) + s(".00"));
}

// A period just imported from a generated file, its notes pending and their entries in the books
// (accounting-entry numbers such as "L000000001"), posts in both modes with the database the
// schema makes; the stored entry numbers come through as text, letters and zeros kept.
TEST_F(GravacaoPendentesTeste, PeriodoImportadoLancaComNumeroDeLancamentoDeTexto)
{
    // The run moves loaded rows out of these two tables, so the test first makes sure that the
    // schema in use has them.
    ASSERT_FALSE(trabalho::nomeConferido(cmd(), s("TA02_PARTICIPANTE_PRUMO")).isEmpty());
    ASSERT_FALSE(trabalho::nomeConferido(cmd(), s("TA03_NATUREZAOPERACAO_PRUMO")).isEmpty());
    // Each mode imports its own month, 7 when keeping and 8 when overwriting, with a folder of its
    // own, so the second pass does not work on the period the first has already posted.
    int mes = 7;
    for (const bool mantem : {true, false}) {
        SCOPED_TRACE(mantem ? "mantendo" : "sobrescrevendo");
        const QString pasta = tempDir() + s("/gravacao_pendentes_lcto_%1").arg(mes);
        QDir().mkpath(pasta);
        const int movimento = ambiente->fixture->importaGerado(pasta, 60, mes++);
        ambiente->fixture->abre(movimento);
        // m() still gives the shared period, so the queries on the imported one need this value.
        const FbValue fm(movimento);
        const auto numeros = [&] {
            QStringList out;
            cmd().linhas(s("SELECT T370_NUM_DOC, T370_NUM_LCTO FROM T370_LANCNF WHERE T000_MOVIMENTO = :M AND "
                           "T370_NUM_LCTO IS NOT NULL ORDER BY 1, 2"),
                         {{"M", fm}}, [&](const TDataSet &ds) { out << ds.Fields(0).AsString() + s(":") + ds.Fields(1).AsString().trimmed(); });
            return out;
        };
        const QStringList antes = numeros();
        // These checks guard the test itself: without numbered entries, a number starting with a
        // letter and pending documents, the comparison at the end would pass without proving
        // anything.
        ASSERT_FALSE(antes.isEmpty());
        ASSERT_TRUE(antes.first().contains(s(":L0"))) << antes.first().toStdString();
        ASSERT_GT(cmd().valor(s("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), {{"M", fm}}).toInt(), 0);
        const TResultadoGravacao r = GravaLancamentosPendentes(dm(), mantem);
        ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
        EXPECT_EQ(numeros(), antes);
    }
    ambiente->fixture->abre(ambiente->movimento);
}

// Keep mode: a document whose breakdown disagrees with its entry in the books is held back as
// "I" and reported; the entry stays as it was.
TEST_F(GravacaoPendentesTeste, MantendoDivergenteFicaPendente)
{
    documento(1, "100", "100", {"100"});
    documento(2, "100", "100", {"100"});
    {
        // The entry agrees with document 1 in operation, issuer, participant, model, series,
        // number and date, so the run takes them for the same note. Its breakdown differs: 7 under
        // CFOP 5102 against 100 under 1102.
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                        "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_VL_CONT) values (:M, 900, 0, 1, "
                        "'PART1', '55', 0, '1', 1, '2015-03-03', 7)"),
                      {{"M", m()}});
        cmd().executa(s("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, "
                        "T371_VL_CONT_P) values (:M, 900, 900, 5102, 7)"),
                      {{"M", m()}});
        t.confirma();
    }
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), true);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    EXPECT_TRUE(r.Inconsistente);
    // The entry keeps its 7, while document 2, which has no entry in the books, is posted as
    // usual. One divergence does not stop the rest of the run.
    EXPECT_EQ(lancados().join(u' ').toStdString(), "1:7 2:100");
    EXPECT_EQ(sequencias("T301_DOCNF"), (QStringList{s("1")}));
    EXPECT_EQ(status(1), s("I"));
    EXPECT_TRUE(r.Relatorio.filter(s("Prumo:")).size() > 0) << r.Relatorio.join(u'\n').toStdString();
}

// The keys come from the counters under the names the layout gives the tables (the ones the
// import and the forms draw from), whatever the letter case the run names them in.
TEST_F(GravacaoPendentesTeste, ChavesDosContadoresDoLeiaute)
{
    documento(1, "100", "100", {"60", "40"});
    const TTabelas &tabelas = dm().Contexto()->Tabelas();
    const TTabela *lanc = tabelas.getTabelaByName(s("LancNF"));
    const TTabela *parcial = tabelas.getTabelaByName(s("LancNFValorParcial"));
    ASSERT_TRUE(lanc && parcial);
    // The counters are kept per period: the prefix made from the period's number comes before the
    // table's full name and is part of the key.
    const QString prefixo = trabalho::p7(ambiente->movimento);
    TTabelaAutoIncremento &gerador = dm().GeradorChaves();
    // Sets the counters to values the run would not reach by itself, so 5001 and 7001 can only
    // come from these very counters. A counter under another spelling of the name would give other
    // keys.
    gerador.AtualizaID(prefixo + lanc->NomeCompleto(), s("T001_SEQUENCIAL"), 5000);
    gerador.AtualizaID(prefixo + parcial->NomeCompleto(), s("T002_1_INCREMENTO"), 7000);
    const TResultadoGravacao r = GravaLancamentosPendentes(dm(), false);
    ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
    EXPECT_EQ(sequencias("T370_LANCNF"), QStringList{s("5001")});
    EXPECT_EQ(cmd().valor(s("SELECT T002_1_INCREMENTO FROM T371_LANCNFVALORPARCIAL WHERE T000_MOVIMENTO = :M"), {{"M", m()}}).toInt(),
              7001);
    // The run must also leave the counter moved forward, or the next to draw from it would get
    // 5001 again.
    EXPECT_EQ(gerador.getID(prefixo + lanc->NomeCompleto(), s("T001_SEQUENCIAL")), 5001);
}

// A process killed in the middle of a run, its transaction holding the classification and the
// unit fill (the stop while the documents are built) or everything down to the removal of the
// posted documents (the stop just before the commit), leaves a database that opens with none of
// the run; the next run posts everything.
TEST_F(GravacaoPendentesTeste, ProcessoMortoNoMeioDaGravacaoNaoDeixaNada)
{
    constexpr int kDocumentos = 200;
    // The 200 and documents 1 and 4 of the mix are selected. Positions: one per document built,
    // then after the building, after the entries and after the registries, the removal and the
    // report (the last before the commit).
    constexpr int kSelecionados = kDocumentos + 2;
    // With 202 selected, the stops are 101, in the middle of the building, and 205, after the
    // registries, the removal and the report. The early stop is tried in overwriting mode, the
    // late one in both.
    const struct
    {
        bool mantem;
        int parada;
    } casos[] = {{false, kSelecionados / 2}, {false, kSelecionados + 3}, {true, kSelecionados + 3}};
    for (const auto &c : casos) {
        SCOPED_TRACE(testing::Message() << (c.mantem ? "mantendo" : "sobrescrevendo") << " parado em " << c.parada);
        SetUp();
        {
            trabalho::TTransacao t(dm().sqlCon);
            mistura();
            // Starts at 6 because the mix already uses 1 to 5, and ends at 205.
            for (int d = 6; d < 6 + kDocumentos; ++d)
                documento(d, "100", "100", {"60", "40"});
            cmd().executa(s("insert into TA02_PARTICIPANTE_PRUMO (T000_MOVIMENTO, T001_SEQUENCIAL, TA02_COD_PART, TA02_NOME) "
                            "values (:M, 77, 'NOVO', 'Participante novo')"),
                          {{"M", m()}});
            t.confirma();
        }
        const QStringList antes = retrato();
        ASSERT_FALSE(antes.filter(s("T301_DOCNF|")).isEmpty());
        // The command goes first, while the connection it was made with still exists; the next
        // cmd() builds another on the restarted fixture.
        comando.reset();
        ambiente->fixture->encerra();

        QProcess filho;
        const TPastasPrograma &p = ambiente->fixture->pastas();
        // The child works on the same folders and period as this test, with the mode and the stop
        // position as its last two arguments.
        filho.start(s(TAVIR_GRAVACAO_INTERROMPIDA), {p.instalacao, p.dados, p.pastaTrava, QString::number(ambiente->movimento),
                                                     c.mantem ? s("mantendo") : s("sobrescrevendo"), QString::number(c.parada)});
        ASSERT_TRUE(filho.waitForStarted(30000));
        QByteArray saida;
        // Waits for the word that tells the child has reached its stop. The output is collected
        // because the word may arrive in pieces. A reading that times out is simply tried again,
        // and the loop also ends when the child does.
        while (!saida.contains("gravando") && filho.state() == QProcess::Running)
            if (filho.waitForReadyRead(120000))
                saida += filho.readAllStandardOutput();
        const bool parou = saida.contains("gravando");
        if (parou)
            filho.kill(); // SIGKILL, and nothing when the child has already ended
        // The child must have ended before the fixture opens the same database again.
        filho.waitForFinished(30000);
        ambiente->fixture->inicia();
        ambiente->fixture->abre(ambiente->movimento);
        // Checked only after the fixture is running again: a failed assertion leaves the test
        // here, and later tests need the shared environment open.
        ASSERT_TRUE(parou) << saida.constData() << filho.readAllStandardError().constData();
        EXPECT_EQ(filho.exitStatus(), QProcess::CrashExit);

        const QStringList depois = retrato();
        // The sizes are compared as well because diferenca() does not notice a row that is
        // repeated.
        EXPECT_EQ(depois.size(), antes.size());
        EXPECT_EQ(diferenca(antes, depois), std::string());
        const TResultadoGravacao r = GravaLancamentosPendentes(dm(), c.mantem);
        ASSERT_TRUE(r.Sucesso) << r.Erro.toStdString();
        // The run is repeated on the database as the killed process left it, with no clean-up: 200
        // documents plus 1 and 4 of the mix, 202 in all. Documents 2 and 3 stay pending as they
        // would after a run never interrupted.
        EXPECT_EQ(r.Lancados, kSelecionados);
        EXPECT_EQ(sequencias("T370_LANCNF").size(), kSelecionados);
        EXPECT_EQ(sequencias("T301_DOCNF"), (QStringList{s("2"), s("3")}));
        EXPECT_TRUE(sequencias("TA02_PARTICIPANTE_PRUMO").isEmpty());
    }
}

} // namespace
} // namespace tavir::test
