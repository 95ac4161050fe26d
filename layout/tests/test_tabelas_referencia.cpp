// Reference tables: columns of a code, the code index, the reference rule text, the text section
// and the XML form.

#include "layout/tabela_referencia.h"

#include "layout/arquivos_xml.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/tests/layout_exemplo.h"
#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"
#include "util/file_routines.h"

#include <QDir>
#include <QDomDocument>

#include <map>
#include <random>

#include <gtest/gtest.h>

using namespace tavir;
using test::fluxo;

namespace {

// The text section of two tables, the second one holding a repeated code.
QString secao()
{
    // Read from the front: the number of tables; then for a table its name, description, version,
    // column count, titles and item count; then for an item its kind, code, description and
    // complement. The section has 2 + 3 = 5 items but four different codes.
    return fluxo("~2|~dv_municipios|Municípios|1.0|3|~codigo;nome;uf|~2|~m|5300108|Brasília|DF|~m|3550308|São Paulo|SP|"
                 "~DV_CST|Situação tributária|1|4|~CODIGO|~3|~t|000|Tributada integralmente|0;00|~t|060|Cobrado "
                 "anteriormente|0;60|~t|000|Tributada integralmente (nova)|0;00|");
}

bool carrega(TTabelasReferencia &tabelas, const QString &texto, QString &erro)
{
    TContextoEnumerator enu;
    enu.loadFromText(texto);
    return tabelas.carregarTabelasTxt(enu, erro);
}

} // namespace

// Column 1 is the code, column 2 the description, and from column 3 on come the parts of the
// complement between semicolons: column n reads part n - 3, counted from zero.
TEST(TabelaReferencia, ColumnsOfACodeComeFromItsComplement)
{
    TTabelaReferencia t(s("DV_X"), s("X"), s("1"), 5, s("A;B;C;D;E"));
    t.indexaCodigo(s("01"), t.addItem(s("K"), s("01"), s("Primeiro"), s("três;quatro;cinco")));
    struct Caso
    {
        int coluna;
        const char *valor;
    };
    // Column 4 gives part 4 - 3 = 1, "quatro". Past the last column, at 0 and below, the answer is
    // empty text and not an exception.
    const Caso casos[] = {{1, "01"}, {2, "Primeiro"}, {3, "três"}, {4, "quatro"}, {5, "cinco"}, {6, ""}, {0, ""}, {-1, ""}};
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.coluna);
        EXPECT_EQ(t.obtemColuna(s("01"), c.coluna), s(c.valor));
    }
    EXPECT_EQ(t.obtemColuna(s("02"), 2), QString());
    // addItem alone does not index; addRegistro indexes at item 0.
    t.addItem(s("K"), s("02"), s("Segundo"), QString());
    EXPECT_EQ(t.obtemColuna(s("02"), 2), QString());
    t.addRegistro(s("02"));
    // Item 1 carries the code 02, yet the answer is item 0's description: the lookup follows the
    // index and not the Codigo of the items.
    EXPECT_EQ(t.obtemColuna(s("02"), 2), s("Primeiro"));
    // A code indexed at an item that does not exist gives nothing, not a crash.
    t.indexaCodigo(s("99"), 7);
    EXPECT_EQ(t.obtemColuna(s("99"), 1), QString());
    EXPECT_THROW(t.getItem(5), TavirError);
}

TEST(TabelaReferencia, ColumnsAndCodesFoundAsAPlainIndexOfTheExactTextFindsThem)
{
    // A plain model of the index: the exact text (no case fold, no trimming), the later indexing
    // of a code winning. Codes differing only in case, Latin-1 and Windows-1252 letters, blanks,
    // NUL, the empty code, codes of up to eight characters and longer, characters above FF beside
    // their low byte, codes indexed at items that do not exist or at -1, an item without a code;
    // searched before and after more codes are indexed, with the table's codes, their neighbours
    // and random texts; every column and temCodigo are compared.
    TTabelaReferencia t(s("DV_Y"), s("Y"), s("1"), 5, s("A;B;C;D;E"));
    std::map<QString, int> modelo;
    // Writes the table and the model together; a code indexed in the table alone would make
    // confere fail on a correct lookup.
    const auto indexa = [&](const QString &pCodigo, int pItem) {
        t.indexaCodigo(pCodigo, pItem);
        modelo[pCodigo] = pItem;
    };
    // The description carries the code, so a lookup that confused abc with ABC would show in
    // column 2 as well as in column 1.
    const auto item = [&](const QString &pCodigo, const QString &pComplemento) {
        indexa(pCodigo, t.addItem(s("T"), pCodigo, s("d:") + pCodigo, pComplemento));
    };
    const QChar letras[] = {QChar(u'1'), QChar(u'a'), QChar(u'A'), QChar(0xE7), QChar(0xC7), QChar(0x20AC),
                            QChar(0x0160), QChar(u' '), QChar(u'\t'), QChar(0), QChar(0xA0), QChar(0xFF)};
    // The fixed seed repeats the same texts from run to run with the same standard library. The
    // bounds of a distribution are inclusive, hence the - 1, and lengths 0 to 12 fall on both
    // sides of eight characters.
    std::mt19937 gerador(11);
    std::uniform_int_distribution<int> letra(0, static_cast<int>(std::size(letras)) - 1), tamanho(0, 12);
    const auto aleatorio = [&] {
        QString c;
        for (int k = tamanho(gerador); k > 0; --k)
            c += letras[letra(gerador)];
        return c;
    };
    // Holds pairs that a narrower key would merge: € is U+20AC and Š is U+0160, so their low bytes
    // are AC and 60, the latter being the code of the grave accent; 80 is the byte Windows-1252
    // uses for €.
    const QStringList fixos = {s("5102"), s("5102 "), s(" 5102"), s("abc"), s("ABC"), s("Abc"), s("ação"),
                               s("AÇÃO"), s("€1"), QString(QChar(0x80)) + s("1"), s("Š"), s("š"), QString(),
                               s("123456789012"), s("12345678"), s("1234567"), QString(QChar(0)),
                               s("1") + QChar(0), QString(QChar(0xAC)) + s("1"), s("`")};
    QStringList valores = fixos;
    for (int i = 0; i < 1500; ++i)
        valores << aleatorio();
    const auto confere = [&](const char *pMomento) {
        int achados = 0;
        for (const QString &v : std::as_const(valores)) {
            // The trace adds the UTF-16 bytes in hexadecimal, two per QChar, because blanks and
            // NUL are hard to tell apart in printed text.
            SCOPED_TRACE(std::string(pMomento) + " [" + v.toStdString() + "] " +
                         QByteArray(reinterpret_cast<const char *>(v.utf16()), v.size() * 2).toHex().toStdString());
            const auto m = modelo.find(v);
            // A code missing from the model and one indexed at -1 both become -1, and a position
            // at or past countItem gives no item either; the columns are then expected empty.
            const int i = m == modelo.end() ? -1 : m->second;
            const TItemTabelaReferencia *it = i >= 0 && i < t.countItem() ? t.getItem(i) : nullptr;
            for (int coluna = 0; coluna <= 5; ++coluna) {
                // Stays empty for column 0 and for a column the complement does not reach: a
                // complement of "7" fills column 3 and leaves 4 and 5 empty.
                QString esperado;
                if (it && coluna == 1)
                    esperado = it->Codigo;
                else if (it && coluna == 2)
                    esperado = it->Descricao;
                else if (it && coluna >= 3 && it->ColunasComplemento().size() > coluna - 3)
                    esperado = it->ColunasComplemento().at(coluna - 3);
                ASSERT_EQ(t.obtemColuna(v, coluna), esperado) << "coluna " << coluna;
            }
            // An item with an empty Codigo still gives its columns but does not count as a code:
            // "sem" has the description "sem código" while temCodigo is false.
            ASSERT_EQ(t.temCodigo(v), it && !it->Codigo.isEmpty());
            achados += it ? 1 : 0;
        }
        // Guards against a hollow pass: if hardly any text met an item, the loop would mostly
        // compare empty with empty.
        EXPECT_GT(achados, 10) << pMomento;
    };
    for (const QString &c : {s("5102"), s("abc"), s("AÇÃO"), s("€1"), s(" 5102"), QString(QChar(0))})
        item(c, s("x;y;") + c);
    indexa(s("falta"), 900);
    indexa(s("menos"), -1);
    indexa(s("sem"), t.addItem(s("T"), QString(), s("sem código"), QString()));
    for (int i = 0; i < 40; ++i)
        item(aleatorio(), s("c;") + QString::number(i));
    // Adds the neighbours of the indexed codes: other case, one blank more, one character less.
    // For the empty code left(-1) returns the whole text, so the empty code is searched again.
    for (const auto &[codigo, indice] : modelo)
        valores << codigo << codigo.toUpper() << codigo.toLower() << codigo + QLatin1Char(' ')
                << codigo.left(codigo.size() - 1);
    confere("primeiros");
    // More codes after a search, one of them indexed again at another item, and the empty code.
    for (const QString &c : fixos.mid(6))
        item(c, c + s(";;z"));
    // abc moves from item 1 to item 3, so its column 1 now answers "€1".
    indexa(s("abc"), 3);
    indexa(QString(), 2);
    for (int i = 0; i < 40; ++i)
        item(aleatorio(), QString::number(i));
    for (const auto &[codigo, indice] : modelo)
        valores << codigo << codigo.toUpper();
    confere("depois");
    // addRegistro does not pass through indexa, so the model is set by hand. ABC then answers with
    // item 0, whose code is 5102.
    t.addRegistro(s("ABC"));
    modelo[s("ABC")] = 0;
    confere("registro");
}

// Upper-casing reaches the table's name, description and titles and the item's kind, while the
// item's description keeps its case, as "São Paulo" shows. Lookups by name compare the exact text,
// so a caller has to pass the upper-cased name.
TEST(TabelasReferencia, TheTextSectionUpperCasesNamesAndCodesAndTheLaterCodeWins)
{
    TContextoZET ctx;
    TTabelasReferencia &tabelas = ctx.TabelasReferencia();
    QString erro;
    ASSERT_TRUE(carrega(tabelas, secao(), erro)) << erro.toStdString();
    EXPECT_EQ(tabelas.Count(), 2);
    EXPECT_EQ(tabelas.CountRegistros(), 5);
    EXPECT_EQ(tabelas.Nomes(), (QStringList{s("DV_MUNICIPIOS"), s("DV_CST")}));
    const TTabelaReferencia *mun = tabelas.obtemTabRef(s("DV_MUNICIPIOS"));
    ASSERT_NE(mun, nullptr);
    EXPECT_EQ(mun->Descricao(), s("MUNICÍPIOS"));
    EXPECT_EQ(mun->TituloColunas(), s("CODIGO;NOME;UF"));
    EXPECT_EQ(mun->getItem(0)->Tipo, s("M"));
    EXPECT_EQ(tabelas.obtemColuna(s("DV_MUNICIPIOS"), s("3550308"), 2), s("São Paulo"));
    EXPECT_EQ(tabelas.obtemColuna(s("DV_CST"), s("000"), 2), s("Tributada integralmente (nova)"));
    // An unknown table is null from obtemTabRef but an exception from obtemColuna.
    EXPECT_EQ(tabelas.obtemTabRef(s("dv_municipios")), nullptr);
    try {
        tabelas.obtemColuna(s("DV_NADA"), s("1"), 1);
        ADD_FAILURE() << "sem exceção";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), s("-->Não foi encontrada tabela de referencia \"DV_NADA\""));
    }
    // A second load replaces the tables and adds to the item count.
    ASSERT_TRUE(carrega(tabelas, secao(), erro));
    EXPECT_EQ(tabelas.Count(), 2);
    EXPECT_EQ(tabelas.CountRegistros(), 10);
}

TEST(TabelasReferencia, ARepeatedTableNameFailsTheSection)
{
    TContextoZET ctx;
    QString erro;
    // dv_a becomes DV_A on reading and so meets the first table's name: the duplicate shows only
    // after the upper-casing.
    EXPECT_FALSE(carrega(ctx.TabelasReferencia(),
                         fluxo("~2|~DV_A|A|1|1|~C|~0|~dv_a|B|1|1|~C|~1|~x|1|um||"), erro));
    EXPECT_TRUE(erro.contains(s("DV_A"))) << erro.toStdString();
    // What was read before the failure stays.
    EXPECT_NE(ctx.TabelasReferencia().obtemTabRef(s("DV_A")), nullptr);
    EXPECT_FALSE(carrega(ctx.TabelasReferencia(), fluxo("~1|~DV_A|A|1|x|"), erro));
    EXPECT_FALSE(carrega(ctx.TabelasReferencia(), fluxo("~3|~DV_A|A|1|1|~C|~0|"), erro));
}

TEST(TabelasReferencia, TheWriterSortsByNameWhileWalksKeepTheLoadOrder)
{
    TContextoZET ctx;
    TTabelasReferencia &tabelas = ctx.TabelasReferencia();
    // Unlike the text reader, add keeps the case of the name, so dv_cfop stays lower-case until
    // the text is read back.
    for (const char *nome : {"DV_UF", "dv_cfop", "DV_MUNICIPIOS"})
        tabelas.add(s(nome), s("d"), s("1"), 2, s("C;D"))->addItem(s("T"), s("1"), s("um"), QString());
    QStringList visitadas;
    // The callback ends the walk through continuar: after the first table 1 < 2 goes on, after the
    // second 2 < 2 is false and DV_MUNICIPIOS is not visited.
    tabelas.processaTabelasReferencia([&visitadas](TTabelaReferencia *t, bool &continuar) {
        visitadas << t->Nome();
        continuar = visitadas.size() < 2;
    });
    EXPECT_EQ(visitadas, (QStringList{s("DV_UF"), s("dv_cfop")}));

    TContextoEnumerator enu;
    QString erro;
    ASSERT_TRUE(tabelas.salvarTabelasTxt(enu, erro));
    const QString texto = enu.Text();
    // The order ignores case: by character code the small d (64 hex) would put dv_cfop after both
    // names that begin with D (44 hex).
    EXPECT_LT(texto.indexOf(s("dv_cfop")), texto.indexOf(s("DV_MUNICIPIOS")));
    EXPECT_LT(texto.indexOf(s("DV_MUNICIPIOS")), texto.indexOf(s("DV_UF")));

    TContextoZET lido;
    ASSERT_TRUE(carrega(lido.TabelasReferencia(), texto, erro)) << erro.toStdString();
    EXPECT_EQ(lido.TabelasReferencia().Nomes(), (QStringList{s("DV_CFOP"), s("DV_MUNICIPIOS"), s("DV_UF")}));

    // The caller supplies the opening tag and salvarTabelas appends after it, down to the closing
    // one.
    QStringList ref = {s("<configuracao>")};
    QStringList tab;
    ASSERT_TRUE(tabelas.salvarTabelas(ref, tab, erro)) << erro.toStdString();
    const QString xml = tab.join(QLatin1Char('\n'));
    // The XML follows the load order and not the sorted one, which is why DV_MUNICIPIOS, added
    // third, has id 3.
    EXPECT_LT(xml.indexOf(s("tabela_DV_UF")), xml.indexOf(s("tabela_dv_cfop")));
    EXPECT_EQ(ref.last(), s("</configuracao>"));
    EXPECT_TRUE(ref.join(QLatin1Char('\n')).contains(s("<tabela id=\"3\">\n  <nome>DV_MUNICIPIOS</nome>")));
}

TEST(TabelasReferencia, ACopyIsIndependentOfItsSource)
{
    TContextoZET ctx;
    QString erro;
    ASSERT_TRUE(carrega(ctx.TabelasReferencia(), secao(), erro));
    TContextoZET outro;
    outro.TabelasReferencia().assign(ctx.TabelasReferencia());
    // The source is emptied before the copy is read, so items or an index shared between the two
    // would be missing below.
    ctx.TabelasReferencia().clear();
    EXPECT_EQ(outro.TabelasReferencia().Nomes(), (QStringList{s("DV_MUNICIPIOS"), s("DV_CST")}));
    EXPECT_EQ(outro.TabelasReferencia().obtemColuna(s("DV_MUNICIPIOS"), s("5300108"), 3), s("DF"));
    EXPECT_EQ(outro.TabelasReferencia().obtemTabRef(s("DV_CST"))->countItem(), 3);
}

// A rule reads table.codigo=?field|message. obtemRegra builds it, obtemDadosRegra and
// posicaoCampoRegra take it apart and validarRegra applies it, so a change in the form has to
// reach all four.
TEST(TabelasReferencia, TheReferenceRuleTextNamesTableFieldAndMessage)
{
    const QString regra = TTabelasReferencia::obtemRegra(s("DV_MUNICIPIOS"), s("E- Município inexistente. "), s("3"));
    EXPECT_EQ(regra, s("DV_MUNICIPIOS.codigo=?3|E- Município inexistente. "));
    QString tabela;
    QString mensagem;
    TTabelasReferencia::obtemDadosRegra(regra, tabela, mensagem);
    EXPECT_EQ(tabela, s("DV_MUNICIPIOS"));
    EXPECT_EQ(mensagem, s("E- Município inexistente. "));
    EXPECT_EQ(TTabelasReferencia::posicaoCampoRegra(regra), 3);

    TContextoZET ctx;
    QString erro;
    ASSERT_TRUE(carrega(ctx.TabelasReferencia(), secao(), erro));
    const TTabelasReferencia &refs = ctx.TabelasReferencia();
    struct Caso
    {
        const char *regra, *valor;
        bool valido;
        const char *mensagem;
    };
    // With =?3 the value comes from the argument; with =060 the argument is empty and the rule's
    // own 060 is looked up. A missing table is a failed rule with a message here, not the
    // exception obtemColuna raises.
    const Caso casos[] = {
        {"DV_MUNICIPIOS.codigo=?3|E- Município inexistente. ", "5300108", true, ""},
        {"DV_MUNICIPIOS.codigo=?3|E- Município inexistente. ", "5300109", false, "E- Município inexistente. "},
        {"DV_NADA.codigo=?3|E- x. ", "1", false, "-->Não foi encontrada tabela de referencia DV_NADA"},
        // A literal rule names its value after "=".
        {"DV_CST.codigo=060|E- CST fora da tabela. ", "", true, ""},
        {"DV_CST.codigo=070|E- CST fora da tabela. ", "", false, "E- CST fora da tabela. "},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.regra);
        QString msg;
        EXPECT_EQ(refs.validarRegra(s(c.regra), s(c.valor), msg), c.valido);
        if (!c.valido) {
            EXPECT_EQ(msg, s(c.mensagem));
        }
    }
}

TEST(TabelasReferencia, TheXmlReaderTakesTheTablesOfTheConfigurationFromTheTableFile)
{
    const QString pasta = test::tempDir() + s("/refs");
    QDir().mkpath(pasta);
    gravaArquivoTexto(s("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<tabelas>\n<tabela_dv_uf>\n"
                        "   <dv_uf id=\"1\" tipo=\"uf\" codigo=\"df\" descricao=\"Distrito Federal\" complemento=\"53\"/>\n"
                        "   <dv_uf id=\"2\" tipo=\"uf\" codigo=\"go\" descricao=\"Goiás\"/>\n"
                        "</tabela_dv_uf>\n</tabelas>\n"),
                      pasta + s("/tabelas.xml"));
    // Has to run before carregarTabelas, which receives the configuration but no folder: the items
    // come from what this shared instance has read.
    TArquivosXML::obtemInstancia().lerArquivo(pasta, taTabelaReferencia);
    QDomDocument configuracao;
    ASSERT_TRUE(configuracao.setContent(s("<configuracao><referencias><tabela id=\"1\"><nome>dv_uf</nome>"
                                          "<descricao>Unidades</descricao><versao>1.0</versao><qtdcolunas>3</qtdcolunas>"
                                          "<titulocolunas>sigla;nome;codigo</titulocolunas></tabela></referencias>"
                                          "</configuracao>")));
    TContextoZET ctx;
    QString erro;
    // With FlagRef at N the load succeeds without taking a table; a skipped section is not an
    // error.
    ctx.FlagRef = s("N");
    EXPECT_TRUE(ctx.TabelasReferencia().carregarTabelas(configuracao, erro));
    EXPECT_EQ(ctx.TabelasReferencia().Count(), 0);

    ctx.FlagRef = s("S");
    ASSERT_TRUE(ctx.TabelasReferencia().carregarTabelas(configuracao, erro)) << erro.toStdString();
    const TTabelaReferencia *uf = ctx.TabelasReferencia().obtemTabRef(s("DV_UF"));
    ASSERT_NE(uf, nullptr);
    EXPECT_EQ(uf->TituloColunas(), s("SIGLA;NOME;CODIGO"));
    // The item with fewer than five attributes is left out; codes and kinds come upper-cased.
    ASSERT_EQ(uf->countItem(), 1);
    EXPECT_EQ(uf->getItem(0)->Codigo, s("DF"));
    EXPECT_EQ(uf->getItem(0)->Tipo, s("UF"));
    EXPECT_EQ(uf->obtemColuna(s("DF"), 3), s("53"));
    EXPECT_EQ(ctx.TabelasReferencia().CountRegistros(), 1);
}
