// The new entries of pending documents written over a period imported into a started main data
// module: the overwrite of a coincident entry (its number and ST amounts kept, its partial
// values and the document's old incentive entry gone, another series untouched), the blank
// series, and a failure that is not a conflict leaving nothing of the run.

#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "documents/tests/ambiente_periodo_importado.h"
#include "database/datamodules/trabalho_sql.h"
#include "documents/gravacao_lancamentos.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace tavir::test {
namespace {

using namespace tavir::documents;

// The shared environment of this suite. The folder name given here becomes the period's own folder
// under tempDir(), so it must differ from the names other suites use.
class AmbienteGravacaoLancamentos : public TAmbientePeriodoImportado
{
public:
    void prepara() { preparaEm("gravacao_lancamentos"); }
};

// Runs against one imported period shared by the whole suite, so the independence of the tests
// rests on SetUp: it empties the entry tables and plants the same few rows before each of them.
// Tests may therefore commit freely in those tables, but changes elsewhere, such as in T110, T301
// or an index, outlive the test that makes them.
class GravacaoLancamentosTeste : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteGravacaoLancamentos>::obtem(); }

    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        // The period is opened again for each test, so none depends on what an earlier one left
        // open.
        ambiente->fixture->abre(ambiente->movimento);
        trabalho::TTransacao t(dm().sqlCon);
        // Rows that hang on others go first: partial values before their entries, incentive items
        // before their entries, and T811 last.
        for (const char *tabela : {"T371_LANCNFVALORPARCIAL", "T370_LANCNF", "T814_QAFLANCITEM", "T812_QAFLANC", "T811_QAF"})
            cmd().executa(s("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QString::fromLatin1(tabela)), {{"M", m()}});
        const int mov = ambiente->movimento;
        // Sequential 1 is the parent of the T812 and T814 rows planted below, and the value
        // ModoMantendoPorDocumento passes as SequencialQAF.
        cmd().executa(s("insert into T811_QAF (T001_SEQUENCIAL, T000_MOVIMENTO, T811_IND_GIAF) values (1, %1, 1)").arg(mov));
        // The document's entry typed by hand (number 123, ST amounts), another series of the
        // same number, each with a partial value; the document's old incentive entry and item.
        const struct
        {
            int seq;
            const char *ser;
        } existentes[] = {{900, "1"}, {901, "2"}};
        // Both entries share everything but sequential and series. The partial value takes the
        // entry's sequential as its increment too (900/900, 901/901) and has no ICMS rate, which a
        // later test expects to see printed as "NULA".
        for (const auto &e : existentes) {
            cmd().executa(s("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                            "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_NUM_LCTO, T370_VL_ST_E, "
                            "T370_VL_ST_S, T370_VL_CONT) values (%1, %2, 0, 1, 'PART1', '55', 0, '%3', 123, '2015-03-03', 123, "
                            "5.55, 6.66, 1)")
                              .arg(mov).arg(e.seq).arg(s(e.ser)));
            cmd().executa(s("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, "
                            "T371_VL_CONT_P) values (%1, %2, %2, 1102, 1)")
                              .arg(mov).arg(e.seq));
        }
        cmd().executa(s("insert into T812_QAFLANC (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T812_IND_OPER, T812_IND_EMIT, "
                        "T812_COD_PART, T812_COD_MOD, T812_SER, T812_NUM_DOC, T812_DT_DOC) values (%1, 1, 1, 0, 1, 'PART1', '55', "
                        "'1', 123, '2015-03-03')").arg(mov));
        cmd().executa(s("insert into T814_QAFLANCITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T002_2_INCREMENTO, "
                        "T814_NUM_ITEM, T814_COD_ITEM) values (%1, 1, 1, 1, 1, 'P1')").arg(mov));
        // Committed here because the tests open transactions of their own and some of them roll
        // back; the planted rows must survive that.
        t.confirma();
    }

    static TDM &dm() { return ambiente->fixture->dm(); }
    static FbValue m() { return FbValue(ambiente->movimento); }
    // Created on first use and kept for the test. The index test destroys it around its DDL, so
    // callers should not hold the returned reference across such a statement.
    trabalho::TComando &cmd()
    {
        if (!comando)
            comando = std::make_unique<trabalho::TComando>(dm().sqlCon);
        return *comando;
    }
    // The query must contain :M, since the period is bound to it in every call; the same holds for
    // texto.
    int conta(const QString &pSql) { return cmd().valor(pSql, {{"M", m()}}).toInt(); }
    // A NULL reads as the word "null", so an expectation can tell it from an empty text.
    QString texto(const QString &pSql) { const FbValue v = cmd().valor(pSql, {{"M", m()}}); return v.isNull() ? s("null") : v.toText(); }

    // The document's rows in overwrite mode, with keys from 1000 up.
    TLancamentosDocumento monta(std::optional<QString> pSerie, const char *pCodMod = "55")
    {
        // The document repeats the key of the planted entries: operation 0, emission 1, PART1,
        // model 55, number 123 and 3 March 2015. The series therefore decides which of them it
        // meets. Its single item of 100 gives the new entry an amount that cannot be confused with
        // the planted 1.
        TDocumentoPendente d;
        d.Sequencial = 5;
        d.IndOper = 0;
        d.IndEmit = 1;
        d.CodPart = s("PART1");
        d.CodMod = s(pCodMod);
        d.CodSit = 0;
        d.Ser = pSerie;
        d.NumDoc = 123;
        d.DtDoc = QDate(2015, 3, 3);
        d.VlMerc = valorDeTexto(s("100"));
        d.VlDoc = valorDeTexto(s("100"));
        TItemPendente i;
        i.NumItem = 1;
        i.CodItem = s("P1");
        i.CFOP = 1102;
        i.VlItem = valorDeTexto(s("100"));
        TContextoLancamentos c;
        c.Movimento = ambiente->movimento;
        c.IND_PETR = s("0");
        c.IND_IPI = s("0");
        return MontaLancamentos(d, {i}, c, [this](const QString &, const QString &) { return ++chave; }, {});
    }
    // Writes the entry before the partial values that belong to it. It opens no transaction, so
    // the caller must hold one and decides whether the result is confirmed.
    void grava(TGravacaoLancamentos &g, TLancamentosDocumento &r)
    {
        g.GravaSobrescrevendo(r.Lancamento, 1);
        for (const TValorParcialE025 &p : r.Parciais)
            g.InsereParcial(p);
    }

    static inline AmbienteGravacaoLancamentos *ambiente = nullptr;
    std::unique_ptr<trabalho::TComando> comando;
    // Incremented before use, so the first key handed out in a test is 1000. The entry is the
    // first row to ask for one, which is why the tests look for the new entry under 1000.
    int chave = 999;
};

// The series is passed as " 1 " and must still meet the planted "1". The replacement takes the
// entry number and both ST amounts from the old row, and the other amounts from the document.
TEST_F(GravacaoLancamentosTeste, SobrescreveOCoincidenteGuardandoNumeroESubstituicao)
{
    TGravacaoLancamentos g(dm().sqlCon);
    TLancamentosDocumento r = monta(s(" 1 "));
    {
        trabalho::TTransacao t(dm().sqlCon);
        grava(g, r);
        t.confirma();
    }
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900")), 0);
    EXPECT_EQ(conta(s("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900")), 0);
    const QString nova = s("from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1000");
    EXPECT_EQ(texto(s("select T370_NUM_LCTO ") + nova), s("123"));
    EXPECT_EQ(texto(s("select T370_VL_ST_E ") + nova), s("5.55"));
    EXPECT_EQ(texto(s("select T370_VL_ST_S ") + nova), s("6.66"));
    // The planted amount was 1, so 100.00 shows that this column comes from the document and is
    // not carried over like the ST amounts.
    EXPECT_EQ(texto(s("select T370_VL_CONT ") + nova), s("100.00"));
    EXPECT_EQ(texto(s("select T370_SER ") + nova), s("1"));
    EXPECT_EQ(conta(s("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1000")), 1);
    // Series 2 stays, with its partial value.
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 901")), 1);
    EXPECT_EQ(conta(s("select count(*) from T371_LANCNFVALORPARCIAL where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 901")), 1);
    // The document's old incentive entry and its item are gone.
    EXPECT_EQ(conta(s("select count(*) from T812_QAFLANC where T000_MOVIMENTO = :M")), 0);
    EXPECT_EQ(conta(s("select count(*) from T814_QAFLANCITEM where T000_MOVIMENTO = :M")), 0);
}

// In overwrite mode a missing series and one made of spaces are the same key, and neither reaches
// an entry that has a series.
TEST_F(GravacaoLancamentosTeste, SerieEmBrancoSoCoincideComSerieEmBranco)
{
    TGravacaoLancamentos g(dm().sqlCon);
    TLancamentosDocumento semSerie = monta(std::nullopt);
    // Entries 900 and 901 agree with the document in all but the series, and still neither is
    // counted.
    EXPECT_EQ(g.ContaCoincidentes(semSerie.Lancamento), 0);
    {
        trabalho::TTransacao t(dm().sqlCon);
        grava(g, semSerie);
        t.confirma();
    }
    // Series 1, series 2 and the new blank one now stand side by side; nothing was replaced.
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T370_NUM_DOC = 123")), 3);
    EXPECT_EQ(g.ContaCoincidentes(semSerie.Lancamento), 1);
    TLancamentosDocumento branco = monta(s("  "));
    EXPECT_EQ(g.ContaCoincidentes(branco.Lancamento), 1);
    TLancamentosDocumento serie2 = monta(s("2"));
    // Finds 901 alone: the blank entry just written does not answer to a document that has a
    // series.
    EXPECT_EQ(g.ContaCoincidentes(serie2.Lancamento), 1);
}

// A series with a tab is a series of its own, as the unique key sees it: its entry is the one
// replaced, the entry of series "1" stays.
TEST_F(GravacaoLancamentosTeste, SerieComTabulacaoSoCoincideComElaMesma)
{
    {
        // Entry 902 has the key of entry 900 except for the tab, and the insert is accepted next
        // to it. Its entry number is 456, different from the document number 123.
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                        "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_NUM_LCTO, T370_VL_CONT) values "
                        "(:M, 902, 0, 1, 'PART1', '55', 0, :S, 123, '2015-03-03', 456, 1)"),
                      {{"M", m()}, {"S", FbValue(s("\t1"))}});
        t.confirma();
    }
    TGravacaoLancamentos g(dm().sqlCon);
    TLancamentosDocumento r = monta(s("\t1"));
    // Were the tab trimmed like a space, the series would become "1" and the search would meet
    // entry 900.
    EXPECT_EQ(g.ContaCoincidentes(r.Lancamento), 1);
    {
        trabalho::TTransacao t(dm().sqlCon);
        grava(g, r);
        t.confirma();
    }
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 902")), 0);
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900")), 1);
    // 456 can only have come from the replaced entry 902, since the document's number and the
    // other entries' numbers are all 123.
    EXPECT_EQ(texto(s("select T370_NUM_LCTO from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 1000")), s("456"));
}

// The first document is written completely, replacing entry 900, before the second one fails. The
// checks then show that the overwrite of the first is undone as well.
TEST_F(GravacaoLancamentosTeste, FalhaQueNaoEConflitoDesfazTudo)
{
    const int antes = conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M"));
    TGravacaoLancamentos g(dm().sqlCon);
    TLancamentosDocumento bom = monta(s("1"));
    // The overlong model code is what makes the database refuse the row. Series 3 meets no planted
    // entry, so the failure cannot be taken for a conflict of keys.
    TLancamentosDocumento longo = monta(s("3"), "55555555555555555555555555555555555555555555555555");
    QString mensagem;
    {
        // The block ends the transaction without confirma when grava throws, so the counts below
        // read the state after the rollback.
        trabalho::TTransacao t(dm().sqlCon);
        try {
            grava(g, bom);
            grava(g, longo);
            t.confirma();
        } catch (const TavirError &e) {
            mensagem = e.message();
        }
    }
    EXPECT_FALSE(mensagem.isEmpty());
    // A message naming the unique index would mean that the run failed on a conflict, which is not
    // the case under test.
    EXPECT_FALSE(mensagem.contains(s("AK_T370"))) << mensagem.toStdString();
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M")), antes);
    // The first document had already removed this entry inside the transaction; finding it again
    // proves the removal was rolled back.
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900")), 1);
    EXPECT_EQ(conta(s("select count(*) from T812_QAFLANC where T000_MOVIMENTO = :M")), 1);
}

// An alternate key narrower than the document key (the number alone, as another layout may have
// it): the entry of series 2 conflicts with the new one of series 1, the overwrite removes what
// the document key reaches (nothing of series 2) and inserts once more; the second conflict ends
// with the database's message instead of another round, and the rollback leaves everything.
TEST_F(GravacaoLancamentosTeste, SegundoConflitoEncerraComAMensagemDoBanco)
{
    // The index's own columns are read from the Firebird system table in their key order, so it
    // can be rebuilt as it was. The names are padded there, hence the trim.
    QStringList segmentos;
    cmd().linhas(s("select trim(RDB$FIELD_NAME) from RDB$INDEX_SEGMENTS where RDB$INDEX_NAME = 'AK_T370' order by RDB$FIELD_POSITION"),
                 {}, [&](const TDataSet &ds) { segmentos << ds.Fields(0).AsString(); });
    // Stops before the index is touched: without its columns it could not be created again.
    ASSERT_FALSE(segmentos.isEmpty());
    // Runs one schema statement in a transaction of its own, so the dropped index is really gone
    // before another of the same name is created. The command object is discarded before and
    // after, so no statement prepared against the old schema is used again.
    const auto ddl = [this](const QString &pSql) {
        comando.reset();
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(pSql);
        t.confirma();
        comando.reset();
    };
    {
        // Entries 900 and 901 have the same document number, so the unique index on period and
        // number could not be created with both present. Entry 901 stays as the one to conflict
        // with.
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("DELETE FROM T371_LANCNFVALORPARCIAL WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = 900"), {{"M", m()}});
        cmd().executa(s("DELETE FROM T370_LANCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = 900"), {{"M", m()}});
        t.confirma();
    }
    ddl(s("DROP INDEX AK_T370"));
    ddl(s("CREATE UNIQUE INDEX AK_T370 ON T370_LANCNF (T000_MOVIMENTO, T370_NUM_DOC)"));
    // Puts the index back when the test is left, whichever way that happens, because the database
    // is shared with the tests that follow. Being declared before the block below, it is destroyed
    // after the writer and the transaction of that block, and before the ddl and segmentos it
    // refers to.
    struct Restaura
    {
        std::function<void()> f;
        ~Restaura() { f(); }
    } restaura{[&] {
        ddl(s("DROP INDEX AK_T370"));
        ddl(s("CREATE UNIQUE INDEX AK_T370 ON T370_LANCNF (%1)").arg(segmentos.join(u", ")));
    }};

    const int antes = conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M"));
    QString mensagem;
    // Starts at -1 so that a run without an exception, which would never read the count, cannot
    // pass for the expected 0.
    int incentivosNaTransacao = -1;
    {
        TGravacaoLancamentos g(dm().sqlCon);
        TLancamentosDocumento r = monta(s("1"));
        // The exception is caught inside this transaction's lifetime, so the handler can still see
        // the uncommitted deletions; the rollback comes when the block closes.
        trabalho::TTransacao t(dm().sqlCon);
        try {
            grava(g, r);
            t.confirma();
        } catch (const TavirError &e) {
            mensagem = e.message();
            // The first conflict was handled: the document's old incentive entry is already gone
            // in the open transaction.
            incentivosNaTransacao = conta(s("select count(*) from T812_QAFLANC where T000_MOVIMENTO = :M"));
        }
    }
    // The opposite of FalhaQueNaoEConflitoDesfazTudo: here the text must name the index, which
    // shows that the second conflict itself reached the caller.
    EXPECT_TRUE(mensagem.contains(s("AK_T370"))) << mensagem.toStdString();
    EXPECT_EQ(incentivosNaTransacao, 0);
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M")), antes);
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 901")), 1);
    // It was 0 inside the transaction and is 1 again now, so the deletion made while handling the
    // first conflict was undone too.
    EXPECT_EQ(conta(s("select count(*) from T812_QAFLANC where T000_MOVIMENTO = :M")), 1);
    EXPECT_EQ(conta(s("select count(*) from T814_QAFLANCITEM where T000_MOVIMENTO = :M")), 1);
}

// Covers the search used when the books are kept, whose rule for the series differs from the
// overwrite's: a document without a series matches entries of any series here, and only blank ones
// there.
TEST_F(GravacaoLancamentosTeste, ExistenteNoModoMantendo)
{
    TGravacaoLancamentos g(dm().sqlCon);
    {
        trabalho::TTransacao t(dm().sqlCon);
        // The participant is replaced by one that has a CPF but neither CNPJ nor IE, which settles
        // the lines expected in the divergence block.
        cmd().executa(s("DELETE FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND T110_COD_PART = 'PART1'"), {{"M", m()}});
        cmd().executa(s("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CPF) "
                        "values (:M, 98765, 'PART1', 'Fulano de Tal', '12345678909')"),
                      {{"M", m()}});
        // Entry 900 now has two partial values, one without a rate and one at 18. Increment 902
        // keeps the new row clear of the planted 900 and 901.
        cmd().executa(s("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP, "
                        "T371_ALIQ_ICMS, T371_VL_CONT_P) values (:M, 900, 902, 1102, 18, 1)"),
                      {{"M", m()}});
        t.confirma();
    }
    struct Caso
    {
        const char *nome;
        std::optional<QString> serie;
        bool semData;
        int sequencial; // 0: none
        size_t parciais;
    };
    // The expected sizes follow from the planted rows: series 1 reaches the two partial values of
    // entry 900, while no series also gathers the one of entry 901, making three. The entry
    // returned is 900 in both cases.
    const Caso casos[] = {
        {"same series", s("1"), false, 900, 2},
        {"no series matches every series", std::nullopt, false, 900, 3},
        {"blank series likewise", s(" "), false, 900, 3},
        {"other series", s("3"), false, 0, 0},
        {"no date never matches", s("1"), true, 0, 0},
    };
    for (const Caso &c : casos) {
        TLancamentosDocumento r = monta(c.serie);
        if (c.semData)
            r.Lancamento.DtDoc.reset();
        const std::optional<TLancamentoExistente> e = g.BuscaExistente(r.Lancamento);
        EXPECT_EQ(e.has_value(), c.sequencial != 0) << c.nome;
        // Also skips a row whose result contradicts the expectation already reported above, so an
        // empty optional is never dereferenced.
        if (!e || !c.sequencial)
            continue;
        EXPECT_EQ(e->Lancamento.Sequencial, c.sequencial) << c.nome;
        EXPECT_EQ(e->Lancamento.NumLcto, s("123")) << c.nome;
        EXPECT_EQ(e->Lancamento.VlCont, valorDeTexto(s("1"))) << c.nome;
        EXPECT_EQ(e->Parciais.size(), c.parciais) << c.nome;
        EXPECT_EQ(e->CPF, s("12345678909")) << c.nome;
    }
    // The breakdown against the document's, and the block of a participant with CPF.
    TLancamentosDocumento r = monta(s("1"));
    const std::optional<TLancamentoExistente> e = g.BuscaExistente(r.Lancamento);
    ASSERT_TRUE(e.has_value());
    // The document has a single pair of CFOP and rate, the entry two, so the breakdowns differ.
    EXPECT_FALSE(ParciaisCoincidem(r.Parciais, e->Parciais));
    TDivergencia d;
    d.NumDoc = e->Lancamento.NumDoc;
    d.DtDoc = e->Lancamento.DtDoc;
    d.Nome = e->Nome;
    d.CPF = e->CPF;
    d.CNPJ = e->CNPJ;
    d.IE = e->IE;
    for (const TValorParcialE025 &p : r.Parciais)
        d.Documento.push_back({p.CFOP, p.AliqIcms});
    d.Lancamento = e->Parciais;
    const QStringList b = BlocoDivergencia(d);
    // The slice starts at the third line and shows the order of number, date, name and CPF, the
    // CPF following the name directly as there is no CNPJ.
    EXPECT_EQ(b.mid(2, 4), (QStringList{s("Documento nº: 123"), s("Data: 03/03/2015"), s("NOME: Fulano de Tal"), s("CPF: 12345678909")}));
    // A pair without a rate is printed as "NULA", not as zero or blank.
    EXPECT_EQ(b.filter(s("ZET : ")),
              (QStringList{s("ZET : CFOP do lançamento: 1102 Alíquota do lançamento: NULA"),
                           s("ZET : CFOP do lançamento: 1102 Alíquota do lançamento: 18")}));
    // The participant was inserted without an IE, and the block leaves the line out instead of
    // printing it empty.
    EXPECT_TRUE(b.filter(s("Inscrição Estadual")).isEmpty());

    // The document set aside stays pending with "I".
    {
        trabalho::TTransacao t(dm().sqlCon);
        // Sequential 5 is the one the test documents carry; any imported document with that number
        // is removed first so that the insert cannot collide.
        cmd().executa(s("DELETE FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = 5"), {{"M", m()}});
        cmd().executa(s("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                        "T301_COD_MOD, T301_COD_SIT, T301_NUM_DOC, T301_IND_CONV) values (:M, 5, 0, 1, 'PART1', '55', 0, 123, 'G')"),
                      {{"M", m()}});
        g.MarcaInconsistente(ambiente->movimento, 5);
        t.confirma();
    }
    EXPECT_EQ(texto(s("select T301_IND_CONV from T301_DOCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 5")), s("I"));
}

// Takes one document through the three outcomes of GravaMantendo in sequence. The steps build on
// each other: the second relies on the report still being empty and the books unchanged after the
// first.
TEST_F(GravacaoLancamentosTeste, ModoMantendoPorDocumento)
{
    {
        trabalho::TTransacao t(dm().sqlCon);
        // Entry 900 gets amounts that differ from the document's 100 and 6, so the later checks
        // can tell which side a stored value came from.
        cmd().executa(s("update T370_LANCNF set T370_VL_CONT = 10, T370_VL_BC_ICMS = 7 where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900"),
                      {{"M", m()}});
        cmd().executa(s("DELETE FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T001_SEQUENCIAL = 5"), {{"M", m()}});
        cmd().executa(s("insert into T301_DOCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T301_IND_OPER, T301_IND_EMIT, T301_COD_PART, "
                        "T301_COD_MOD, T301_COD_SIT, T301_NUM_DOC, T301_IND_CONV) values (:M, 5, 0, 1, 'PART1', '55', 0, 123, 'G')"),
                      {{"M", m()}});
        t.confirma();
    }
    TContextoLancamentos c;
    c.Movimento = ambiente->movimento;
    c.SequencialQAF = 1;
    c.Beneficio = true;
    c.MantemEscrita = true;
    c.IND_QAF = s("2");
    c.IND_PETR = s("0");
    c.IND_IPI = s("0");
    // The same counter serves MontaLancamentos and GravaMantendo, so rows created by either cannot
    // receive the same key.
    const TProximaChave chaves = [this](const QString &, const QString &) { return ++chave; };
    // Gives the key of the planted entries except for the series, which selects the case: "1"
    // meets entry 900, "3" meets none.
    const auto documento = [](const char *serie) {
        TDocumentoPendente d;
        d.Sequencial = 5;
        d.IndOper = 0;
        d.IndEmit = 1;
        d.CodPart = s("PART1");
        d.CodMod = s("55");
        d.CodSit = 0;
        if (serie)
            d.Ser = s(serie);
        d.NumDoc = 123;
        d.DtDoc = QDate(2015, 3, 3);
        d.VlMerc = valorDeTexto(s("100"));
        d.VlDoc = valorDeTexto(s("100"));
        return d;
    };
    // Only the CFOP, the value and the ICMS base vary. No rate is set, like in the planted partial
    // value, so an item of CFOP 1102 forms the same pair as entry 900.
    const auto itemDe = [](int num, int cfop, const char *valor, const char *bc) {
        TItemPendente i;
        i.NumItem = num;
        i.CodItem = s("P%1").arg(num);
        i.CFOP = cfop;
        i.VlItem = valorDeTexto(s(valor));
        i.VlBcIcmsI = valorDeTexto(s(bc));
        return i;
    };
    TGravacaoLancamentos g(dm().sqlCon);
    const int lancamentos = conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M"));

    // One pair each side, other amounts: the books keep theirs; the incentive items take the
    // existing amounts in the items' proportions and the old incentive entry goes.
    const std::vector<TItemPendente> iguais = {itemDe(1, 1102, "60", "3"), itemDe(2, 1102, "40", "3")};
    const TDocumentoPendente d1 = documento("1");
    QStringList relatorio;
    {
        trabalho::TTransacao t(dm().sqlCon);
        const TLancamentosDocumento r = MontaLancamentos(d1, iguais, c, chaves, {});
        // The totals passed are the sums over the items: 60 + 40 = 100 for the value and 3 + 3 = 6
        // for the ICMS base. They are the denominators of the apportionment checked below.
        EXPECT_EQ(g.GravaMantendo(r, d1, {valorDeTexto(s("100")), valorDeTexto(s("6")), {}}, iguais, c, chaves, relatorio),
                  TGravacaoLancamentos::TResultadoMantendo::Coincidente);
        t.confirma();
    }
    EXPECT_TRUE(relatorio.isEmpty());
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M")), lancamentos);
    EXPECT_EQ(texto(s("select T370_VL_CONT from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 900")), s("10.00"));
    // The planted incentive entry had increment 1; the one written in its place has a key from the
    // counter, so the two cannot be mistaken for each other.
    EXPECT_EQ(conta(s("select count(*) from T812_QAFLANC where T000_MOVIMENTO = :M and T002_1_INCREMENTO = 1")), 0);
    EXPECT_EQ(texto(s("select T812_VL_CONT from T812_QAFLANC where T000_MOVIMENTO = :M")), s("10.00"));
    // The entry's 10 is shared by item value: 10 x 60 / 100 = 6.00 and 10 x 40 / 100 = 4.00.
    EXPECT_EQ(texto(s("select list(T814_VL_CONT_I, ';') from (select T814_VL_CONT_I from T814_QAFLANCITEM where "
                      "T000_MOVIMENTO = :M order by T814_NUM_ITEM)")),
              s("6.00;4.00"));
    // The base of 7 is shared by the items' bases, not by their values: 7 x 3 / 6 = 3.50 for both
    // items, although their values are 60 and 40.
    EXPECT_EQ(texto(s("select list(T814_VL_BC_ICMS_I, ';') from (select T814_VL_BC_ICMS_I from T814_QAFLANCITEM where "
                      "T000_MOVIMENTO = :M order by T814_NUM_ITEM)")),
              s("3.50;3.50"));

    // Two new pairs against one: nothing written, the block, the document "I".
    const std::vector<TItemPendente> dois = {itemDe(1, 1102, "60", "3"), itemDe(2, 2102, "40", "3")};
    const TDocumentoPendente d2 = documento("1");
    {
        trabalho::TTransacao t(dm().sqlCon);
        const TLancamentosDocumento r = MontaLancamentos(d2, dois, c, chaves, {});
        EXPECT_EQ(g.GravaMantendo(r, d2, {valorDeTexto(s("100")), valorDeTexto(s("6")), {}}, dois, c, chaves, relatorio),
                  TGravacaoLancamentos::TResultadoMantendo::Divergente);
        // A divergence is a result and not an exception, so the transaction is confirmed;
        // otherwise the document's mark would be lost.
        t.confirma();
    }
    // Two lines for the document's pairs, 1102 and 2102, and one for the entry's 1102. The report
    // was empty before this call, so the counts belong to it alone.
    EXPECT_EQ(relatorio.filter(s("Prumo: ")).size(), 2);
    EXPECT_EQ(relatorio.filter(s("ZET : ")).size(), 1);
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M")), lancamentos);
    EXPECT_EQ(texto(s("select T301_IND_CONV from T301_DOCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL = 5")), s("I"));

    // No entry of its series: everything written.
    const TDocumentoPendente d3 = documento("3");
    {
        trabalho::TTransacao t(dm().sqlCon);
        const TLancamentosDocumento r = MontaLancamentos(d3, iguais, c, chaves, {});
        EXPECT_EQ(g.GravaMantendo(r, d3, {valorDeTexto(s("100")), valorDeTexto(s("6")), {}}, iguais, c, chaves, relatorio),
                  TGravacaoLancamentos::TResultadoMantendo::Inserido);
        t.confirma();
    }
    // With nothing to keep for series 3, the entry goes into the books, and the incentive entry is
    // written with it because the context has Beneficio set.
    EXPECT_EQ(conta(s("select count(*) from T370_LANCNF where T000_MOVIMENTO = :M and T370_SER = '3'")), 1);
    EXPECT_EQ(conta(s("select count(*) from T812_QAFLANC where T000_MOVIMENTO = :M and T812_SER = '3'")), 1);
}

} // namespace
} // namespace tavir::test
