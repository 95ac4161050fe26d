// NF-e documents stored into a period imported from a generated record file, through a started
// main data module: the document, its items, participant, nature and products; a second load in
// place; a failure that leaves nothing of its document; the end of a loading run.

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/tests/ambiente_compartilhado.h"
#include "database/datamodules/trabalho_sql.h"
#include "database/tabela_auto_incremento.h"
#include "documents/carga_nfe.h"
#include "documents/gravador_nfe.h"
#include "documents/leitor_nfe.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_error.h"
#include "tools/fixture_relatorios/fixture_relatorios.h"
#include "tools/fixture_relatorios/importacao_guardada_teste.h"
#include "tools/testsupport/nfe_teste.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tavir::test {
namespace {

using namespace tavir::documents;

// The helper is given twelve digits; a CNPJ has fourteen, the last two being check digits. These
// parties are made up and are not the imported period's own taxpayer, so a case that goes through
// TCargaNFe has to replace the contributor with the identification stored for the period.
const QString kCnpjContribuinte = cnpjTeste(s("041112220001"));
const QString kIeContribuinte = ieTeste(s("0412345"));
const QString kCnpjCliente = cnpjTeste(s("071234560001"));
const QString kIeCliente = ieTeste(s("0798765"));
const QString kCnpjFornecedor = cnpjTeste(s("112223330001"));

// Holds the two objects that the cases share. TDMCombos is built on the address of the fixture's
// data module, so the fixture must exist first and go last. The members are declared in that
// order, so plain destruction keeps the rule as well as encerra() does.
class AmbienteGravacao
{
public:
    // Runs once per shared environment and in a fixed order: build the fixture, generate the
    // record file, import it, open the period, then load the auxiliary tables through the open
    // data module. The number returned by the import is kept in movimento, which each later
    // statement binds as :M.
    void prepara()
    {
        fixture = std::make_unique<fixture::TFixtureRelatorios>(tempDir() + s("/gravacao"), QStringLiteral(TAVIR_CONTEXTO_RGV_CIFRADO),
                                                                fixture::TFixtureRelatorios::semBanco);
        // The folder is made before geraArquivo is given it, and it is apart from the fixture's
        // own folder, so the generated record file does not mix with what the fixture keeps there.
        QDir().mkpath(tempDir() + s("/gravacao_arquivo"));
        // The suite uses the period's rows, not its import: one import per build of the program.
        movimento = fixture::importaGuardado(*fixture, fixture::TFixtureRelatorios::geraArquivo(tempDir() + s("/gravacao_arquivo"), 60));
        // The period is opened before TDMCombos is created, because the combos take the fixture's
        // data module and fill their auxiliary tables through it.
        fixture->abre(movimento);
        combos = std::make_unique<TDMCombos>(&fixture->dm());
        combos->CarregarTabelasAuxiliares();
    }
    void encerra()
    {
        // Reverse order of prepara(): the combos hold the address of a data module that belongs to
        // the fixture, and resetting the fixture first would leave them with a dangling pointer
        // while they are destroyed.
        combos.reset();
        fixture.reset();
    }
    std::unique_ptr<fixture::TFixtureRelatorios> fixture;
    std::unique_ptr<TDMCombos> combos;
    // Zero until prepara() has stored the number of the imported period here.
    int movimento = 0;
};

// Gives the cases a started data module and helpers that query it directly, so what TGravadorNFe
// or TCargaNFe stored is checked against the tables and not against their own report of it. A
// googletest fixture object is made anew for each case, so comando and status start empty, while
// ambiente is shared.
class GravadorNFe : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { ambiente = AmbienteCompartilhado<AmbienteGravacao>::obtem(); }

    void SetUp() override
    {
        // A fatal failure in SetUp makes googletest skip the case's body. Without this stop the
        // next line, and each helper that calls dm(), would dereference a null pointer.
        ASSERT_NE(ambiente, nullptr);
        ambiente->fixture->abre(ambiente->movimento);
        // Each case starts from the period without loaded documents.
        trabalho::TTransacao t(dm().sqlCon);
        // Items are deleted before the documents they point to. Only these two tables are emptied
        // here: participants, products and natures are not touched, which is why the cases take
        // their counts at the start and compare with differences such as participantes + 1 instead
        // of fixed totals.
        for (const char *tabela : {"T309_DOCNFITEM", "T301_DOCNF"})
            cmd().executa(s("DELETE FROM %1 WHERE T000_MOVIMENTO = :M").arg(QString::fromLatin1(tabela)), {{"M", m()}});
        t.confirma();
    }

    static TDM &dm() { return ambiente->fixture->dm(); }
    static FbValue m() { return FbValue(ambiente->movimento); }
    // The command is created at its first use and then reused for the rest of the case. It cannot
    // be built with the fixture object, because dm() needs the environment that SetUp has yet to
    // check.
    trabalho::TComando &cmd()
    {
        if (!comando)
            comando = std::make_unique<trabalho::TComando>(dm().sqlCon);
        return *comando;
    }
    // Binds :M itself, so the statement must filter by that parameter and must carry its other
    // values as text. The pointer is read during the call only, so a temporary such as the result
    // of qPrintable is long-lived enough as an argument.
    int conta(const char *pSql) { return cmd().valor(QString::fromUtf8(pSql), {{"M", m()}}).toInt(); }
    QString valor(const QString &pSql) { return cmd().valor(pSql, {{"M", m()}}).toText(); }

    //! Reads and stores one note; the error text, with the status in status.
    QString carrega(const NFeTeste &pNota, TGravadorNFe &pGravador)
    {
        // Takes the route of one file without TCargaNFe: the note is written as XML, parsed into a
        // tree, read into doc and novos, and handed to the recorder. A reading error returns
        // before Grava, so the database is not written. An empty result means that both steps
        // succeeded.
        ArvoreXml x;
        // EXPECT and not ASSERT, because googletest's fatal assertions return without a value and
        // so compile only in functions that return void.
        EXPECT_TRUE(x.carregar(escreveNFeTeste(pNota)));
        TA_ArquivoNFe doc;
        std::vector<ProdutoNovo> novos;
        QSet<QString> produtos;
        // The product codes are queried again on each call, so that products stored by an earlier
        // load in the same case are already known when the reader sorts out the new ones. A set
        // kept from the first call would no longer match the table at the second load.
        cmd().linhas(s("SELECT T112_COD_ITEM FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M"), {{"M", m()}},
                     [&](const TDataSet &ds) { produtos.insert(ds.FieldByName(s("T112_COD_ITEM")).AsString()); });
        const QString erro = lerArquivoNFe(x, doc, produtos, novos);
        if (!erro.isEmpty())
            return erro;
        // Cleared only once the reading has succeeded. After a reading error status still holds
        // the text of the previous load, so a case must look at the returned error before it
        // trusts status.
        status.clear();
        return pGravador.Grava(doc, novos, status);
    }

    //! An exit of the taxpayer to a client: a discount as large as the value, a Simples Nacional
    //! item with IPI, and a third item.
    static NFeTeste saida()
    {
        // The three items each take a different path through the stored columns; the expected
        // results are in the table of DocumentoItensECadastrosDaNota. Fields not set here keep the
        // defaults of NFeTeste and ItemNFeTeste, among them a product value of 100.00 and an issue
        // date of 2015-03-01.
        NFeTeste n;
        n.nNF = 5501;
        n.emitente.cnpj = kCnpjContribuinte;
        n.emitente.ie = kIeContribuinte;
        n.destinatario.cnpj = kCnpjCliente;
        n.destinatario.ie = kIeCliente;
        n.destinatario.nome = s("CLIENTE RIO NEGRO LTDA");
        ItemNFeTeste a;
        a.codigo = s("NFE-A");
        // Equal to the default product value, so the item's stored value is 100.00 - 100.00 = 0.
        // This is the edge where a discount leaves nothing, and the zero must still be written.
        a.vDesc = s("100.00");
        // The origin digit goes in front of the two digits of the CST: origin 1 and CST 60 are
        // stored as 160.
        a.orig = 1;
        a.cst = s("60");
        ItemNFeTeste b;
        b.codigo = s("NFE-B");
        b.icms = ItemNFeTeste::Icms::ICMSSN102;
        b.ipi = ItemNFeTeste::Ipi::Trib;
        // A unit made of blanks only, which must be stored as "0" in the item and not as spaces.
        b.unidade = s("  ");
        ItemNFeTeste c;
        c.codigo = s("NFE-C");
        c.vDesc = s("0.01");
        // A one-cent discount on 10.00 gives 9.99, which would show a value rounded to whole units
        // or a discount that was ignored.
        c.vProd = s("10.00");
        n.itens = {a, b, c};
        return n;
    }

    //! saida() issued by the period's own taxpayer, so that the loading run accepts it.
    NFeTeste saidaPropria()
    {
        // Starts from saida() and replaces only the issuer's CNPJ and IE with those of the
        // period's identification row. The client and the three items stay the same, so the
        // expected item count of such a note is still 3.
        NFeTeste n = saida();
        cmd().linhas(s("SELECT T101_CNPJ, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"), {{"M", m()}},
                     [&](const TDataSet &ds) {
                         n.emitente.cnpj = ds.FieldByName(s("T101_CNPJ")).AsString();
                         n.emitente.ie = ds.FieldByName(s("T101_IE")).AsString();
                     });
        EXPECT_FALSE(n.emitente.cnpj.isEmpty());
        return n;
    }

    //! One file per note, numbered from pPrimeiro, in a folder of their own; the run's rows.
    static std::vector<ArquivoCarga> arquivos(const char *pPasta, const std::vector<NFeTeste> &pNotas)
    {
        // The file names follow the position in pNotas, starting at 1: the first note goes to
        // nota_1.xml whatever its nNF is. The returned rows are in the same order, so linhas[i]
        // always speaks of pNotas[i].
        const QString pasta = tempDir() + QLatin1Char('/') + QString::fromLatin1(pPasta);
        QDir().mkpath(pasta);
        std::vector<ArquivoCarga> linhas;
        for (size_t i = 0; i < pNotas.size(); ++i) {
            const QString caminho = pasta + s("/nota_%1.xml").arg(i + 1);
            // The file object lives for one turn of the loop, so its content is flushed and the
            // file closed before the loading run opens it.
            QFile f(caminho);
            EXPECT_TRUE(f.open(QIODevice::WriteOnly));
            f.write(escreveNFeTeste(pNotas[i]));
            linhas.push_back(ArquivoCarga{caminho});
        }
        return linhas;
    }

    //! The items stored for the document of that number (-1 when there is no such document).
    int itensDoDocumento(int pNumero)
    {
        // The document is counted first so that its absence can be told from a document without
        // items: -1 for the former, 0 for the latter. Two documents with the same number also give
        // -1, so a case that uses this helper needs numbers that are unique in the period.
        const QString n = QString::number(pNumero);
        if (conta(qPrintable(s("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = ") + n)) != 1)
            return -1;
        return conta(qPrintable(s("SELECT COUNT(*) FROM T309_DOCNFITEM i JOIN T301_DOCNF d ON d.T000_MOVIMENTO = i.T000_MOVIMENTO "
                                  "AND d.T001_SEQUENCIAL = i.T001_SEQUENCIAL WHERE d.T000_MOVIMENTO = :M AND d.T301_NUM_DOC = ")
                                + n));
    }
    //! Stored items of the period that belong to no document.
    int itensSemDocumento()
    {
        // An item is tied to its document by the pair T000_MOVIMENTO and T001_SEQUENCIAL. The
        // search starts from the items, because a join that starts from the documents could not
        // see rows whose document was undone or was not written.
        return conta("SELECT COUNT(*) FROM T309_DOCNFITEM i WHERE i.T000_MOVIMENTO = :M AND NOT EXISTS (SELECT 1 FROM T301_DOCNF d "
                     "WHERE d.T000_MOVIMENTO = i.T000_MOVIMENTO AND d.T001_SEQUENCIAL = i.T001_SEQUENCIAL)");
    }

    // Set by SetUpTestSuite and only borrowed: nothing in this class deletes it.
    static inline AmbienteGravacao *ambiente = nullptr;
    std::unique_ptr<trabalho::TComando> comando;
    // The status text of the last carrega() that got as far as Grava, or of a direct call to Grava
    // that was given this member.
    QString status;
};

// Loads one note three times with the same recorder. The first load must add the document and its
// registrations, the second must find it again and keep its key, and the third, with one item
// less, must remove the surplus row. Counts taken before the first load are the base for the later
// comparisons.
TEST_F(GravadorNFe, DocumentoItensECadastrosDaNota)
{
    TGravadorNFe g(dm(), ambiente->combos.get(), QDateTime(QDate(2015, 3, 2), QTime(8, 0)));
    const int participantes = conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M");
    const int naturezas = conta("SELECT COUNT(*) FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M");
    const int produtos = conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M");
    NFeTeste n = saida();
    // One day after the default issue date, so that the two dates cannot be confused: T301_DT_DOC
    // must come from the exit date, 2015-03-02, and not from the issue date, 2015-03-01.
    n.saiEnt = s("2015-03-02T08:00:00-04:00");
    ASSERT_EQ(carrega(n, g), QString());
    EXPECT_EQ(status, kMsgAdicionado);

    const QString doc = s("SELECT %1 FROM T301_DOCNF WHERE T000_MOVIMENTO = :M");
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), 1);
    EXPECT_EQ(valor(doc.arg(s("T301_CHV_NFE"))), chaveAcessoTeste(n));
    EXPECT_EQ(valor(doc.arg(s("T301_IND_OPER"))), s("1"));
    EXPECT_EQ(valor(doc.arg(s("T301_IND_EMIT"))), s("0"));
    EXPECT_EQ(valor(doc.arg(s("T301_COD_SIT"))), s("0"));
    EXPECT_EQ(valor(doc.arg(s("T301_SER"))), s("1"));
    EXPECT_EQ(valor(doc.arg(s("T301_NUM_DOC"))), s("5501"));
    EXPECT_TRUE(cmd().valor(doc.arg(s("T301_DT_EMIS")), {{"M", m()}}).isNull()) << "an exit has no issue date";
    EXPECT_EQ(cmd().valor(doc.arg(s("T301_DT_DOC")), {{"M", m()}}).toDate(), QDate(2015, 3, 2));
    EXPECT_TRUE(cmd().valor(doc.arg(s("T301_IND_CONV")), {{"M", m()}}).isNull());
    // Only the start of the participant's code is fixed here, the client's CNPJ. The code as
    // stored is then used to look the participant up, which also proves that the document points
    // to an existing row.
    const QString codPart = valor(doc.arg(s("T301_COD_PART")));
    EXPECT_TRUE(codPart.startsWith(kCnpjCliente)) << codPart.toStdString();
    EXPECT_EQ(cmd().valor(s("SELECT T110_IE FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND T110_COD_PART = :C"),
                          {{"M", m()}, {"C", FbValue(codPart)}}).toText(),
              kIeCliente);

    // Expected columns of one stored item. A null pointer in cst or aliqIpi means that no value is
    // expected there, as opposed to a zero.
    struct Item
    {
        int numero;
        const char *vlItem;
        const char *cst;
        const char *unidade;
        const char *aliqIpi;
    };
    // Item 1: 100.00 - 100.00 = 0, and origin 1 with CST 60 gives 160. Item 2: full value of 100,
    // no CST because the Simples Nacional group has none, the blank unit turned into 0, and IPI at
    // 10. Item 3: 10.00 - 0.01 = 9.99, and origin 0 with CST 00 gives 000.
    const Item itens[] = {{1, "0", "160", "UN", nullptr}, {2, "100", nullptr, "0", "10"}, {3, "9.99", "000", "UN", nullptr}};
    for (const Item &i : itens) {
        const QString item = s("SELECT %1 FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T309_NUM_ITEM = ") + QString::number(i.numero);
        // Compared as numbers, since the column's text may carry a fixed number of decimals: 0 and
        // 0.00 are the same value here.
        EXPECT_DOUBLE_EQ(valor(item.arg(s("T309_VL_ITEM"))).toDouble(), QString::fromLatin1(i.vlItem).toDouble()) << i.numero;
        const FbValue cst = cmd().valor(item.arg(s("T309_CST")), {{"M", m()}});
        EXPECT_EQ(cst.isNull() ? QString() : cst.toText(), QString::fromLatin1(i.cst ? i.cst : "")) << i.numero;
        EXPECT_EQ(valor(item.arg(s("T309_UNID"))), QString::fromLatin1(i.unidade)) << i.numero;
        const FbValue ipi = cmd().valor(item.arg(s("T309_ALIQ_IPI")), {{"M", m()}});
        if (i.aliqIpi)
            EXPECT_DOUBLE_EQ(ipi.toText().toDouble(), QString::fromLatin1(i.aliqIpi).toDouble()) << i.numero;
        else
            EXPECT_TRUE(ipi.isNull()) << i.numero;
        EXPECT_TRUE(cmd().valor(item.arg(s("T309_IND_AP")), {{"M", m()}}).isNull()) << i.numero;
    }
    // One participant more although the note names two parties: only the other side, here the
    // client, is registered, not the taxpayer. Each of the three items brings a product code of
    // its own, hence produtos + 3.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), participantes + 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M"), produtos + 3);
    const int naturezasDepois = conta("SELECT COUNT(*) FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M");
    // An upper limit and not an exact count, because the imported period may already hold this
    // nature. The number found now is the exact reference for the second load.
    EXPECT_LE(naturezasDepois, naturezas + 1);
    EXPECT_EQ(valor(s("SELECT T112_DESCR_ITEM FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-A'")),
              s("PRODUTO DE TESTE"));

    // The same file again: updated in place, nothing registered twice.
    const QString sequencial = valor(doc.arg(s("T001_SEQUENCIAL")));
    ASSERT_EQ(carrega(n, g), QString());
    EXPECT_EQ(status, kMsgAtualizado);
    // An unchanged key proves that the row was updated. Deleting and inserting it again would also
    // leave one document, but under another T001_SEQUENCIAL.
    EXPECT_EQ(valor(doc.arg(s("T001_SEQUENCIAL"))), sequencial);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"), 3);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), participantes + 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M"), produtos + 3);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M"), naturezasDepois);

    // A reload with fewer items keeps the document and drops the items it lacks.
    n.itens.pop_back();
    ASSERT_EQ(carrega(n, g), QString());
    EXPECT_EQ(status, kMsgAtualizado);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"), 2);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T309_NUM_ITEM = 3"), 0);
}

// A note without an element that identifies the document is refused, naming the element, and
// the note stored under the same access key keeps its values; a reload that lacks an optional
// value keeps the stored one.
TEST_F(GravadorNFe, NotaSemElementoObrigatorioRecusadaERecargaNaoApaga)
{
    TGravadorNFe g(dm(), ambiente->combos.get(), QDateTime(QDate(2015, 3, 2), QTime(8, 0)));
    NFeTeste n = saida();
    // An entry is used because T301_DT_EMIS stays null for an exit. In SQL a null operand makes a
    // whole || chain null, and the comparison text below would then be lost.
    n.tpNF = 0;
    n.nNF = 6601;
    ASSERT_EQ(carrega(n, g), QString());
    // Six columns are joined into one text, so a single comparison later shows a change in any of
    // them.
    const QString doc = s("SELECT T301_COD_MOD || '|' || T301_SER || '|' || T301_NUM_DOC || '|' || T301_DT_EMIS || '|' || "
                          "T301_CHV_NFE || '|' || T301_IND_PGTO FROM T301_DOCNF WHERE T000_MOVIMENTO = :M");
    const QString guardado = valor(doc);
    ASSERT_EQ(guardado, s("55|1|6601|2015-03-01|") + chaveAcessoTeste(n) + s("|0"));

    // The note's text without one element (or the access key's attribute).
    const auto sem = [&](const char *pElemento) {
        // Works on the text of the note. The pattern allows a namespace prefix and wants the
        // closing bracket right after the name, so removing mod does not touch an element whose
        // name merely begins with mod. It matches only elements that hold plain text, not groups
        // with children.
        QString xml = QString::fromUtf8(escreveNFeTeste(n));
        const QString nome = QString::fromLatin1(pElemento);
        if (nome == u"Id")
            xml.remove(QRegularExpression(s(" Id=\"[^\"]*\"")));
        else
            xml.remove(QRegularExpression(s("<(\\w+:)?%1>[^<]*</(\\w+:)?%1>").arg(nome)));
        // Guards the helper itself: if the pattern matched nothing, the complete note would be
        // read, and the indPag check below would pass without having tested a reload that lacks
        // the indicator.
        EXPECT_NE(xml.toUtf8(), escreveNFeTeste(n)) << pElemento;
        return xml.toUtf8();
    };
    // Reads without storing. The set of known products is empty and the list of new ones is
    // dropped, because these checks are about the reader's result and the fields it fills in pDoc.
    const auto le = [&](const QByteArray &pXml, TA_ArquivoNFe &pDoc) {
        ArvoreXml x;
        EXPECT_TRUE(x.carregar(pXml));
        std::vector<ProdutoNovo> novos;
        return lerArquivoNFe(x, pDoc, {}, novos);
    };
    // The group is the name the message must give as the element's parent. For Id, an attribute,
    // that is infNFe, the element that carries it.
    const struct
    {
        const char *elemento, *grupo;
    } obrigatorios[] = {{"nNF", "ide"}, {"mod", "ide"}, {"serie", "ide"}, {"dhEmi", "ide"}, {"Id", "infNFe"}};
    for (const auto &c : obrigatorios) {
        TA_ArquivoNFe d;
        EXPECT_EQ(le(sem(c.elemento), d),
                  s("Arquivo não contém o elemento obrigatório \"%1\" do grupo \"%2\"").arg(s(c.elemento), s(c.grupo)));
    }
    // The refusals come from the reader, so Grava was not called for those notes, and the stored
    // row must read exactly as it did before them.
    EXPECT_EQ(valor(doc), guardado);

    // The payment indicator left out of a reload: the document is updated, the indicator kept.
    TA_ArquivoNFe d;
    ASSERT_EQ(le(sem("indPag"), d), QString());
    status.clear();
    std::vector<ProdutoNovo> novos;
    // The list of new products can be empty: the note's products were stored by the first load.
    ASSERT_EQ(g.Grava(d, novos, status), QString());
    EXPECT_EQ(status, kMsgAtualizado);
    // The saved text ends in "|0", the payment indicator of the first load, so equality shows that
    // the missing value was not written over it as null.
    EXPECT_EQ(valor(doc), guardado);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), 1);
}

// Each supplier's note is loaded twice, to show that the participant is found again whatever its
// IE looks like. A lookup that failed for an exempt or empty IE would add a second participant at
// the second turn.
TEST_F(GravadorNFe, ParticipanteDeCadaForma)
{
    TGravadorNFe g(dm(), ambiente->combos.get(), QDateTime::currentDateTime());
    struct Caso
    {
        const char *nome;
        QString cnpj;
        QString ie;
        int nNF;
    };
    // One number from two suppliers, a supplier exempt of IE and one without IE: entries of the taxpayer.
    const Caso casos[] = {
        {"fornecedor com IE", kCnpjFornecedor, ieTeste(s("0511111")), 700},
        {"outro fornecedor, mesmo número", cnpjTeste(s("223334440001")), ieTeste(s("0522222")), 700},
        {"fornecedor ISENTO", cnpjTeste(s("334445550001")), s("ISENTO"), 701},
        {"fornecedor sem IE", cnpjTeste(s("445556660001")), QString(), 702},
    };
    for (const Caso &c : casos) {
        NFeTeste n;
        // With tpNF 0 the supplier is the issuer and the taxpayer the addressee, so the
        // participant to register is taken from the issuer, the opposite of saida().
        n.tpNF = 0;
        n.nNF = c.nNF;
        n.natOp = s("COMPRA");
        n.emitente.cnpj = c.cnpj;
        n.emitente.ie = c.ie;
        n.destinatario.cnpj = kCnpjContribuinte;
        n.destinatario.ie = kIeContribuinte;
        n.itens[0].cfop = s("5102");
        const int antes = conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M");
        for (int vez = 0; vez < 2; ++vez) {
            ASSERT_EQ(carrega(n, g), QString()) << c.nome;
            EXPECT_EQ(status, vez == 0 ? kMsgAdicionado : kMsgAtualizado) << c.nome;
        }
        EXPECT_EQ(conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), antes + 1) << c.nome;
        const FbValue ie = cmd().valor(s("SELECT T110_IE FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND T110_CNPJ = :C"),
                                       {{"M", m()}, {"C", FbValue(c.cnpj)}});
        // The word ISENTO is not kept as an IE: the column is expected to be empty, just as for
        // the supplier without one. Null and empty text count as the same here.
        EXPECT_EQ(ie.isNull() ? QString() : ie.toText(), c.ie == u"ISENTO" ? QString() : c.ie) << c.nome;
    }
    // Number 700 came from two suppliers and must give two documents, so the number alone does not
    // identify a document. With 701 and 702 the period holds four, although eight loads were made.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = 700"), 2);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), 4);

    // An addressee of an exit without name and country: the message names both columns.
    NFeTeste semNome = saida();
    // A CNPJ that no other case uses, so the participant has to be created, and that is where its
    // required columns are needed.
    semNome.destinatario.cnpj = cnpjTeste(s("556667770001"));
    QByteArray xml = escreveNFeTeste(semNome);
    xml.replace("<xNome>CLIENTE RIO NEGRO LTDA</xNome>", "");
    ArvoreXml x;
    // Only cPais is removed and xPais stays, so the country's name alone must not count as its
    // code. The assertion on CodPais further down shows that the replacement did take place.
    ASSERT_TRUE(x.carregar(xml.replace("<cPais>1058</cPais><xPais>BRASIL</xPais><fone>9232345678</fone></enderDest>",
                                       "<xPais>BRASIL</xPais><fone>9232345678</fone></enderDest>")));
    TA_ArquivoNFe doc;
    std::vector<ProdutoNovo> novos;
    ASSERT_EQ(lerArquivoNFe(x, doc, {}, novos), QString());
    ASSERT_FALSE(doc.E_Destinatario->CodPais.has_value());
    // The missing columns are gathered into one message instead of stopping at the first, and the
    // message starts with the record being written, 0150 for the participant.
    EXPECT_EQ(g.Grava(doc, novos, status),
              s("Erro na gravação do 0150 - Os campos obrigatórios T110_NOME, T110_COD_PAIS precisam ser preenchido no arquivo"));
}

// Notes whose CFOP and municipality a sample of the tables would lack load: the layout carries every
// CFOP with its operation class and every IBGE municipality.
TEST_F(GravadorNFe, NotasComCfopsEMunicipiosDaTabelaPublicaCarregam)
{
    TGravadorNFe g(dm(), ambiente->combos.get(), QDateTime::currentDateTime());
    struct Caso
    {
        const char *cfop;
        const char *municipio; //!< the addressee's, IBGE
        int nNF;
    };
    // The CFOPs begin with 5 or 6, as exits require, to agree with the note that saida() builds.
    // Each case has its own number so that its document can be counted alone.
    const Caso casos[] = {{"6101", "4319901", 9101}, {"6401", "3205101", 9102}, {"5401", "1504208", 9103}, {"5405", "4108809", 9104}};
    for (const Caso &c : casos) {
        NFeTeste n = saida();
        n.nNF = c.nNF;
        n.destinatario.cMun = s(c.municipio);
        for (ItemNFeTeste &i : n.itens)
            i.cfop = s(c.cfop);
        ASSERT_EQ(carrega(n, g), QString()) << c.cfop;
        EXPECT_EQ(status, kMsgAdicionado) << c.cfop;
        // Kept in a named variable because conta() takes a raw pointer into its buffer.
        const QByteArray sql = "SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = " + QByteArray::number(c.nNF);
        EXPECT_EQ(conta(sql.constData()), 1) << c.cfop;
    }
}

// Breaks the note halfway, when its document and first item have already passed the hook.
// Participant and product counts are compared as well, since those registrations belong to the
// same unit of work as the document.
TEST_F(GravadorNFe, FalhaNumItemNaoDeixaNadaDoDocumento)
{
    TGravadorNFe g(dm(), ambiente->combos.get(), QDateTime::currentDateTime());
    const int participantes = conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M");
    const int produtos = conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M");
    NFeTeste n = saida();
    // The client and the first product are codes of this case's own, so the note has something to
    // register and the unchanged counts afterwards mean that it was undone.
    n.destinatario.cnpj = cnpjTeste(s("667778880001"));
    n.itens[0].codigo = s("NFE-FALHA");
    int itens = 0;
    // AntesDeGravar is called with the table's name before a write. The counter goes up only for
    // items: the first call makes it 1 and passes, the second makes it 2 and throws. Throwing
    // EDatabaseError makes it look like a refusal by the database, which Grava returns as text.
    g.AntesDeGravar = [&](const QString &pTabela) {
        if (pTabela == u"T309_DOCNFITEM" && ++itens == 2)
            throw EDatabaseError(s("falha de teste no segundo item"));
    };
    EXPECT_EQ(carrega(n, g), s("Erro na gravação do C300 - falha de teste no segundo item"));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), participantes);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M"), produtos);

    // The next file of the run loads.
    g.AntesDeGravar = nullptr;
    // The same recorder is used again, so the failure must not leave it or the connection in a
    // state that blocks the next note. The status must be that of an added document, as nothing
    // remained to update.
    ASSERT_EQ(carrega(n, g), QString());
    EXPECT_EQ(status, kMsgAdicionado);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"), 3);
}

// FinalizaCarga does three things: it marks the period's documents, gives products without a unit
// the unit "0", and asks for the reclassification. The flag is set to N before each run, so the S
// found afterwards can only come from that run.
TEST_F(GravadorNFe, FimDaCargaMarcaDocumentosProdutosEReclassificacao)
{
    TGravadorNFe g(dm(), ambiente->combos.get(), QDateTime::currentDateTime());
    ASSERT_EQ(carrega(saida(), g), QString());
    {
        trabalho::TTransacao t(dm().sqlCon);
        // The two forms of a missing unit, null and blanks, are set on separate products, since a
        // test for only one of them would leave the other unfilled.
        cmd().executa(s("UPDATE T112_PRODUTO SET T112_UNID = NULL WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-A'"), {{"M", m()}});
        cmd().executa(s("UPDATE T112_PRODUTO SET T112_UNID = '  ' WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-B'"), {{"M", m()}});
        t.confirma();
    }
    dm().ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'N'));
    TGravadorNFe::FinalizaCarga(dm());
    // IS DISTINCT FROM also counts null marks. With a plain <> those rows would yield null, drop
    // out of the count, and hide the very documents that were not marked.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_IND_CONV IS DISTINCT FROM 'S'"), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND (T112_UNID IS NULL OR TRIM(T112_UNID) = '')"), 0);
    EXPECT_EQ(valor(s("SELECT T112_UNID FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-B'")), s("0"));
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), QChar(u'S'));

    // A run that loads nothing still does all three.
    {
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("UPDATE T301_DOCNF SET T301_IND_CONV = NULL WHERE T000_MOVIMENTO = :M"), {{"M", m()}});
        t.confirma();
    }
    dm().ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'N'));
    TGravadorNFe::FinalizaCarga(dm());
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_IND_CONV = 'S'"), 1);
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), QChar(u'S'));

    // The documents' status refused: told in its message; the units and the reclassification go on.
    const auto ddl = [&](const char *pSql) {
        // Each definition is committed on its own, because Firebird puts a metadata change into
        // effect at commit.
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s(pSql));
        t.confirma();
    };
    {
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("UPDATE T301_DOCNF SET T301_IND_CONV = NULL WHERE T000_MOVIMENTO = :M"), {{"M", m()}});
        cmd().executa(s("UPDATE T112_PRODUTO SET T112_UNID = NULL WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-A'"), {{"M", m()}});
        t.confirma();
    }
    ddl("CREATE EXCEPTION E_TESTE_FIM_CARGA 'situação recusada pelo teste'");
    // The trigger refuses updates of the documents only. The change of units goes to another
    // table, which lets the case tell whether the later steps go on after the first one fails.
    ddl("CREATE TRIGGER TG_TESTE_FIM_CARGA FOR T301_DOCNF BEFORE UPDATE AS BEGIN EXCEPTION E_TESTE_FIM_CARGA; END");
    dm().ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'N'));
    const QString erro = TGravadorNFe::FinalizaCarga(dm());
    // Both objects are removed before the checks, so the trigger does not block the updates that
    // follow. The trigger goes first because it depends on the exception.
    ddl("DROP TRIGGER TG_TESTE_FIM_CARGA");
    ddl("DROP EXCEPTION E_TESTE_FIM_CARGA");
    EXPECT_TRUE(erro.startsWith(s("Erro ao atualizar dados | detalhes:"))) << erro.toStdString();
    EXPECT_TRUE(erro.contains(s("recusada pelo teste"))) << erro.toStdString();
    // The mark is still null, which proves that the update was really refused; the next two checks
    // show that the unit and the flag were set all the same.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_IND_CONV IS NULL"), 1);
    EXPECT_EQ(valor(s("SELECT T112_UNID FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-A'")), s("0"));
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), QChar(u'S'));

    // A loading run whose only file is refused ends the same way.
    const QString arquivo = tempDir() + s("/fim_carga_recusada.xml");
    {
        QFile f(arquivo);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // Well-formed XML without an NFe element: it passes the parser and is refused afterwards
        // for its content, unlike a broken file.
        f.write("<nfeProc><protNFe/></nfeProc>");
    }
    {
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s("UPDATE T112_PRODUTO SET T112_UNID = ' ' WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-A'"), {{"M", m()}});
        t.confirma();
    }
    dm().ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'N'));
    std::vector<ArquivoCarga> recusada{ArquivoCarga{arquivo}};
    TCargaNFe carga(dm(), ambiente->combos.get());
    QString erroFinal;
    // A refused file does not change the closing text: its reason is in its own row's situacao,
    // while erroFinal is for the steps at the end of the run and stays empty here.
    EXPECT_EQ(carga.Executa(recusada, erroFinal), s("Processo concluído."));
    EXPECT_EQ(recusada[0].situacao, s("Mídia inválida para este processamento"));
    EXPECT_EQ(erroFinal, QString());
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_IND_CONV IS NULL"), 0);
    EXPECT_EQ(valor(s("SELECT T112_UNID FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-A'")), s("0"));
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), QChar(u'S'));
}

// Duplicates a unique index refuses, the document's or an item's, go into the run's report: made
// for the user only, its heading once, then each refused statement with its values.
TEST_F(GravadorNFe, RelatorioDeDuplicados)
{
    const auto ddl = [&](const char *pSql) {
        trabalho::TTransacao t(dm().sqlCon);
        cmd().executa(s(pSql));
        t.confirma();
    };
    // Neither index belongs to the tables as the other cases use them. The first makes the
    // document's number unique in the period whoever issued it, and the second allows a product
    // only once per document, so that ordinary notes can cause both refusals.
    ddl("CREATE UNIQUE INDEX IX_TESTE_DUP_DOC ON T301_DOCNF (T000_MOVIMENTO, T301_NUM_DOC)");
    ddl("CREATE UNIQUE INDEX IX_TESTE_DUP_ITEM ON T309_DOCNFITEM (T000_MOVIMENTO, T001_SEQUENCIAL, T309_COD_ITEM)");
    // Drops the indexes when the case ends, including an early return from a failed ASSERT. Left
    // in place, they would refuse notes that other cases expect to load, such as the two documents
    // numbered 700.
    struct Desfaz
    {
        std::function<void()> f;
        ~Desfaz() { f(); }
    } desfaz{[&] {
        ddl("DROP INDEX IX_TESTE_DUP_DOC");
        ddl("DROP INDEX IX_TESTE_DUP_ITEM");
    }};

    // The date and time are fixed because they form the report's name and its second line:
    // 2015-03-02 08:00:05 becomes "relatorio02-03-2015 08-00-05.txt".
    TGravadorNFe g(dm(), ambiente->combos.get(), QDateTime(QDate(2015, 3, 2), QTime(8, 0, 5)));
    ASSERT_TRUE(g.ArquivoRelatorio().endsWith(s("/Dados/relatorio02-03-2015 08-00-05.txt"))) << g.ArquivoRelatorio().toStdString();
    // With a fixed name, a report left by an earlier execution would be taken for this one's and
    // break the check that no report exists yet.
    QFile::remove(g.ArquivoRelatorio());
    const auto entrada = [](const QString &pCnpj, const QString &pIe, int pNumero) {
        NFeTeste n;
        n.tpNF = 0;
        n.nNF = pNumero;
        n.emitente.cnpj = pCnpj;
        n.emitente.ie = pIe;
        n.destinatario.cnpj = kCnpjContribuinte;
        n.destinatario.ie = kIeContribuinte;
        n.itens[0].cfop = s("5102");
        return n;
    };
    ASSERT_EQ(carrega(entrada(kCnpjFornecedor, ieTeste(s("0511111")), 900), g), QString());
    EXPECT_FALSE(QFile::exists(g.ArquivoRelatorio())) << "no report without a refusal";

    // The same number from another supplier: the index refuses the document.
    const QString erroDoc = carrega(entrada(cnpjTeste(s("223334440001")), ieTeste(s("0522222")), 900), g);
    EXPECT_TRUE(erroDoc.startsWith(s("Erro na gravação do C020 - registro único duplicado (Detalhes: "))) << erroDoc.toStdString();
    EXPECT_TRUE(erroDoc.contains(s("IX_TESTE_DUP_DOC"))) << erroDoc.toStdString();
    // Two items of one product: the index refuses the second, and nothing of the note stays.
    NFeTeste itensIguais = entrada(kCnpjFornecedor, ieTeste(s("0511111")), 901);
    // The copy has the same product code but becomes item 2, so the item index refuses it after
    // the document and item 1 have been written. That is the number expected in the report's
    // second block.
    itensIguais.itens.push_back(itensIguais.itens[0]);
    const QString erroItem = carrega(itensIguais, g);
    EXPECT_TRUE(erroItem.startsWith(s("Erro na gravação do C300 - registro único duplicado (Detalhes: "))) << erroItem.toStdString();
    // Only note 900 from the first supplier remains, with its single item.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), 1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"), 1);

    QFile f(g.ArquivoRelatorio());
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // The group's and others' read and write bits are masked out of the permissions, and the
    // result must be empty.
    EXPECT_EQ(f.permissions() & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    EXPECT_TRUE(f.permissions().testFlag(QFileDevice::ReadOwner));
    const QStringList linhas = QString::fromLatin1(f.readAll()).split(s("\r\n"));
    // Four heading lines, two blocks of five lines and one empty piece after the last line break:
    // 4 + 2 * 5 + 1 = 15. A heading written again for the second refusal would change this count.
    ASSERT_EQ(linhas.size(), 4 + 2 * 5 + 1) << linhas.join(u'\n').toStdString();
    EXPECT_EQ(linhas[0], QString(53, u'-') + s("Análise das notas que não foram adicionadas por duplicidade do índice") + QString(63, u'-'));
    EXPECT_EQ(linhas[1], s("Início do processamento: 02/03/2015 08:00:05"));
    EXPECT_EQ(linhas[2], QString());
    EXPECT_EQ(linhas[3], QString(91, u'-') + s("INÍCIO") + QString(89, u'-'));
    const QString movimento = QString::number(ambiente->movimento);
    const struct
    {
        const char *registro;
        QString erro;
        const char *valor; // one of the statement's values, as the report shows it
    } blocos[] = {{"C020", erroDoc, "T301_NUM_DOC : 900 | "}, {"C300", erroItem, "T309_NUM_ITEM : 2 | "}};
    for (int b = 0; b < 2; ++b) {
        // The first block takes indexes 4 to 8 and the second 9 to 13; index 14 is the empty piece
        // at the end.
        const int i = 4 + 5 * b;
        EXPECT_EQ(linhas[i], QString()) << blocos[b].registro;
        EXPECT_EQ(linhas[i + 1], QString(187, u'-')) << blocos[b].registro;
        // The report carries the very text that the load returned, so the message shown for a note
        // can be searched for in the report.
        EXPECT_EQ(linhas[i + 2], blocos[b].erro) << blocos[b].registro;
        EXPECT_TRUE(linhas[i + 3].startsWith(s("|T000_MOVIMENTO : ") + movimento + s(" | "))) << linhas[i + 3].toStdString();
        EXPECT_TRUE(linhas[i + 3].contains(s(blocos[b].valor))) << linhas[i + 3].toStdString();
        EXPECT_EQ(linhas[i + 4], QString(187, u'-')) << blocos[b].registro;
    }
    EXPECT_EQ(linhas.back(), QString());
    f.close();
    QFile::remove(g.ArquivoRelatorio());

    // A loading run with a refused duplicate ends with the message naming its report.
    QString cnpj, ie;
    cmd().linhas(s("SELECT T101_CNPJ, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"), {{"M", m()}}, [&](const TDataSet &ds) {
        cnpj = ds.FieldByName(s("T101_CNPJ")).AsString();
        ie = ds.FieldByName(s("T101_IE")).AsString();
    });
    const QString pasta = tempDir() + s("/carga_duplicados");
    QDir().mkpath(pasta);
    std::vector<ArquivoCarga> arquivos;
    // Two suppliers send the same number, 902, so the first note is stored and the second is
    // refused by the document index within one run.
    for (const char *fornecedor : {"334445550001", "445556660001"}) {
        NFeTeste n = entrada(cnpjTeste(s(fornecedor)), ieTeste(s("0533333")), 902);
        n.destinatario.cnpj = cnpj;
        n.destinatario.ie = ie;
        QFile nota(pasta + s("/nota_%1.xml").arg(QString::fromLatin1(fornecedor)));
        ASSERT_TRUE(nota.open(QIODevice::WriteOnly));
        nota.write(escreveNFeTeste(n));
        arquivos.push_back(ArquivoCarga{nota.fileName()});
    }
    TCargaNFe carga(dm(), ambiente->combos.get());
    QString erroFinal;
    const QString fim = carga.Executa(arquivos, erroFinal);
    EXPECT_EQ(arquivos[0].situacao, kMsgAdicionado);
    EXPECT_TRUE(arquivos[1].situacao.startsWith(s("Erro: Não foi possível adicionar a nota (Erro na gravação do C020 - registro único "
                                                  "duplicado")))
        << arquivos[1].situacao.toStdString();
    // Only refused duplicates change the closing text to this one. A note that fails for another
    // reason, as in DocumentoRuimNoMeioDoGrupoSaiSozinho, leaves the plain "Processo concluído.".
    EXPECT_EQ(fim, s("Processo concluído com alguns erros.\r\nMais detalhes no relatório gerado em:\r\n") + carga.ArquivoRelatorio());
    EXPECT_TRUE(QFile::exists(carga.ArquivoRelatorio()));
    QFile::remove(carga.ArquivoRelatorio());
}

// A run over a list of files: each gets its status, a failed one does not stop the others, and
// the file name plays no part in telling a cancellation.
TEST_F(GravadorNFe, DocumentoRuimNoMeioDoGrupoSaiSozinho)
{
    // Five notes in groups of two stored notes: the second fails at its second item, so its group
    // holds a stored note before it and one after it; the last two make the second group.
    std::vector<NFeTeste> notas;
    for (int i = 0; i < 5; ++i) {
        NFeTeste n = saidaPropria();
        n.nNF = 7701 + i;
        notas.push_back(n);
    }
    // The bad note has a client and a product of its own, which must not stay either.
    const QString cnpjNovo = cnpjTeste(s("445556660001"));
    // A client and a product that belong to the failing note alone, so their absence can be
    // checked apart from the registrations shared by the good notes.
    notas[1].destinatario.cnpj = cnpjNovo;
    notas[1].itens[0].codigo = s("NFE-GRUPO-RUIM");
    std::vector<ArquivoCarga> linhas = arquivos("grupo_com_ruim", notas);
    const int participantes = conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M");

    TCargaNFe carga(dm(), ambiente->combos.get());
    // The limit counts stored notes, and a failed one does not use up a place. Note 1 makes one,
    // note 2 fails, note 3 makes two and closes the group; notes 4 and 5 fill the next group.
    carga.DocumentosPorTransacao = 2;
    int documento = 0, itens = 0;
    std::vector<qint64> transacoes; // the transaction each note is written in
    // Relies on the document being written before its items: each T301_DOCNF call starts a new
    // note and sets the item counter back to zero, so the error hits exactly the second item of
    // the second note.
    carga.AntesDeGravar = [&](const QString &pTabela) {
        if (pTabela == u"T301_DOCNF") {
            ++documento;
            itens = 0;
            // Asked over the connection the run itself uses, while its transaction is open, so the
            // number is that of the transaction the note is about to be written in. RDB$DATABASE
            // has a single row, which makes it fit for reading a context value.
            transacoes.push_back(cmd().valor(s("SELECT CURRENT_TRANSACTION FROM RDB$DATABASE"), {}).toInt64());
        }
        if (pTabela == u"T309_DOCNFITEM" && ++itens == 2 && documento == 2)
            throw EDatabaseError(s("falha de teste no meio do grupo"));
    };
    QString erroFinal;
    EXPECT_EQ(carga.Executa(linhas, erroFinal), s("Processo concluído."));
    ASSERT_EQ(transacoes.size(), 5u);
    // The failed note shares the transaction with the notes before and after it, so it was undone
    // by itself and the transaction went on. The change of number comes between the third and
    // fourth notes.
    EXPECT_EQ(transacoes[0], transacoes[1]);
    EXPECT_EQ(transacoes[0], transacoes[2]);
    EXPECT_NE(transacoes[2], transacoes[3]);
    EXPECT_EQ(transacoes[3], transacoes[4]);
    EXPECT_FALSE(dm().sqlCon.InTransaction()) << "the last group is committed";

    const QString falhou = s("Erro: Não foi possível adicionar a nota (Erro na gravação do C300 - falha de teste no meio do grupo)");
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(linhas[i].situacao, i == 1 ? falhou : kMsgAdicionado) << i;
        // The failing note gives -1, no document at all, and not 0, which would mean a document
        // left without its items.
        EXPECT_EQ(itensDoDocumento(7701 + i), i == 1 ? -1 : 3) << i;
    }
    EXPECT_EQ(itensSemDocumento(), 0);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM = 'NFE-GRUPO-RUIM'"), 0);
    EXPECT_EQ(cmd().valor(s("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND T110_CNPJ = :C"),
                          {{"M", m()}, {"C", FbValue(cnpjNovo)}}).toInt(),
              0);
    // The four good notes share one client, which may already be registered, so at most one
    // participant is new.
    EXPECT_LE(conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M"), participantes + 1);
    // The keys reserved for the run and not used go back: the counters end at the last key stored.
    TTabelaAutoIncremento &gerador = dm().GeradorChaves();
    const QString p = trabalho::p7(ambiente->movimento);
    // A counter is kept under the period's prefix joined to the table's name. Equality with the
    // highest stored key also shows that it did not fall below a key in use, which would make a
    // later load repeat keys.
    EXPECT_EQ(gerador.getID(p + s("T301_DOCNF"), s("T001_SEQUENCIAL")),
              conta("SELECT MAX(T001_SEQUENCIAL) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"));
    EXPECT_EQ(gerador.getID(p + s("T309_DOCNFITEM"), s("T002_1_INCREMENTO")),
              conta("SELECT MAX(T002_1_INCREMENTO) FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M"));

    // A second load of the five: the four update in place, the bad one is added now.
    carga.AntesDeGravar = nullptr;
    // The rows of the first run are passed again, so the earlier texts in situacao must be
    // replaced. Note 2 now adds its document, as nothing of it was left to find.
    EXPECT_EQ(carga.Executa(linhas, erroFinal), s("Processo concluído."));
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(linhas[i].situacao, i == 1 ? kMsgAdicionado : kMsgAtualizado) << i;
        EXPECT_EQ(itensDoDocumento(7701 + i), 3) << i;
    }
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), 5);
}

TEST_F(GravadorNFe, CargaInterrompidaGuardaOsDocumentosInteiros)
{
    // Groups of two; the run is left by an error at the first item of the fourth note: the first
    // group is committed, the third note (whole, in the open group) is kept, the fourth leaves
    // nothing and the fifth is not reached.
    std::vector<NFeTeste> notas;
    for (int i = 0; i < 5; ++i) {
        NFeTeste n = saidaPropria();
        n.nNF = 7801 + i;
        notas.push_back(n);
    }
    std::vector<ArquivoCarga> linhas = arquivos("grupo_interrompido", notas);
    TCargaNFe carga(dm(), ambiente->combos.get());
    carga.DocumentosPorTransacao = 2;
    int documento = 0;
    // No item counter is needed here: the error comes at the first item once the fourth document
    // has begun. It is a std::runtime_error and not an EDatabaseError, so it leaves Executa
    // instead of becoming the note's status.
    carga.AntesDeGravar = [&](const QString &pTabela) {
        if (pTabela == u"T301_DOCNF")
            ++documento;
        if (pTabela == u"T309_DOCNFITEM" && documento == 4)
            throw std::runtime_error("interrompida");
    };
    QString erroFinal;
    EXPECT_THROW(carga.Executa(linhas, erroFinal), std::runtime_error);
    // On its way out the run must close the open transaction, keeping the third note and dropping
    // the unfinished fourth. An open one would hold the connection and leave the third note's fate
    // undecided.
    EXPECT_FALSE(dm().sqlCon.InTransaction());
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(itensDoDocumento(7801 + i), i < 3 ? 3 : -1) << i;
    EXPECT_EQ(itensSemDocumento(), 0);
    EXPECT_EQ(linhas[2].situacao, kMsgAdicionado);
    // The waiting text shows that the fifth row was prepared but its file was not reached.
    EXPECT_EQ(linhas[4].situacao, kMsgAguardando);
}

// One run over a mixed list, where accepted files stand between refused ones. Each row's status is
// checked, then the rows stored for the accepted notes, then the period's totals, so damage done
// by a refused file to its neighbours would show.
TEST_F(GravadorNFe, CargaDeUmaListaDeArquivos)
{
    QString cnpj, cpf, ie;
    cmd().linhas(s("SELECT T101_CNPJ, T101_CPF, T101_IE FROM T101_IDENTIFICACAO WHERE T000_MOVIMENTO = :M"), {{"M", m()}},
                 [&](const TDataSet &ds) {
                     cnpj = ds.FieldByName(s("T101_CNPJ")).AsString();
                     cpf = ds.FieldByName(s("T101_CPF")).AsString();
                     ie = ds.FieldByName(s("T101_IE")).AsString();
                 });
    ASSERT_FALSE(cnpj.isEmpty());
    const QString pasta = tempDir() + s("/carga_lista");
    QDir().mkpath(pasta);
    // Writes one file and returns its path. The file is closed on return, before the run reads it.
    const auto grava = [&](const char *pNome, const QByteArray &pConteudo) {
        const QString caminho = pasta + QLatin1Char('/') + QString::fromLatin1(pNome);
        QFile f(caminho);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(pConteudo);
        return caminho;
    };
    NFeTeste saidaPropria = saida();
    saidaPropria.emitente.cnpj = cnpj;
    saidaPropria.emitente.ie = ie;
    NFeTeste entradaPropria = saidaPropria;
    entradaPropria.tpNF = 0;
    entradaPropria.nNF = 9100;
    // The taxpayer becomes the addressee and the client the issuer, which is what an entry needs.
    // It works because the copy was made after the period's identification had been put into the
    // issuer.
    std::swap(entradaPropria.emitente, entradaPropria.destinatario);
    NFeTeste outraIe = saidaPropria;
    outraIe.nNF = 9200;
    // The CNPJ is still the taxpayer's and only the IE differs, yet the exit is refused: both must
    // match the period for the issuer to be accepted.
    outraIe.emitente.ie = ieTeste(s("0599999"));
    NFeTeste semTotal = saidaPropria;
    semTotal.nNF = 9300;
    semTotal.omitir = s("total");
    // 3.10: an entry whose dhSaiEnt is a day after dhEmi, an exit without dhSaiEnt; 2.00 without dSaiEnt.
    NFeTeste entrada310 = entradaPropria;
    entrada310.versao = s("3.10");
    entrada310.nNF = 9400;
    entrada310.saiEnt = s("2015-03-02T08:00:00-04:00");
    NFeTeste saida310 = saidaPropria;
    saida310.versao = s("3.10");
    saida310.nNF = 9401;
    NFeTeste saida310SaiEnt = saida310;
    saida310SaiEnt.nNF = 9402;
    saida310SaiEnt.saiEnt = s("2015-03-02T08:00:00-04:00");
    NFeTeste saida200 = saidaPropria;
    saida200.versao = s("2.00");
    saida200.nNF = 9403;
    // Simples Nacional with IPI not taxed (CST 53); an import without additions; a number with a comma.
    NFeTeste ipint = saidaPropria;
    ipint.nNF = 9404;
    // Replaces the three items with one default item, so the product NFE-SN identifies this note's
    // only row in the later queries.
    ipint.itens = {ItemNFeTeste()};
    ipint.itens[0].codigo = s("NFE-SN");
    ipint.itens[0].icms = ItemNFeTeste::Icms::ICMSSN102;
    ipint.itens[0].ipi = ItemNFeTeste::Ipi::NT;
    ipint.itens[0].ipiCst = s("53");
    NFeTeste semAdi = saidaPropria;
    semAdi.nNF = 9405;
    // One import declaration with no additions inside it. The reader must report the missing adi
    // group instead of accepting an empty declaration.
    semAdi.itens[0].declaracoes = 1;
    semAdi.itens[0].adicoesPorDI = 0;
    QByteArray numeroRuim = escreveNFeTeste(saidaPropria);
    // Changes the value in the first two items, as the third has 10.00. The decimal comma is not a
    // valid number in the XML and must fail the reading of the prod group rather than be stored as
    // 100.
    numeroRuim.replace("<vProd>100.00</vProd>", "<vProd>100,00</vProd>");
    // Prefixed namespaces and 990 items.
    NFeTeste prefixada = saidaPropria;
    prefixada.nNF = 9406;
    prefixada.prefixo = s("nfe");
    prefixada.itens.clear();
    for (int i = 1; i <= 990; ++i) {
        ItemNFeTeste it;
        // The number is padded to four digits, from NFE-L0001 to NFE-L0990, so the codes are
        // distinct and share a prefix by which they can be counted.
        it.codigo = s("NFE-L%1").arg(i, 4, 10, QChar(u'0'));
        prefixada.itens.push_back(it);
    }
    QFile cancelamento(testData(s("nfe/cancelamento.xml")));
    ASSERT_TRUE(cancelamento.open(QIODevice::ReadOnly));

    const int participantes = conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M");
    const int naturezas = conta("SELECT COUNT(*) FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M");
    const int produtos = conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M");
    const QDate dia1(2015, 3, 1), dia2(2015, 3, 2);
    // One row of the list with its expected outcome. A numero of zero means that only the status
    // is checked, and an empty emissao means that the issue date must be null in the table.
    struct Caso
    {
        const char *arquivo;
        QByteArray conteudo;
        bool selecionado;
        QString situacao;
        int numero = 0; // the stored document's number: its rows are looked at
        int itens = 0;
        std::optional<QDate> emissao;
        QDate documento;
    };
    // The order matters: saida_de_novo.xml must come after saida.xml to be an update, with the
    // unselected copy between them. The file named cancelada.xml holds an ordinary entry and is
    // added, while evento.xml is told as a cancellation by its content.
    const Caso casos[] = {
        {"saida.xml", escreveNFeTeste(saidaPropria), true, kMsgAdicionado, 5501, 3, std::nullopt, dia1},
        {"cancelada.xml", escreveNFeTeste(entradaPropria), true, kMsgAdicionado, 9100, 3, dia1, dia1},
        {"evento.xml", cancelamento.readAll(), true, kMsgCancelamento, 0, 0, std::nullopt, {}},
        {"outra_ie.xml", escreveNFeTeste(outraIe), true, kMsgSaidaNaoEmitente, 0, 0, std::nullopt, {}},
        {"quebrada.xml", QByteArrayLiteral("<nfeProc><NFe>"), true, kMsgXmlInvalido, 0, 0, std::nullopt, {}},
        {"sem_total.xml", escreveNFeTeste(semTotal), true,
         s("Erro: Não foi possível adicionar a nota (Arquivo não contém grupo \"total\")"), 0, 0, std::nullopt, {}},
        {"nao_marcada.xml", escreveNFeTeste(saidaPropria), false, s("Não selecionado."), 0, 0, std::nullopt, {}},
        {"saida_de_novo.xml", escreveNFeTeste(saidaPropria), true, kMsgAtualizado, 5501, 3, std::nullopt, dia1},
        {"entrada_310.xml", escreveNFeTeste(entrada310), true, kMsgAdicionado, 9400, 3, dia1, dia2},
        {"saida_310.xml", escreveNFeTeste(saida310), true, kMsgAdicionado, 9401, 3, std::nullopt, dia1},
        {"saida_310_saient.xml", escreveNFeTeste(saida310SaiEnt), true, kMsgAdicionado, 9402, 3, std::nullopt, dia2},
        {"saida_200.xml", escreveNFeTeste(saida200), true, kMsgAdicionado, 9403, 3, std::nullopt, dia1},
        {"ipint.xml", escreveNFeTeste(ipint), true, kMsgAdicionado, 9404, 1, std::nullopt, dia1},
        {"sem_adi.xml", escreveNFeTeste(semAdi), true,
         s("Erro: Não foi possível adicionar a nota (Arquivo não contém grupo \"adi\")"), 0, 0, std::nullopt, {}},
        {"numero_ruim.xml", numeroRuim, true,
         s("Erro: Não foi possível adicionar a nota (Falha na criação da classe do grupo \"prod\")"), 0, 0, std::nullopt, {}},
        {"prefixada_990.xml", escreveNFeTeste(prefixada), true, kMsgAdicionado, 9406, 990, std::nullopt, dia1},
    };
    std::vector<ArquivoCarga> linhas;
    for (const Caso &c : casos)
        linhas.push_back(ArquivoCarga{grava(c.arquivo, c.conteudo), c.selecionado});
    dm().ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QChar(u'N'));
    TCargaNFe carga(dm(), ambiente->combos.get());
    QStringList textos;
    // Calls without text are left out, so textos holds only the messages, in the order they were
    // given.
    carga.OnProgresso = [&](int, const QString &pTexto) {
        if (!pTexto.isEmpty())
            textos << pTexto;
    };
    QString erroFinal;
    EXPECT_EQ(carga.Executa(linhas, erroFinal), s("Processo concluído."));
    EXPECT_EQ(erroFinal, QString());
    int documentos = 0;
    for (size_t i = 0; i < linhas.size(); ++i) {
        const Caso &c = casos[i];
        EXPECT_EQ(linhas[i].situacao, c.situacao) << c.arquivo;
        if (!c.numero)
            continue;
        const QString doc = s("SELECT %1 FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_NUM_DOC = ") + QString::number(c.numero);
        EXPECT_EQ(conta(qPrintable(doc.arg(s("COUNT(*)")))), 1) << c.arquivo;
        const FbValue emissao = cmd().valor(doc.arg(s("T301_DT_EMIS")), {{"M", m()}});
        EXPECT_EQ(emissao.isNull() ? std::optional<QDate>() : std::optional<QDate>(emissao.toDate()), c.emissao) << c.arquivo;
        EXPECT_EQ(cmd().valor(doc.arg(s("T301_DT_DOC")), {{"M", m()}}).toDate(), c.documento) << c.arquivo;
        EXPECT_EQ(conta(qPrintable(s("SELECT COUNT(*) FROM T309_DOCNFITEM i JOIN T301_DOCNF d ON d.T000_MOVIMENTO = i.T000_MOVIMENTO "
                                     "AND d.T001_SEQUENCIAL = i.T001_SEQUENCIAL WHERE d.T000_MOVIMENTO = :M AND d.T301_NUM_DOC = ")
                                   + QString::number(c.numero))),
                  c.itens)
            << c.arquivo;
        // Only added notes raise the total. The second load of number 5501 updates a row already
        // counted, so the sixteen files leave eight documents.
        if (c.situacao == kMsgAdicionado)
            ++documentos;
    }
    // Files are numbered from 1 in these messages: number 2 is cancelada.xml and number 4 is
    // outra_ie.xml, which is announced as being validated although it ends up refused.
    EXPECT_TRUE(textos.contains(s("Arquivo número 2: Concluído com sucesso")));
    EXPECT_TRUE(textos.contains(s("Arquivo número 4: Validando...")));
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M"), documentos);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T301_DOCNF WHERE T000_MOVIMENTO = :M AND T301_IND_CONV = 'S'"), documentos);
    // The Simples Nacional item without CST; IPI not taxed leaves its values empty.
    const QString sn = s("SELECT %1 FROM T309_DOCNFITEM WHERE T000_MOVIMENTO = :M AND T309_COD_ITEM = 'NFE-SN'");
    EXPECT_TRUE(cmd().valor(sn.arg(s("T309_CST")), {{"M", m()}}).isNull());
    EXPECT_TRUE(cmd().valor(sn.arg(s("T309_ALIQ_IPI")), {{"M", m()}}).isNull());
    EXPECT_TRUE(cmd().valor(sn.arg(s("T309_VL_IPI_I")), {{"M", m()}}).isNull());
    // One client for every note; the products each registered once; the entries' and exits' natures.
    const int participantesDepois = conta("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M");
    // Entries and exits name the same other party, the client as issuer or as addressee, so both
    // directions must lead to one participant.
    EXPECT_LE(participantesDepois, participantes + 1);
    EXPECT_EQ(cmd().valor(s("SELECT COUNT(*) FROM T110_PARTICIPANTE WHERE T000_MOVIMENTO = :M AND T110_CNPJ = :C"),
                          {{"M", m()}, {"C", FbValue(kCnpjCliente)}}).toInt(),
              1);
    EXPECT_EQ(conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M AND T112_COD_ITEM LIKE 'NFE-L%'"), 990);
    // Codes such as NFE-A occur in many notes of the run, so a list of known products that was not
    // kept up to date from one file to the next would show here as a repeated code.
    EXPECT_EQ(conta("SELECT COUNT(*) FROM (SELECT T112_COD_ITEM FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M GROUP BY "
                    "T112_COD_ITEM HAVING COUNT(*) > 1)"),
              0);
    EXPECT_GE(conta("SELECT COUNT(*) FROM T112_PRODUTO WHERE T000_MOVIMENTO = :M"), produtos);
    // At most one new nature for the exits and one for the entries; fewer when the imported period
    // already has them.
    EXPECT_LE(conta("SELECT COUNT(*) FROM T115_NATUREZAOPERACAO WHERE T000_MOVIMENTO = :M"), naturezas + 2);
    EXPECT_EQ(dm().ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao(), QChar(u'S'));
}

} // namespace
} // namespace tavir::test
