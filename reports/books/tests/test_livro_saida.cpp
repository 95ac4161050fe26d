// The book of exits over a real period of the report fixture with the exit documents each case
// needs: what its pages print (read back from the PDF), the month total against the printed
// lines, the symbols of its pages and the number of queries it runs.

#include "reports/books/livro_saida.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/books/tests/pdf_livro_teste.h"
#include "reports/engine/relatorio.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tavir::test::test_livro_saida {
namespace {

// Builds the book of exits from a stored period plus notes written by SQL, then compares the lines
// it holds in memory with the text, amounts and symbols read back from its PDF. One environment
// holds the database, and each test makes its own book over it; the text test alone uses neither.
// A test that adds notes must commit them before preparing the book and delete them once the book
// is built, because the next test reads the same movement. Plan pages count from 0 and PDF pages
// from 1, so the first left page is 1 in the plan and 2 in the PDF. Amounts are whole hundredths:
// v(20000) is 200,00.
FbValue v(qint64 c) { return FbValue::numeric(c, 2); }

// Owns the database fixture and the lookup tables that the tests share. prepara must run before
// any other method, since they all reach the database through the fixture and write under the
// movement number it sets.
class AmbienteSaida
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/saidas"),
                                                                QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                fixture::TFixtureRelatorios::semBanco);
        // The book's cases come in the books' record file (livros_032015.txt); the tests write only
        // what the import refuses and the notes of the cases of many lines.
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoLivrosMarco2015(testDataDir()));
        // The movement must be open before the lookup tables are built over the fixture's data
        // module and before the extra rows are inserted under its number.
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        // The species' abbreviations and the operation classes come from the installed layout.
        combos->DataModuleCreate();
        insereRecusadosPelaImportacao();
    }
    void encerra()
    {
        // The lookup tables were built over the data module that the fixture provides, so they go
        // first; the other order would leave them holding a pointer to a destroyed object.
        combos.reset();
        fixture.reset();
    }

    // Runs one statement in a transaction of its own and commits it, so the rows are there for the
    // book prepared next. Nothing is undone when a test ends: whatever a test writes here it must
    // also delete here.
    void executaSql(const QString &pSql, trabalho::Parametros pParametros = {})
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    // Takes its sequence number from the same counter as the notes, so the two kinds of row never
    // share one. The state is fixed to SP; a test that needs another state inserts its own
    // recipient.
    void participante(const char *pCodigo, const char *pCnpj, const char *pIe)
    {
        executaSql(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                                  "T110_IE, T110_UF) values (:M, :S, :C, :N, :CNPJ, :IE, 'SP')"),
                   {{"M", movimento}, {"S", ++sequencial}, {"C", QString::fromLatin1(pCodigo)},
                    {"N", QStringLiteral("DESTINATARIO %1").arg(QLatin1String(pCodigo))}, {"CNPJ", QString::fromLatin1(pCnpj)},
                    {"IE", QString::fromLatin1(pIe)}});
    }

    //! An exit note of goods with the CFOPs of its partial rows (none: no partial rows).
    struct TNota
    {
        // Tests fill these fields with designated initializers, which must follow the order of
        // declaration: Modelo before Situacao, Situacao before Numero. Fields left out keep the
        // defaults below, so a plain note is a model 55 sale to SAI_A with CFOP 5102.
        const char *Participante = "SAI_A";
        const char *Modelo = "55";
        int Situacao = 0;
        int Numero = 0;
        QDate Data = QDate(2015, 3, 10);
        FbValue Contabil{}, Base{}, Icms{}, St{};
        std::vector<int> Cfops{5102};
    };
    // Writes the note's header row and then one partial row for each CFOP, all tied by the same
    // sequence number. Each row is committed separately, so a failure midway leaves the header
    // without some of its partial rows.
    void nota(const TNota &n)
    {
        const int s = ++sequencial;
        executaSql(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                                  "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_COP, T370_NUM_LCTO, "
                                  "T370_VL_CONT, T370_VL_BC_ICMS, T370_VL_ICMS, T370_VL_ICMS_ST) "
                                  "values (:M, :S, 1, 0, :P, :MOD, :SIT, '1', :N, :D, 'SP10', 'L9', :VC, :BC, :IC, :ST)"),
                   {{"M", movimento}, {"S", s}, {"P", QString::fromLatin1(n.Participante)}, {"MOD", QString::fromLatin1(n.Modelo)},
                    {"SIT", n.Situacao}, {"N", n.Numero}, {"D", n.Data}, {"VC", n.Contabil}, {"BC", n.Base}, {"IC", n.Icms}, {"ST", n.St}});
        int k = 0;
        // Increments restart at 1 for each note and follow the order of the list. An empty list
        // writes the header alone, the kind of note the book leaves out.
        for (const int cfop : n.Cfops)
            executaSql(QStringLiteral("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP) "
                                      "values (:M, :S, :K, :C)"),
                       {{"M", movimento}, {"S", s}, {"K", ++k}, {"C", cfop}});
    }
    // In the record file: notes 501 (partial CFOPs 6102 and 5102: substitution of this state),
    // 504 (no partial rows: left out), 505 (to the exempt recipient), 507 twice (a note of goods
    // and its continuation); consumer sales 1 to 50 of series 1, subseries 3; the summary maps:
    // the period's rate list [17,00] (map 1), two bases at 17,00 and one at 25,00 (map 7), two at
    // 17,00 (map 8).
    //! What the import refuses and the book must still handle: the recipients' registrations
    //! ("123456789" and "ISENTO" in SP), an exit whose first CFOP is an entry's (1102: the
    //! substitution goes nowhere), situation 90 and the communication notes (model 22).
    void insereRecusadosPelaImportacao()
    {
        participante("SAI_A", "11222333000181", "123456789");
        participante("SAI_ISE", "44555666000199", "ISENTO");
        // The two amounts are told apart in the printed page: 11,11 must appear, which proves that
        // the note was printed, while the substitution of 65,43 must not.
        nota({.Numero = 502, .Contabil = v(20000), .Icms = v(1111), .St = v(6543), .Cfops = {1102}});
        nota({.Situacao = 90, .Numero = 503, .Contabil = v(777777)});
        // Two lines of one communication note: the second prints its values.
        nota({.Modelo = "22", .Numero = 506, .Data = QDate(2015, 3, 12), .Contabil = v(30000), .Icms = v(2222)});
        // Same model, number and date as the note above but another situation, which makes it the
        // second line of that document. Its 33,33 and 100,00 differ from the first line's 22,22
        // and 300,00, so finding them proves that the second line prints its own values.
        nota({.Modelo = "22", .Situacao = 1, .Numero = 506, .Data = QDate(2015, 3, 12), .Contabil = v(10000), .Icms = v(3333)});
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Stays 0 until the import has returned a movement; SetUp relies on that to stop a test before
    // it reads an empty period.
    int movimento = 0;
    // Raised before each use, so the first row gets 60001. Tests that choose their own numbers
    // stay clear of the counter: 59000 lies below it and 80000 to 80999 far above.
    int sequencial = 60000;
};

// Keeps the report, the composition, the plan and the PDF path of one rendering together. The
// composition's callback holds the address of Livro, so the object lives on the heap and must not
// be copied or moved; members are destroyed in reverse order, so Composto goes before the report
// it points to.
struct TDocumento
{
    TRelatorio Livro;
    TRelatorioComposto Composto;
    TPlanoRelatorio Plano;
    QString Pdf;
};

class LivroSaida : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteSaida>::obtem(); }
    // A fatal failure here keeps the test body from running, so the tests use the environment
    // without checking it again. Clearing the footer keeps a generation recorded by an earlier
    // test from reaching this one; the layout test depends on that for its draft.
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        fx().limpaRodape(ambiente->movimento);
    }
    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }

    std::unique_ptr<TLivroSaidaSemJanela> livro() { return std::make_unique<TLivroSaidaSemJanela>(&dm(), ambiente->combos.get()); }

    // Takes the book through its whole path: prepare the lines, build the report, compose the
    // pages into a plan and render the plan to PDF. The callback refers to pLivro, so the book
    // must outlive any later use of the composition. Callers get plan and PDF together and can
    // compare what was planned with what was drawn.
    std::unique_ptr<TDocumento> documento(TLivroSaidaSemJanela &pLivro, const QString &pPdf)
    {
        auto d = std::make_unique<TDocumento>();
        pLivro.Prepara();
        pLivro.montaRelatorio(d->Livro);
        d->Livro.Titulo = QStringLiteral("Livro Registro de Saída");
        // The callback takes a plain pointer because d itself is handed to the caller; the object
        // it points to stays at the same address after the return.
        TDocumento *p = d.get();
        d->Composto.OnAddReports = [&pLivro, p](TRelatorioComposto &c) { pLivro.compoe(c, p->Livro); };
        d->Plano = d->Composto.prepara();
        d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
        renderizaPDF(d->Plano, d->Pdf);
        return d;
    }

    // Returns whole lines of the page text, so a test can check the other columns printed beside
    // the fragment it searched for. The list is empty when nothing matches.
    static QStringList linhasCom(const QString &pTexto, const QString &pTrecho)
    {
        QStringList r;
        for (const QString &l : pTexto.split(QLatin1Char('\n')))
            if (l.contains(pTrecho))
                r.append(l);
        return r;
    }
    // Finds the first data line with this number, passing over fillers and the closing line. The
    // pointer leads into the book's own lines and is good only while that book lives and is not
    // prepared again; nullptr means that the document was left out.
    static const TLinhaSaida *linhaDe(TLivroSaidaSemJanela &pLivro, const QString &pNumero)
    {
        for (const TLinhaSaida &l : pLivro.Saida().linhas().Linhas)
            if (l.Tipo == tipo_linha::Dado && l.Num_Documento == pNumero)
                return &l;
        return nullptr;
    }
    // Deletes every note numbered pNumero or higher, not just that one. Tests therefore number
    // their temporary notes from 900 up, above the shared cases 501 to 507.
    static void removeNotasDe(int pNumero)
    {
        const QString m = QString::number(ambiente->movimento);
        // Partial rows go first because they are found through their note's number; with the notes
        // already deleted the subquery would match nothing and the partial rows would stay behind.
        ambiente->executaSql(QStringLiteral("delete from T371_LANCNFVALORPARCIAL v where v.T000_MOVIMENTO = %1 and exists (select 1 from "
                                            "T370_LANCNF n where n.T000_MOVIMENTO = v.T000_MOVIMENTO and n.T001_SEQUENCIAL = "
                                            "v.T001_SEQUENCIAL and n.T370_NUM_DOC >= %2)")
                                 .arg(m)
                                 .arg(pNumero));
        ambiente->executaSql(QStringLiteral("delete from T370_LANCNF where T000_MOVIMENTO = %1 and T370_NUM_DOC >= %2").arg(m).arg(pNumero));
    }

    static inline AmbienteSaida *ambiente = nullptr;
};

TEST(LivroSaidaTextos, NumerosAliquotasEDestinos)
{
    EXPECT_EQ(TLivroSaida::NumeroDocumento(123), QStringLiteral("000.000.123"));
    EXPECT_EQ(TLivroSaida::NumeroDocumento(987654321), QStringLiteral("987.654.321"));
    // A negative number prints as zeros instead of carrying its sign into the column.
    EXPECT_EQ(TLivroSaida::NumeroDocumento(-4), QStringLiteral("000.000.000"));
    EXPECT_EQ(TLivroSaida::FaixaDocumentos(1, 50), QStringLiteral("000.001 A 000.050"));
    EXPECT_EQ(TLivroSaida::TextoAliquota(1700), QStringLiteral("17,00"));
    EXPECT_EQ(TLivroSaida::TextoAliquota(705), QStringLiteral("7,05"));
    struct Caso
    {
        const char *cfop;
        // This state covers first digits 5 and 7, other states 6; entries (1102, 3101) and an
        // empty CFOP give -1, meaning that neither column receives the substitution.
        int destino;
    } const casos[] = {{"5102", TLivroSaida::vEstado}, {"7101", TLivroSaida::vEstado}, {"6102", TLivroSaida::vOutrosEstados},
                       {"1102", -1}, {"", -1}, {"3101", -1}};
    for (const Caso &c : casos)
        EXPECT_EQ(TLivroSaida::DestinoSubstituicao(QString::fromLatin1(c.cfop)), c.destino) << c.cfop;
    // The three largest bases, largest first; none gives "0,00".
    EXPECT_EQ(TLivroSaida::ListaAliquotas({}), QStringList{QStringLiteral("0,00")});
    // Each pair is base, then rate. Bases 900, 800 and 500 win, giving 12,00, 25,00 and 17,00; the
    // base of 100 at 7,00 is dropped. The order follows the bases, not the rates.
    EXPECT_EQ(TLivroSaida::ListaAliquotas({{100, 700}, {900, 1200}, {500, 1700}, {800, 2500}}),
              (QStringList{QStringLiteral("12,00"), QStringLiteral("25,00"), QStringLiteral("17,00")}));
}

TEST_F(LivroSaida, LinhasDosDocumentos)
{
    auto l = livro();
    auto d = documento(*l, QStringLiteral("saidas.pdf"));
    ASSERT_GE(d->Plano.quantidadePaginas(), 4);
    // Each document line spans two facing pages: identification on the left one, amounts on the
    // right one. Text checks therefore go to esq and amount checks to dir.
    const QString esq = textoPdf(d->Pdf, 2), dir = textoPdf(d->Pdf, 3);
    for (const char *fora : {"000.000.503", "000.000.504"})
        EXPECT_FALSE(esq.contains(QLatin1String(fora))) << fora;
    // This is the accounting value of note 503, which has situation 90; it must be missing from
    // the amounts just as its number is from the left page.
    EXPECT_FALSE(dir.contains(QStringLiteral("7.777,77")));
    EXPECT_FALSE(dir.contains(QStringLiteral("8.888,88")));
    EXPECT_TRUE(esq.contains(QStringLiteral("SAÍDAS E PRESTAÇÕES")));
    EXPECT_TRUE(esq.contains(QStringLiteral("ICMS/IPI")));

    // The lowest CFOP (5102) puts the substitution under this state; a first CFOP 1102 puts it nowhere.
    const TLinhaSaida *estado = linhaDe(*l, QStringLiteral("000.000.501")), *nenhum = linhaDe(*l, QStringLiteral("000.000.502"));
    ASSERT_NE(estado, nullptr);
    ASSERT_NE(nenhum, nullptr);
    EXPECT_EQ(estado->ICMS_Estado, 4321);
    EXPECT_EQ(estado->ICMS_Outros_Est, 0);
    EXPECT_EQ(nenhum->ICMS_Estado + nenhum->ICMS_Outros_Est, 0);
    EXPECT_TRUE(dir.contains(QStringLiteral("43,21")));
    EXPECT_FALSE(dir.contains(QStringLiteral("65,43")));
    EXPECT_TRUE(dir.contains(QStringLiteral("11,11"))) << "the note's other values print";

    // Consumer sales: series/subseries, the range and the state "DV" without recipient.
    const QStringList faixa = linhasCom(esq, QStringLiteral("000.001 A 000.050"));
    ASSERT_EQ(faixa.size(), 1);
    EXPECT_TRUE(faixa[0].contains(QRegularExpression(QStringLiteral("\\s1/3\\s+000\\.001 A")))) << faixa[0].toStdString();
    EXPECT_TRUE(faixa[0].contains(QRegularExpression(QStringLiteral("\\sDV(\\s|$)")))) << faixa[0].toStdString();
    EXPECT_FALSE(faixa[0].contains(QStringLiteral("DESTINATARIO")));

    // The exempt recipient: blank registration, its CNPJ kept.
    const QStringList isento = linhasCom(esq, QStringLiteral("000.000.505"));
    ASSERT_EQ(isento.size(), 1);
    EXPECT_FALSE(isento[0].contains(QStringLiteral("ISENTO")));
    // The registration of the other recipient must not turn up here either: the column has to be
    // blank, not filled from a neighbouring document.
    EXPECT_FALSE(isento[0].contains(QStringLiteral("123456789")));
    EXPECT_TRUE(isento[0].contains(QStringLiteral("44.555.666/0001-99")));
    EXPECT_TRUE(linhasCom(esq, QStringLiteral("000.000.501")).value(0).contains(QRegularExpression(QStringLiteral("\\sVENDA\\s*$"))));

    // The communication note's second line: ditto marks for the date and number, all its values.
    const QStringList linhas = esq.split(QLatin1Char('\n'));
    // Looks up the position of the document's first line, because its continuation prints no
    // number and can only be recognised as the line right below. The two checks after this keep
    // the index within the page.
    const auto i = linhas.indexOf(linhasCom(esq, QStringLiteral("000.000.506")).value(0));
    ASSERT_GE(i, 0);
    ASSERT_LT(i + 1, linhas.size());
    EXPECT_EQ(linhas[i + 1].count(QLatin1Char('"')), 2) << linhas[i + 1].toStdString();
    EXPECT_TRUE(dir.contains(QStringLiteral("33,33")));
    EXPECT_TRUE(dir.contains(QStringLiteral("100,00")));

    // The note of goods' second line: ditto marks, the recipient's documents, the operation and
    // its values; its name and its zero accounting value blank.
    const auto j = linhas.indexOf(linhasCom(esq, QStringLiteral("000.000.507")).value(0));
    ASSERT_GE(j, 0);
    ASSERT_LT(j + 1, linhas.size());
    const QString segunda = linhas[j + 1];
    EXPECT_EQ(segunda.count(QLatin1Char('"')), 2) << segunda.toStdString();
    EXPECT_TRUE(segunda.contains(QStringLiteral("11.222.333/0001-81"))) << segunda.toStdString();
    EXPECT_TRUE(segunda.contains(QStringLiteral("123456789"))) << segunda.toStdString();
    EXPECT_TRUE(segunda.contains(QRegularExpression(QStringLiteral("\\sVENDA\\s*$")))) << segunda.toStdString();
    EXPECT_FALSE(segunda.contains(QStringLiteral("DESTINATARIO"))) << segunda.toStdString();
    EXPECT_TRUE(dir.contains(QStringLiteral("55,55")));
    EXPECT_TRUE(dir.contains(QStringLiteral("44,44")));

    // The map: the two bases at 17,00 summed, the one at 25,00 outside the list.
    const TLinhaSaida *mapa = linhaDe(*l, QStringLiteral("07"));
    ASSERT_NE(mapa, nullptr);
    EXPECT_EQ(l->Saida().Aliquotas(), QStringList{QStringLiteral("17,00")});
    EXPECT_EQ(mapa->Especie, QStringLiteral("CF"));
    EXPECT_EQ(mapa->UF, QStringLiteral("DV"));
    EXPECT_EQ(mapa->Base_Calc, 180000);
    EXPECT_EQ(mapa->Aliquota, QStringLiteral("OUT.%"));
    EXPECT_TRUE(dir.contains(QStringLiteral("1.800,00")));
    // All of map 08's bases are at 17,00, a rate on the list, so its line shows the rate itself,
    // while map 07, with a base at 25,00, shows OUT.%.
    const TLinhaSaida *dezessete = linhaDe(*l, QStringLiteral("08"));
    ASSERT_NE(dezessete, nullptr);
    EXPECT_EQ(dezessete->Base_Calc, 150000);
    EXPECT_EQ(dezessete->Aliquota, QStringLiteral("17,00"));
    EXPECT_TRUE(dir.contains(QStringLiteral("1.500,00")));
}

// A recipient's name of 50 letters prints whole in its column, never cut into another name.
TEST_F(LivroSaida, NomeDeCinquentaLetrasImpressoInteiro)
{
    const QString nome = QStringLiteral("Têxtil Blumenau Confecções Ltda - filial 10 Gaspar");
    // Pins the length the case is about, so an edit to the name cannot quietly turn this into a
    // test of a shorter one.
    ASSERT_EQ(nome.size(), 50);
    ambiente->executaSql(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                                        "T110_IE, T110_UF) values (:M, 59000, 'SAI_NOME50', :N, '11222333000181', '123456789', 'SC')"),
                         {{"M", ambiente->movimento}, {"N", nome}});
    ambiente->nota({.Participante = "SAI_NOME50", .Numero = 950, .Contabil = v(12345)});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("saidas_nome.pdf"));
    // The book and its PDF are already finished, so the temporary rows can go before the checks
    // and a failure leaves nothing behind for other tests. The note goes before the recipient it
    // refers to.
    removeNotasDe(950);
    ambiente->executaSql(QStringLiteral("delete from T110_PARTICIPANTE where T000_MOVIMENTO = :M and T110_COD_PART = 'SAI_NOME50'"),
                         {{"M", ambiente->movimento}});
    const QString esq = textoPdf(d->Pdf, 2);
    EXPECT_TRUE(esq.contains(nome)) << esq.toStdString();
    // Page 1 of the plan is the left page whose text was read above as page 2 of the PDF.
    verificaPaginas(d->Plano, QStringLiteral("saidas_nome"), {1});
}

TEST_F(LivroSaida, SemMapaTotalizadorTodasAsBasesNoQuartoGrupo)
{
    const QString m = QString::number(ambiente->movimento);
    // Moves the rows out of the value the rate list is built from, which leaves the list empty.
    // The way back below turns every 2 into 1, so it restores the movement only as long as no row
    // holds a 2 of its own.
    ambiente->executaSql(QStringLiteral("update T376_LANCMR set T376_IND_TOT = 2 where T000_MOVIMENTO = %1 and T376_IND_TOT = 1").arg(m));
    auto l = livro();
    l->Prepara();
    // Restored right after Prepara, because the ASSERTs below may end the test early and the other
    // tests need these rows.
    ambiente->executaSql(QStringLiteral("update T376_LANCMR set T376_IND_TOT = 1 where T000_MOVIMENTO = %1 and T376_IND_TOT = 2").arg(m));
    EXPECT_EQ(l->Saida().Aliquotas(), QStringList{QStringLiteral("0,00")});
    const TLinhaSaida *mapa = linhaDe(*l, QStringLiteral("07"));
    ASSERT_NE(mapa, nullptr);
    // The bases are the same as with the rate list, 1.800,00 and 1.500,00. What changes is map 08,
    // whose rate goes from 17,00 to OUT.% now that no rate has a column of its own.
    EXPECT_EQ(mapa->Base_Calc, 180000);
    EXPECT_EQ(mapa->Aliquota, QStringLiteral("OUT.%"));
    const TLinhaSaida *dezessete = linhaDe(*l, QStringLiteral("08"));
    ASSERT_NE(dezessete, nullptr);
    EXPECT_EQ(dezessete->Base_Calc, 150000);
    EXPECT_EQ(dezessete->Aliquota, QStringLiteral("OUT.%"));
}

// Adds up the amounts as printed, column by column, and compares them with the printed total. In
// thousands this matters most: two amounts of 4,00 round to 0,00 each while their sum rounds to
// 0,01, so the total must agree with the printed lines and not with the exact values.
TEST_F(LivroSaida, TotalDoMesIgualASomaDasLinhasImpressas)
{
    for (const bool milhar : {false, true}) {
        SCOPED_TRACE(milhar ? "valores divididos por mil" : "valores inteiros");
        if (milhar)
            ambiente->nota({.Numero = 900, .Data = QDate(2015, 3, 31), .Contabil = v(12345678901), .Base = v(55555)});
        auto l = livro();
        auto d = documento(*l, milhar ? QStringLiteral("saidas_mil.pdf") : QStringLiteral("saidas_total.pdf"));
        if (milhar)
            removeNotasDe(900);
        EXPECT_EQ(l->FlagDividir, milhar);
        // The communication note's second line keeps its accounting value (0,10 in thousands).
        EXPECT_TRUE(textoPdf(d->Pdf, d->Plano.quantidadePaginas() - 1).contains(milhar ? QStringLiteral(" 0,10 ") : QStringLiteral(" 100,00 ")));
        // The last right page holds the total.
        const int pagina = d->Plano.quantidadePaginas() - 1;
        // Groups the page's amounts by column. Key -1 collects the amounts that match no column,
        // which is why both the total and each line are checked for it.
        const TColunasValores c = colunasDaPagina(d->Pdf, pagina);
        ASSERT_FALSE(c.total.empty());
        EXPECT_EQ(c.total.count(-1), 0u) << "every amount of the total sits in a column";
        // The total covers the whole book but the lines are read from one page, so the sums can
        // agree only while every line fits on a single sheet: 4 pages, of which 2 and 3 carry the
        // lines.
        ASSERT_EQ(d->Plano.quantidadePaginas(), 4) << "the fixture's lines fit one pair of pages";
        for (const auto &[k, soma] : c.total) {
            SCOPED_TRACE(k);
            qint64 s = 0;
            for (const auto &linha : c.linhas) {
                // The sum below looks up only the columns present in the total, so a misplaced
                // amount would be passed over without this check.
                EXPECT_EQ(linha.count(-1), 0u) << "an amount outside the total's columns";
                if (auto it = linha.find(k); it != linha.end())
                    s += it->second;
            }
            EXPECT_EQ(s, soma);
        }
    }
}

// Prepares the book twice, the second time with 1000 more notes, and expects the same number of
// queries. A query run once per note would raise the count by 1000.
TEST_F(LivroSaida, ConsultasNaoCrescemComAsNotas)
{
    auto l = livro();
    l->Prepara();
    const int poucas = l->Saida().QuantidadeConsultas();
    // Counts data lines only, since the number of fillers varies with how full the last page is.
    const auto documentos = [](TLivroSaidaSemJanela &b) {
        const auto &v = b.Saida().linhas().Linhas;
        return std::count_if(v.begin(), v.end(), [](const TLinhaSaida &e) { return e.Tipo == tipo_linha::Dado; });
    };
    const auto linhas = documentos(*l);
    EXPECT_EQ(poucas, 9);
    {
        // One transaction and two reused commands cover all the rows, which is much faster than a
        // commit per row through executaSql. The block ends before the next book is prepared, so
        // the rows are committed and the commands closed by then.
        TDM &d = dm();
        trabalho::TTransacao tr(d.sqlCon);
        trabalho::TComando notas(d.sqlCon), parciais(d.sqlCon);
        for (int i = 0; i < 1000; ++i) {
            notas.executa(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                                         "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_VL_CONT) "
                                         "values (:M, :S, 1, 0, 'SAI_A', '55', 0, '1', :N, '2015-03-15', 1.00)"),
                          {{"M", ambiente->movimento}, {"S", 80000 + i}, {"N", 5000 + i}});
            parciais.executa(QStringLiteral("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP) "
                                            "values (:M, :S, 1, 5102)"),
                             {{"M", ambiente->movimento}, {"S", 80000 + i}});
        }
        tr.confirma();
    }
    auto muitas = livro();
    muitas->Prepara();
    removeNotasDe(5000);
    EXPECT_EQ(muitas->Saida().QuantidadeConsultas(), poucas);
    // Without this check an equal query count could also mean that the new notes were never read.
    // Each of them adds exactly one data line.
    EXPECT_EQ(documentos(*muitas), linhas + 1000);
}

TEST_F(LivroSaida, SimboloDeCadaPaginaCarregaAsSuasLinhas)
{
    // The pages carry symbols once a generation is recorded for the movement; without one the book
    // comes out as a draft.
    fx().gravaGeracaoDoMovimento(ambiente->movimento);
    for (int k = 0; k < 30; ++k)
        ambiente->nota({.Numero = 1000 + k, .Data = QDate(2015, 3, 25), .Contabil = v(1000 + k)});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("saidas_simbolos.pdf"));
    removeNotasDe(1000);
    // The 30 extra notes must push the book to a second sheet, since the loop reads plan pages 1
    // to 4, two for each sheet.
    ASSERT_GE(d->Plano.quantidadePaginas(), 6);
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        const QByteArray carga = d->Plano.simboloPagina(p);
        ASSERT_FALSE(carga.isEmpty());
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p + 1);
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(lidos[0], carga);
    }
    // Plan pages 1 and 3 are the left pages of the first and second sheets. They hold different
    // lines, so equal payloads would mean that a symbol was not built from its own page.
    EXPECT_NE(d->Plano.simboloPagina(1), d->Plano.simboloPagina(3));
}

// Rebuilds each page's payload from the fields of the lines, independently of the book's code, and
// compares it with both the plan and the symbol read from the PDF. A change to the payload's
// format has to be made here as well.
TEST_F(LivroSaida, CargaDasPaginasMontadaDosCamposDasLinhas)
{
    fx().gravaGeracaoDoMovimento(ambiente->movimento, {.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15))});
    for (int k = 0; k < 30; ++k)
        ambiente->nota({.Numero = 1000 + k, .Data = QDate(2015, 3, 25), .Contabil = v(1000 + k)});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("saidas_carga.pdf"));
    removeNotasDe(1000);
    const auto &linhas = l->Saida().linhas().Linhas;
    // Holds the print order as indexes into linhas. Its last entry is the closing line, which is
    // not part of any payload, so impressas is one less than its size.
    const std::vector<qint32> &ordem = l->Ordem();
    const int impressas = int(ordem.size()) - 1;
    ASSERT_EQ(linhas[size_t(ordem.back())].Tipo, tipo_linha::Encerramento);
    // Fillers complete the last page, so the loop below can step in full pages without running
    // past the printed lines.
    ASSERT_EQ(impressas % l->LinhasPorPagina, 0);
    // Keeps only digits and the letters A to Z after upper-casing; dots, slashes and spaces
    // vanish. It is applied to the joined text, so field widths are set before it and may shrink.
    const auto filtro = [](const QString &t) {
        QString r;
        for (const QChar c : t.toUpper())
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                r += c;
        return r;
    };
    // The sheet number takes five digits: 1 becomes 00001. A run of 60 zeros closes the header.
    const auto cabecalho = [](int pFolha) {
        return QStringLiteral("00032015%1").arg(pFolha, 5, 10, QLatin1Char('0')) + QStringLiteral("18991230") + QString(2 + 20 + 18 + 20, QLatin1Char('0'));
    };
    const auto valor = [](qint64 c) { return QString::number(c).rightJustified(10, QLatin1Char('0')); };
    // The position in this string is the digit it stands for: 0 is P, 1 is Q, 2 is R, and 3 is T
    // because S is skipped. Number 000.001.000 becomes PPP.PPQ.PPP and, once filtered, PPPPPQPPP.
    const QString letras = QStringLiteral("PQRTUVWXYZ");
    for (int pagina = 0; pagina < impressas / l->LinhasPorPagina; ++pagina) {
        SCOPED_TRACE(pagina);
        // Each pair of pages takes two consecutive numbers: 1 and 2 for the first, 3 and 4 for the
        // second. The document numbers gather in numeros because they follow the registrations of
        // all the page's lines rather than sitting beside each one.
        QString esquerda = cabecalho(2 * pagina + 1), numeros, direita = cabecalho(2 * pagina + 2);
        for (int i = pagina * l->LinhasPorPagina; i < (pagina + 1) * l->LinhasPorPagina; ++i) {
            const TLinhaSaida &e = linhas[size_t(ordem[size_t(i)])];
            // The last printed line of the book adds nothing to the left payload, though its
            // amounts still enter the right one below.
            if (i < impressas - 1) {
                QString ie = e.Insc_Estadual;
                ie.remove(QRegularExpression(QStringLiteral("[A-Za-z]")));
                // Each registration fills 14 places: 123456789 becomes 00000123456789, an exempt
                // recipient gets fourteen nines, and an empty field ends as zeros. Letters were
                // removed before the padding, so they take up no places.
                esquerda += TGeradorCodBarras::FmtEspecieAlfParaEspecieNum(e.Especie) +
                            e.CNPJ.left(14).leftJustified(14, QLatin1Char('0')).replace(QLatin1Char(' '), QLatin1Char('0')) +
                            (e.Insc_Estadual.toUpper().contains(QLatin1String("ISENTO")) ? QString(14, QLatin1Char('9'))
                                                                                          : ie.rightJustified(14, QLatin1Char(' ')).left(14).replace(QLatin1Char(' '), QLatin1Char('0')));
                // The number's digits as letters, in 12 places.
                QString n = e.Num_Documento;
                for (QChar &c : n)
                    if (c.isDigit())
                        c = letras[c.digitValue()];
                numeros += n.left(12);
                if (e.Tipo == tipo_linha::Complementar) {
                    EXPECT_TRUE(e.Insc_Estadual.isEmpty() && e.CNPJ.isEmpty()) << "a filler carries no registration";
                }
            }
            // Every printed line, fillers included, adds four amounts of ten digits in hundredths;
            // 10,00 becomes 0000001000.
            direita += valor(e.Valor_Contabil) + valor(e.Base_Calc) + valor(e.ICMS_Estado) + valor(e.ICMS_Outros_Est);
        }
        esquerda = filtro(esquerda + numeros);
        direita = filtro(direita);
        EXPECT_EQ(d->Plano.simboloPagina(2 * pagina + 1).toStdString(), esquerda.toStdString());
        EXPECT_EQ(d->Plano.simboloPagina(2 * pagina + 2).toStdString(), direita.toStdString());
        // The plan was checked against the expected text above; this reads the drawn symbol, one
        // page number higher because the PDF counts from 1.
        EXPECT_EQ(cargaDaPagina(d->Pdf, 2 * pagina + 2).toStdString(), esquerda.toStdString());
        EXPECT_EQ(cargaDaPagina(d->Pdf, 2 * pagina + 3).toStdString(), direita.toStdString());
    }
}

TEST_F(LivroSaida, PaginasPlanejadasSemFaltasDeLeiaute)
{
    // A full sheet and a last one, in draft (the notice) and generated (the symbols).
    for (int k = 0; k < 30; ++k)
        ambiente->nota({.Numero = 1000 + k, .Data = QDate(2015, 3, 25), .Contabil = v(1000 + k)});
    {
        // The draft must be built before the generation is recorded below; afterwards the same
        // movement no longer gives one.
        auto l = livro();
        auto d = documento(*l, QStringLiteral("saidas_rascunho_leiaute.pdf"));
        verificaRelatorio(d->Plano, QStringLiteral("livro_saida_rascunho"), 0);
    }
    fx().gravaGeracaoDoMovimento(ambiente->movimento, {.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15))});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("saidas_leiaute.pdf"));
    // The extra notes serve both documents, so they are deleted only after the second one is
    // rendered.
    removeNotasDe(1000);
    verificaRelatorio(d->Plano, QStringLiteral("livro_saida"), 1);
    gravaFiguraPagina(d->Plano, 2, QStringLiteral("livro_saida_direita"));
}

} // namespace
} // namespace tavir::test::test_livro_saida
