// The book of observations over a real period of the report fixture with the observations each
// case needs and the records that point to them: what its pages print (read back from the PDF),
// the origin and number cells, the fit of the text cell, the symbols of its pages and the number
// of queries it runs.

#include "reports/books/livro_observacao.h"
#include "reports/books/livros_menu.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "reports/books/tests/pdf_livro_teste.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace tavir::test::test_livro_observacao {
namespace {

// Holds the fixture of one imported period and the number the import gave it. prepara has to run
// before anything else here is used, since fixture is null until then; encerra drops the fixture,
// and with it every reference obtained through it.
class AmbienteObservacao
{
public:
    // Gives the period with observations. The form without an argument is the one a derived
    // environment replaces to choose another record file.
    void prepara() { prepara(true); }
    void prepara(bool pComObservacoes)
    {
        // Each variant gets its own folder under the temporary directory, so the period with
        // observations and the one without can exist in the same run without sharing files.
        fixture = std::make_unique<fixture::TFixtureRelatorios>(
            tempDir() + (pComObservacoes ? QStringLiteral("/observacoes") : QStringLiteral("/sem_observacoes")),
            QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        // The observations of each case and the records that point to them come in the record file
        // of the book (observacoes_032015.txt); the period without observations is the plain one.
        movimento =
            fixture::importaGuardado(*fixture, pComObservacoes ? fixture::arquivoObservacoesMarco2015(testDataDir())
                                                               : fixture::arquivoRegistrosMarco2015(testDataDir()));
        // The period can be opened only after the import, because its number is the import's
        // result.
        fixture->abre(movimento);
    }
    void encerra() { fixture.reset(); }

    // Runs one statement in a transaction of its own and confirms it, so the change outlives the
    // call. The period is shared by the tests of the suite: whoever writes to it must also undo
    // it.
    void executaSql(const QString &pSql, trabalho::Parametros pParametros = {})
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    // In the record file: observation 000001 referenced by two notes of model 55 (listed once);
    // 000002 to 000005 by the apuração's adjustments 350, 35, 3 and 605 (their codes compare as
    // texts); 000006 with a norm, a collection document and a referenced coupon, pointed to by an
    // obligation to pay; 000007, a text of 255 characters with a norm of 60, a collection document
    // and a fiscal document, which does not fit its cell, pointed to by a transport document of
    // model 57; 000008 by the inventory and 000009 by a vehicle (sources without a model);
    // 000010, which no record points to and is not listed. Nothing of it is refused by the import.

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    // Stays 0 until prepara has imported the period; SetUp of the test class relies on that to
    // stop a test when there was no import.
    int movimento = 0;
};

class AmbienteSemObservacoes : public AmbienteObservacao
{
public:
    // Declaring prepara here hides both forms of the base class, so the call has to be qualified;
    // an unqualified prepara(false) would not compile.
    void prepara() { AmbienteObservacao::prepara(false); }
};

// Keeps together the parts one printed book needs. Composto holds a callback with a pointer to
// Livro, so the object is created on the heap and must not be copied or moved; Livro is declared
// before Composto and is therefore destroyed after it.
struct TDocumento
{
    TRelatorio Livro;
    TRelatorioComposto Composto;
    TPlanoRelatorio Plano;
    QString Pdf;
};

// Takes a book through the whole path: load the rows, build the report, compose it into a plan,
// draw the plan to a PDF. The rows stay in pLivro for the test to inspect, and pLivro must outlive
// any composition, as the callback refers to it.
std::unique_ptr<TDocumento> documento(TLivroObservacaoSemJanela &pLivro, const QString &pPdf)
{
    auto d = std::make_unique<TDocumento>();
    pLivro.Prepara();
    pLivro.montaRelatorio(d->Livro);
    d->Livro.Titulo = QStringLiteral("Registro de Observações (RO)");
    // The callback captures the plain pointer because d itself is moved out on return; the object
    // it points to keeps its address.
    TDocumento *p = d.get();
    d->Composto.OnAddReports = [&pLivro, p](TRelatorioComposto &c) { pLivro.compoe(c, p->Livro); };
    // Pages of the plan count from 0 and those read back from the PDF from 1, so page 1 of Plano
    // is page 2 of Pdf. The tests below depend on this shift.
    d->Plano = d->Composto.prepara();
    d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
    renderizaPDF(d->Plano, d->Pdf);
    return d;
}

// Returns the sheet and total as printed, such as "2/4", or an empty text when the page has no
// such mark, so a missing mark fails the comparison with the expected value.
QString folhaDaPagina(const QString &pTexto)
{
    return QRegularExpression(QStringLiteral("FOLHA\\s*:\\s*(\\d+/\\d+)")).match(pTexto).captured(1);
}

//! The line of a page's text that holds the text (runs of blanks count as one: the page's
//! layout widens them).
QString linhaCom(const QString &pTexto, const QString &pTrecho)
{
    // Only the first matching line is returned, with its original blanks. No match gives an empty
    // text, on which a check that something is absent would pass unnoticed; such checks must first
    // assert that the line was found.
    for (const QString &l : pTexto.split(QLatin1Char('\n')))
        if (l.simplified().contains(pTrecho.simplified()))
            return l;
    return {};
}

class LivroObservacao : public ::testing::Test
{
protected:
    // The environment is obtained once for the suite, since importing a period for each test would
    // repeat the same work. What a test writes to it is still there for the next one.
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteObservacao>::obtem(); }
    void SetUp() override
    {
        // A fatal failure here keeps the test body from running. The pointer is checked first
        // because the next lines go through it.
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        fx().limpaRodape(ambiente->movimento);
    }
    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }
    // Each call gives a new book that has loaded nothing, so its rows, warnings and query count
    // belong to the caller alone until Prepara is called.
    std::unique_ptr<TLivroObservacaoSemJanela> livro() { return std::make_unique<TLivroObservacaoSemJanela>(&dm(), nullptr); }
    // Looks up a row by its code exactly as stored, leading zeros included ("000006", not "6").
    // The pointer goes into the book's own rows: it is valid while the book lives and is not
    // prepared again, and is null when the code is not listed.
    static const TLinhaObservacao *linhaDe(TLivroObservacaoSemJanela &pLivro, const char *pCodigo)
    {
        for (const TLinhaObservacao &l : pLivro.Observacao().linhas().Linhas)
            if (l.T116_COD_INF_OBS == QLatin1String(pCodigo))
                return &l;
        return nullptr;
    }

    static inline AmbienteObservacao *ambiente = nullptr;
};

TEST(LivroObservacaoTextos, OrigemNumeroECodigoDoLivro)
{
    // The origin depends on the table as well as the model: "02" gives nothing under T370 but NFVC
    // under T372. The T386 rows pin the comparison as texts: "45" sorts after "350" and gives
    // RA-EC, while as a number it would come before 150. The pairs 599/600 and 605/606 sit on
    // either side of a change of result, and the last row shows that blanks around both values are
    // ignored.
    struct Origem
    {
        const char *origem, *modelo, *texto;
    } const origens[] = {
        {"T370", "55", "NF-e"}, {"T370", "04", "NFPR"}, {"T370", "02", ""},     {"T372", "02", "NFVC"}, {"T374", "2E", "CBP"},
        {"T378", "22", "NFST"}, {"T380", "57", "CT-e"}, {"T381", "30", "MV"},   {"T386", "350", "RA-OD"}, {"T386", "35", "RA-OD"},
        {"T386", "3", ""},      {"T386", "605", "RA-ED"}, {"T386", "606", "RA-OD"}, {"T386", "4", ""},   {"T386", "45", "RA-EC"},
        {"T386", "600", "RA-OC"}, {"T386", "1", ""},     {"T386", "150", "RA-OC"}, {"T386", "599", "RA-DD"}, {"T386", "6", ""},
        {"T387", "0", "OR"},    {"T387", "123", "OR"},  {"T551", "XX", "XX"},   {"T201", "XX", "XX"},   {"T301", "01", ""},
        {"", "55", ""},         {" T370 ", " 55 ", "NF-e"},
    };
    for (const Origem &o : origens)
        EXPECT_EQ(TLivroObservacao::TextoOrigem(QLatin1String(o.origem), QLatin1String(o.modelo)), QString::fromUtf8(o.texto))
            << o.origem << " " << o.modelo;

    // With a text, the number is filled to at least five digits before the thousands point goes
    // in: 350 becomes 00350 and then 00.350, and 000001 becomes 00.001. With a blank text there is
    // no filling, so 350 stays 350 and 1234 gives 1.234. An empty or non-numeric code passes
    // through unchanged.
    struct Numero
    {
        const char *codigo, *texto, *numero;
    } const numeros[] = {
        {"350", "TEXTO", "00.350"}, {"000001", "TEXTO", "00.001"}, {"123456", "TEXTO", "123.456"},
        {"350", "   ", "350"},      {"1234", "", "1.234"},         {"", "", ""},
        {"AB", "TEXTO", "AB"},
    };
    for (const Numero &n : numeros)
        EXPECT_EQ(TLivroObservacao::NumeroObservacao(QLatin1String(n.codigo), QLatin1String(n.texto)), QLatin1String(n.numero)) << n.codigo;

    EXPECT_EQ(TLivroObservacao::ConverteValorCodNumLivroParaCodAlfaLivro(10), QStringLiteral("RE"));
    EXPECT_EQ(TLivroObservacao::ConverteValorCodNumLivroParaCodAlfaLivro(57), QStringLiteral("RA-DD"));
    EXPECT_EQ(TLivroObservacao::ConverteValorCodNumLivroParaCodAlfaLivro(60), QStringLiteral("OR"));
    // A number without a book gives an empty text. QString() compares equal to any empty string,
    // so the check does not tell null from empty.
    EXPECT_EQ(TLivroObservacao::ConverteValorCodNumLivroParaCodAlfaLivro(11), QString());
}

TEST(LivroObservacaoTextos, TextoComposto)
{
    TLinhaObservacao l;
    l.T116_COD_INF_OBS = QStringLiteral("000006");
    l.T116_TXT = QStringLiteral("COMPLETA");
    EXPECT_EQ(TLivroObservacao::TextoObservacao(l), QStringLiteral("000006  COMPLETA"));
    l.T117_NORMA = QStringLiteral("LEI 1");
    l.T118_IND_DA = QStringLiteral("1");
    // Amounts are whole cents: 123456 prints as 1.234,56 and the 5 below as 0,05, which also
    // covers the filling with zeros.
    l.T118_VL_DA = 123456;
    l.T118_DT_PGTO = QDate(2015, 3, 20);
    l.T119_NUM_DOC = QStringLiteral("123");
    l.T119_DT_DOC = QDate(2015, 3, 2);
    l.T119_VL_DOC = 5;
    // This registration belongs to the fiscal document but is printed in the reference line,
    // before the coupon, and not in the line with the document's number.
    l.T119_IE = QStringLiteral("123456789");
    l.T120_NUM_DOC = QStringLiteral("77");
    l.T120_DT_DOC = QDate(2015, 3, 21);
    l.T120_VL_DOC = 1234;
    EXPECT_EQ(TLivroObservacao::TextoObservacao(l),
              QStringLiteral("000006  COMPLETA\nNORMA: LEI 1\nDARF, Nº 1 VL DA: 1.234,56 PGTO: 20/03/2015\n Nº 123  02/03/2015  0,05\n"
                             "REFERENTE A: IE Nº 123456789 CF: 77  21/03/2015  12,34"));
    // Only a coupon's value still opens the reference line.
    TLinhaObservacao c;
    c.T116_COD_INF_OBS = QStringLiteral("1");
    c.T120_VL_DOC = 100;
    // The separators stay when the parts around them are blank: the code keeps its two blanks
    // before an absent text, and the amount keeps those of the absent coupon number and date.
    // Blocks without any value add no line.
    EXPECT_EQ(TLivroObservacao::TextoObservacao(c), QStringLiteral("1  \nREFERENTE A:   1,00"));
}

TEST(LivroObservacaoTextos, TextoQueNaoCabeTerminaEmReticencias)
{
    // Font and size come from the book's own constants, so a change to the cell that alters how
    // many lines fit makes this test fail.
    const TFonte f = TLivroObservacao::kFonteTexto;
    const double w = TLivroObservacao::kLarguraTexto, h = TLivroObservacao::kAlturaTexto;
    // Starts as true so that the first check proves the function writes the flag even when nothing
    // is cut.
    bool cortado = true;
    // Four lines are exactly what the cell holds, the last case that comes back untouched; one
    // more line is the first that is cut.
    const QString quatro = QStringLiteral("UM\nDOIS\nTRES\nQUATRO");
    EXPECT_EQ(ajustaTextoCaixa(quatro, w, h, f, &cortado), quatro);
    EXPECT_FALSE(cortado);
    const QString cinco = quatro + QStringLiteral("\nCINCO");
    const QString t = ajustaTextoCaixa(cinco, w, h, f, &cortado);
    EXPECT_TRUE(cortado);
    EXPECT_TRUE(t.endsWith(QStringLiteral("…"))) << t.toStdString();
    // The ellipsis goes at the end of the fourth line instead of taking a line of its own, so all
    // four lines survive whole.
    EXPECT_TRUE(t.startsWith(QStringLiteral("UM\nDOIS\nTRES\nQUATRO"))) << t.toStdString();
    EXPECT_FALSE(t.contains(QStringLiteral("CINCO")));
    // A long text is kept up to the end of the fourth line.
    QString longo;
    // Adds five characters at a time and so stops at exactly 1000, the upper bound checked below.
    // The lower bound of 400 is loose because the point of the cut depends on the widths of the
    // font.
    while (longo.size() < 1000)
        longo += QStringLiteral("AAAA ");
    const QString l = ajustaTextoCaixa(longo, w, h, f, &cortado);
    EXPECT_TRUE(cortado);
    EXPECT_GT(l.size(), 400);
    EXPECT_LT(l.size(), 1000);
    // An empty text is not a cut, and the flag left true by the previous call must go back to
    // false.
    EXPECT_EQ(ajustaTextoCaixa(QString(), w, h, f, &cortado), QString());
    EXPECT_FALSE(cortado);
}

TEST_F(LivroObservacao, NoveObservacoesEmDuasPaginas)
{
    auto l = livro();
    auto d = documento(*l, QStringLiteral("observacoes.pdf"));
    const auto &linhas = l->Observacao().linhas().Linhas;
    // Nine observations (the one referenced twice once, the unreferenced none), seven fillers, the closing row.
    ASSERT_EQ(linhas.size(), 17u);
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(), [](const TLinhaObservacao &e) { return e.Tipo == tipo_linha::Dado; }), 9);
    EXPECT_EQ(std::count_if(linhas.begin(), linhas.end(), [](const TLinhaObservacao &e) { return e.Tipo == tipo_linha::Complementar; }), 7);
    // Counts just the pages with rows; the plan has 4 because the opening and closing pages are
    // added around these two.
    EXPECT_EQ(l->TotalPaginasLivro, 2);
    EXPECT_FALSE(l->FlagDividir);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    verificaRelatorio(d->Plano, QStringLiteral("livro_observacao"), 1);
    for (int p = 1; p <= 4; ++p)
        EXPECT_EQ(folhaDaPagina(textoPdf(d->Pdf, p)), QStringLiteral("%1/4").arg(p)) << p;
    // Pages 2 and 3 of the PDF are the two pages of rows, after the opening page.
    const QString p1 = textoPdf(d->Pdf, 2), p2 = textoPdf(d->Pdf, 3);
    EXPECT_TRUE(p1.contains(QStringLiteral("REGISTRO DE OBSERVAÇÕES")));
    EXPECT_TRUE(p1.contains(QStringLiteral("ISS/ICMS/IPI")));
    EXPECT_TRUE(p1.contains(QStringLiteral("TEXTO LIVRE DA OBSERVAÇÃO")));
    EXPECT_TRUE(p2.contains(QStringLiteral("TEXTO LIVRE DA OBSERVAÇÃO")));
    EXPECT_FALSE(p1.contains(QStringLiteral("sem conteudo informado")));
    // In the order of the codes: eight on the first page, the ninth on the second.
    for (int k = 1; k <= 8; ++k)
        EXPECT_TRUE(p1.contains(QStringLiteral("00.00%1").arg(k))) << k;
    EXPECT_TRUE(p2.contains(QStringLiteral("00.009")));
    EXPECT_FALSE(p2.contains(QStringLiteral("00.008")));
    EXPECT_FALSE(p1.contains(QStringLiteral("SEM REFERENCIA")) || p2.contains(QStringLiteral("SEM REFERENCIA")));
    // The observation referenced twice with identical columns is listed once.
    EXPECT_EQ(p1.count(QStringLiteral("NOTA DUAS VEZES")), 1);
    EXPECT_TRUE(linhaCom(p1, QStringLiteral("NOTA DUAS VEZES")).contains(QStringLiteral("NF-e")));
    // Origins of the adjustments: 350 and 35 RA-OD, 3 nothing, 605 RA-ED; the obligation OR; no model XX.
    struct Caso
    {
        // The code is part of each search because the texts overlap: "AJUSTE 35" alone would also
        // match the line of "AJUSTE 350", which comes first.
        const char *texto, *origem;
    } const casos[] = {{"000002  AJUSTE 350", "RA-OD"}, {"000003  AJUSTE 35", "RA-OD"}, {"000005  AJUSTE 605", "RA-ED"},
                         {"000006  COMPLETA", "OR"}, {"000008  INVENTARIO", "XX"}};
    for (const Caso &c : casos) {
        const QString linha = linhaCom(p1, QLatin1String(c.texto));
        EXPECT_TRUE(linha.contains(QLatin1String(c.origem))) << c.texto << ": " << linha.toStdString();
    }
    // Found by its number cell, since "AJUSTE 3" would match the lines of 350 and 35 too. The
    // assertion that follows is needed because every absence check in the loop would pass on an
    // empty line.
    const QString tres = linhaCom(p1, QStringLiteral("00.004"));
    ASSERT_FALSE(tres.isEmpty());
    for (const char *origem : {"RA-", "OR", "XX", "NF"})
        EXPECT_FALSE(tres.contains(QLatin1String(origem))) << origem;
    EXPECT_TRUE(linhaCom(p2, QStringLiteral("VEICULO")).contains(QStringLiteral("XX")));
}

TEST_F(LivroObservacao, NormaDocumentoDeArrecadacaoECupomCadaUmNaSuaLinha)
{
    auto l = livro();
    auto d = documento(*l, QStringLiteral("observacoes_linhas.pdf"));
    const TLinhaObservacao *c = linhaDe(*l, "000006");
    ASSERT_NE(c, nullptr);
    // The registration is blank here, so its place in the reference line leaves two blanks before
    // CF.
    EXPECT_EQ(c->Texto, QStringLiteral("000006  COMPLETA\nNORMA: LEI 1.234/2015\nDARF, Nº 1 VL DA: 150,00 PGTO: 20/03/2015\n"
                                       "REFERENTE A:  CF: 77  21/03/2015  12,34"));
    const QString p1 = textoPdf(d->Pdf, 2);
    const QStringList linhas = p1.split(QLatin1Char('\n'));
    // Gives the position of the first line holding the text, or -1. Runs of blanks count as one on
    // both sides, as in linhaCom.
    const auto indice = [&linhas](const QString &t) {
        for (int i = 0; i < linhas.size(); ++i)
            if (linhas[i].simplified().contains(t.simplified()))
                return i;
        return -1;
    };
    const int texto = indice(QStringLiteral("000006  COMPLETA")), norma = indice(QStringLiteral("NORMA: LEI 1.234/2015")),
              darf = indice(QStringLiteral("DARF, Nº 1 VL DA: 150,00 PGTO: 20/03/2015")), cupom = indice(QStringLiteral("REFERENTE A:  CF: 77"));
    ASSERT_GE(texto, 0);
    EXPECT_EQ(norma, texto + 1);
    EXPECT_EQ(darf, texto + 2);
    EXPECT_EQ(cupom, texto + 3);
}

TEST_F(LivroObservacao, TextoLongoTerminaEmReticenciasEEListado)
{
    auto l = livro();
    auto d = documento(*l, QStringLiteral("observacoes_longa.pdf"));
    EXPECT_EQ(l->Observacao().Cortadas(), QStringList{QStringLiteral("000007")});
    // A heading that explains the ellipsis, then one entry for each observation cut. The size is
    // asserted first because both entries are read by index.
    ASSERT_EQ(l->AvisosPreparacao.size(), 2);
    EXPECT_TRUE(l->AvisosPreparacao[0].contains(QStringLiteral("…")));
    EXPECT_EQ(l->AvisosPreparacao[1], QStringLiteral("Observação 000007"));
    const TLinhaObservacao *longa = linhaDe(*l, "000007");
    ASSERT_NE(longa, nullptr);
    EXPECT_TRUE(longa->Texto.endsWith(QStringLiteral("…")));
    // TextoObservacao composes the text again from the fields and so returns it uncut. Without the
    // ellipsis, which is a single character, and without trailing blanks, the printed text must be
    // the start of it.
    EXPECT_TRUE(TLivroObservacao::TextoObservacao(*longa).startsWith(longa->Texto.chopped(1).trimmed()));
    // The other observations print whole.
    for (const TLinhaObservacao &e : l->Observacao().linhas().Linhas) {
        // Fillers and the closing row carry no observation and are left out of the comparison.
        if (e.Tipo == tipo_linha::Dado && e.T116_COD_INF_OBS != QLatin1String("000007")) {
            EXPECT_EQ(e.Texto, TLivroObservacao::TextoObservacao(e)) << e.T116_COD_INF_OBS.toStdString();
        }
    }
    // The page shows the ellipsis, and the row after the long one is whole on the page.
    const QString p1 = textoPdf(d->Pdf, 2);
    EXPECT_TRUE(p1.contains(QStringLiteral("…")));
    // Exactly one ellipsis on the page means that no other cell on it was cut.
    EXPECT_EQ(p1.count(QStringLiteral("…")), 1);
    EXPECT_TRUE(p1.contains(QStringLiteral("00.008")));
    EXPECT_TRUE(linhaCom(p1, QStringLiteral("INVENTARIO")).contains(QStringLiteral("XX")));
}

// Guards against a query for each source record: the count must be the same with a thousand more
// notes pointing to an observation.
TEST_F(LivroObservacao, ConsultasNaoCrescemComAsFontes)
{
    auto l = livro();
    l->Prepara();
    const int poucas = l->Observacao().QuantidadeConsultas();
    // The fixed number makes a new query show up here, even one that does not grow with the data.
    EXPECT_EQ(poucas, 3);
    {
        TDM &d = dm();
        trabalho::TTransacao tr(d.sqlCon);
        trabalho::TComando notas(d.sqlCon);
        // The notes take the sequence numbers 90000 to 90999, a range the deletion below relies
        // on. They all point to 000010, which no other record references.
        for (int i = 0; i < 1000; ++i)
            notas.executa(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_COD_MOD, T370_COD_INF_OBS, T370_NUM_DOC) "
                                         "values (:M, :S, '01', '000010', :S)"),
                          {{"M", ambiente->movimento}, {"S", 90000 + i}});
        // Confirmed before the second book is prepared, so that it reads the new notes.
        tr.confirma();
    }
    auto muitas = livro();
    muitas->Prepara();
    // Removed as soon as the second book has loaded its rows and before any check, because the
    // period is shared with the other tests. The counts below use the rows already held in memory.
    ambiente->executaSql(QStringLiteral("delete from T370_LANCNF where T000_MOVIMENTO = :M and T001_SEQUENCIAL >= 90000"), {{"M", ambiente->movimento}});
    EXPECT_EQ(muitas->Observacao().QuantidadeConsultas(), poucas);
    // A thousand identical rows of the union: one more observation.
    const auto dados = [](TLivroObservacaoSemJanela &b) {
        const auto &v = b.Observacao().linhas().Linhas;
        return std::count_if(v.begin(), v.end(), [](const TLinhaObservacao &e) { return e.Tipo == tipo_linha::Dado; });
    };
    // 000010 is now referenced and enters the list once, despite its thousand notes: 10
    // observations against 9.
    EXPECT_EQ(dados(*muitas), dados(*l) + 1);
}

TEST_F(LivroObservacao, SimboloDeCadaPaginaCarregaAsSuasLinhas)
{
    // Has to be recorded before the book is prepared, as the payloads of the pages are taken from
    // the plan made by documento.
    fx().gravaGeracaoDoMovimento(ambiente->movimento);
    auto l = livro();
    auto d = documento(*l, QStringLiteral("observacoes_simbolos.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    for (int p = 1; p <= 2; ++p) {
        SCOPED_TRACE(p);
        const QByteArray carga = d->Plano.simboloPagina(p);
        ASSERT_FALSE(carga.isEmpty());
        // Reads the symbol back from the drawn page, so the test covers the drawing as well as the
        // payload. One symbol a page is expected, with the same bytes as in the plan.
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p + 1);
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(lidos[0], carga);
    }
    // Each page's payload carries the codes of its own observations.
    const QString c1 = QString::fromLatin1(d->Plano.simboloPagina(1)), c2 = QString::fromLatin1(d->Plano.simboloPagina(2));
    // The codes are filled to nine digits in the payload: 000008 appears as 000000008.
    EXPECT_TRUE(c1.contains(QStringLiteral("000000008")));
    EXPECT_FALSE(c1.contains(QStringLiteral("000000009")));
    EXPECT_TRUE(c2.contains(QStringLiteral("000000009")));
    EXPECT_NE(c1, c2);
}

// Builds the expected payload separately from the fields of the rows and compares it with both the
// plan and the PDF, so a change in the order, width or filling of a field is caught.
TEST_F(LivroObservacao, CargaDasPaginasMontadaDosCamposDasLinhas)
{
    fx().gravaGeracaoDoMovimento(ambiente->movimento, {.DataHora = QDateTime(QDate(2015, 4, 10), QTime(8, 30, 15))});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("observacoes_carga.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    const auto &linhas = l->Observacao().linhas().Linhas;
    const std::vector<qint32> &ordem = l->Ordem();
    // The order ends with the closing row, which is not in any payload: 17 - 1 = 16 rows, two full
    // pages of eight.
    const int impressas = int(ordem.size()) - 1;
    ASSERT_EQ(impressas, 2 * l->LinhasPorPagina);
    // Keeps only 0 to 9 and A to Z after changing to upper case. The ranges are spelled out
    // because QChar's own test for letters would also accept accented ones.
    const auto filtro = [](const QString &t) {
        QString r;
        for (const QChar c : t.toUpper())
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                r += c;
        return r;
    };
    // Cents filled to ten digits: 15000 becomes 0000015000. A longer value would not be shortened
    // and would shift everything after it.
    const auto valor = [](qint64 c) { return QString::number(c).rightJustified(10, QLatin1Char('0')); };
    // One payload a page, numbered as left pages (1, 3 …): the code in 9 (nine zeros when blank),
    // three amounts; then the document numbers and registration, unfilled.
    for (int pagina = 0; pagina < 2; ++pagina) {
        SCOPED_TRACE(pagina);
        // The first part has fixed widths, starting with the header and the page number in five
        // digits: 00001 for the first page and 00003 for the second.
        QString primeira = QStringLiteral("00032015%1").arg(2 * pagina + 1, 5, 10, QLatin1Char('0')) + QStringLiteral("18991230") +
                           QString(2 + 20 + 18 + 20, QLatin1Char('0')),
                segunda;
        for (int i = pagina * l->LinhasPorPagina; i < (pagina + 1) * l->LinhasPorPagina; ++i) {
            // Rows are taken through the print order, not by their position in the list. Fillers
            // come through here too, which is where the blank codes and zero amounts arise.
            const TLinhaObservacao &e = linhas[size_t(ordem[size_t(i)])];
            const QString codigo = e.T116_COD_INF_OBS.trimmed();
            primeira += (codigo.isEmpty() ? QString(9, QLatin1Char('0')) : codigo.rightJustified(9, QLatin1Char('0'))) + valor(e.T118_VL_DA) +
                        valor(e.T119_VL_DOC) + valor(e.T120_VL_DOC);
            // These fields are cut but not filled, so their length varies; they are gathered apart
            // and put after the whole fixed-width part. The cut comes before the filter, so
            // punctuation counts towards the 10 or 15 characters and is dropped afterwards.
            segunda += e.T119_NUM_DOC.left(10) + e.T119_IE.left(15) + e.T120_NUM_DOC.left(10);
        }
        const QString carga = filtro(primeira + segunda);
        // Compared as std::string so that a failure prints readable text.
        EXPECT_EQ(d->Plano.simboloPagina(pagina + 1).toStdString(), carga.toStdString());
        EXPECT_EQ(cargaDaPagina(d->Pdf, pagina + 2).toStdString(), carga.toStdString());
    }
}

TEST_F(LivroObservacao, OsTresLivrosPreparadosPeloCodigoDoMenu)
{
    registraLivrosPorCodigoMenu(dm(), nullptr);
    struct Caso
    {
        int codigo;
        const char *titulo, *nome;
    } const casos[] = {{114, "REGISTRO DE ENTRADAS", "LIVRO REGISTRO DE ENTRADAS(RE)"},
                       {116, "REGISTRO DE SAÍDAS", "LIVRO REGISTRO DE SAÍDAS(RS)"},
                       {122, "REGISTRO DE OBSERVAÇÕES", "REGISTRO DE OBSERVAÇÕES(RO)"}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.codigo);
        // Stops before preparing a code that was not registered.
        ASSERT_TRUE(relatorioRegistrado(c.codigo));
        // The book that prepared the pages is held by them alone: they are drawn after it left.
        const TPlanoRelatorio plano = preparaRelatorio(c.codigo);
        // The least a book can have here: opening page, one page of rows, closing page. It also
        // makes the indices used below valid.
        ASSERT_GE(plano.quantidadePaginas(), 3);
        const int ultima = plano.quantidadePaginas() - 1;
        EXPECT_TRUE(plano.textoPagina(0).contains(QString::fromUtf8(c.nome)));
        EXPECT_TRUE(plano.textoPagina(1).contains(QString::fromUtf8(c.titulo)));
        EXPECT_TRUE(plano.textoPagina(ultima).contains(QString::fromUtf8(c.nome)));
        const QString pdf = tempDir() + QStringLiteral("/menu_%1.pdf").arg(c.codigo);
        renderizaPDF(plano, pdf);
        // Facing pages share a sheet.
        EXPECT_EQ(folhaDaPagina(textoPdf(pdf, 2)), QStringLiteral("2/%1").arg(plano.quantidadeFolhas()));
    }
    // The observations of the period, as the book prints them.
    const TPlanoRelatorio observacoes = preparaRelatorio(122);
    ASSERT_EQ(observacoes.quantidadePaginas(), 4);
    EXPECT_TRUE(observacoes.textoPagina(1).contains(QStringLiteral("NOTA DUAS VEZES")));
    EXPECT_TRUE(observacoes.textoPagina(2).contains(QStringLiteral("VEICULO")));
}

// Prepares an environment of its own instead of using the test class, whose shared period has
// observations.
TEST(LivroObservacaoVazio, OitoLinhasComplementaresELivroSemConteudo)
{
    AmbienteSemObservacoes a;
    a.prepara();
    TLivroObservacaoSemJanela l(&a.fixture->dm(), nullptr);
    auto d = documento(l, QStringLiteral("observacoes_vazio.pdf"));
    const auto &linhas = l.Observacao().linhas().Linhas;
    // An empty period still gives one full page: eight fillers and the closing row.
    ASSERT_EQ(linhas.size(), 9u);
    for (size_t i = 0; i < 8; ++i)
        EXPECT_EQ(linhas[i].Tipo, tipo_linha::Complementar) << i;
    EXPECT_EQ(linhas[8].Tipo, tipo_linha::Encerramento);
    EXPECT_TRUE(l.RelatorioSemDados);
    EXPECT_EQ(l.AvisoValores(), QStringLiteral("Livro sem conteudo informado"));
    // Opening page, the single page of fillers and closing page.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 3);
    const QString p = textoPdf(d->Pdf, 2);
    EXPECT_TRUE(p.contains(QStringLiteral("Livro sem conteudo informado")));
    EXPECT_EQ(folhaDaPagina(p), QStringLiteral("2/3"));
    // Every observation number below 10.000 that has a text begins with 0, so this looks for the
    // start of a number cell such as 00.001.
    EXPECT_FALSE(p.contains(QStringLiteral("00.0")));
    a.encerra();
}

} // namespace
} // namespace tavir::test::test_livro_observacao
