// The book of entries over a real period of the report fixture with the entry documents each
// case needs: what its pages print (read back from the PDF), the month total against the printed
// lines, the symbols of its pages and the number of queries it runs.

#include "reports/books/livro_entrada.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "reports/books/rodape_relatorio.h"
#include "reports/engine/relatorio.h"
#include "reports/books/gerador_cod_barras.h"
#include "reports/engine/tests/verificacao_plano.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "reports/books/tests/pdf_livro_teste.h"

#include <QHash>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>

#include <ZXing/ReadBarcode.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

namespace tavir::test::test_livro_entrada {
namespace {

const QString kCnpjProprio = QStringLiteral("77449828000156");
const QString kIeProprio = QStringLiteral("284712809");

// The state shared by the tests of this suite: the imported period, its lists, and helpers that
// add documents. What a test adds stays in the database, so a test removes its own notes;
// otherwise the totals and page counts of the others change.
class AmbienteEntrada
{
public:
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + QStringLiteral("/entradas"),
                                                                QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                fixture::TFixtureRelatorios::semBanco);
        // The book's cases come in its record file (livros_032015.txt); the tests write only what
        // the import refuses and the notes of the cases of many lines.
        movimento = fixture::importaGuardado(*fixture, fixture::arquivoLivrosMarco2015(testDataDir()));
        // The period must be open before the lists are created, since these work on the fixture's
        // data module.
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        // The species' abbreviations and the operation classes come from the installed layout.
        combos->DataModuleCreate();
        insereRecusadosPelaImportacao();
    }
    // The lists hold a pointer to the fixture's data module, so they go first.
    void encerra()
    {
        combos.reset();
        fixture.reset();
    }

    // Runs one statement in a transaction of its own and confirms it before returning, so a book
    // prepared next sees the row.
    void executaSql(const QString &pSql, trabalho::Parametros pParametros = {})
    {
        TDM &dm = fixture->dm();
        trabalho::TTransacao tr(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(pSql, pParametros);
        tr.confirma();
    }

    void participante(const char *pCodigo, const QString &pCnpj, const QString &pIe, const char *pUf)
    {
        executaSql(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                                  "T110_IE, T110_UF) values (:M, :S, :C, :N, :CNPJ, :IE, :UF)"),
                   {{"M", movimento}, {"S", ++sequencial}, {"C", QString::fromLatin1(pCodigo)},
                    {"N", QStringLiteral("PARTICIPANTE %1").arg(QLatin1String(pCodigo))}, {"CNPJ", pCnpj}, {"IE", pIe},
                    {"UF", QString::fromLatin1(pUf)}});
    }

    //! An entry note; values in cents (null: not given).
    struct TNota
    {
        // The defaults make a regular note of ENT_A entered on 10/03/2015; a case names only the
        // fields it is about.
        const char *Participante = "ENT_A";
        int Situacao = 0;
        int Numero = 0;
        QDate Data = QDate(2015, 3, 10);
        // An invalid date is stored as null and not as some zero date.
        QDate Emissao = QDate(2015, 3, 9);
        // Null and zero are different cases here: a value left out stores null, while v(0) stores
        // a zero, which gives its column a printed 0,00.
        FbValue Contabil{}, Base{}, Icms{}, St{}, Antecipacao{}, Isentas{}, Ipi{};
        // Without a partial value row the book leaves the note out.
        bool ComParciais = true;
    };
    // Cents to a value with two decimals: v(12345) is 123.45.
    static FbValue v(qint64 c) { return FbValue::numeric(c, 2); }
    void nota(const TNota &n)
    {
        // Kept in a variable because the partial value row has to carry the same sequence number
        // as its note.
        const int s = ++sequencial;
        executaSql(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                                  "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_EMIS, T370_DT_DOC, T370_COP, T370_NUM_LCTO, "
                                  "T370_VL_CONT, T370_VL_BC_ICMS, T370_VL_ICMS, T370_VL_ICMS_ST, T370_VL_AT, T370_VL_ISNT_ICMS, T370_VL_IPI) "
                                  "values (:M, :S, 0, 1, :P, '55', :SIT, '1', :N, :E, :D, 'EA10', 'L1', :VC, :BC, :IC, :ST, :AT, :IS, :IPI)"),
                   {{"M", movimento}, {"S", s}, {"P", QString::fromLatin1(n.Participante)}, {"SIT", n.Situacao}, {"N", n.Numero},
                    {"E", n.Emissao.isValid() ? FbValue(n.Emissao) : FbValue()}, {"D", n.Data}, {"VC", n.Contabil}, {"BC", n.Base},
                    {"IC", n.Icms}, {"ST", n.St}, {"AT", n.Antecipacao}, {"IS", n.Isentas}, {"IPI", n.Ipi}});
        if (n.ComParciais)
            executaSql(QStringLiteral("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP) "
                                      "values (:M, :S, 1, 1102)"),
                       {{"M", movimento}, {"S", s}});
    }
    // Writes a transport document for "T380" and a supply document for any other prefix. Series
    // and subseries are passed as database values so that a case can give null, which a plain text
    // or number could not express.
    void servico(const char *pTabela, int pNumero, const FbValue &pSerie, const FbValue &pSub, qint64 pContabil, int pSituacao = 0)
    {
        // The prefix builds the column names as well as choosing the table, so both tables must
        // share these column endings. The credit is a tenth of the accounting value in whole
        // cents: 5555 gives 555, or 5.55.
        const QString t = QString::fromLatin1(pTabela);
        const QString nome = t == QLatin1String("T380") ? QStringLiteral("T380_LANCSERVTRANSP") : QStringLiteral("T378_LANCNFFORNECIMENTO");
        executaSql(QStringLiteral("insert into %2 (T000_MOVIMENTO, T001_SEQUENCIAL, %1_IND_OPER, %1_IND_EMIT, %1_COD_PART, %1_COD_MOD, "
                                  "%1_COD_SIT, %1_SER, %1_SUB, %1_NUM_DOC, %1_DT_EMIS, %1_DT_DOC, %1_VL_CONT, %1_VL_BC_ICMS, %1_VL_ICMS) "
                                  "values (:M, :S, 0, 1, 'ENT_A', '57', :SIT, :SER, :SUB, :N, :D, :D, :VC, :VC, :IC)")
                       .arg(t, nome),
                   {{"M", movimento}, {"S", ++sequencial}, {"SIT", pSituacao}, {"SER", pSerie}, {"SUB", pSub}, {"N", pNumero},
                    {"D", QDate(2015, 3, 20)}, {"VC", v(pContabil)}, {"IC", v(pContabil / 10)}});
    }

    // In the record file: the participants ENT_A, ENT_PROPRIO (the taxpayer's CNPJ and registration)
    // and ENT_OUTRA_IE (the taxpayer's CNPJ, another registration); notes 102 (emitted 01/01/1901,
    // substitution by the taxpayer itself), 103 (substitution by the CNPJ with another
    // registration), 105 (no partial values: left out), 106 twice (situations 0 and 1: a
    // continuation with a zero accounting value); transport 201 (series "1", subseries 2) and 203
    // (subseries 0).
    //! What the import refuses and the book must still handle: an exempt registration, a note
    //! without emission date, situation 90, a supply document without subseries and a transport
    //! document without series.
    void insereRecusadosPelaImportacao()
    {
        participante("ENT_SEM_IE", QStringLiteral("44555666000199"), QStringLiteral("ISENTO"), "SP");
        // No emission date, and an advance of zero that is given, not null: it makes the advance
        // column appear in the month total with 0,00.
        nota({.Numero = 101, .Emissao = QDate(), .Contabil = v(100000), .Base = v(100000), .Icms = v(17000), .St = v(5000), .Antecipacao = v(0)});
        // The amount 7.777,77 occurs in no other case here, so finding it on a page would show
        // that situation 90 was printed.
        nota({.Situacao = 90, .Numero = 104, .Contabil = v(777777)});
        nota({.Participante = "ENT_SEM_IE", .Numero = 107, .Contabil = v(5000), .Isentas = v(5000)});
        // An empty series with subseries 2 has to print as "2" alone, without a slash.
        servico("T380", 202, FbValue(QStringLiteral("")), FbValue(2), 20000);
        // Left out by its situation; 9.999,99 is the amount the test looks for on the right page.
        servico("T380", 204, FbValue(QStringLiteral("1")), FbValue(0), 999999, 90);
        // A null subseries must read like none: the series prints as "A".
        servico("T378", 301, FbValue(QStringLiteral("A")), FbValue(), 5555);
    }

    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    int movimento = 0;
    // Raised before use, so the first row gets 50001. Tests that write rows with numbers of their
    // own use 59000 and 70000 upwards, which this counter must not reach.
    int sequencial = 50000;
};

// The composed report's callback keeps a pointer to Livro, so the object is made on the heap and
// must not be moved. Livro is declared first and is therefore destroyed after the report that
// refers to it.
struct TDocumento
{
    TRelatorio Livro;
    TRelatorioComposto Composto;
    TPlanoRelatorio Plano;
    QString Pdf;
};

// Gives the tests the shared environment and the steps from a book to its PDF, together with the
// helpers that clean up and search the page text.
class LivroEntrada : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteEntrada>::obtem(); }
    void SetUp() override
    {
        ASSERT_NE(ambiente, nullptr);
        ASSERT_NE(ambiente->movimento, 0);
        // Removes what the footer of an earlier test left, so a test starts as a draft unless it
        // calls gera().
        fx().limpaRodape(ambiente->movimento);
    }
    static fixture::TFixtureRelatorios &fx() { return *ambiente->fixture; }
    static TDM &dm() { return fx().dm(); }

    std::unique_ptr<TLivroEntradaSemJanela> livro() { return std::make_unique<TLivroEntradaSemJanela>(&dm(), ambiente->combos.get()); }

    // Prepares the book, builds its own pages and lets the composition add the terms around them,
    // then plans and writes the PDF. Plan pages count from 0 and PDF pages from 1: the first left
    // page is 1 in the plan and 2 in the file.
    std::unique_ptr<TDocumento> documento(TLivroEntradaSemJanela &pLivro, const QString &pPdf)
    {
        auto d = std::make_unique<TDocumento>();
        pLivro.Prepara();
        pLivro.montaRelatorio(d->Livro);
        d->Livro.Titulo = QStringLiteral("Livro Registro de Entrada");
        TDocumento *p = d.get();
        // Called while the composition is prepared on the next line. It refers to the caller's
        // book, so a later use of Composto needs that book to be alive still.
        d->Composto.OnAddReports = [&pLivro, p](TRelatorioComposto &c) { pLivro.compoe(c, p->Livro); };
        d->Plano = d->Composto.prepara();
        d->Pdf = tempDir() + QLatin1Char('/') + pPdf;
        renderizaPDF(d->Plano, d->Pdf);
        return d;
    }

    // After this a book prints as generated, with a symbol on its pages; books prepared before the
    // call are drafts.
    void gera() { fx().gravaGeracaoDoMovimento(ambiente->movimento); }

    // Deletes the notes numbered pNumero or higher. The lasting cases are numbered 101 to 107, so
    // tests number theirs from 900 up and pass their own first number.
    static void removeNotasDe(int pNumero)
    {
        const QString m = QString::number(ambiente->movimento);
        // The partial values go first, because they are found through the number of their note.
        // With the notes already deleted the subquery would match nothing and these rows would
        // remain.
        ambiente->executaSql(QStringLiteral("delete from T371_LANCNFVALORPARCIAL v where v.T000_MOVIMENTO = %1 and exists (select 1 from "
                                            "T370_LANCNF n where n.T000_MOVIMENTO = v.T000_MOVIMENTO and n.T001_SEQUENCIAL = "
                                            "v.T001_SEQUENCIAL and n.T370_NUM_DOC >= %2)")
                                 .arg(m)
                                 .arg(pNumero));
        ambiente->executaSql(QStringLiteral("delete from T370_LANCNF where T000_MOVIMENTO = %1 and T370_NUM_DOC >= %2").arg(m).arg(pNumero));
    }

    //! The line of a page's text that holds the text.
    static QString linhaCom(const QString &pTexto, const QString &pTrecho)
    {
        // Returns the first matching line, or an empty text if none matches; a check that
        // something is absent from the line therefore needs another one that the line exists.
        for (const QString &l : pTexto.split(QLatin1Char('\n')))
            if (l.contains(pTrecho))
                return l;
        return {};
    }

    static inline AmbienteEntrada *ambiente = nullptr;
};

TEST_F(LivroEntrada, LinhasDosDocumentos)
{
    auto l = livro();
    auto d = documento(*l, QStringLiteral("entradas.pdf"));
    // Opening term, one left and one right page, closing term.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 4);
    const QString esq = textoPdf(d->Pdf, 2), dir = textoPdf(d->Pdf, 3);
    // Situation 90 and the note without partial values are not printed.
    for (const char *fora : {"000.000.104", "000.000.105", "000.000.204"})
        EXPECT_FALSE(esq.contains(QLatin1String(fora))) << fora;
    EXPECT_FALSE(dir.contains(QStringLiteral("7.777,77")));
    EXPECT_FALSE(dir.contains(QStringLiteral("8.888,88")));
    EXPECT_FALSE(dir.contains(QStringLiteral("9.999,99")));
    // Series of the transport and supply documents.
    struct Caso
    {
        // The spaces around the series are part of the check: " 2 " does not match inside "1/2",
        // and " 1 " would not match "1/0".
        const char *numero, *serie;
    } const series[] = {{"000.000.201", " 1/2 "}, {"000.000.202", " 2 "}, {"000.000.203", " 1 "}, {"000.000.301", " A "}};
    for (const Caso &c : series) {
        SCOPED_TRACE(c.numero);
        const QString linha = linhaCom(esq, QLatin1String(c.numero));
        ASSERT_FALSE(linha.isEmpty());
        EXPECT_TRUE(linha.contains(QLatin1String(c.serie))) << linha.toStdString();
    }
    // The continuation prints ditto marks for the date and the number.
    const QString primeira = linhaCom(esq, QStringLiteral("000.000.106"));
    ASSERT_FALSE(primeira.isEmpty());
    EXPECT_TRUE(primeira.contains(QStringLiteral("12/03/15")));
    const QStringList linhas = esq.split(QLatin1Char('\n'));
    // The continuation has no number to search for, so it is found as the line right after the one
    // that shows the number 106.
    const int i = int(linhas.indexOf(primeira));
    ASSERT_GE(i, 0);
    ASSERT_LT(i + 1, linhas.size());
    // Exactly two marks, one for the date and one for the number; a third would mean that another
    // column is repeated by ditto as well.
    EXPECT_EQ(linhas[i + 1].count(QLatin1Char('"')), 2) << linhas[i + 1].toStdString();
    EXPECT_FALSE(linhas[i + 1].contains(QStringLiteral("000.000.106")));
    EXPECT_FALSE(linhas[i + 1].contains(QStringLiteral("12/03/15")));
    // Lookups, the zero emission date blank and 01/01/1901 printed, the ISENTO registration blank.
    EXPECT_TRUE(primeira.contains(QStringLiteral("NF-e")));
    // The operation column, the last of the left page, shows the class of the installed table.
    EXPECT_TRUE(primeira.contains(QRegularExpression(QStringLiteral("\\sCOMPRA\\s*$")))) << primeira.toStdString();
    EXPECT_TRUE(primeira.contains(QStringLiteral("11.222.333/0001-81")));
    // One date on the line is the entry date. A second one would be an emission date printed for a
    // note that has none.
    EXPECT_EQ(linhaCom(esq, QStringLiteral("000.000.101")).count(QRegularExpression(QStringLiteral("\\d\\d/\\d\\d/\\d\\d"))), 1);
    // The year prints with two digits, so 1901 shows as 01. It is a given date and must not be
    // taken for a missing one.
    EXPECT_TRUE(linhaCom(esq, QStringLiteral("000.000.102")).contains(QStringLiteral("01/01/01")));
    const QString isento = linhaCom(esq, QStringLiteral("000.000.107"));
    EXPECT_FALSE(isento.contains(QStringLiteral("ISENTO")));
    EXPECT_TRUE(isento.contains(QStringLiteral("44.555.666/0001-99")));
    EXPECT_TRUE(esq.contains(QStringLiteral("TOTAL DO MÊS")));
    // The header: the taxpayer and its registration.
    EXPECT_TRUE(esq.contains(QStringLiteral("NOME EMPRESARIAL:")));
    // The registration 284712809 printed with a dash before its last two digits.
    EXPECT_TRUE(esq.contains(QStringLiteral("2847128-09")));
    EXPECT_TRUE(esq.contains(QStringLiteral("77.449.828/0001-56")));
}

// "Têxtil Blumenau Confecções Ltda - filial 10" printed "… filial 1", another branch: the name
// column held some 42 letters of the 50 a name has.
TEST_F(LivroEntrada, NomeDeCinquentaLetrasImpressoInteiro)
{
    const QString nome = QStringLiteral("Têxtil Blumenau Confecções Ltda - filial 10 Gaspar");
    // Guards the case itself: an edited name of another length would no longer fill the column's
    // fifty letters.
    ASSERT_EQ(nome.size(), 50);
    ambiente->executaSql(QStringLiteral("insert into T110_PARTICIPANTE (T000_MOVIMENTO, T001_SEQUENCIAL, T110_COD_PART, T110_NOME, T110_CNPJ, "
                                        "T110_IE, T110_UF) values (:M, 59000, 'ENT_NOME50', :N, '11222333000181', '123456789', 'SC')"),
                         {{"M", ambiente->movimento}, {"N", nome}});
    // Number 950 is above the lasting cases, so the removal below takes this note and none of
    // them.
    ambiente->nota({.Participante = "ENT_NOME50", .Numero = 950, .Contabil = AmbienteEntrada::v(12345)});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("entradas_nome.pdf"));
    // The plan and the PDF are finished, so the rows can go before the checks, and a failed check
    // leaves nothing behind for the other tests.
    removeNotasDe(950);
    ambiente->executaSql(QStringLiteral("delete from T110_PARTICIPANTE where T000_MOVIMENTO = :M and T110_COD_PART = 'ENT_NOME50'"),
                         {{"M", ambiente->movimento}});
    const QString esq = textoPdf(d->Pdf, 2);
    EXPECT_TRUE(esq.contains(nome)) << linhaCom(esq, QStringLiteral("Têxtil")).toStdString();
    // The layout check: every text of the page whole in its box.
    verificaPaginas(d->Plano, QStringLiteral("entradas_nome"), {1});
}

// The books' footers keep the digest line clear of the symbol, as the apuração sheets now do.
TEST_F(LivroEntrada, LinhaDoResumoLivreDoSimbolo)
{
    // The gap is measured against the symbol, so the period must be generated before the book is
    // prepared.
    gera();
    auto l = livro();
    auto d = documento(*l, QStringLiteral("entradas_folga.pdf"));
    // PDF pages 2 and 3 are the first left and the first right page.
    for (const int p : {2, 3}) {
        SCOPED_TRACE(p);
        EXPECT_GE(folgaSobOSimbolo(d->Plano, d->Pdf, p, QStringLiteral("c2D PDF-417")), 4);
    }
}

// The document situations and item genres had no table in the installed layout: the lists of
// their codes stayed empty and the forms showed the bare codes.
TEST_F(LivroEntrada, SituacoesEGenerosDoLeiauteInstaladoComSeusSignificados)
{
    TDMCombos *c = ambiente->combos.get();
    // Returns the meaning of a code, or a text in brackets that tells a missing list from a
    // missing code, so a failure shows which of the two it was.
    const auto significado = [c](const char *pLista, int pCodigo) {
        TMemData *l = c->Lista(QLatin1String(pLista));
        if (!l)
            return QStringLiteral("(sem lista)");
        // The lists are shared by the suite; a filter still set on one could hide the row from the
        // search.
        c->RetirarFiltroMDataSet(*l);
        return l->Locate(QStringLiteral("CODIGONUMERICO"), FbValue(pCodigo)) ? l->FieldByName(QStringLiteral("DESCRICAO")).AsString()
                                                                               : QStringLiteral("(sem código)");
    };
    struct Caso
    {
        const char *lista;
        int codigo;
        // Only the beginning of the description is compared, so the table can continue the text.
        const char *inicio;
    } const casos[] = {
        {"mdtSituacaoDocumento", 0, "Documento regular"},
        {"mdtSituacaoDocumento", 2, "Documento cancelado"},
        {"mdtSituacaoDocumento", 6, "Documento fiscal complementar"},
        {"mdtSituacaoDocumento", 8, "Documento fiscal emitido com base em regime especial"},
        {"mdtSituacaoDocumento", 90, "Código do sistema: documento cancelado"},
        {"mdtGeneroItemMercadoriaServico", 0, "Serviço"},
        {"mdtGeneroItemMercadoriaServico", 9, "Café, chá, mate e especiarias"},
        {"mdtGeneroItemMercadoriaServico", 94, "Móveis"},
        {"mdtGeneroItemMercadoriaServico", 97, "Objetos de arte"},
    };
    for (const Caso &k : casos) {
        SCOPED_TRACE(QStringLiteral("%1 %2").arg(QLatin1String(k.lista)).arg(k.codigo).toStdString());
        EXPECT_TRUE(significado(k.lista, k.codigo).startsWith(QString::fromUtf8(k.inicio))) << significado(k.lista, k.codigo).toStdString();
    }
    // Every situation the books leave out has its row, said to be the system's own.
    for (const int codigo : {80, 81, 90, 91, 95, 99})
        EXPECT_TRUE(significado("mdtSituacaoDocumento", codigo).startsWith(QStringLiteral("Código do sistema"))) << codigo;
    // As many rows as there are codes from 0 to 97, the highest one checked above.
    EXPECT_EQ(c->Lista(QStringLiteral("mdtGeneroItemMercadoriaServico"))->RecordCount(), 98);
}

TEST_F(LivroEntrada, TotalDoMesIgualASomaDasLinhasImpressas)
{
    // The plain pass must run first: the second adds a note that switches the book to thousands
    // and changes the totals.
    for (const bool milhar : {false, true}) {
        SCOPED_TRACE(milhar ? "valores divididos por mil" : "valores inteiros");
        // 123.456.789,01 is the amount that sets FlagDividir. The base of 555,55 gives a small
        // value on the same line, where cutting or rounding to thousands shows.
        if (milhar)
            ambiente->nota({.Numero = 900, .Data = QDate(2015, 3, 31), .Contabil = AmbienteEntrada::v(12345678901), .Base = AmbienteEntrada::v(55555)});
        auto l = livro();
        auto d = documento(*l, milhar ? QStringLiteral("entradas_mil.pdf") : QStringLiteral("entradas_total.pdf"));
        EXPECT_EQ(l->FlagDividir, milhar);
        // The amounts are read back from the right page and grouped by the column of the total
        // they sit under; key -1 collects those under none.
        const TColunasValores c = colunasDaPagina(d->Pdf, 3);
        ASSERT_FALSE(c.total.empty());
        EXPECT_EQ(c.total.count(-1), 0u) << "every amount of the total sits in a column";
        for (const auto &[k, soma] : c.total) {
            SCOPED_TRACE(k);
            // Added in integers from the printed figures, not from the database. With values
            // divided by a thousand the two can differ, and a reader adding up the page must
            // arrive at the printed total.
            qint64 s = 0;
            for (const auto &m : c.linhas) {
                EXPECT_EQ(m.count(-1), 0u) << "an amount outside the total's columns";
                if (auto it = m.find(k); it != m.end())
                    s += it->second;
            }
            EXPECT_EQ(s, soma);
        }
        if (milhar) {
            EXPECT_TRUE(d->Plano.quantidadePaginas() == 4);
            // Removed inside the loop, after the last read of the page, because the other tests
            // expect the month without this large note.
            removeNotasDe(900);
        } else {
            // Columns used: accounting, base, credit, source, entry, advance (zeros), exempt;
            // no document filled "other" or any IPI column.
            EXPECT_EQ(c.total.size(), 7u);
            // Finds the line of the total by its accounting amount, since the same line is then
            // checked for the zero and the two substitution amounts.
            const QString total = linhaCom(textoPdf(d->Pdf, 3), QStringLiteral("2.605,55"));
            EXPECT_FALSE(total.isEmpty());
            EXPECT_TRUE(total.contains(QStringLiteral(" 0,00 "))) << total.toStdString();
            // Substitution: 50,00 + 20,00 from other issuers, 30,00 on the entry.
            EXPECT_TRUE(total.contains(QStringLiteral(" 70,00 "))) << total.toStdString();
            EXPECT_TRUE(total.contains(QStringLiteral(" 30,00 "))) << total.toStdString();
        }
    }
}

TEST_F(LivroEntrada, RotuloDoImposto)
{
    struct Caso
    {
        // The table shows how the flags act: '0' puts a tax in the label and '1' leaves it out, so
        // '0','1' gives "IPI" and '1','1' an empty label. Obligation 'I' prevails over both flags.
        char obrigatoriedade, ipi, icms;
        const char *rotulo;
    } const casos[] = {
        {'I', '0', '0', "Simples Nacional"}, {'I', '1', '1', "Simples Nacional"}, {'D', '0', '0', "ICMS/IPI"},
        {'D', '0', '1', "IPI"},              {'D', '1', '0', "ICMS"},             {'D', '1', '1', ""},
    };
    for (const Caso &c : casos)
        EXPECT_EQ(TLivroEntrada::DescricaoTipoImposto(QLatin1Char(c.obrigatoriedade), QLatin1Char(c.ipi), QLatin1Char(c.icms)),
                  QString::fromLatin1(c.rotulo))
            << c.obrigatoriedade << c.ipi << c.icms;
    // Obligation 'I' prints its label in the headers of both pages.
    QChar &obrigatoriedade = dm().ContextoAplicacao()->DadosMovimento().Obrigatoriedade;
    // The reference points into the shared context, so the old value is kept here and put back as
    // soon as the document is written, before the checks.
    const QChar antes = obrigatoriedade;
    obrigatoriedade = QLatin1Char('I');
    auto l = livro();
    auto d = documento(*l, QStringLiteral("entradas_simples.pdf"));
    obrigatoriedade = antes;
    EXPECT_TRUE(textoPdf(d->Pdf, 2).contains(QStringLiteral("Simples Nacional")));
    EXPECT_TRUE(textoPdf(d->Pdf, 3).contains(QStringLiteral("Simples Nacional")));
}

TEST_F(LivroEntrada, SerieDosServicos)
{
    struct Caso
    {
        const char *serie;
        int sub;
        // Subseries 0 means none, and so prints neither a number nor a slash; blanks around the
        // series are trimmed, as " 1 " shows.
        const char *texto;
    } const casos[] = {{"1", 2, "1/2"}, {"", 2, "2"}, {"1", 0, "1"}, {" 1 ", 0, "1"}, {"", 0, ""}, {"A", 15, "A/15"}};
    for (const Caso &c : casos)
        EXPECT_EQ(TLivroEntrada::SerieSubserie(QString::fromLatin1(c.serie), c.sub), QString::fromLatin1(c.texto)) << c.serie << c.sub;
}

TEST_F(LivroEntrada, ConsultasNaoCrescemComAsNotas)
{
    auto l = livro();
    l->Prepara();
    // Counts the document rows only. The list also has fillers and a closing row, whose number
    // depends on how the last page is filled.
    const auto documentos = [](TLivroEntradaSemJanela &b) {
        const auto &v = b.Entrada().linhas().Linhas;
        return std::count_if(v.begin(), v.end(), [](const TLinhaEntrada &e) { return e.Tipo == tipo_linha::Dado; });
    };
    const int poucas = l->Entrada().QuantidadeConsultas();
    const auto linhas = documentos(*l);
    EXPECT_EQ(poucas, 5);
    // A thousand notes more, each with its partial value.
    {
        // One transaction for the two thousand rows, instead of one per row as executaSql would
        // make, with a command for each of the two statements.
        TDM &d = dm();
        trabalho::TTransacao tr(d.sqlCon);
        trabalho::TComando notas(d.sqlCon), parciais(d.sqlCon);
        for (int i = 0; i < 1000; ++i) {
            // The numbers 5000 to 5999 let removeNotasDe(5000) take exactly these notes, and the
            // sequence numbers from 70000 keep clear of the environment's counter.
            notas.executa(QStringLiteral("insert into T370_LANCNF (T000_MOVIMENTO, T001_SEQUENCIAL, T370_IND_OPER, T370_IND_EMIT, T370_COD_PART, "
                                         "T370_COD_MOD, T370_COD_SIT, T370_SER, T370_NUM_DOC, T370_DT_DOC, T370_VL_CONT) "
                                         "values (:M, :S, 0, 1, 'ENT_A', '55', 0, '1', :N, '2015-03-15', 1.00)"),
                          {{"M", ambiente->movimento}, {"S", 70000 + i}, {"N", 5000 + i}});
            parciais.executa(QStringLiteral("insert into T371_LANCNFVALORPARCIAL (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T371_CFOP) "
                                            "values (:M, :S, 1, 1102)"),
                             {{"M", ambiente->movimento}, {"S", 70000 + i}});
        }
        tr.confirma();
    }
    auto muitas = livro();
    muitas->Prepara();
    // The counts live in the prepared book, so the rows can already be removed before the
    // comparison.
    removeNotasDe(5000);
    EXPECT_EQ(muitas->Entrada().QuantidadeConsultas(), poucas);
    // Shows that the thousand notes were really read; an equal query count alone would also hold
    // if they had been ignored.
    EXPECT_EQ(documentos(*muitas), linhas + 1000);
}

TEST_F(LivroEntrada, SimboloDeCadaPaginaCarregaAsSuasLinhas)
{
    gera();
    // Enough notes for two sheets.
    for (int k = 0; k < 30; ++k)
        ambiente->nota({.Numero = 1000 + k, .Data = QDate(2015, 3, 25), .Contabil = AmbienteEntrada::v(1000 + k)});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("entradas_simbolos.pdf"));
    removeNotasDe(1000);
    // Opening term, two sheets of a left and a right page, closing term: 1 + 4 + 1.
    ASSERT_EQ(d->Plano.quantidadePaginas(), 6);
    // Plan pages 1 to 4 are the book's own; the terms at 0 and 5 are not checked here.
    for (int p = 1; p <= 4; ++p) {
        SCOPED_TRACE(p);
        const QByteArray carga = d->Plano.simboloPagina(p);
        ASSERT_FALSE(carga.isEmpty());
        const std::vector<QByteArray> lidos = simbolosDaPagina(d->Pdf, p + 1);
        // Fatal, because the payload is compared through the first element, and a second symbol on
        // the page would be a fault too.
        ASSERT_EQ(lidos.size(), 1u);
        EXPECT_EQ(lidos[0], carga);
    }
    // The left page's payload carries the issuers' registrations of its rows and no other page's.
    const QString texto1 = textoPdf(d->Pdf, 2), texto3 = textoPdf(d->Pdf, 4);
    const QString carga1 = QString::fromLatin1(d->Plano.simboloPagina(1)), carga3 = QString::fromLatin1(d->Plano.simboloPagina(3));
    // Compares presence with presence: wherever the page prints this registration its payload must
    // hold the digits, and where it is not printed they must be absent. The test need not know on
    // which sheet the note falls.
    EXPECT_EQ(texto1.contains(QStringLiteral("44.555.666/0001-99")), carga1.contains(QStringLiteral("44555666000199")));
    EXPECT_EQ(texto3.contains(QStringLiteral("44.555.666/0001-99")), carga3.contains(QStringLiteral("44555666000199")));
    EXPECT_NE(carga1, carga3);
}

// Rebuilds the payload of both pages of two sheets from the fields of the rows and compares it
// with the plan and with the symbol decoded from the PDF.
TEST_F(LivroEntrada, CargaDasPaginasMontadaDosCamposDasLinhas)
{
    gera();
    for (int k = 0; k < 30; ++k)
        ambiente->nota({.Numero = 1000 + k, .Data = QDate(2015, 3, 25), .Contabil = AmbienteEntrada::v(1000 + k)});
    auto l = livro();
    auto d = documento(*l, QStringLiteral("entradas_carga.pdf"));
    removeNotasDe(1000);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 6);
    const auto &linhas = l->Entrada().linhas().Linhas;
    // Holds indexes into Linhas in printing order; the rows themselves are not sorted, so a row is
    // always reached through it.
    const std::vector<qint32> &ordem = l->Ordem();
    // The rows the pages print: data rows, then fillers; the closing row prints on none.
    const int impressas = int(ordem.size()) - 1;
    // Fillers complete the last sheet, so the printed rows are an exact multiple of the rows per
    // page. The loops below index up to that limit.
    ASSERT_EQ(impressas, 2 * l->LinhasPorPagina);
    ASSERT_EQ(linhas[size_t(ordem.back())].Tipo, tipo_linha::Encerramento);
    // Keeps digits and capital letters only. It is applied to the finished text, so signs, blanks
    // and punctuation vanish from all the fields alike and shift what follows them.
    const auto digitos = [](const QString &t) {
        QString r;
        for (const QChar c : t.toUpper())
            if ((c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')))
                r += c;
        return r;
    };
    const QHash<QString, QString> uf = {{QStringLiteral("SP"), QStringLiteral("40")}, {QStringLiteral("MS"), QStringLiteral("26")},
                                        {QStringLiteral("DV"), QStringLiteral("30")}, {QStringLiteral("RJ"), QStringLiteral("33")}};
    // The month, the folio in five digits, the zero date 30/12/1899 and 60 zeros. Left and right
    // pages are counted separately, so the first sheet has folios 00001 and 00002 and the second
    // 00003 and 00004.
    const auto cabecalho = [](int pFolha) {
        return QStringLiteral("00032015%1").arg(pFolha, 5, 10, QLatin1Char('0')) + QStringLiteral("18991230") + QString(2 + 20 + 18 + 20, QLatin1Char('0'));
    };
    // Cents in ten digits: 12345 becomes 0000012345.
    const auto valor = [](qint64 c) { return QString::number(c).rightJustified(10, QLatin1Char('0')); };
    for (int pagina = 0; pagina < 2; ++pagina) {
        SCOPED_TRACE(pagina);
        QString esquerda = cabecalho(2 * pagina + 1), direita = cabecalho(2 * pagina + 2);
        for (int i = pagina * l->LinhasPorPagina; i < (pagina + 1) * l->LinhasPorPagina; ++i) {
            const TLinhaEntrada &e = linhas[size_t(ordem[size_t(i)])];
            // The left page takes every row but the last one the pages print; a filler takes
            // the zero date, no species, no number, no document, no registration and no state.
            if (i < impressas - 1) {
                // Letters are taken out of the registration before it is padded, so they don't use
                // up any of its fourteen places.
                QString ie = e.Insc_Estadual;
                ie.remove(QRegularExpression(QStringLiteral("[A-Za-z]")));
                // Month and day only. A row without a date takes 1230, the month and day of the
                // zero date in the header.
                const QString data = e.Data_Entrada.isValid() ? e.Data_Entrada.toString(QStringLiteral("MMdd")) : QStringLiteral("1230");
                // Padded on the right, unlike the amounts: number 101 becomes 101000000.
                const QString numero = e.Num_Documento == 0 && e.Tipo == tipo_linha::Complementar ? QString(9, QLatin1Char('0'))
                                                                                                  : QString::number(e.Num_Documento).leftJustified(9, QLatin1Char('0'), true);
                // The registration is padded on the left to fourteen digits, so 123456789 becomes
                // 00000123456789, while an exempt one becomes fourteen nines. A state that is not
                // in the table gives 00.
                esquerda += data + TGeradorCodBarras::FmtEspecieAlfParaEspecieNum(e.Especie) + numero +
                            e.CNPJ.left(14).leftJustified(14, QLatin1Char('0')).replace(QLatin1Char(' '), QLatin1Char('0')) +
                            (e.Insc_Estadual.toUpper().contains(QLatin1String("ISENTO")) ? QString(14, QLatin1Char('9'))
                                                                                          : ie.rightJustified(14, QLatin1Char(' ')).left(14).replace(QLatin1Char(' '), QLatin1Char('0'))) +
                            uf.value(e.UF.trimmed().toUpper().left(2), QStringLiteral("00"));
                if (e.Tipo == tipo_linha::Complementar) {
                    EXPECT_TRUE(e.Insc_Estadual.isEmpty() && e.CNPJ.isEmpty()) << "a filler carries no registration";
                }
            }
            // Outside the condition above: the right page takes all its rows, the last printed one
            // included, with five amounts of ten digits for each row.
            direita += valor(e.Valor_Contabil) + valor(e.Base_Calc) + valor(e.ICMS_Cred) + valor(e.ICMS_Fonte) + valor(e.ICMS_Ent);
        }
        // Cleaned only after the whole page is put together, as the payload is compared as one
        // text.
        esquerda = digitos(esquerda);
        direita = digitos(direita);
        // First the plan, then the symbol read from the file: a failure in the first pair points
        // to the payload, one in the second alone to the drawing or reading of the symbol.
        EXPECT_EQ(d->Plano.simboloPagina(2 * pagina + 1).toStdString(), esquerda.toStdString());
        EXPECT_EQ(d->Plano.simboloPagina(2 * pagina + 2).toStdString(), direita.toStdString());
        EXPECT_EQ(cargaDaPagina(d->Pdf, 2 * pagina + 2).toStdString(), esquerda.toStdString());
        EXPECT_EQ(cargaDaPagina(d->Pdf, 2 * pagina + 3).toStdString(), direita.toStdString());
    }
}

TEST_F(LivroEntrada, PaginasPlanejadasSemFaltasDeLeiaute)
{
    // A full sheet and a last one, with symbols, and a draft with the notice.
    for (int k = 0; k < 30; ++k)
        ambiente->nota({.Numero = 1000 + k, .Data = QDate(2015, 3, 25), .Contabil = AmbienteEntrada::v(1000 + k)});
    {
        // The draft has to be made before gera(), because from then on the period's books print as
        // generated.
        auto l = livro();
        auto d = documento(*l, QStringLiteral("entradas_rascunho_leiaute.pdf"));
        verificaRelatorio(d->Plano, QStringLiteral("livro_entrada_rascunho"), 0);
    }
    gera();
    auto l = livro();
    auto d = documento(*l, QStringLiteral("entradas_leiaute.pdf"));
    // Both documents need the thirty notes, so they are removed only after the second one is
    // written.
    removeNotasDe(1000);
    ASSERT_EQ(d->Plano.quantidadePaginas(), 6);
    verificaRelatorio(d->Plano, QStringLiteral("livro_entrada"), 1);
    // Plan page 2 is the first right page, after the opening term and the first left page.
    gravaFiguraPagina(d->Plano, 2, QStringLiteral("livro_entrada_direita"));
}

} // namespace
} // namespace tavir::test::test_livro_entrada
