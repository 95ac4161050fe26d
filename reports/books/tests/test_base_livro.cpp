// The book base over a real period of the report fixture: pages, fillers and sheet labels read
// back from the PDF, the page payloads decoded from every page, the thousand mode and the totals,
// the registration masks, the fit of the cells and the terms of opening and closing.

#include "reports/books/base_livro.h"
#include "reports/books/termo_livro_fiscal.h"
#include "reports/books/tests/livro_teste.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/format/money.h"
#include "reports/engine/relatorio.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/pdf_teste.h"
#include "tools/testsupport/test_support.h"

#include <QFile>
#include <QHash>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <memory>

namespace tavir::test {
namespace {

using TLivro = TLivroTeste<TBaseLivro>;

// Returns the sheet label, such as "2/4", from the first FOLHA mark in the page's text. A text
// without one gives an empty string, so a comparison with a real label fails instead of matching
// by chance.
QString folhaDaPagina(const QString &pTexto)
{
    return QRegularExpression(QStringLiteral("FOLHA\\s*:\\s*(\\d+/\\d+)")).match(pTexto).captured(1);
}

// Holds what the tests of this suite share: the opened fixture, the lookup lists and the imported
// period. It is built once, so whatever a test writes to the period stays for the next one unless
// it is cleared or overwritten.
class AmbienteLivro
{
public:
    void prepara()
    {
        // The order matters: the import yields the period number, the fixture is opened on that
        // number, and the lists are then built over the fixture's data module.
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/livros"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO), fixture::TFixtureRelatorios::semBanco);
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoRegistrosMarco2015(testDataDir()));
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->DataModuleCreate();
        // Each tuple gives a list, its key field, a code and a description. The terms print these
        // descriptions in capitals, which TermosDocumentoAssinanteEFolhas looks for as CAMPO
        // GRANDE and MATO GROSSO DO SUL.
        for (const auto &[lista, campo, codigo, nome] :
             {std::tuple{"mdtMunicipio", "CODMUNICIPIO", "5002704", "Campo Grande"}, std::tuple{"mdtUF", "CODIGOALFA", "MS", "Mato Grosso do Sul"}}) {
            TMemData *l = combos->Lista(QLatin1String(lista));
            // A list that is not found is skipped and the setup goes on.
            if (!l)
                continue;
            l->Append();
            l->FieldByName(QLatin1String(campo)).setAsString(QLatin1String(codigo));
            l->FieldByName(QStringLiteral("DESCRICAO")).setAsString(QLatin1String(nome));
            l->Post();
        }
    }
    void encerra()
    {
        // The lists were built with a pointer to the fixture's data module, so they go before the
        // fixture does.
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Stays 0 until the import has run; SetUp refuses to start a test while it is 0.
    int movimento = 0;
};

//! A prepared book and its document.
struct TDocumento
{
    TRelatorio Livro;
    TRelatorioComposto Composto;
    // Pages of the plan count from 0, while the PDF helpers count from 1: plan page p is PDF page
    // p + 1.
    TPlanoRelatorio Plano;
    // Stays empty when documento() got no file name; such a document can be read through its plan
    // alone.
    QString Pdf;
};

class BaseLivro : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteLivro>::obtem(); }

    void SetUp() override
    {
        // The assertions come first because the line after them goes through the shared pointer.
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        // Footer data that an earlier test recorded for the shared period would otherwise show up
        // in this one.
        fx().limpaRodape(ambiente->movimento);
    }

    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }

    // Builds a book with pLinhas entries and leaves it unprepared, so a test can still change its
    // fields. With 0 the entries are empty and the test supplies its own.
    std::unique_ptr<TLivro> livro(int pLinhas, bool pFacing = true)
    {
        auto l = std::make_unique<TLivro>(&dm(), ambiente->combos.get());
        l->LivroMultiPaginas = pFacing;
        // Row 1 gets 10.00, row 2 gets 20.00 and so on. Whole amounts print with ",00", the mark
        // by which the page tests recognise a printed amount.
        for (int i = 0; i < pLinhas; ++i)
            l->Entradas.push_back({(i + 1) * 10.0L});
        return l;
    }

    //! Prepares the book and its document; with a name, writes the PDF.
    std::unique_ptr<TDocumento> documento(TLivro &pLivro, const QString &pPdf = {})
    {
        // The document lives on the heap because the callback set below keeps its address; handing
        // the unique_ptr to the caller does not move the object.
        auto d = std::make_unique<TDocumento>();
        // The rows must be prepared before the report is built from them, and the report must
        // exist before the composite is prepared.
        pLivro.Prepara();
        pLivro.montaRelatorio(d->Livro);
        d->Livro.Titulo = pLivro.NomeLivro;
        TDocumento *p = d.get();
        // The callback refers to the book and to the document, so both must still exist whenever
        // the composite calls it.
        d->Composto.OnAddReports = [&pLivro, p](TRelatorioComposto &c) { pLivro.compoe(c, p->Livro); };
        d->Plano = d->Composto.prepara();
        // The PDF is written on request. Tests that read the plan's text alone pass no name.
        if (!pPdf.isEmpty()) {
            d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
            renderizaPDF(d->Plano, d->Pdf);
        }
        return d;
    }

    // Returns the identifier of the new generation, the one a signature is then recorded against.
    int gera() { return fx().gravaGeracaoDoMovimento(ambiente->movimento); }

    // Runs one statement in its own transaction. An exception in the statement leaves before the
    // confirmation is reached.
    void executaSql(const QString &pSql, trabalho::Parametros pParametros)
    {
        trabalho::TTransacao tr(dm().sqlCon);
        trabalho::TComando(dm().sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    // Set once for the suite and dereferenced by fx() and livro() without a check; SetUp asserts
    // it beforehand.
    static inline AmbienteLivro *ambiente = nullptr;
};

TEST_F(BaseLivro, PaginasFolhasELinhasComplementares)
{
    // With 29 rows to a page, fillers complete the last one: 30 rows need 58 places, so 28
    // fillers. An empty book still gets one full page of 29. In facing mode each block of 29 takes
    // two pages that share one sheet number, and the terms take the first and last sheet.
    struct Caso
    {
        const char *nome;
        int linhas;
        bool facing;
        int complementares;
        QStringList folhas; // per page of the PDF
    } const casos[] = {
        {"sem linhas", 0, true, 29, {"1/3", "2/3", "2/3", "3/3"}},
        {"29 linhas", 29, true, 0, {"1/3", "2/3", "2/3", "3/3"}},
        {"30 linhas", 30, true, 28, {"1/4", "2/4", "2/4", "3/4", "3/4", "4/4"}},
        {"58 linhas em páginas espelhadas", 58, true, 0, {"1/4", "2/4", "2/4", "3/4", "3/4", "4/4"}},
        {"58 linhas em páginas simples", 58, false, 0, {"1/4", "2/4", "3/4", "4/4"}},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        auto l = livro(k.linhas, k.facing);
        // The facing flag is part of the file name because the case of 58 rows runs in both modes.
        auto d = documento(*l, QStringLiteral("folhas_%1_%2.pdf").arg(k.linhas).arg(k.facing));
        // Data rows, fillers and one closing row, in that order.
        const auto &linhas = l->linhas().Linhas;
        // An assertion rather than an expectation: the checks below rely on these positions. For
        // 30 rows it is 30 + 28 + 1 = 59.
        ASSERT_EQ(int(linhas.size()), k.linhas + k.complementares + 1);
        for (int i = 0; i < int(linhas.size()); ++i) {
            const int esperado = i < k.linhas ? tipo_linha::Dado : i < k.linhas + k.complementares ? tipo_linha::Complementar : tipo_linha::Encerramento;
            EXPECT_EQ(linhas[size_t(i)].Tipo, esperado) << i;
            // The numbering starts at 1 and runs on through the fillers and the closing row.
            EXPECT_EQ(linhas[size_t(i)].Sequencial, i + 1);
            // A filler takes nothing of the rows above it, which would reach the page payloads.
            if (esperado == tipo_linha::Complementar) {
                EXPECT_TRUE(linhas[size_t(i)].Nome_Contribuinte.isEmpty()) << i;
                EXPECT_TRUE(linhas[size_t(i)].Insc_Estadual.isEmpty()) << i;
                EXPECT_TRUE(linhas[size_t(i)].CNPJ_MF.isEmpty()) << i;
            }
        }
        EXPECT_EQ(l->RelatorioSemDados, k.linhas == 0);
        // The labels are compared page by page, so a wrong page count has to stop the test here.
        ASSERT_EQ(d->Plano.quantidadePaginas(), k.folhas.size());
        for (int p = 0; p < k.folhas.size(); ++p) {
            SCOPED_TRACE(p + 1);
            const QString texto = textoPdf(d->Pdf, p + 1);
            EXPECT_EQ(folhaDaPagina(texto), k.folhas[p]);
            // The first and last pages are the terms. They have a sheet label but neither the
            // book's headers nor its rows, so the remaining checks pass over them.
            const bool termo = p == 0 || p == k.folhas.size() - 1;
            if (termo)
                continue;
            EXPECT_EQ(texto.contains(QStringLiteral("Livro sem conteudo informado")), k.linhas == 0);
            // Odd pages of the book have the left header, even pages the right one.
            const bool direita = p % 2 == 0;
            EXPECT_TRUE(texto.contains(direita ? l->TituloDir : l->TituloEsq));
            EXPECT_FALSE(texto.contains(direita ? l->TituloEsq : l->TituloDir));
            // The left half prints the documents; only facing right pages print the amounts.
            const bool temDocumentos = texto.contains(QStringLiteral("DOC000"));
            const bool temValores = texto.contains(QStringLiteral(",00"));
            // In facing mode the documents are on the left page and the amounts on the right. In
            // single-page mode both pages print documents and neither prints amounts.
            if (k.linhas > 0) {
                EXPECT_EQ(temDocumentos, !k.facing || !direita);
                EXPECT_EQ(temValores, k.facing && direita);
            }
        }
        // A filler row prints blank: no document beyond the rows written.
        if (k.complementares > 0 && k.linhas > 0) {
            // PDF page 4 is the left page of the second sheet, where row 30 is followed by the
            // fillers. DOC00031 would be the document of the first filler.
            EXPECT_FALSE(textoPdf(d->Pdf, 4).contains(QStringLiteral("DOC%1").arg(k.linhas + 1, 5, 10, QLatin1Char('0'))));
        }
    }
}

// Follows the page payloads from the book's writer callback to the plan and then to the symbols
// decoded from the PDF, with an index that reverses the rows so that printed order and stored
// order differ.
TEST_F(BaseLivro, CadaPaginaMostraACargaDasSuasLinhas)
{
    gera();
    // 40 rows take 18 fillers to reach 58 places: two blocks of 29, so four book pages and, with
    // the terms, six in total.
    auto l = livro(40);
    // The rows print in the reverse of their appending.
    l->IndiceTeste = QStringLiteral("Ordem");
    // Counted by reference inside the callback and asserted after the document is built. A
    // callback that never ran, or ran twice, would not give 4.
    int escritas = 0;
    l->Escritor = [&escritas](TLivro &b) {
        // One payload per page, left then right: the page and the numbers of its rows.
        const TVisaoImpressao v = b.visao({QStringLiteral("Sequencial"), QStringLiteral("Tipo")});
        const int porPagina = b.LinhasPorPagina;
        // The last record is the closing row, which must not open a block. With 59 records the
        // starts are 0 and 29; without the "- 1" a third block would start at 58.
        for (int inicio = 0, pagina = 1; inicio < v.RecordCount() - 1; inicio += porPagina) {
            // The two halves of a sheet show the same rows, so their payloads differ in page
            // number and side letter alone.
            for (const char *lado : {"E", "D"}) {
                QString carga = QStringLiteral("PG%1%2").arg(pagina++).arg(QLatin1String(lado));
                for (int i = inicio; i < std::min(inicio + porPagina, v.RecordCount()); ++i)
                    if (v.Inteiro(i, 1) == tipo_linha::Dado)
                        carga += QStringLiteral("X%1").arg(v.Inteiro(i, 0));
                // The page number has already moved on when the text was composed, hence the "-
                // 1": the payload PG1E is stored for page 1.
                b.RodapedoRelatorio().cdsCodBarDados().Append(pagina - 1, carga);
                ++escritas;
            }
        }
    };
    auto d = documento(*l, QStringLiteral("cargas.pdf"));
    ASSERT_EQ(escritas, 4);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 6);
    // Rows 40..12 on the first page of rows, 11..1 on the second.
    QString primeira = QStringLiteral("PG1E"), segunda = QStringLiteral("PG3E");
    for (int s = 40; s >= 12; --s)
        primeira += QStringLiteral("X%1").arg(s);
    for (int s = 11; s >= 1; --s)
        segunda += QStringLiteral("X%1").arg(s);
    // The right page repeats the left page's rows under its own prefix: PG1E becomes PG2D, and
    // PG3E becomes PG4D.
    const QStringList esperadas = {primeira, QString(primeira).replace(QStringLiteral("PG1E"), QStringLiteral("PG2D")), segunda,
                                   QString(segunda).replace(QStringLiteral("PG3E"), QStringLiteral("PG4D"))};
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        // The opening term is plan page 0, so a book page has the same number in the plan and
        // comes one later in the PDF.
        EXPECT_EQ(QString::fromLatin1(d->Plano.simboloPagina(p)), esperadas[p - 1]);
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p + 1);
        // Exactly one symbol may be found on the page; a missing one would make the access to
        // lidos[0] invalid.
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(QString::fromLatin1(lidos[0]), esperadas[p - 1]);
    }
    // The left pages print the rows their payloads carry.
    EXPECT_TRUE(textoPdf(d->Pdf, 2).contains(QStringLiteral("DOC00040")));
    // Document 11 is the first one of the second sheet, so it must be absent from the first left
    // page and present on PDF page 4.
    EXPECT_FALSE(textoPdf(d->Pdf, 2).contains(QStringLiteral("DOC00011")));
    EXPECT_TRUE(textoPdf(d->Pdf, 4).contains(QStringLiteral("DOC00011")));
    // Both terms carry their own symbol.
    EXPECT_FALSE(d->Plano.simboloPagina(0).isEmpty());
    EXPECT_FALSE(d->Plano.simboloPagina(5).isEmpty());
}

namespace {
//! A text field as the payloads write it: cut or padded to the width, every blank a zero.
QString campoComZeros(const QString &pValor, int pLargura)
{
    // The cut comes first, then the padding on the right, then the replacement, so blanks inside
    // the value turn into zeros too: "AB C" in width 6 gives "AB0C00".
    return pValor.left(pLargura).leftJustified(pLargura, QLatin1Char(' ')).replace(QLatin1Char(' '), QLatin1Char('0'));
}
//! What a reader keeps of a payload: capitals and digits only.
QString soAlfanumericos(const QString &pTexto)
{
    // Letters are raised to capitals before the filter, so small letters survive. Punctuation,
    // blanks and accented letters are dropped, which shortens the text: "São-1" gives "SO1".
    QString r;
    for (const QChar c : pTexto.toUpper())
        if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
            r += c;
    return r;
}
} // namespace

// Rebuilds the payload of the terms from the stored identification and compares it with the plan
// and with the symbol read from the PDF.
TEST_F(BaseLivro, CargaDosTermosMontadaDosCamposDaIdentificacao)
{
    gera();
    // Three rows and 26 fillers make one sheet of two pages; the terms bring the total to four.
    auto l = livro(3);
    auto d = documento(*l, QStringLiteral("termos_carga.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    // The period's identification as stored, and no signature yet.
    QString ie, uf, nome, cnpj, nire, endereco, bairro, municipio;
    // The expected text is composed from the database values rather than from the book, so an
    // error in how the book reads them cannot cancel itself out.
    trabalho::TComando(dm().sqlCon)
        .linhas(QStringLiteral("select T101_IE, T101_UF, T101_NOME_EMPR, T101_CNPJ, T101_NIRE, T101_END, T101_BAIRRO, T101_COD_MUN "
                               "from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
                {{"M", FbValue(ambiente->movimento)}}, [&](const TDataSet &ds) {
                    const auto t = [&ds](const char *c) { return ds.FieldByName(QLatin1String(c)).AsString(); };
                    ie = t("T101_IE"), uf = t("T101_UF"), nome = t("T101_NOME_EMPR"), cnpj = t("T101_CNPJ"), nire = t("T101_NIRE"),
                    endereco = t("T101_END"), bairro = t("T101_BAIRRO"), municipio = t("T101_COD_MUN");
                });
    // Shows that the callback received a row; without one the fields would all stay empty.
    ASSERT_FALSE(ie.isEmpty());
    // The payload has a two-digit number in place of the state's letters. A state missing here
    // would yield an empty text and shift what follows, hence the assertion.
    const QHash<QString, QString> codigosUF = {{QStringLiteral("MS"), QStringLiteral("26")}, {QStringLiteral("SP"), QStringLiteral("40")},
                                               {QStringLiteral("DV"), QStringLiteral("30")}};
    ASSERT_TRUE(codigosUF.contains(uf.trimmed().toUpper())) << uf.toStdString();
    QString inscricao = ie;
    // Letters leave the registration before it is padded: a value made of letters alone becomes
    // fourteen zeros.
    inscricao.remove(QRegularExpression(QStringLiteral("[A-Za-z]")));
    // Registration in 14 behind zeros, state, signer's CPF (none: 11 zeros), signing date mmdd (none:
    // the zero date), then the book, the empty model, name, CNPJ, NIRE, address, district, city, signer
    // and certificate, each cut or zero-filled to its width.
    const QString carga = soAlfanumericos(inscricao.rightJustified(14, QLatin1Char('0')) + codigosUF.value(uf.trimmed().toUpper()) +
                                          QString(11, QLatin1Char('0')) + QStringLiteral("1230") + campoComZeros(l->NomeLivro, 35) +
                                          QStringLiteral("00") + campoComZeros(nome, 60) + campoComZeros(cnpj, 14) + campoComZeros(nire, 11) +
                                          campoComZeros(endereco, 40) + campoComZeros(bairro, 20) + campoComZeros(municipio, 30) +
                                          QString(100, QLatin1Char('0')) + QString(40, QLatin1Char('0')));
    // Both terms, the first and last of the four pages, carry the same payload. The field widths
    // add up to 383 characters, fewer once the filter has dropped punctuation.
    for (const int p : {0, 3}) {
        SCOPED_TRACE(p);
        EXPECT_EQ(d->Plano.simboloPagina(p).toStdString(), carga.toStdString());
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p + 1);
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(lidos[0].toStdString(), carga.toStdString());
    }
}

// Checks when a book switches to thousands: as soon as an amount, of either sign, reaches
// 100,000,000.00 once cut to cents.
TEST_F(BaseLivro, ModoMilhar)
{
    struct Caso
    {
        const char *nome;
        long double valor;
        // Decided on the cut amount: 99,999,999.999 becomes 99,999,999.99 and stays undivided,
        // whereas rounding it would reach the limit.
        bool divide;
        // In cents, after the division and the cut: 123,456,789.00 / 1000 is 123,456.789, kept as
        // 123,456.78, that is 12345678.
        qint64 centavosImpressos;
    } const casos[] = {
        {"99.999.999,99", 99999999.99L, false, 9999999999},
        {"100.000.000,00", 100000000.00L, true, 10000000},
        {"99.999.999,999 cortado", 99999999.999L, false, 9999999999},
        // A debit as wide overflows its column too.
        {"-500.000.000,00", -500000000.00L, true, -50000000},
        {"-99.999.999,99", -99999999.99L, false, -9999999999},
        {"123.456.789,00", 123456789.00L, true, 12345678},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        auto l = livro(0);
        // The small second entry shows that one wide amount is enough to switch the whole book.
        l->Entradas = {{k.valor}, {1.0L}};
        l->Prepara();
        EXPECT_EQ(l->FlagDividir, k.divide);
        EXPECT_EQ(l->linhas().Linhas[0].Valor, k.centavosImpressos);
        // The notice is an empty text while the mode is off.
        EXPECT_EQ(l->AvisoValores(), k.divide ? TBaseLivro::kValoresDivididos : QString());
    }
    // With the mode on, every page and both terms say so, and the amount prints in thousands.
    auto l = livro(0);
    // One wide amount and 40 small ones make 41 rows, which take two sheets, so six pages with the
    // terms.
    l->Entradas = {{123456789.00L}};
    for (int i = 0; i < 40; ++i)
        l->Entradas.push_back({1.5L});
    auto d = documento(*l, QStringLiteral("milhar.pdf"));
    ASSERT_EQ(d->Plano.quantidadePaginas(), 6);
    for (int p = 1; p <= 6; ++p)
        EXPECT_TRUE(textoPdf(d->Pdf, p).contains(TBaseLivro::kValoresDivididos)) << p;
    // PDF page 3 is the right page of the first sheet, where the amounts print.
    EXPECT_TRUE(textoPdf(d->Pdf, 3).contains(QStringLiteral("123.456,78")));
}

TEST_F(BaseLivro, TotalIgualASomaDasLinhasImpressas)
{
    // The total adds the amounts as printed, not as entered: 2.229 prints as 2.22, so the first
    // case gives 1.11 + 2.22 + 1555.55 = 1,558.88, while rounding the raw sum would give 1,558.89.
    struct Caso
    {
        const char *nome;
        std::vector<long double> valores;
        const char *total;
    } const casos[] = {
        {"valores como estão", {1.11L, 2.229L, 1555.55L}, "1.558,88"},
        // 100,003,111.10 divided is 100,003.11, but the lines print 100,000.00 + 1.55 + 1.55.
        {"valores divididos por mil", {100000000.00L, 1555.55L, 1555.55L}, "100.003,10"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(k.nome);
        auto l = livro(0);
        for (long double v : k.valores)
            l->Entradas.push_back({v});
        // Must be set before Prepara, which adds the total row.
        l->ComTotal = true;
        l->Prepara();
        TRelatorio r;
        l->montaRelatorio(r);
        const auto &linhas = l->linhas().Linhas;
        qint64 soma = 0;
        // The entries hold the first places in stored order, and the total row comes right after
        // them.
        for (size_t i = 0; i < k.valores.size(); ++i)
            soma += linhas[i].Valor;
        const TLinhaTeste &total = linhas[k.valores.size()];
        EXPECT_EQ(total.Tipo, 5);
        EXPECT_EQ(total.Valor, soma);
        // The total prints on the total band of the right half.
        int posicao = -1;
        // textoCelula takes a printed position, while the total is known by its place among the
        // stored rows. Ordem() maps position to row, so it is searched backwards; -1 means that
        // the row is not printed.
        for (size_t p = 0; p < l->Ordem().size(); ++p)
            if (l->Ordem()[p] == int(k.valores.size()))
                posicao = int(p);
        ASSERT_GE(posicao, 0);
        EXPECT_EQ(l->textoCelula(posicao, l->CelulasDirTotal[0]), QString::fromLatin1(k.total));
    }
}

TEST_F(BaseLivro, MascaraDaInscricaoEstadual)
{
    // Nine digits are masked as seven and two, except for SP, where they print plain. Words and
    // empty values pass through untouched, outer blanks included.
    struct Caso
    {
        const char *ie, *uf, *impresso;
    } const casos[] = {
        {" isento ", "DV", " isento "},
        {"ISENTO", "DV", "ISENTO"},
        {"123456789", "DV", "1234567-89"},
        {"123456789", "SP", "123456789"},
        {"", "DV", ""},
    };
    auto l = livro(0);
    for (const Caso &k : casos)
        l->Entradas.push_back({1.0L, QLatin1String(k.ie), QLatin1String(k.uf)});
    l->Prepara();
    const TCelulaLivro &ie = l->CelulasEsq[2];
    // The cell is picked by position, so the column name is confirmed first; a reordered band
    // stops here and not in a misleading comparison.
    ASSERT_EQ(ie.Coluna, QStringLiteral("IE"));
    for (size_t i = 0; i < std::size(casos); ++i) {
        SCOPED_TRACE(casos[i].ie + std::string(" / ") + casos[i].uf);
        EXPECT_EQ(l->textoCelula(int(i), ie), QString::fromLatin1(casos[i].impresso));
    }
}

TEST_F(BaseLivro, MascarasDosCamposEspeciais)
{
    // The mask depends on length and prefix: 14 digits take the CNPJ form, 11 the CPF form, and 4
    // none. A 14-digit registration is masked when it starts with 18 but not with 28. A special
    // column without a mask prints as it stands.
    struct Caso
    {
        const char *coluna, *valor, *impresso;
    } const casos[] = {
        {"CNPJ_MF", "11222333000181", "11.222.333/0001-81"}, {"CNPJ_MF", "12345678909", "123.456.789-09"},
        {"CNPJ_MF", "1234", "1234"},                         {"Insc_Estadual", "18123456789012", "18.1.234.5678901-2"},
        {"Insc_Estadual", "28123456789012", "28123456789012"}, {"Documento", "ABC", "ABC"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(std::string(k.coluna) + " " + k.valor);
        auto l = livro(1);
        l->CamposEspeciais = {QLatin1String(k.coluna)};
        l->Prepara();
        const int c = l->linhas().Coluna(QLatin1String(k.coluna));
        // The value goes in after Prepara, straight into the first row, so the test sees the
        // effect of the cell's mask alone.
        l->linhas().setTexto(0, c, QLatin1String(k.valor));
        TCelulaLivro celula;
        celula.Coluna = QLatin1String(k.coluna);
        EXPECT_EQ(l->textoCelula(0, celula), QString::fromLatin1(k.impresso));
    }
    // The cell rules: a filler row prints blank, a zero amount may print blank.
    auto l = livro(1);
    l->Entradas[0].Valor = 0;
    l->Prepara();
    EXPECT_EQ(l->textoCelula(0, l->CelulasDir[0]), QString());
    // A copy, so that switching the rule off does not alter the book's own cell.
    TCelulaLivro semRegra = l->CelulasDir[0];
    semRegra.LimpaZerado = false;
    EXPECT_EQ(l->textoCelula(0, semRegra), QStringLiteral("0,00"));
    // Row 1 is a filler: it carries the book's filler text in "Ordem", printed only without the rule.
    TCelulaLivro ordem;
    ordem.Coluna = QStringLiteral("Ordem");
    EXPECT_EQ(l->linhas().Linhas[1].Tipo, tipo_linha::Complementar);
    EXPECT_EQ(l->textoCelula(1, ordem), QString());
    ordem.LimpaEmBranco = false;
    EXPECT_EQ(l->textoCelula(1, ordem), QStringLiteral("9999999"));
    EXPECT_EQ(l->textoCelula(0, ordem), QStringLiteral("0000001"));
}

TEST_F(BaseLivro, CelulasCabemNasColunasELinhasNaPagina)
{
    // Measures the widest text of each cell with real font metrics, so a change of font, width or
    // row height that would cut a value fails here.
    registraFontesRelatorio();
    auto l = livro(29);
    // The metrics take their resolution from this image, as the fonts are sized in points. 3780
    // dots per metre times 0.0254 is about 96 dpi.
    QImage tela(10, 10, QImage::Format_RGB32);
    tela.setDotsPerMeterX(3780); // 96 dpi: the report's pixels
    tela.setDotsPerMeterY(3780);
    const QString mono = QFontDatabase::applicationFontFamilies(QFontDatabase::addApplicationFont(
                                                                    QStringLiteral("/usr/share/fonts/truetype/liberation2/LiberationMono-Regular.ttf")))
                             .value(0);
    // A font that could not be loaded gives an empty family name, and Qt would then measure with
    // some substitute.
    ASSERT_FALSE(mono.isEmpty());
    for (const auto *banda : {&l->CelulasEsq, &l->CelulasDir, &l->CelulasEsqTotal, &l->CelulasDirTotal})
        for (const TCelulaLivro &c : *banda) {
            QFont f(mono);
            f.setPointSizeF(c.Fonte.Pontos);
            f.setBold(c.Fonte.Negrito);
            const QFontMetricsF m(f, &tela);
            const QString maior = l->textoMaisLargo(c);
            EXPECT_LE(m.horizontalAdvance(maior), c.Largura) << c.Coluna.toStdString() << ": " << maior.toStdString();
            // 17 pixels is the row height that the page sum further down uses.
            EXPECT_LE(m.height(), 17.0);
        }
    // The footer's no-fiscal-value notice, either wording, fits its box line by line: none is
    // wrapped or cut, and the box stays clear of the labels on the left and the digest below.
    {
        QFont f(mono);
        f.setPointSizeF(kFonteAvisoSemValor.Pontos);
        f.setBold(kFonteAvisoSemValor.Negrito);
        const QFontMetricsF m(f, &tela);
        for (const QString &aviso : {TRodapeRelatorio::kDocSemValorFiscal, TRodapeRelatorio::kDocSemValorFiscalDemonstracao}) {
            // The carriage returns are removed before the split so that they add nothing to the
            // measured width.
            const QStringList linhas = QString(aviso).remove(QLatin1Char('\r')).split(QLatin1Char('\n'));
            for (const QString &linha : linhas)
                EXPECT_LE(m.horizontalAdvance(linha), kAvisoSemValorLargura) << linha.toStdString();
            EXPECT_LE(m.height() * linhas.size(), kAvisoSemValorAltura) << aviso.toStdString();
        }
        EXPECT_GE(kAvisoSemValorEsquerda, 185.0);
        EXPECT_LE(kAvisoSemValorTopo + kAvisoSemValorAltura, 67.0);
    }
    // Header, 29 rows and footer fit between the margins, and each page carries 29 rows.
    const double util = (210.0 - 18 - 17) / 25.4 * 96;
    EXPECT_LE(84 + 29 * 17 + 83, util);
    auto d = documento(*l);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    // Plan page 1 is the left page with 29 documents; page 2 is its right half, with none of them
    // but with the 29 amounts.
    for (int p : {1, 2})
        EXPECT_EQ(d->Plano.textoPagina(p).count(QStringLiteral("DOC000")), p == 1 ? 29 : 0);
    EXPECT_EQ(d->Plano.textoPagina(2).count(QStringLiteral(",00")), 29);
}

TEST_F(BaseLivro, TermosDocumentoAssinanteEFolhas)
{
    // Rewrites the document numbers, registration and state of the shared period. Terms and books
    // built afterwards are expected to print the new values.
    const auto ident = [this](const char *cnpj, const char *cpf, const char *ie, const char *uf) {
        executaSql(QStringLiteral("update T101_IDENTIFICACAO set T101_CNPJ = :C, T101_CPF = :P, T101_IE = :I, T101_UF = :U where T000_MOVIMENTO = :M"),
                   {{"C", FbValue(QLatin1String(cnpj))},
                    {"P", FbValue(QLatin1String(cpf))},
                    {"I", FbValue(QLatin1String(ie))},
                    {"U", FbValue(QLatin1String(uf))},
                    {"M", FbValue(ambiente->movimento)}});
    };
    // Leaves exactly one accountant for the period. The signer cases below depend on this CPF
    // being the accountant's.
    executaSql(QStringLiteral("delete from T108_CONTABILISTA where T000_MOVIMENTO = :M"), {{"M", FbValue(ambiente->movimento)}});
    executaSql(QStringLiteral("insert into T108_CONTABILISTA (T000_MOVIMENTO, T001_SEQUENCIAL, T108_NOME, T108_CPF) values (:M, 1, :N, :C)"),
               {{"M", FbValue(ambiente->movimento)}, {"N", FbValue(QStringLiteral("Contador Teste"))}, {"C", FbValue(QStringLiteral("52998224725"))}});

    // A CNPJ takes precedence, a CPF stands in when there is no CNPJ, and with neither the CNPJ
    // label prints beside an empty value.
    struct CasoDocumento
    {
        const char *nome, *cnpj, *cpf, *rotulo, *impresso;
    } const documentos[] = {
        {"CNPJ", "77449828000156", "", "CNPJ:", "77.449.828/0001-56"},
        {"só CPF", "", "52998224725", "CPF:", "529.982.247-25"},
        {"nenhum", "", "", "CNPJ:", ""},
    };
    for (const CasoDocumento &k : documentos) {
        SCOPED_TRACE(k.nome);
        ident(k.cnpj, k.cpf, "123456789", "SP");
        for (bool abertura : {true, false}) {
            // A new term is built for each case, after the update, so it cannot hold the
            // identification of the case before.
            std::unique_ptr<TTermoLivroFiscal> t;
            if (abertura)
                t = std::make_unique<TrptAberturaLivroFiscal>(&dm(), ambiente->combos.get());
            else
                t = std::make_unique<TrptEncerramentoLivroFiscal>(&dm(), ambiente->combos.get());
            EXPECT_EQ(t->RotuloDocumento(), QLatin1String(k.rotulo));
            EXPECT_EQ(t->DocumentoImpresso().trimmed(), QLatin1String(k.impresso));
        }
    }
    // Returns to a company with a CNPJ in MS, which the texts expected below need.
    ident("77449828000156", "", "123456789", "MS");

    // The label follows from comparing the signer's CPF with the accountant's: the same number
    // gives CONTABILISTA, another one gives RESPONSÁVEL. Unsigned, the terms print neither label
    // nor a signing date.
    struct CasoAssinante
    {
        const char *nome, *cpf; // null: unsigned
        const char *rotulo;
    } const assinantes[] = {
        {"contabilista", "52998224725", "CONTABILISTA:"},
        {"outra pessoa", "11144477735", "RESPONSÁVEL:"},
        {"sem assinatura", nullptr, nullptr},
    };
    for (const CasoAssinante &k : assinantes) {
        SCOPED_TRACE(k.nome);
        // Removes the signature of the previous case, which the unsigned case would otherwise
        // print.
        fx().limpaRodape(ambiente->movimento);
        const int g = gera();
        if (k.cpf) {
            fixture::TAssinaturaRodape a;
            a.Cpf = QLatin1String(k.cpf);
            a.Nome = QStringLiteral("Assinante Teste");
            a.DataHora = QDateTime(QDate(2015, 3, 24), QTime(18, 0, 1));
            a.Certificado = QStringLiteral("3f:a1:09:7c");
            a.Hash = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
            // The signature is tied to the generation just recorded and must be stored before the
            // book is built.
            fx().gravaAssinatura(g, a);
        }
        // 290 rows fill ten sheets exactly. Those are 20 facing pages, 22 with the terms, and 12
        // sheets in the numbering.
        auto l = livro(290);
        l->ModeloLivro = QStringLiteral("MODELO P9");
        auto d = documento(*l, QStringLiteral("termos_%1.pdf").arg(k.cpf ? QLatin1String(k.cpf) : QLatin1String("sem")));
        ASSERT_EQ(d->Plano.quantidadePaginas(), 22);
        const QString abertura = textoPdf(d->Pdf, 1), encerramento = textoPdf(d->Pdf, 22);
        for (const QString &t : {abertura, encerramento}) {
            EXPECT_TRUE(t.contains(QStringLiteral("1234567-89")));
            EXPECT_TRUE(t.contains(QStringLiteral("77.449.828/0001-56")));
            EXPECT_TRUE(t.contains(QStringLiteral("CAMPO GRANDE")));
            EXPECT_TRUE(t.contains(QStringLiteral("MATO GROSSO DO SUL")));
            EXPECT_EQ(t.contains(QStringLiteral("ASSINADO EM:")), k.cpf != nullptr);
            // The label is null in the unsigned case; testing it first avoids building a text from
            // null and makes "absent" the expected result.
            EXPECT_EQ(t.contains(QStringLiteral("CONTABILISTA:")), k.rotulo && QLatin1String(k.rotulo) == QLatin1String("CONTABILISTA:"));
            EXPECT_EQ(t.contains(QStringLiteral("RESPONSÁVEL:")), k.rotulo && QLatin1String(k.rotulo) == QLatin1String("RESPONSÁVEL:"));
            if (k.cpf) {
                EXPECT_TRUE(t.contains(TTermoLivroFiscal::formataCpf(QLatin1String(k.cpf))));
            }
        }
        EXPECT_TRUE(abertura.contains(QStringLiteral("LIVRO TESTE, MODELO P9")));
        EXPECT_EQ(folhaDaPagina(abertura), QStringLiteral("1/12"));
        EXPECT_EQ(folhaDaPagina(encerramento), QStringLiteral("12/12"));
        // The sentence may wrap in the PDF; simplified() turns line breaks and runs of blanks into
        // single blanks so that it can be matched whole.
        EXPECT_TRUE(encerramento.simplified().contains(QStringLiteral("ESTE LIVRO TESTE, MODELO P9, CONTÉM 12 FOLHAS NUMERADAS AUTOMATICAMENTE.")));
        if (!k.cpf) {
            // Pictures of both terms for a look, kept in the build folder.
            for (const auto &[pagina, nome] : {std::pair{1, "termo_abertura"}, std::pair{22, "termo_encerramento"}})
                executa(QStringLiteral("pdftoppm"), {QStringLiteral("-png"), QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"),
                                                     QString::number(pagina), QStringLiteral("-l"), QString::number(pagina), QStringLiteral("-singlefile"),
                                                     d->Pdf, QStringLiteral(TAVIR_BINARY_DIR "/") + QLatin1String(nome)});
            // With -singlefile, pdftoppm adds no page number to the name, so the picture has
            // exactly this one.
            EXPECT_TRUE(QFile::exists(QStringLiteral(TAVIR_BINARY_DIR "/termo_abertura.png")));
        }
    }
    // Without a model the name goes alone; a nine-digit registration prints masked in any state.
    auto l = livro(290);
    auto d = documento(*l, QStringLiteral("termos_sem_modelo.pdf"));
    EXPECT_TRUE(textoPdf(d->Pdf, 22).simplified().contains(QStringLiteral("ESTE LIVRO TESTE CONTÉM 12 FOLHAS NUMERADAS AUTOMATICAMENTE.")));
    // The closing sentence counts the book's 10 sheets and the two terms, or the book's sheets and
    // the report's sheet counter when one is kept: 7 there gives 17.
    struct CasoFolhas
    {
        int contador;
        const char *frase;
    };
    // A counter of 7 gives 10 + 7 = 17. Zero and -3 both fall back to 10 + 2 = 12, so a counter
    // counts only when it is positive.
    for (const CasoFolhas &c : {CasoFolhas{0, "CONTÉM 12 FOLHAS"}, CasoFolhas{7, "CONTÉM 17 FOLHAS"}, CasoFolhas{-3, "CONTÉM 12 FOLHAS"}}) {
        SCOPED_TRACE(c.contador);
        // The counter sits in the shared data module. It is put back to 0 straight after the
        // build, before any check, so later books do not pick it up.
        dm().RelTotPag = c.contador;
        auto dc = documento(*l, QStringLiteral("termos_contador_%1.pdf").arg(c.contador + 10));
        dm().RelTotPag = 0;
        EXPECT_TRUE(textoPdf(dc->Pdf, 22).simplified().contains(QString::fromUtf8(c.frase)));
        // The counter changes the closing sentence alone; the sheet label keeps the real count.
        EXPECT_EQ(folhaDaPagina(textoPdf(dc->Pdf, 22)), QStringLiteral("12/12"));
    }
    // The terms' function receives no state, unlike the cell mask of the rows, which leaves SP
    // plain. The state here merely labels a failure.
    for (const char *uf : {"DV", "SP", "RJ"})
        EXPECT_EQ(TTermoLivroFiscal::formataInscricao(QStringLiteral("123456789")), QStringLiteral("1234567-89")) << uf;
    // The shared period is left with a CNPJ, a registration and a state that the payload test can
    // encode.
    ident("77449828000156", "", "284712809", "MS");
}

TEST_F(BaseLivro, SemNomeCDSNaoPrepara)
{
    auto l = livro(3);
    // Blanks alone count as no name, so a check for an empty text would not be enough.
    l->NomeCDS = QStringLiteral("   ");
    try {
        l->Prepara();
        // Reached only if Prepara did not throw.
        FAIL() << "preparou sem NomeCDS";
    } catch (const ERelatorio &e) {
        EXPECT_EQ(e.message(), QStringLiteral("Falta definir o NomeCDS"));
    }
    // The failed attempt must not leave the book marked as prepared.
    EXPECT_FALSE(l->Preparado());
}

} // namespace
} // namespace tavir::test
