// The incentive indicators of a period's pending-document items and incentive-entry items
// recomputed from its fiscal-benefit registry, over a period imported into a started main data
// module: each choice alone and both, hand-adjusted items, the document marks, a run that is not
// due, and a failing run that leaves everything as it was.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "documents/tests/ambiente_periodo_importado.h"
#include "database/datamodules/trabalho_sql.h"
#include "documents/reclassifica_indicadores.h"
#include "platform/dataset/field.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test {
namespace {

using namespace tavir::documents;

class AmbienteReclassificacao : public TAmbientePeriodoImportado
{
public:
    void prepara() { preparaEm("reclassificacao"); }
};

// An item's row: its table, keys and the indicators it starts with.
struct ItemTeste
{
    const char *nome;
    bool lancamento; // T814 item of an incentive entry, else T309 item of a pending document
    int documento;   // document or entry sequence
    // Key of the item within its table. It runs on across documents, so the item of document 2 is
    // 6 and not 1, because indicador looks an item up by this number without its document.
    int incremento;
    const char *codigo;
    int cfop;
    // A marks an item adjusted by hand. Recomputing still changes its IND_AP, but its IND_ESP must
    // survive: the second row starts at 1 and stays 1, where the same product without the mark
    // gets 2.
    const char *indConv; // T309 only
    int indEspInicial;   // -9: null
};

// The codes connect to the benefits created in SetUp: INC-IND, INC-IMP and NAO-INC each belong to
// one, and FORA belongs to none. expected results in the first test follow this order, so a new
// row here needs one there.
const ItemTeste kItens[] = {
    {"incentivado", false, 1, 1, "INC-IND", 5102, nullptr, -9},
    {"incentivado ajustado", false, 1, 2, "INC-IND", 5102, "A", 1},
    {"não incentivado", false, 1, 3, "NAO-INC", 5102, nullptr, -9},
    {"importação sem IND_ESP", false, 1, 4, "INC-IMP", 5102, nullptr, -9},
    {"importação com IND_ESP", false, 1, 5, "INC-IMP", 5102, nullptr, 2},
    {"fora do cadastro", false, 2, 6, "FORA", 5102, nullptr, -9},
    {"lançamento fora do cadastro", true, 1, 1, "FORA", 5102, nullptr, -9},
    {"lançamento incentivado", true, 1, 2, "INC-IND", 5102, nullptr, -9},
};

class ReclassificaIndicadoresTeste : public ::testing::Test
{
protected:
    // The environment is obtained once for the suite. If that yields null, the ASSERT at the start
    // of SetUp stops each test before anything is dereferenced.
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteReclassificacao>::obtem(); }

    // Replaces the imported rows of the period with a small known set, then marks the
    // recomputation as due. It deletes before inserting, so it can be called again within a test
    // to return to the starting state.
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ambiente->fixture->abre(ambiente->movimento);
        trabalho::TTransacao t(dm().sqlCon);
        // Detail tables are emptied before the tables they belong to, with T811_QAF last; the
        // inserts below go the other way round.
        for (const char *tabela : {"T829_QAFITEMINCENTIVADO", "T832_QAFSUBAPURACAOBENEFICIO", "T831_QAFBENEFICIOFISCAL",
                                   "T813_QAFLANCVALORPARCIAL", "T814_QAFLANCITEM", "T812_QAFLANC", "T309_DOCNFITEM", "T301_DOCNF",
                                   "T811_QAF"})
            cmd().executa(s("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QString::fromLatin1(tabela)), {{"M", m()}});
        const int mov = ambiente->movimento;
        cmd().executa(s("insert into T811_QAF (T001_SEQUENCIAL, T000_MOVIMENTO, T811_IND_GIAF) values (1, %1, 1)").arg(mov));
        // Benefit 1 industry (kind 1) at sub-apuração 2, benefit 2 import (kind 2) at 3, benefit 3 without incentive at 1.
        const struct
        {
            int incremento, indBf, indAp;
            const char *item;
        } beneficios[] = {{1, 1, 2, "INC-IND"}, {2, 2, 3, "INC-IMP"}, {3, 0, 1, "NAO-INC"}};
        // Each benefit becomes three linked rows with the same increment: its kind, its
        // sub-apuração and its product. Thus INC-IMP leads to kind 2 and sub-apuração 3, which is
        // the IND_AP expected for the import items.
        for (const auto &b : beneficios) {
            cmd().executa(s("insert into T831_QAFBENEFICIOFISCAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T831_IND_BF) "
                            "values (%1, 1, %2, %3)").arg(mov).arg(b.incremento).arg(b.indBf));
            cmd().executa(s("insert into T832_QAFSUBAPURACAOBENEFICIO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                            "T002_2_INCREMENTO, T832_IND_AP) values (%1, 1, %2, %2, %3)").arg(mov).arg(b.incremento).arg(b.indAp));
            cmd().executa(s("insert into T829_QAFITEMINCENTIVADO (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, "
                            "T002_2_INCREMENTO, T002_3_INCREMENTO, T829_COD_ITEM, T829_UNID) values (%1, 1, %2, %2, %2, '%3', 'UN')")
                              .arg(mov).arg(b.incremento).arg(s(b.item)));
        }
        // Document 3 gets no items, to cover the mark of an empty document. All marks start as X,
        // which is neither S nor N, so an untouched document can be told from one that was
        // evaluated.
        for (int d : {1, 2, 3})
            cmd().executa(s("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                            "T301_COD_MOD, T301_COD_SIT, T301_NUM_DOC, T301_TEM_INCENTIVO) values (%1, %2, 1, 0, 'CLIENTE', '55', 0, %2, 'X')")
                              .arg(mov).arg(d));
        cmd().executa(s("insert into T812_QAFLANC (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T812_IND_OPER, T812_IND_EMIT, "
                        "T812_COD_PART, T812_COD_MOD, T812_SER, T812_NUM_DOC, T812_DT_DOC) values (%1, 1, 1, 1, 0, 'CLIENTE', '55', "
                        "'1', 99, '2015-03-02')").arg(mov));
        // Every item starts with IND_AP 0, a value no recomputation here produces, so a remaining
        // 0 proves that the item was not changed.
        for (const ItemTeste &i : kItens) {
            const QString esp = i.indEspInicial == -9 ? s("null") : QString::number(i.indEspInicial);
            if (i.lancamento)
                cmd().executa(s("insert into T814_QAFLANCITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                                "T814_NUM_ITEM, T814_COD_ITEM, T814_CFOP, T814_IND_AP, T814_IND_ESP) values (%1, 1, 1, %2, %2, '%3', %4, 0, %5)")
                                  .arg(mov).arg(i.incremento).arg(s(i.codigo)).arg(i.cfop).arg(esp));
            else
                cmd().executa(s("insert into T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T309_NUM_ITEM, "
                                "T309_COD_ITEM, T309_CFOP, T309_IND_CONV, T309_IND_AP, T309_IND_ESP) values (%1, %2, %3, %3, '%4', %5, "
                                "%6, 0, %7)")
                                  .arg(mov).arg(i.documento).arg(i.incremento).arg(s(i.codigo)).arg(i.cfop)
                                  .arg(i.indConv ? s("'%1'").arg(QString::fromLatin1(i.indConv)) : s("null")).arg(esp));
        }
        // The rows are committed before the flag is set, so the recomputation finds them already
        // stored when it runs.
        t.confirma();
        dm().ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'S'));
    }

    static TDM &dm() { return ambiente->fixture->dm(); }
    static FbValue m() { return FbValue(ambiente->movimento); }
    // Created on first use because it needs the connection of the shared environment, and then
    // reused for the rest of the test.
    trabalho::TComando &cmd()
    {
        if (!comando)
            comando = std::make_unique<trabalho::TComando>(dm().sqlCon);
        return *comando;
    }
    //! The item's indicator as text, "null" when empty.
    QString indicador(const ItemTeste &pItem, const char *pIndicador)
    {
        const QString sql = pItem.lancamento
                                ? s("SELECT T814_%1 FROM T814_QAFLANCITEM WHERE T000_MOVIMENTO = :M AND T002_2_INCREMENTO = %2")
                                : s("SELECT T309_%1 FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T002_1_INCREMENTO = %2");
        const FbValue v = cmd().valor(sql.arg(QString::fromLatin1(pIndicador)).arg(pItem.incremento), {{"M", m()}});
        return v.isNull() ? s("null") : v.toText();
    }
    QString marca(int pDocumento)
    {
        // Reads the mark as stored in the database, so the tests see what the run wrote and not a
        // value held in memory.
        return cmd().valor(s("SELECT T301_TEM_INCENTIVO FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = %1").arg(pDocumento),
                           {{"M", m()}}).toText();
    }

    // Shared by all tests of the suite, as the fixture object itself is new for each test; SetUp
    // restores the rows between them.
    static inline AmbienteReclassificacao *ambiente = nullptr;
    std::unique_ptr<trabalho::TComando> comando;
};

TEST_F(ReclassificaIndicadoresTeste, CadaEscolhaSozinhaEAsDuas)
{
    // IND_AP and IND_ESP each item gets when recomputed ("-" where it keeps its first value).
    const struct
    {
        const char *ap;
        const char *esp;
    } esperados[] = {
        {"2", "2"},     // industry, exit CFOP of the lists
        {"2", "1"},     // the same item adjusted by hand keeps its IND_ESP
        {"1", "1"},     // kind 0
        {"3", "null"},  // kind 2 keeps the item's own
        {"3", "2"},
        {"-1", "1"},    // outside the registry: the document item stores -1
        {"1", "1"},     // outside the registry: the incentive item takes 1
        {"2", "2"},
    };
    // Each choice alone must leave the other indicator as it was, and the last row shows that the
    // two do not disturb each other when run together.
    const struct
    {
        bool ap, esp;
    } escolhas[] = {{true, false}, {false, true}, {true, true}};
    for (const auto &e : escolhas) {
        // Called again so that each choice starts from the original rows and a pending flag; the
        // previous run has changed the items and set the flag to N.
        SetUp();
        // The choices are passed through variables outside the function, not as arguments, and the
        // run clears both. They have to be set again before each call.
        ReclassificaIndAp = e.ap;
        ReclassificaIndEsp = e.esp;
        std::vector<int> posicoes;
        QString erro;
        // The callback records the progress positions. The test only requires that some are
        // reported, not how many or which.
        ASSERT_TRUE(ReclassificaIndicadores(dm(), erro, [&](int p, int) { posicoes.push_back(p); })) << erro.toStdString();
        const std::string escolha = std::string(e.ap ? "IndAp " : "") + (e.esp ? "IndEsp" : "");
        EXPECT_FALSE(ReclassificaIndAp);
        EXPECT_FALSE(ReclassificaIndEsp);
        EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), QChar(u'N')) << escolha;
        EXPECT_FALSE(posicoes.empty());
        // kItens and esperados are parallel, so the same index selects an item and its expected
        // values.
        for (size_t i = 0; i < std::size(kItens); ++i) {
            const ItemTeste &it = kItens[i];
            const QString espInicial = it.indEspInicial == -9 ? s("null") : QString::number(it.indEspInicial);
            EXPECT_EQ(indicador(it, "IND_AP"), e.ap ? s(esperados[i].ap) : s("0")) << escolha << " " << it.nome;
            EXPECT_EQ(indicador(it, "IND_ESP"), e.esp ? s(esperados[i].esp) : espInicial) << escolha << " " << it.nome;
        }
        // A document with an item above 1 is incentivised; one with only -1 or 1, or without items, is not.
        EXPECT_EQ(marca(1), e.ap ? s("S") : s("X")) << escolha;
        // The marks depend on IND_AP. Document 1 has items at 2 and 3 and becomes S, document 2
        // has only a -1 and becomes N, and document 3 has nothing to raise it above N. A run for
        // IND_ESP alone leaves X in place.
        EXPECT_EQ(marca(2), e.ap ? s("N") : s("X")) << escolha;
        EXPECT_EQ(marca(3), e.ap ? s("N") : s("X")) << escolha;
    }
}

TEST_F(ReclassificaIndicadoresTeste, NadaQuandoNaoPendente)
{
    // Undoes the pending flag that SetUp has set. The run must then return true without touching
    // the rows, yet still clear the choice, so it does not carry over to a later run.
    dm().ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'N'));
    ReclassificaIndAp = true;
    ReclassificaIndEsp = true;
    QString erro;
    EXPECT_TRUE(ReclassificaIndicadores(dm(), erro));
    EXPECT_FALSE(ReclassificaIndAp);
    for (const ItemTeste &it : kItens)
        EXPECT_EQ(indicador(it, "IND_AP"), s("0")) << it.nome;
    EXPECT_EQ(marca(1), s("X"));
}

TEST_F(ReclassificaIndicadoresTeste, FalhaDeixaTudoComoEstava)
{
    // The incentive items refuse every change, after the document items were updated.
    {
        // The exception is created and committed in a transaction of its own, because the trigger
        // that follows refers to it by name and must find it already there.
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("CREATE EXCEPTION E_TESTE_RECLASSIFICACAO 'recusado pelo teste'"));
        t.confirma();
    }
    {
        trabalho::TTransacao t(dm().sqlCon);
        // Rejects any update of an incentive item, whatever the column. Document items live in
        // another table and are still updated, so the failure comes with part of the work done.
        cmd().executa(s("CREATE TRIGGER TG_TESTE_RECLASSIFICACAO FOR T814_QAFLANCITEM BEFORE UPDATE AS BEGIN "
                        "EXCEPTION E_TESTE_RECLASSIFICACAO; END"));
        t.confirma();
    }
    ReclassificaIndAp = true;
    ReclassificaIndEsp = true;
    QString erro;
    // The result is kept and checked only after the trigger and the exception are removed, so that
    // the shared database is restored before any check is made.
    const bool feito = ReclassificaIndicadores(dm(), erro);
    {
        // The trigger goes first, since the exception cannot be dropped while the trigger still
        // depends on it.
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("DROP TRIGGER TG_TESTE_RECLASSIFICACAO"));
        t.confirma();
    }
    {
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("DROP EXCEPTION E_TESTE_RECLASSIFICACAO"));
        t.confirma();
    }
    EXPECT_FALSE(feito);
    EXPECT_TRUE(erro.contains(s("recusado pelo teste"))) << erro.toStdString();
    // The flag stays at S, so the recomputation is still due and can be run again, while the
    // choice is cleared on failure just as on success.
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), QChar(u'S'));
    EXPECT_FALSE(ReclassificaIndAp);
    // The document items must be back at 0 although their updates had succeeded, which shows that
    // both tables and the marks are undone together.
    for (const ItemTeste &it : kItens)
        EXPECT_EQ(indicador(it, "IND_AP"), s("0")) << it.nome;
    EXPECT_EQ(marca(1), s("X"));
}

} // namespace
} // namespace tavir::test
