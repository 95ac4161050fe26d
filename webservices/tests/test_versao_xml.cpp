/*
 * Checks the two sides of an update decision, the published and the installed version of each
 * artefact, and the comparison between them. Published texts are read from an XML list, or from a
 * web-service answer holding one, into TVersaoXml. The artefact table ties each list element to
 * its members there, to its folders and to the installed file, so its order runs through most of
 * the expectations. Installed versions come from a set of sources that the test replaces, and
 * ComparaVersao then tells whether the published one is newer. The tests share no objects, only
 * the temporary folder.
 */
#include "webservices/update/versao_xml.h"

#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "tools/testsupport/print_qt.h"
#include "util/file_version_information.h"
#include "tools/testsupport/test_support.h"
#include "webservices/tests/golden_mensagens.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <functional>

using namespace tavir;
using tavir::test::s;

namespace {

//! The twelve published texts in table order: MD5 then version of each artefact.
QStringList publicados(const TVersaoXml &v)
{
    // The table holds pointers to members, so artefact i gives its MD5 at position 2*i and its
    // version at 2*i+1. The expected lists below depend on this order.
    QStringList l;
    for (const TArtefatoAtualizacao &a : artefatosAtualizacao())
        l << v.*a.MD5 << v.*a.Versao;
    return l;
}

// Gives the empty texts from position pDe up to the twelfth, to complete an expected list. It also
// serves as leading filler: vazios(4) gives eight, which puts the next text at position 8, the MD5
// of the fifth artefact.
QStringList vazios(int pDe)
{
    QStringList l;
    for (int i = pDe; i < 12; ++i)
        l << QString();
    return l;
}

TEST(VersaoXml, TabelaDeListas)
{
    struct Caso
    {
        const char *nome;
        const char *xml;
        QStringList esperado;
    };
    // The cases fix the reading rules. Element names match by exact case, so Aplicacao and md5 are
    // passed over. A repeated child keeps its last value even when that is empty, so the final
    // <MD5/> wipes out "A". The root may have any name, and unknown elements such as outro are
    // ignored.
    const Caso casos[] = {
        {"SoAplicacao", "<versoes><aplicacao><MD5>ABC123</MD5><versao>3.2.0.17</versao></aplicacao></versoes>",
         QStringList{s("ABC123"), s("3.2.0.17")} + vazios(2)},
        {"OutraCaixaIgnorada", "<versoes><Aplicacao><MD5>X</MD5><versao>1</versao></Aplicacao>"
                               "<KELDOR><md5>Y</md5><Versao>2</Versao><versao>2.0.0.1</versao></KELDOR></versoes>",
         QStringList{QString(), QString(), QString(), s("2.0.0.1")} + vazios(4)},
        {"FilhoRepetidoValeOUltimo", "<versoes><dllGnre><versao>1.0.0.1</versao><MD5>A</MD5><versao>1.0.0.2</versao>"
                                     "<MD5/></dllGnre></versoes>",
         vazios(4) + QStringList{QString(), s("1.0.0.2")} + vazios(10)},
        {"AsSeisComOutraRaiz",
         "<?xml version=\"1.0\"?><lista><aplicacao><MD5>1</MD5><versao>a</versao></aplicacao>"
         "<KELDOR><MD5>2</MD5><versao>b</versao></KELDOR><regrasValid><MD5>3</MD5><versao>c</versao></regrasValid>"
         "<configUF><MD5>4</MD5><versao>d</versao></configUF><dllGnre><MD5>5</MD5><versao>e</versao></dllGnre>"
         "<dllTransmissao><MD5>6</MD5><versao>f</versao></dllTransmissao><outro><MD5>7</MD5></outro></lista>",
         QStringList{s("1"), s("a"), s("2"), s("b"), s("3"), s("c"), s("4"), s("d"), s("5"), s("e"), s("6"), s("f")}},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        // A new object for each case, because reading a list leaves the members it does not name
        // as they were.
        TVersaoXml v;
        v.carregaXmlFromString(s(c.xml));
        EXPECT_EQ(publicados(v), c.esperado);
    }
}

TEST(VersaoXml, ListaLidaDeArquivoEMembrosNaoNomeadosFicam)
{
    const QString arquivo = test::tempDir() + s("/versoes.xml");
    QFile f(arquivo);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<versoes>\r\n  <configUF>\r\n    <MD5>0CC175B9C0F1B6A831C399E269772661</MD5>\r\n"
            "    <versao>215</versao>\r\n  </configUF>\r\n</versoes>\r\n");
    // Closing writes out what is buffered; before that the reader could find an incomplete file.
    f.close();
    TVersaoXml v;
    // The list names only configUF, so this value must survive the reading. A caller that reuses
    // an object keeps the earlier texts of absent artefacts.
    v.AplicacaoVersao = s("antes");
    v.carregaXmlFromFile(arquivo);
    EXPECT_EQ(v.configUfMD5, s("0CC175B9C0F1B6A831C399E269772661"));
    EXPECT_EQ(v.configUfVersao, s("215"));
    EXPECT_EQ(v.AplicacaoVersao, s("antes"));
    // A missing file and broken XML both raise exceptions and do not pass for an empty list.
    EXPECT_THROW(v.carregaXmlFromFile(test::tempDir() + s("/nao_existe.xml")), EInOutError);
    EXPECT_THROW(v.carregaXmlFromString(s("<versoes><aplicacao>")), TavirError);
}

TEST(VersaoXml, RetornoDoWebService)
{
    struct Caso
    {
        const char *nome;
        const char *xml;
        qint32 cod;
        const char *msg;
        const char *versaoAplicacao;
    };
    // The root decides what is read. Under corpo both the return and the list are taken, under
    // versoes only the list, and any other root changes nothing, even with the same elements
    // inside. An empty cod becomes 0, while an absent retorno leaves the code alone.
    const Caso casos[] = {
        {"CorpoSucesso", "<corpo><retorno><cod>0</cod><msg/></retorno>"
                         "<versoes><aplicacao><MD5>M</MD5><versao>3.2.0.18</versao></aplicacao></versoes></corpo>",
         0, "", "3.2.0.18"},
        {"CorpoRecusa", "<corpo><retorno><cod>3</cod><msg>UF sem versões publicadas</msg></retorno></corpo>", 3,
         "UF sem versões publicadas", "inicial"},
        {"CodVazio", "<corpo><retorno><cod></cod><msg>m</msg></retorno></corpo>", 0, "m", "inicial"},
        {"SemRetorno", "<corpo><versoes><aplicacao><versao>9</versao></aplicacao></versoes></corpo>", -1, "inicial", "9"},
        {"RaizVersoes", "<versoes><aplicacao><versao>4.0.0.0</versao></aplicacao></versoes>", -1, "inicial", "4.0.0.0"},
        {"OutraRaiz", "<resposta><retorno><cod>5</cod><msg>x</msg></retorno><versoes><aplicacao><versao>5</versao>"
                      "</aplicacao></versoes></resposta>",
         -1, "inicial", "inicial"},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        TVersaoXml v;
        // These starting values differ from what the answers would set, so an untouched member can
        // be told from one that was written: -1 means no code was read, and 0 one that was read or
        // empty.
        v.CodRetorno = -1;
        v.MsgRetorno = s("inicial");
        v.AplicacaoVersao = s("inicial");
        v.carregaXmlFromRetornoWebService(s(c.xml));
        EXPECT_EQ(v.CodRetorno, c.cod);
        EXPECT_EQ(v.MsgRetorno, s(c.msg));
        EXPECT_EQ(v.AplicacaoVersao, s(c.versaoAplicacao));
    }
    TVersaoXml v;
    // A code that is not a number raises a conversion error and does not become 0.
    EXPECT_THROW(v.carregaXmlFromRetornoWebService(s("<corpo><retorno><cod>x1</cod></retorno></corpo>")), EConvertError);
}

TEST(VersaoXml, ComparaVersao)
{
    struct Caso
    {
        const char *instalada;
        const char *publicada;
        bool maisNova;
    };
    const Caso casos[] = {{"1.2.10.0", "1.2.9.0", false}, {"1.2.9.0", "1.2.10.0", true}, {"1.2", "1.2.0.1", false},
                          {"2.0", "2.0", false},          {"0.0.0.0", "1.0.0.0", true},  {"3.2.0.17", "3.2.0.017", false}};
    for (const Caso &c : casos)
        EXPECT_EQ(ComparaVersao(s(c.instalada), s(c.publicada)), c.maisNova) << c.instalada << " / " << c.publicada;
    try {
        // The first two parts are equal, so the comparison reaches the third and fails on "a"; the
        // message names the faulty part and not the whole version.
        ComparaVersao(s("1.2.0.1"), s("1.2.a.1"));
        ADD_FAILURE() << "no failure";
    } catch (const EConvertError &e) {
        EXPECT_EQ(e.message(), s("'a' não é um valor inteiro válido"));
    }
    // An empty version, or one of blanks only, is refused on either side with a general message,
    // not with the conversion error above.
    for (const auto &[a, b] : {std::pair{"", "1.0"}, std::pair{"1.0", "  "}}) {
        try {
            ComparaVersao(s(a), s(b));
            ADD_FAILURE() << "no failure";
        } catch (const TavirError &e) {
            EXPECT_EQ(e.message(), s("Erro ao comparar versões."));
        }
    }
}

TEST(VersaoXml, TabelaDosSeisArtefatos)
{
    const auto &t = artefatosAtualizacao();
    // The columns are archive name, server folder, local folder, list element and content of the
    // archive. The rows must keep the table's order, as they are matched by index. Case matters:
    // the same artefact uses /configUf/ as a folder but configUF as its list element.
    const char *esperado[6][5] = {
        {"TAVIR.zip", "/aplicacao/", "Temp/aplicacao/", "aplicacao", "TAVIR"},
        {"KELDOR.zip", "/KELDOR/", "Temp/KELDOR/", "KELDOR", "KELDOR"},
        {"regrasValid.zip", "/regrasValid/", "Temp/regrasValid/", "regrasValid", "RegrasValidacao/contexto.rgv"},
        {"config_uf.zip", "/configUf/", "Temp/configUf/", "configUF", "config_uf.ini"},
        {"libKestrelGNRE.zip", "/dllGnre/", "Temp/libKestrelGNRE/", "dllGnre", "libKestrelGNRE.so"},
        {"libKestrelWS.zip", "/dllTransmissao/", "Temp/libKestrelWS/", "dllTransmissao", "libKestrelWS.so"}};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(t[i].NomeArquivo, s(esperado[i][0]));
        EXPECT_EQ(t[i].DiretorioServidor, s(esperado[i][1]));
        EXPECT_EQ(t[i].DiretorioLocal, s(esperado[i][2]));
        EXPECT_EQ(t[i].ElementoLista, s(esperado[i][3]));
        EXPECT_EQ(t[i].ConteudoArquivo, s(esperado[i][4]));
    }
    const auto lista = criaListaArquivos();
    // Stops here if the count is wrong.
    ASSERT_EQ(lista.size(), 6u);
    for (const auto &a : lista) {
        // Each new entry must already own a return object, with no status and no message, since it
        // is read without a further check.
        EXPECT_EQ(a->RetornoEnvio->StatusEnvio, TStatusEnvio::stNenhum);
        EXPECT_EQ(a->RetornoEnvio->Mensagem, QString());
        EXPECT_TRUE(a->Versao.isEmpty());
    }
    // The list file itself is not one of the six artefacts, so it has its own factory. It lands
    // directly in Temp/ and has no server folder.
    const auto versoes = criaArquivoVersoes();
    EXPECT_EQ(versoes->NomeArquivo, s("versoes.xml"));
    EXPECT_EQ(versoes->DiretorioLocal, s("Temp/"));
    EXPECT_EQ(versoes->DiretorioServidor, QString());
    TRetornoAtualizacao r;
    for (const TArtefatoAtualizacao &a : t) {
        // Confirms that the pointer is set before the next line follows it.
        ASSERT_TRUE(r.*a.Retorno);
        EXPECT_FALSE(statusResolvido((r.*a.Retorno)->StatusEnvio));
    }
    // Sent and already up to date both count as resolved; an error does not.
    EXPECT_TRUE(statusResolvido(TStatusEnvio::stEnviado));
    EXPECT_TRUE(statusResolvido(TStatusEnvio::stJaAtualizado));
    EXPECT_FALSE(statusResolvido(TStatusEnvio::stError));
}

TEST(VersaoXml, VersoesInstaladas)
{
    const QString pasta = test::tempDir() + s("/programa");
    QDir().mkpath(pasta);
    // The signer under the name the build installs it with.
    for (const char *nome : {"keldor", "libKestrelWS.so", "quebrado.so"}) {
        QFile f(pasta + QLatin1Char('/') + s(nome));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        // The literal is split because a hexadecimal escape takes every hex digit after it, and
        // the E of ELF would be read as part of the number. These four bytes are the whole file:
        // it exists but carries no version note.
        f.write("\x7f" "ELF");
    }
    // A reader that knows the signer's note, finds none in the other files, and cannot examine one.
    TFontesVersaoInstalada fontes;
    // Sends the table's relative names to the temporary folder, so that no real installation is
    // read.
    fontes.caminhoLeitura = [pasta](const QString &r) { return pasta + QLatin1Char('/') + r; };
    // The first artefact is the running program, which is pointed at the signer's file here; that
    // is why the first two expected versions are equal.
    fontes.programaEmExecucao = pasta + s("/keldor");
    fontes.versaoRegras = s("2.0.3");
    fontes.versaoConfiguracao = s("215");
    fontes.leitorVersao = [](const QString &arquivo) -> QString {
        if (arquivo.endsWith(s("/keldor")))
            return s("3.2.0.17");
        if (arquivo.endsWith(s("quebrado.so")))
            throw EInOutError(s("nota ilegível"));
        return QString();
    };
    const auto &t = artefatosAtualizacao();
    // The signer's update reads and replaces the file the build installs and the signing starts.
    EXPECT_EQ(t[1].ArquivoInstalado, s("keldor"));
    EXPECT_EQ(t[1].InstaladoComo, s("keldor"));
    EXPECT_EQ(t[1].ArquivoInstalado, AppPaths::signerName());
    const char *esperado[] = {"3.2.0.17", "3.2.0.17", "2.0.3", "215", "0.0.0.0", "1.0.0.0"};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(versaoInstalada(t[i], fontes), s(esperado[i])) << i;
    try {
        // A file that exists but cannot be examined must not fall back to 1.0.0.0. The reader's
        // error comes out as a general one, with the cause after the carriage return.
        versaoArquivoInstalado(pasta + s("/quebrado.so"), fontes.leitorVersao);
        ADD_FAILURE() << "no failure";
    } catch (const TavirError &e) {
        EXPECT_EQ(e.message(), s("Problema ao verificar arquivos básicos da configuração do sistema.\rnota ilegível"));
    }
    // The default reader: the running program carries this build's note, a plain file none.
    TFileVersionInformation nota;
    nota.GetInfo(QCoreApplication::applicationFilePath());
    // Without a version in the running program, the comparison below would prove nothing about the
    // default reader.
    ASSERT_FALSE(nota.FileVersion().isEmpty());
    EXPECT_EQ(versaoArquivoInstalado(QCoreApplication::applicationFilePath(), {}), nota.FileVersion());
    EXPECT_EQ(versaoArquivoInstalado(pasta + s("/libKestrelWS.so"), {}), s("1.0.0.0"));
    EXPECT_EQ(versaoArquivoInstalado(pasta + s("/ausente.so"), {}), s("0.0.0.0"));
}

} // namespace
