/*
 * Exercises the reading of electronic invoice XML in four layers: the exact decimal type
 * NumeroNFe, the element tree ArvoreXml, the conversion of a tree into a TA_ArquivoNFe, and the
 * check that a note belongs to the taxpayer. The usual path starts with an NFeTeste, writes it to
 * bytes, sometimes edits those bytes, and passes them through ler, which loads a tree and runs
 * lerArquivoNFe on it. Failures come back as message text, and an empty text means success, so
 * tests look at the message before touching the document. Fixture files supply cases the generator
 * does not, such as cancellation events and malformed XML.
 */
#include "documents/leitor_nfe.h"

#include "tools/testsupport/nfe_teste.h"
#include "tools/testsupport/test_support.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace tavir::documents;
using tavir::test::ItemNFeTeste;
using tavir::test::NFeTeste;

namespace {

// The literals are the first 12 digits of a 14-digit CNPJ, the part before its two check digits.
// The tests compare results with these constants, so a changed base needs no other edit, except in
// the tests that read a fixture file with its own fixed numbers.
const QString kCnpjContribuinte = tavir::test::cnpjTeste(QStringLiteral("041112220001"));
const QString kIeContribuinte = tavir::test::ieTeste(QStringLiteral("0412345"));
const QString kCnpjOutro = tavir::test::cnpjTeste(QStringLiteral("071234560001"));
const QString kIeOutro = tavir::test::ieTeste(QStringLiteral("0798765"));

//! An exit of the taxpayer to another company.
NFeTeste notaSaida()
{
    // Sets the two parties and nothing else. The other values are the defaults of NFeTeste, and
    // later tests depend on them literally: they search the written XML for tpNF 1, nNF 1234,
    // product PROD001 and a value of 100.00.
    NFeTeste n;
    n.emitente.cnpj = kCnpjContribuinte;
    n.emitente.ie = kIeContribuinte;
    n.emitente.nome = QStringLiteral("COMERCIO AMAZONAS LTDA");
    n.destinatario.cnpj = kCnpjOutro;
    n.destinatario.ie = kIeOutro;
    n.destinatario.nome = QStringLiteral("INDUSTRIA RIO NEGRO S A");
    return n;
}

ArvoreXml arvore(const QByteArray &pXml)
{
    // EXPECT is used because the ASSERT macros need a function returning void. A refused file
    // therefore marks the test as failed and the tree is still returned to the caller.
    ArvoreXml x;
    EXPECT_TRUE(x.carregar(pXml)) << x.erro().toStdString();
    return x;
}

QByteArray fixture(const char *pNome)
{
    // A fixture that does not open is reported here and then read as an empty array. The report
    // matters in the refusal tests, where an empty input is also refused and would otherwise look
    // like the expected result.
    QFile f(tavir::test::testData(QStringLiteral("nfe/") + QString::fromLatin1(pNome)));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly)) << pNome;
    return f.readAll();
}

// Holds the outputs of one reading after its tree is gone. ler destroys the tree on return, so
// whatever the tests read from doc and novos must not point into it.
struct Leitura
{
    QString erro;
    TA_ArquivoNFe doc;
    std::vector<ProdutoNovo> novos;
};

// With the default empty set no product code is registered, so each distinct code in the note ends
// up in novos.
Leitura ler(const QByteArray &pXml, const QSet<QString> &pProdutos = {})
{
    Leitura l;
    const ArvoreXml x = arvore(pXml);
    l.erro = lerArquivoNFe(x, l.doc, pProdutos, l.novos);
    return l;
}

} // namespace

// Follows a number from text to value and back: the text must be reproduced with its own count of
// decimals, while escalado(2) gives the value as an integer number of hundredths.
TEST(NumeroNFe, LeOTextoDoArquivoExatamente)
{
    struct Caso
    {
        const char *texto;
        bool aceito;
        const char *reescrito;
        qint64 centavos;
    };
    // Worked values: 0.005 is half a hundredth and becomes 1; 99999999999999.9999 times 100 is
    // 9999999999999999.99, which rounds up to 10000000000000000. That text has 18 digits and is
    // accepted, while the 19-digit one is refused even though it would fit in 64 bits. Comma,
    // exponent, leading space, lone sign and empty text are refused too.
    const Caso casos[] = {
        {"1234.56", true, "1234.56", 123456},
        {"0.10", true, "0.10", 10},
        {"-0.5", true, "-0.5", -50},
        {"12", true, "12", 1200},
        {"0.005", true, "0.005", 1}, // halves away from zero at two decimals
        {"99999999999999.9999", true, "99999999999999.9999", 10000000000000000},
        {"1,50", false, "", 0},
        {"", false, "", 0},
        {"1.2.3", false, "", 0},
        {"1e5", false, "", 0},
        {" 12", false, "", 0},
        {"-", false, "", 0},
        {"1234567890123456789", false, "", 0},
    };
    // This locale writes the decimal separator as a comma. Setting it shows that parsing and
    // writing keep to the point whatever the default locale is; the C locale is set again after
    // the loop so the rest runs under it.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    for (const Caso &c : casos) {
        NumeroNFe n;
        ASSERT_EQ(NumeroNFe::ler(QString::fromLatin1(c.texto), n), c.aceito) << c.texto;
        // A refused text leaves nothing worth comparing, so the placeholders in the last two
        // columns of those rows are not used.
        if (!c.aceito)
            continue;
        EXPECT_EQ(n.texto(), QString::fromLatin1(c.reescrito)) << c.texto;
        EXPECT_EQ(n.escalado(2), c.centavos) << c.texto;
    }
    QLocale::setDefault(QLocale::c());
    // 10.00 and 10 carry different numbers of decimals but must compare as equal. The same
    // variable is then reloaded with 0.01: 10.00 minus 0.01 gives the text 9.99, and the smaller
    // number compares as -1.
    NumeroNFe dez, desconto;
    ASSERT_TRUE(NumeroNFe::ler(u"10.00", dez));
    ASSERT_TRUE(NumeroNFe::ler(u"10", desconto));
    EXPECT_EQ(dez.compara(desconto), 0);
    ASSERT_TRUE(NumeroNFe::ler(u"0.01", desconto));
    EXPECT_EQ(dez.menos(desconto).texto(), QStringLiteral("9.99"));
    EXPECT_EQ(desconto.compara(dez), -1);
}

// A refused file must leave no usable tree: carregar returns false and the root is kNenhum.
// Declarations of document type are refused as such, whether or not the entities they bring are
// used.
TEST(ArvoreXml, RecusaArquivosMalFormadosEDeclaracoesDeTipo)
{
    for (const char *nome : {"malformada.xml", "entidade_externa.xml", "entidades_expandidas.xml"}) {
        ArvoreXml x;
        EXPECT_FALSE(x.carregar(fixture(nome))) << nome;
        EXPECT_EQ(x.raiz(), ArvoreXml::kNenhum) << nome;
    }
    // The same tree takes the following inputs in turn, so the final accepted one also shows that
    // earlier refusals leave it able to read.
    ArvoreXml x;
    EXPECT_FALSE(x.carregar(QByteArray()));
    EXPECT_FALSE(x.carregar(QByteArrayLiteral("<a>&naoDeclarada;</a>")));
    EXPECT_FALSE(x.carregar(QByteArrayLiteral("texto sem elemento")));
    // A document has a single root element, so a second one after the first is an error and not
    // ignored content.
    EXPECT_FALSE(x.carregar(QByteArrayLiteral("<a>1</a><b>2</b>")));
    EXPECT_FALSE(x.carregar(QByteArrayLiteral("<!DOCTYPE a SYSTEM \"file:///etc/hostname\"><a>x</a>")));
    // Without an encoding declaration or byte order mark XML is read as UTF-8, and the bytes ff fe
    // cannot occur in UTF-8. They must cause a refusal, not replacement characters.
    EXPECT_FALSE(x.carregar(QByteArrayLiteral("<a>\xff\xfe</a>")));
    // The predefined entities and character references are ordinary text.
    ASSERT_TRUE(x.carregar(QByteArrayLiteral("<a><b>P&amp;D &#233;</b></a>")));
    EXPECT_EQ(x.texto(x.filho(x.raiz(), u"b")), QStringLiteral("P&D é"));
}

// One tree read file after file, as a loading run reads them: each file's texts, attributes and
// names are its own, whatever the file before it held.
TEST(ArvoreXml, UmaArvoreLeArquivoAposArquivo)
{
    struct Caso
    {
        const char *nome;
        QByteArray xml;
        // Path from the root's children downwards, without the root itself: b/c is the c inside
        // the b of the root. A null atributo in a row means that no attribute is compared.
        const char *caminho;
        QString texto;
        const char *atributo;
        QString valor;
    };
    // The rows settle how text is put together. An element's text joins its own pieces and leaves
    // out its child's, so antes, meio, depois gives antesdepois for b and meio for c. CDATA is
    // plain text, prefixes are dropped from element and attribute names, and a newline and a tab
    // in an attribute become one space each, which makes two spaces between 1 and 2. Byte c3 is à
    // in ISO-8859-1, and the emoji needs two UTF-16 units.
    const Caso casos[] = {
        {"entidades no texto e no atributo", QByteArrayLiteral("<a><b c=\"x &amp; y &#233;\">P&amp;D &lt;1&gt;</b></a>"), "b",
         QStringLiteral("P&D <1>"), "c", QStringLiteral("x & y é")},
        {"texto partido por um filho", QByteArrayLiteral("<a><b>antes<c>meio</c>depois</b></a>"), "b",
         QStringLiteral("antesdepois"), nullptr, {}},
        {"filho do texto partido", QByteArrayLiteral("<a><b>antes<c>meio</c>depois</b></a>"), "b/c", QStringLiteral("meio"),
         nullptr, {}},
        {"CDATA", QByteArrayLiteral("<a><b><![CDATA[<x> & y]]></b></a>"), "b", QStringLiteral("<x> & y"), nullptr, {}},
        {"prefixo e namespace", QByteArrayLiteral("<n:a xmlns:n=\"urn:x\"><n:b n:k=\"v\">t</n:b></n:a>"), "b",
         QStringLiteral("t"), "k", QStringLiteral("v")},
        {"ISO-8859-1", QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?><a><b>S\xc3O PAULO</b></a>"), "b",
         QStringLiteral("SÃO PAULO"), nullptr, {}},
        {"fora do plano básico", QByteArrayLiteral("<a><b>\xf0\x9f\x98\x80 \xe2\x82\xac</b></a>"), "b",
         QString::fromUtf8("\xf0\x9f\x98\x80 \xe2\x82\xac"), nullptr, {}},
        {"atributo normalizado", QByteArrayLiteral("<a><b c=\"1\n\t2\">x</b></a>"), "b", QStringLiteral("x"), "c",
         QStringLiteral("1  2")},
    };
    ArvoreXml x;
    // The second round starts from a tree that has just refused two files, so the same cases also
    // run after a failure and with names the tree has met before.
    for (int volta = 0; volta < 2; ++volta) {
        for (const Caso &c : casos) {
            ASSERT_TRUE(x.carregar(c.xml)) << c.nome << ": " << x.erro().toStdString();
            const int no = x.caminho(x.raiz(), QString::fromLatin1(c.caminho));
            // Stops here if the path is not found, because the text and attribute lookups below
            // need a real node.
            ASSERT_NE(no, ArvoreXml::kNenhum) << c.nome;
            EXPECT_EQ(x.texto(no).toString(), c.texto) << c.nome;
            QString valor;
            if (c.atributo) {
                EXPECT_TRUE(x.atributo(no, QString::fromLatin1(c.atributo), valor)) << c.nome;
                EXPECT_EQ(valor, c.valor) << c.nome;
            }
            // An attribute the element does not have is reported by the false return, which
            // differs from an attribute present with an empty value.
            EXPECT_FALSE(x.atributo(no, u"inexistente", valor)) << c.nome;
            // Nothing of an earlier file stays: its elements are not found in this one.
            EXPECT_EQ(x.filho(x.raiz(), u"NFe"), ArvoreXml::kNenhum) << c.nome;
        }
        // A refused file empties the tree, and the next one reads as if it were the first.
        EXPECT_FALSE(x.carregar(QByteArrayLiteral("<a><b>sem fim</a>")));
        EXPECT_EQ(x.raiz(), ArvoreXml::kNenhum);
        // The entity is declared inside the document and harmless in content, yet the file is
        // refused because of the declaration itself.
        EXPECT_FALSE(x.carregar(QByteArrayLiteral("<!DOCTYPE a [<!ENTITY e \"x\">]><a>&e;</a>")));
        EXPECT_EQ(x.raiz(), ArvoreXml::kNenhum);
    }
    // A note read after all of that is read whole.
    ASSERT_TRUE(x.carregar(fixture("prefixada.xml"))) << x.erro().toStdString();
    // The fixture uses namespace prefixes, but nome returns the name without one.
    EXPECT_EQ(x.nome(x.raiz()), QStringLiteral("nfeProc"));
    QString id;
    // The tree hands out the attribute as written, with NFe before the 44 digits of the access
    // key. Removing that prefix is left to the note reader.
    EXPECT_TRUE(x.atributo(x.caminho(x.raiz(), u"NFe/infNFe"), u"Id", id));
    EXPECT_EQ(id, QStringLiteral("NFe13150304111222000132550010000043211876543215"));
}

// Files with names never seen before, one after the other: the names stay bounded and each file
// still reads its own names.
TEST(ArvoreXml, NomesNovosEmCadaArquivoNaoSeConfundem)
{
    ArvoreXml x;
    for (int n = 0; n < 3000; ++n) {
        // arg replaces each %1 in the pattern, so n = 7 gives root r7 with child e7, attribute a7
        // of value 7 and text v7. Each round thus brings three names not used before, while f
        // stays the same throughout.
        const QByteArray xml = QStringLiteral("<r%1><e%1 a%1=\"%1\">v%1</e%1><f>w</f></r%1>").arg(n).toUtf8();
        ASSERT_TRUE(x.carregar(xml)) << n;
        EXPECT_EQ(x.nome(x.raiz()), QStringLiteral("r%1").arg(n));
        const int e = x.filho(x.raiz(), QStringLiteral("e%1").arg(n));
        ASSERT_NE(e, ArvoreXml::kNenhum) << n;
        EXPECT_EQ(x.texto(e).toString(), QStringLiteral("v%1").arg(n));
        QString valor;
        EXPECT_TRUE(x.atributo(e, QStringLiteral("a%1").arg(n), valor));
        EXPECT_EQ(valor, QString::number(n));
        // The element name of the previous round must not resolve to anything here. In round 0 the
        // name looked up is e-1, which no file contains.
        EXPECT_EQ(x.filho(x.raiz(), QStringLiteral("e%1").arg(n - 1)), ArvoreXml::kNenhum) << n;
        // A name that recurs must still match after many unrelated names have come in between.
        EXPECT_EQ(x.texto(x.filho(x.raiz(), u"f")).toString(), QStringLiteral("w"));
    }
}

// Covers which of the two dates a note gets. Entries (tpNF 0) keep the emission date and exits
// (tpNF 1) leave it empty; the other date comes from saiEnt, or from the emission date when saiEnt
// is blank.
TEST(LeitorNFe, DatasPorVersaoETipoDaNota)
{
    struct Caso
    {
        const char *versao;
        int tpNF;
        const char *saiEnt;
        std::optional<QDate> emissao;
        QDate saidaEntrada;
    };
    // dia1 is the emission date that NFeTeste writes by default, 1 March 2015, and dia2 is the day
    // given in saiEnt. Using two days shows which source filled the field.
    const QDate dia1(2015, 3, 1), dia2(2015, 3, 2);
    // The day is taken as written, without converting the offset. 2015-03-02T23:59:59-04:00 is
    // already 3 March in UTC, yet the result must be 2 March. Version 2.00 supplies a bare date,
    // and gives the same outcome as the timestamps of the later versions.
    const Caso casos[] = {
        {"3.10", 0, "2015-03-02T08:00:00-03:00", dia1, dia2},
        {"3.10", 1, "2015-03-02T08:00:00-03:00", std::nullopt, dia2},
        {"3.10", 1, "", std::nullopt, dia1},
        {"3.10", 0, "", dia1, dia1},
        {"2.00", 0, "", dia1, dia1},
        {"2.00", 1, "2015-03-02", std::nullopt, dia2},
        {"4.00", 0, "2015-03-02T23:59:59-04:00", dia1, dia2},
        {"4.00", 1, "", std::nullopt, dia1},
    };
    for (const Caso &c : casos) {
        NFeTeste n = notaSaida();
        n.versao = QString::fromLatin1(c.versao);
        n.tpNF = c.tpNF;
        n.saiEnt = QString::fromLatin1(c.saiEnt);
        const Leitura l = ler(tavir::test::escreveNFeTeste(n));
        const std::string nome = std::string(c.versao) + " tpNF " + std::to_string(c.tpNF) + " " + c.saiEnt;
        // ASSERT guards the dereference on the next line: the identification group is optional,
        // and reading an empty optional is undefined behaviour.
        ASSERT_TRUE(l.erro.isEmpty()) << nome << " " << l.erro.toStdString();
        const TB_IdentificacaoNFe &b = *l.doc.B_IdentificacaoNFe;
        EXPECT_EQ(b.B09_DataEmissao, c.emissao) << nome;
        EXPECT_EQ(b.B10_DataSaiEnt, c.saidaEntrada) << nome;
        EXPECT_EQ(b.B11_TipoOperacao, c.tpNF) << nome;
    }
}

TEST(LeitorNFe, IdentificacaoPartesETotais)
{
    struct Caso
    {
        const char *versao;
        const char *indPag;
    };
    // Each layout version is paired with a different payment indicator, so a reader that returned
    // a fixed value or looked in the wrong place for one version would fail.
    for (const Caso c : {Caso{"4.00", "1"}, Caso{"3.10", "2"}, Caso{"2.00", "0"}}) {
        NFeTeste n = notaSaida();
        n.versao = QString::fromLatin1(c.versao);
        n.indPag = QString::fromLatin1(c.indPag);
        n.nNF = 98765;
        n.serie = 3;
        n.tpEmis = 4;
        // A state registration may be the word ISENTO, so the field has to stay text and cannot be
        // converted to a number.
        n.destinatario.ie = QStringLiteral("ISENTO");
        const Leitura l = ler(tavir::test::escreveNFeTeste(n));
        ASSERT_TRUE(l.erro.isEmpty()) << c.versao << " " << l.erro.toStdString();
        const TB_IdentificacaoNFe &b = *l.doc.B_IdentificacaoNFe;
        // The expected key is computed from the same n after all its changes, since number, series
        // and emission type have been altered above. The stored key has 44 characters, so the NFe
        // prefix of the Id attribute is gone.
        EXPECT_EQ(b.B03_CodChaveAcesso, tavir::test::chaveAcessoTeste(n)) << c.versao;
        EXPECT_EQ(b.B03_CodChaveAcesso->size(), 44);
        EXPECT_EQ(b.B05_IndFormaPgto, QString::fromLatin1(c.indPag).toInt()) << c.versao;
        EXPECT_EQ(b.B02_CodUFEmitente, 13);
        EXPECT_EQ(b.B04_NatOperacao, QStringLiteral("VENDA DE MERCADORIA"));
        EXPECT_EQ(b.B06_CodModelo, QStringLiteral("55"));
        EXPECT_EQ(b.B07_Serie, 3);
        EXPECT_EQ(b.B08_NumDocFiscal, 98765);
        EXPECT_EQ(b.B22_TipoEmissao, 4);
        const TC_Emitente &e = *l.doc.C_Emitente;
        EXPECT_EQ(e.CNPJ, kCnpjContribuinte);
        EXPECT_FALSE(e.CPF.has_value());
        EXPECT_EQ(e.IE, kIeContribuinte);
        EXPECT_EQ(e.CodMunicipio, 1302603);
        EXPECT_EQ(e.CEP, 69010001);
        EXPECT_EQ(e.CodPais, 1058);
        // The telephone number is larger than a 32-bit integer can hold, hence the LL literal and
        // the need for a 64-bit field.
        EXPECT_EQ(e.Telefone, 9232345678LL);
        EXPECT_EQ(e.UF, QStringLiteral("AM"));
        // Elements that the file lacks give an optional without value, not an empty text or a
        // zero. The same rule is checked for the withdrawal place and the tax totals below.
        EXPECT_FALSE(e.Complemento.has_value());
        EXPECT_FALSE(e.SUFRAMA.has_value());
        EXPECT_EQ(l.doc.E_Destinatario->IE, QStringLiteral("ISENTO"));
        EXPECT_EQ(l.doc.E_Destinatario->RazaoSocial, QStringLiteral("INDUSTRIA RIO NEGRO S A"));
        EXPECT_FALSE(l.doc.F_IdLocalRetirada.has_value());
        const TW_TotaisICMS &w = *l.doc.W_TotaisICMS;
        EXPECT_EQ(w.W16_ValorNFe->texto(), QStringLiteral("100.00"));
        // 100.00 scaled to two decimals is 10000, and texto above still returns it with both
        // zeros.
        EXPECT_EQ(w.W07_ValorProdServ->escalado(2), 10000);
        EXPECT_FALSE(w.W17_ISSQN.W18_ValorServNaoTrib.has_value());
        EXPECT_FALSE(w.W23_RetencoesTrib.W30_ValorRetPrev.has_value());
        EXPECT_EQ(l.doc.X_InfoTransporteNfe->X02_ModalidadeFrete, 9);
        // A transport group without volumes is valid and gives an empty collection.
        EXPECT_TRUE(l.doc.X_InfoTransporteNfe->X26_colecao.empty());
    }
}

// Puts three different items in one note so that values leaking from one item into the next would
// show: one with full ICMS and IPI, one with a group that has no CST and untaxed IPI, and one with
// import declarations and no IPI.
TEST(LeitorNFe, ItensComIcmsIpiEImportacao)
{
    NFeTeste n = notaSaida();
    ItemNFeTeste normal;
    normal.orig = 2;
    normal.cst = QStringLiteral("00");
    normal.ipi = ItemNFeTeste::Ipi::Trib;
    // The discount equals the whole product value, 2.0000 units at 50 making 100.00, which lets a
    // later check compare the two fields directly.
    normal.vDesc = QStringLiteral("100.00");
    ItemNFeTeste simples;
    simples.codigo = QStringLiteral("PROD002");
    simples.icms = ItemNFeTeste::Icms::ICMSSN102;
    simples.orig = 1;
    simples.ipi = ItemNFeTeste::Ipi::NT;
    simples.ipiCst = QStringLiteral("53");
    ItemNFeTeste importado;
    importado.codigo = QStringLiteral("PROD003");
    importado.declaracoes = 2;
    importado.adicoesPorDI = 3;
    n.itens = {normal, simples, importado};
    const Leitura l = ler(tavir::test::escreveNFeTeste(n));
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    ASSERT_EQ(l.doc.H_colecao.size(), 3u);
    // getH counts from 0 while the item number in the file counts from 1 and is kept as text, so
    // index 2 holds item 3.
    EXPECT_EQ(l.doc.getH(0)->H02_NumItem, QStringLiteral("1"));
    EXPECT_EQ(l.doc.getH(2)->H02_NumItem, QStringLiteral("3"));
    // An index past the end or below zero gives a null pointer, so callers can probe without
    // checking the size first.
    EXPECT_EQ(l.doc.getH(3), nullptr);
    EXPECT_EQ(l.doc.getH(-1), nullptr);

    const TI_ProdServNFe &p1 = *l.doc.getH(0)->I_ProdServNFe;
    EXPECT_EQ(p1.I02_CodProdServ, QStringLiteral("PROD001"));
    EXPECT_EQ(p1.I05_NCM, QStringLiteral("84713012"));
    EXPECT_EQ(p1.I08_CFOP, 5102);
    EXPECT_EQ(p1.I10_QtdComercial->texto(), QStringLiteral("2.0000"));
    // The unit price is 50; scaled to ten decimals it is 50 times 10000000000, or 500000000000.
    EXPECT_EQ(p1.I10a_ValorUnitComerc->escalado(10), 500000000000LL);
    EXPECT_EQ(p1.I17_ValorDesconto, p1.I11_ValorProdServ);
    EXPECT_FALSE(l.doc.getH(1)->I_ProdServNFe->I17_ValorDesconto.has_value());

    const TN_ICMS_ICMSST &icms1 = *l.doc.getH(0)->M_TributosProdServ->N_ICMS_ICMSST;
    EXPECT_EQ(icms1.N11_OrigemMercadoria, 2);
    // CST 00 becomes the number 0, which is a real value. The second item, whose group carries no
    // CST, has no value at all, so the two must not be confused.
    EXPECT_EQ(icms1.N12_TributacaoICMS, 0);
    EXPECT_EQ(icms1.N16_AliquotaICMS->texto(), QStringLiteral("18.00"));
    EXPECT_FALSE(icms1.N21_BaseCalcICMSST.has_value());
    const TO_IPI &ipi1 = *l.doc.getH(0)->M_TributosProdServ->O_IPI;
    EXPECT_EQ(ipi1.O06_CodEnquadramento, QStringLiteral("999"));
    EXPECT_EQ(ipi1.O09_CodSitucao, QStringLiteral("50"));
    EXPECT_EQ(ipi1.O10_BaseCalcIPI->texto(), QStringLiteral("100.00"));
    EXPECT_EQ(ipi1.O13_ValorIOF->texto(), QStringLiteral("10.00")); // the IPI rate
    // The rate goes into O13_ValorIOF despite that field's name, and O11_AliquotaIPI stays empty.
    // Code that needs the rate has to read O13.
    EXPECT_FALSE(ipi1.O11_AliquotaIPI.has_value());
    EXPECT_EQ(ipi1.O14_ValorIPI->texto(), QStringLiteral("10.00"));

    const TN_ICMS_ICMSST &icms2 = *l.doc.getH(1)->M_TributosProdServ->N_ICMS_ICMSST;
    EXPECT_EQ(icms2.N11_OrigemMercadoria, 1);
    EXPECT_FALSE(icms2.N12_TributacaoICMS.has_value());
    const TO_IPI &ipi2 = *l.doc.getH(1)->M_TributosProdServ->O_IPI;
    EXPECT_EQ(ipi2.O09_CodSitucao, QStringLiteral("53"));
    // For an untaxed IPI group only the situation code is filled; base, rate and amount remain
    // without value instead of becoming zero.
    EXPECT_FALSE(ipi2.O10_BaseCalcIPI.has_value());
    EXPECT_FALSE(ipi2.O13_ValorIOF.has_value());
    EXPECT_FALSE(ipi2.O14_ValorIPI.has_value());
    // An item may lack IPI altogether and is still read, unlike ICMS, whose absence is an error.
    EXPECT_FALSE(l.doc.getH(2)->M_TributosProdServ->O_IPI.has_value());

    const TI_ProdServNFe &p3 = *l.doc.getH(2)->I_ProdServNFe;
    // ASSERT on each size comes before indexing, as an index beyond a vector's end is undefined
    // behaviour.
    ASSERT_EQ(p3.I18_colecao.size(), 2u);
    EXPECT_EQ(p3.I18_colecao[1].I19_NumDocImportacao, QStringLiteral("1500002"));
    EXPECT_EQ(p3.I18_colecao[0].I20_DataRegistroDI, QDate(2015, 3, 1));
    ASSERT_EQ(p3.I18_colecao[0].I25_colecao.size(), 3u);
    EXPECT_EQ(p3.I18_colecao[0].I25_colecao[2].I26_NumAdicao, 3);
    EXPECT_FALSE(p3.I18_colecao[0].I25_colecao[2].I29_ValorDescAdicao.has_value());
}

// Separates two kinds of message. A missing group is reported as not contained in the file; a
// group that is there but cannot be converted is reported as a failed creation. Both name the
// group, and the exact text is compared.
TEST(LeitorNFe, GrupoAusenteOuMalFormadoDaAMensagemDoGrupo)
{
    struct Caso
    {
        const char *omitir;
        const char *mensagem;
    };
    const Caso casos[] = {
        {"ide", "Arquivo não contém grupo \"ide\""},
        {"emit", "Arquivo não contém grupo \"emit\""},
        {"dest", "Arquivo não contém grupo \"dest\""},
        {"det", "Arquivo não contém grupo \"det\""},
        {"prod", "Arquivo não contém grupo \"prod\""},
        {"imposto", "Arquivo não contém grupo \"imposto\""},
        {"ICMS", "Arquivo não contém grupo \"ICMS\""},
        {"total", "Arquivo não contém grupo \"total\""},
        {"transp", "Arquivo não contém grupo \"transp\""},
    };
    for (const Caso &c : casos) {
        NFeTeste n = notaSaida();
        n.omitir = QString::fromLatin1(c.omitir);
        const Leitura l = ler(tavir::test::escreveNFeTeste(n));
        EXPECT_EQ(l.erro, QString::fromUtf8(c.mensagem)) << c.omitir;
    }
    // A DI without adi, a number or a date that does not convert, an address group missing.
    NFeTeste semAdi = notaSaida();
    semAdi.itens[0].declaracoes = 1;
    semAdi.itens[0].adicoesPorDI = 0;
    EXPECT_EQ(ler(tavir::test::escreveNFeTeste(semAdi)).erro, QStringLiteral("Arquivo não contém grupo \"adi\""));

    struct Troca
    {
        const char *de;
        const char *para;
        const char *mensagem;
    };
    // Each row damages one place in a valid note. The error names the enclosing group, so a
    // renamed enderEmit is reported under emit and a renamed ICMSTot under total. A date such as
    // 30 February has the right shape but does not exist, and 100,00 or 69010-001 are not numbers.
    // Removing cProd shows that the product code is required.
    const Troca trocas[] = {
        {"<vProd>100.00</vProd>", "<vProd>100,00</vProd>", "Falha na criação da classe do grupo \"prod\""},
        {"<vICMS>18.00</vICMS>", "<vICMS>dezoito</vICMS>", "Falha na criação da classe do grupo \"ICMS\""},
        {"<dhEmi>2015-03-01T10", "<dhEmi>2015-02-30T10", "Falha na criação da classe do grupo \"ide\""},
        {"<nNF>1234</nNF>", "<nNF>12A4</nNF>", "Falha na criação da classe do grupo \"ide\""},
        {"<enderEmit>", "<enderEmitente>", "Falha na criação da classe do grupo \"emit\""},
        {"<CEP>69010001</CEP>", "<CEP>69010-001</CEP>", "Falha na criação da classe do grupo \"emit\""},
        {"<ICMSTot>", "<ICMSTotal>", "Falha na criação da classe do grupo \"total\""},
        {"<modFrete>9</modFrete>", "<modFrete>x</modFrete>", "Falha na criação da classe do grupo \"transp\""},
        {"<cProd>PROD001</cProd>", "", "Falha na criação da classe do grupo \"prod\""},
    };
    const QByteArray base = tavir::test::escreveNFeTeste(notaSaida());
    for (const Troca &t : trocas) {
        QByteArray xml = base;
        // If the generator stopped writing this exact text, the replacement would do nothing and
        // the case would test an intact note. The check stops the test with the missing text
        // instead.
        ASSERT_TRUE(xml.contains(t.de)) << t.de;
        xml.replace(t.de, t.para);
        // A renamed group is renamed at its end tag too.
        const QByteArray de(t.de), para(t.para);
        // Applies to a row that holds a single opening tag, such as <enderEmit>, where
        // </enderEmit> must become </enderEmitente> or the XML would no longer be well formed.
        // Rows with a value contain two tags or end in text, and are skipped.
        if (de.startsWith('<') && de.endsWith('>') && de.count('<') == 1 && !para.isEmpty())
            xml.replace("</" + de.mid(1), "</" + para.mid(1));
        EXPECT_EQ(ler(xml).erro, QString::fromUtf8(t.mensagem)) << t.de;
    }
    // Element names are compared case-sensitively.
    QByteArray minusculas = base;
    // Both tags change together, so the file stays well formed and the only difference is the case
    // of the name.
    minusculas.replace("<ide>", "<IDE>").replace("</ide>", "</IDE>");
    EXPECT_EQ(ler(minusculas).erro, QStringLiteral("Arquivo não contém grupo \"ide\""));
}

TEST(LeitorNFe, ProdutosNovosListadosUmaVez)
{
    NFeTeste n = notaSaida();
    ItemNFeTeste conhecido;
    conhecido.codigo = QStringLiteral("CONHECIDO");
    ItemNFeTeste novo;
    novo.codigo = QStringLiteral("NOVO");
    novo.descricao = QStringLiteral("PARAFUSO SEXTAVADO");
    // The unknown product appears on two items but must be listed once, since the list is per
    // product code and not per item.
    n.itens = {conhecido, novo, novo};
    // The set holds the code of the first item and one that appears in no item; a registered code
    // without a matching item must not affect the list.
    const QSet<QString> registrados{QStringLiteral("CONHECIDO"), QStringLiteral("conhecido2")};
    const Leitura l = ler(tavir::test::escreveNFeTeste(n), registrados);
    ASSERT_TRUE(l.erro.isEmpty());
    ASSERT_EQ(l.novos.size(), 1u);
    EXPECT_EQ(l.novos[0].codigo, QStringLiteral("NOVO"));
    EXPECT_EQ(l.novos[0].descricao, QStringLiteral("PARAFUSO SEXTAVADO"));

    // A known product needs no description; a new one without it fails the item.
    QByteArray semDescricao = tavir::test::escreveNFeTeste(n);
    // This is the default description, which only the registered product still has. Its removal is
    // therefore harmless, while the next replacement strips the description from both items of the
    // new product and makes the reading fail.
    semDescricao.replace("<xProd>PRODUTO DE TESTE</xProd>", "");
    EXPECT_TRUE(ler(semDescricao, registrados).erro.isEmpty());
    semDescricao.replace("<xProd>PARAFUSO SEXTAVADO</xProd>", "");
    EXPECT_EQ(ler(semDescricao, registrados).erro, QStringLiteral("Falha na criação da classe do grupo \"prod\""));
}

// Item reading takes consecutive det elements and stops at the first sibling with another name.
TEST(LeitorNFe, ListaDeItensTerminaNoPrimeiroElementoDeOutroNome)
{
    // The third det has no imposto, which would be an error if it were read. A successful result
    // with two items therefore shows that reading stopped at obsCont. The note is otherwise sparse
    // on purpose for the checks below: empty address groups, an ICMS60 without children and a
    // transport group without modFrete.
    const QByteArray xml = QByteArrayLiteral(
        "<nfeProc><NFe><infNFe Id='NFe13150311222333000181550010000000011123456780' versao='4.00'>"
        "<ide><mod>55</mod><serie>1</serie><nNF>1</nNF><tpNF>0</tpNF><dhEmi>2015-03-01T10:00:00-03:00</dhEmi></ide>"
        "<emit><enderEmit/></emit><dest><enderDest/></dest>"
        "<det nItem='1'><prod><cProd>A</cProd><xProd>A</xProd></prod><imposto><ICMS><ICMS40><orig>0</orig>"
        "<CST>40</CST></ICMS40></ICMS></imposto></det>"
        "<det nItem='2'><prod><cProd>B</cProd><xProd>B</xProd></prod><imposto><ICMS><ICMS60/></ICMS></imposto></det>"
        "<obsCont/>"
        "<det nItem='3'><prod><cProd>C</cProd><xProd>C</xProd></prod></det>"
        "<total><ICMSTot/></total><transp>"
        "<reboque><placa>ABC1234</placa></reboque><reboque><placa>XYZ9876</placa></reboque>"
        "<vol><qVol>2</qVol><pesoL>10.500</pesoL></vol></transp>"
        "</infNFe></NFe></nfeProc>");
    const Leitura l = ler(xml);
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    ASSERT_EQ(l.doc.H_colecao.size(), 2u);
    EXPECT_EQ(l.doc.getH(0)->M_TributosProdServ->N_ICMS_ICMSST->N12_TributacaoICMS, 40);
    // An empty ICMS60 element is enough for the group to be read; its missing origin is just a
    // field without value.
    EXPECT_FALSE(l.doc.getH(1)->M_TributosProdServ->N_ICMS_ICMSST->N11_OrigemMercadoria.has_value());
    // The key is the Id attribute with its leading NFe removed.
    EXPECT_EQ(l.doc.B_IdentificacaoNFe->B03_CodChaveAcesso, QStringLiteral("13150311222333000181550010000000011123456780"));
    const TX_InfoTransporteNfe &t = *l.doc.X_InfoTransporteNfe;
    ASSERT_EQ(t.X22_colecao.size(), 2u);
    EXPECT_EQ(t.X22_colecao[1].X23_PlacaReboque, QStringLiteral("XYZ9876"));
    ASSERT_EQ(t.X26_colecao.size(), 1u);
    EXPECT_EQ(t.X26_colecao[0].X31_PesoLiquido->texto(), QStringLiteral("10.500"));
    // A missing modFrete is accepted and leaves the field empty, whereas one that is present but
    // not numeric makes the whole transport group fail.
    EXPECT_FALSE(t.X02_ModalidadeFrete.has_value());

    // An ICMS group without a child element, an IPI group with neither IPITrib nor IPINT.
    QByteArray semFilho = xml;
    // Unlike the empty ICMS60, an ICMS with no child at all gives the reader no tax group to
    // choose, so the item fails.
    semFilho.replace("<ICMS><ICMS60/></ICMS>", "<ICMS></ICMS>");
    EXPECT_EQ(ler(semFilho).erro, QStringLiteral("Falha na criação da classe do grupo \"ICMS\""));
    QByteArray ipiVazio = xml;
    // The replaced text occurs only in the second item, which gains an IPI group holding just
    // cEnq. A group that is present needs one of its two variants, though leaving IPI out entirely
    // is allowed.
    ipiVazio.replace("<ICMS60/></ICMS>", "<ICMS60/></ICMS><IPI><cEnq>999</cEnq></IPI>");
    EXPECT_EQ(ler(ipiVazio).erro, QStringLiteral("Falha na criação da classe do grupo \"IPI\""));
}

TEST(LeitorNFe, ArmamentoLidoComoTexto)
{
    NFeTeste n = notaSaida();
    QByteArray xml = tavir::test::escreveNFeTeste(n);
    // The weapon data goes into the only item of the note. Its serial and barrel numbers contain
    // letters and a space, so a conversion to number or date would reject them.
    xml.replace("<indTot>1</indTot>", "<indTot>1</indTot><arma><tpArma>0</tpArma><nSerie>SN-4471A</nSerie>"
                                      "<nCano>CN 0982</nCano><descr>PISTOLA CAL. 380</descr></arma>");
    const Leitura l = ler(xml);
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    const auto &armas = l.doc.getH(0)->I_ProdServNFe->L_colecao;
    ASSERT_EQ(armas.size(), 1u);
    // The fields are filled by position and their names do not describe the content: L02_NumLote
    // receives tpArma, L03_QtdProdutosLote receives nSerie and L04_DataFrabricacao receives nCano.
    // All three must stay text.
    EXPECT_EQ(armas[0].L02_NumLote, QStringLiteral("0"));
    EXPECT_EQ(armas[0].L03_QtdProdutosLote, QStringLiteral("SN-4471A"));
    EXPECT_EQ(armas[0].L04_DataFrabricacao, QStringLiteral("CN 0982"));
}

TEST(LeitorNFe, NamespacesComPrefixoENovecentosENoventaItens)
{
    const Leitura prefixada = ler(fixture("prefixada.xml"));
    ASSERT_TRUE(prefixada.erro.isEmpty()) << prefixada.erro.toStdString();
    EXPECT_EQ(prefixada.doc.B_IdentificacaoNFe->B08_NumDocFiscal, 4321);
    EXPECT_EQ(prefixada.doc.B_IdentificacaoNFe->B05_IndFormaPgto, 1);
    EXPECT_EQ(prefixada.doc.B_IdentificacaoNFe->B10_DataSaiEnt, QDate(2015, 3, 2));
    ASSERT_EQ(prefixada.doc.H_colecao.size(), 1u);
    EXPECT_EQ(prefixada.doc.getH(0)->I_ProdServNFe->I11_ValorProdServ->texto(), QStringLiteral("450.00"));

    NFeTeste n = notaSaida();
    // Makes the generator write prefixed element names, so the large note also goes through the
    // handling of namespaces.
    n.prefixo = QStringLiteral("nfe");
    n.itens.clear();
    for (int i = 1; i <= 990; ++i) {
        ItemNFeTeste it;
        // Pads the number to four digits: item 1 is P0001 and item 990 is P0990. Every code is
        // different, which the count of new products relies on.
        it.codigo = QStringLiteral("P%1").arg(i, 4, 10, QChar(u'0'));
        n.itens.push_back(it);
    }
    const QByteArray xml = tavir::test::escreveNFeTeste(n);
    // Confirms that the generated bytes really carry the prefix and reach item 990; otherwise the
    // reading below could pass on an easier file.
    ASSERT_TRUE(xml.contains("<nfe:det nItem=\"990\">"));
    const Leitura l = ler(xml);
    ASSERT_TRUE(l.erro.isEmpty()) << l.erro.toStdString();
    ASSERT_EQ(l.doc.H_colecao.size(), 990u);
    EXPECT_EQ(l.doc.getH(989)->I_ProdServNFe->I02_CodProdServ, QStringLiteral("P0990"));
    // No codes were registered and none repeats, so each of the 990 items adds one new product.
    EXPECT_EQ(l.novos.size(), 990u);
    // 990 items of 100.00 each make 99000.00.
    EXPECT_EQ(l.doc.W_TotaisICMS->W16_ValorNFe->texto(), QStringLiteral("99000.00"));
}

// The party to compare depends on the note type: the emitter for an exit (tpNF 1) and the
// recipient for an entry (tpNF 0). An empty message means the note is accepted.
TEST(AceitacaoNFe, ContribuinteDeveSerAParteDaNota)
{
    using tavir::test::ParteNFeTeste;
    const QString cpfProdutor = tavir::test::cpfTeste(QStringLiteral("123456789"));
    // The values are in the order CNPJ, CPF, IE. A company leaves the CPF empty and a producer
    // leaves the CNPJ empty, so the rows can show that two empty numbers do not count as a match.
    const IdentificacaoContribuinte empresa{kCnpjContribuinte, QString(), kIeContribuinte};
    const IdentificacaoContribuinte produtor{QString(), cpfProdutor, kIeContribuinte};
    const IdentificacaoContribuinte isento{kCnpjContribuinte, QString(), QStringLiteral("ISENTO")};
    const IdentificacaoContribuinte semIe{kCnpjContribuinte, QString(), QString()};
    struct Caso
    {
        const char *nome;
        int tpNF;
        QString cnpj, cpf, ie; // the note's party on the taxpayer's side (emit of an exit, dest of an entry)
        IdentificacaoContribuinte contribuinte;
        QString mensagem;
    };
    // Acceptance needs both a matching CNPJ or CPF and a matching IE. The same CNPJ with another
    // IE is refused, and so is the same IE with another CNPJ. For the IE, ISENTO on both sides or
    // nothing on both sides agrees, but a note without IE does not match a taxpayer who has one.
    const Caso casos[] = {
        {"saída do contribuinte", 1, kCnpjContribuinte, {}, kIeContribuinte, empresa, {}},
        {"entrada para o contribuinte", 0, kCnpjContribuinte, {}, kIeContribuinte, empresa, {}},
        {"saída de mesmo CNPJ e outra IE", 1, kCnpjContribuinte, {}, kIeOutro, empresa, kMsgSaidaNaoEmitente},
        {"entrada para outra empresa", 0, kCnpjOutro, {}, kIeOutro, empresa, kMsgEntradaNaoDestinatario},
        {"outra empresa da mesma IE, contribuinte sem CPF", 1, kCnpjOutro, {}, kIeContribuinte, empresa,
         kMsgSaidaNaoEmitente},
        {"produtor pelo CPF", 0, {}, cpfProdutor, kIeContribuinte, produtor, {}},
        {"parte sem CPF diante de produtor", 0, kCnpjOutro, {}, kIeContribuinte, produtor,
         kMsgEntradaNaoDestinatario},
        {"IE ISENTO dos dois lados", 1, kCnpjContribuinte, {}, QStringLiteral("ISENTO"), isento, {}},
        {"sem IE dos dois lados", 1, kCnpjContribuinte, {}, {}, semIe, {}},
        {"nota sem IE, contribuinte com IE", 1, kCnpjContribuinte, {}, {}, empresa, kMsgSaidaNaoEmitente},
    };
    for (const Caso &c : casos) {
        NFeTeste n = notaSaida();
        n.tpNF = c.tpNF;
        // p is the side that must decide the outcome and outra the side that must be ignored; both
        // refer into n, so the assignments below change the note itself.
        ParteNFeTeste &p = c.tpNF == 0 ? n.destinatario : n.emitente;
        ParteNFeTeste &outra = c.tpNF == 0 ? n.emitente : n.destinatario;
        p.cnpj = c.cnpj;
        p.cpf = c.cpf;
        p.ie = c.ie;
        // The other side carries the taxpayer's numbers, so only the side the note type names decides.
        outra.cnpj = kCnpjContribuinte;
        outra.cpf = cpfProdutor;
        outra.ie = c.contribuinte.IE;
        const ArvoreXml x = arvore(tavir::test::escreveNFeTeste(n));
        EXPECT_EQ(verificaAceitacao(x, c.contribuinte), c.mensagem) << c.nome;
    }
}

// Distinguishes three refusals: a cancellation event has its own message, any other document that
// is not a note is an invalid medium, and a note lacking what the check needs is a failed
// creation.
TEST(AceitacaoNFe, ArquivosQueNaoSaoNotas)
{
    const IdentificacaoContribuinte empresa{kCnpjContribuinte, QString(), kIeContribuinte};
    struct Caso
    {
        const char *nome;
        QByteArray xml;
        QString mensagem;
    };
    const QByteArray nota = tavir::test::escreveNFeTeste(notaSaida());
    QByteArray semTpNF = nota;
    // Without tpNF the check cannot tell which party to compare. In the next variant the type is
    // known but the emitter group it points to is missing.
    semTpNF.replace("<tpNF>1</tpNF>", "");
    QByteArray semEmitente = nota;
    semEmitente.replace("<emit>", "<emitente>").replace("</emit>", "</emitente>");
    const Caso casos[] = {
        {"evento de cancelamento", fixture("cancelamento.xml"), kMsgCancelamento},
        {"carta de correção", fixture("carta_correcao.xml"), kMsgMidiaInvalida},
        {"outro documento", QByteArrayLiteral("<nfeProc><protNFe/></nfeProc>"), kMsgMidiaInvalida},
        {"sem tpNF", semTpNF, kMsgFalhaCriacao},
        {"sem emitente", semEmitente, kMsgFalhaCriacao},
        {"nota com prefixos", fixture("prefixada.xml"),
         QString()},
    };
    // The taxpayer that emitted the prefixed fixture. Its CNPJ is the one inside that file's
    // access key, so the note is accepted only when compared with this identity.
    const IdentificacaoContribuinte emitentePrefixada{QStringLiteral("04111222000132"), QString(),
                                                      QStringLiteral("041234502")};
    for (const Caso &c : casos) {
        const ArvoreXml x = arvore(c.xml);
        // Wrapping the name in a QByteArray compares the characters; comparing two plain char
        // pointers would compare addresses.
        const bool prefixada = QByteArray(c.nome) == "nota com prefixos";
        EXPECT_EQ(verificaAceitacao(x, prefixada ? emitentePrefixada : empresa), c.mensagem) << c.nome;
        // The cancellation test on its own must agree with the message: true for the cancellation
        // event, false for the correction letter, the other document and the notes.
        EXPECT_EQ(eEventoCancelamento(x), c.mensagem == kMsgCancelamento) << c.nome;
    }
}
