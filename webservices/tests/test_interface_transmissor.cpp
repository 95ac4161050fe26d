/*
 * Drives TInterfaceTransmissor through a real shared library loaded from the data folder. A test
 * writes the DV section, the connection settings and the proxy settings, builds a new interface
 * from them, calls an operation and inspects the text that comes back. One library echoes its
 * arguments as lines, which shows what is passed and in which position; the other speaks HTTPS to
 * a local ServidorWsTeste, whose recorded requests show what really left. Problems with the
 * library path, a missing export or the state surface as a thrown TavirError, while transport
 * failures come back as an ordinary XML reply with a code from 990 to 998. The proxy settings are
 * read while the interface is being built, so they have to be written before that.
 */
#include "webservices/interface_transmissor.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/servidor_ws.h"
#include "transmissor_teste.h"
#include "webservices/configuracao_uf.h"
#include "webservices/registro_mensagens.h"

#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QXmlStreamReader>

#include <gtest/gtest.h>

using namespace tavir;
using namespace tavir::test;

namespace {

// The state DV pointing at an address, with every other coordinate set.
void configuraDV(const QString &pUrl)
{
    // The coordinates carry different values ending in 1 to 7, with the address in second place,
    // so two arguments swapped on the way to the library show up as a mismatch.
    gravaConfigUf("[DV]\r\nWEBSERVICE_WSDL=w1\r\nWEBSERVICE_URL=" + pUrl.toUtf8() +
                  "\r\nWEBSERVICE_SVC=s3\r\nWEBSERVICE_PRT=p4\r\nWEBSERVICE_NSFAULT=f5\r\nWEBSERVICE_NSEXCEPTION=e6\r\n"
                  "WEBSERVICE_SOAPACTION=urn:tavir#acao7\r\n");
}

// Needs configuraDV to have run, because the lookup of DV is dereferenced at once. The caller owns
// the new interface, and settings written later need another call.
std::unique_ptr<TInterfaceTransmissor> interfaceDV()
{
    return TConfiguracaoUF::ObterConfigIntefaceTransmisssao(*TConfiguracaoUF::ObterConfiguracaoUf(s("DV")));
}

// The "n=text" lines of the stand-in library's answer.
QMap<QString, QString> ecoado(const QString &resposta)
{
    // Cuts at the first '=' only, so a value may contain more of them. A line without '=' gives
    // -1, which makes the whole line both key and value, and a repeated key keeps its last value.
    QMap<QString, QString> m;
    for (const QString &linha : resposta.split(QLatin1Char('\n'))) {
        const qsizetype igual = linha.indexOf(QLatin1Char('='));
        m.insert(linha.left(igual), linha.mid(igual + 1));
    }
    return m;
}

// cod and msg of a reply's corpo/retorno.
std::pair<int, QString> retorno(const QString &xml)
{
    // Finds the two elements by name at whatever depth they sit. A reply without cod leaves -1,
    // which matches no expected code, and malformed XML ends the loop because atEnd is also true
    // after an error.
    QXmlStreamReader r(xml);
    int cod = -1;
    QString msg;
    while (!r.atEnd()) {
        r.readNext();
        if (r.isStartElement() && r.name() == QLatin1String("cod"))
            cod = r.readElementText().toInt();
        else if (r.isStartElement() && r.name() == QLatin1String("msg"))
            msg = r.readElementText();
    }
    return {cod, msg};
}

// Gives every test the same start: the HTTPS library in the default place, the test CA accepted
// and no proxy. A test then overrides just the part it is about.
class Transmissor : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Copied again before each test because some tests put the echo library under this same
        // name.
        copiaBiblioteca(QStringLiteral(TAVIR_KESTREL_WS));
        gravaServicosExternos("[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() + "\nTempoConexao=5\nTempoTotal=20\n");
        gravaProxy(false, QString(), QString(), QString(), QString());
    }

    // A call of transmitirDocumento to the path of the server.
    QString transmite(const ServidorWsTeste &pServidor, const QString &pCaminho, const QString &pMensagem = s("<corpo/>"))
    {
        // The section is written before interfaceDV reads it. Building a new interface here lets a
        // test change the proxy or certificate settings between two calls and have the second one
        // see them.
        configuraDV(pServidor.url(pCaminho));
        return interfaceDV()->transmitirDocumento(s("DV"), s("<cabecalho/>"), pMensagem);
    }
};

} // namespace

// Checks the argument order with the echo library, then the mapping from operation to export, and
// last that the library is unloaded.
TEST_F(Transmissor, TrezeArgumentosNaOrdemEOProxyComoAConfiguracaoManda)
{
    configuraDV(s("https://u2.exemplo/ws"));
    copiaBiblioteca(QStringLiteral(TAVIR_ECO_WS));
    // usar to senha are what goes into the settings; h to k are the proxy host, port, user and
    // password expected as arguments 8 to 11.
    struct Caso
    {
        const char *nome;
        bool usar;
        const char *servidor, *porta, *usuario, *senha;
        const char *h, *i, *j, *k;
    };
    // Port 0 is passed as an empty text, a proxy switched off blanks all four arguments even
    // though values are stored, and an empty password drops the user too while host and port stay.
    const Caso casos[] = {
        {"ligado", true, "proxy.local", "3128", "contador", "s3nh@", "proxy.local", "3128", "contador", "s3nh@"},
        {"porta zero", true, "proxy.local", "0", "contador", "s3nh@", "proxy.local", "", "contador", "s3nh@"},
        {"desligado", false, "proxy.local", "3128", "contador", "s3nh@", "", "", "", ""},
        {"sem senha", true, "proxy.local", "8080", "contador", "", "proxy.local", "8080", "", ""},
    };
    for (const Caso &c : casos) {
        gravaProxy(c.usar, s(c.servidor), s(c.porta), s(c.usuario), s(c.senha));
        // The ç takes two bytes in UTF-8 and the € three, so a wrong conversion on the way in or
        // out changes the echoed text.
        const auto eco = ecoado(interfaceDV()->autorizarTransmissaoDocumento(s("DV"), s("<cabecalho>ç</cabecalho>"), s("<corpo>€</corpo>")));
        EXPECT_EQ(eco.value(s("op")), s("autorizarTransmissaoDocumento")) << c.nome;
        const char *esperados[] = {"w1", "https://u2.exemplo/ws", "s3", "p4", "f5", "e6", "urn:tavir#acao7", c.h, c.i, c.j, c.k,
                                   "<cabecalho>ç</cabecalho>", "<corpo>€</corpo>"};
        // The position gives the letter: a = 0 reads "a", the WSDL w1; a = 7 reads "h", the proxy
        // host; a = 12 reads "m", the message.
        for (int a = 0; a < 13; ++a)
            EXPECT_EQ(eco.value(QString(QChar(u'a' + a))), s(esperados[a])) << c.nome << " argumento " << a + 1;
    }
    // Each operation reaches its own export; the version query sends empty texts.
    gravaProxy(false, QString(), QString(), QString(), QString());
    // One interface serves several calls in a row, so loading and releasing the library has to
    // work repeatedly on the same object.
    const auto t = interfaceDV();
    EXPECT_EQ(ecoado(t->transmitirDocumento(s("DV"), s("c"), s("m"))).value(s("op")), s("transmitirDocumento"));
    EXPECT_EQ(ecoado(t->consultarDadosCadastrais(s("DV"), s("c"), s("m"))).value(s("op")), s("consultarDadosCadastrais"));
    EXPECT_EQ(ecoado(t->identificar(s("DV"), s("c"), s("m"))).value(s("op")), s("identificar"));
    EXPECT_EQ(ecoado(t->confirmarRecepcaoDocumento(s("DV"), s("c"), s("m"))).value(s("op")), s("confirmarRecepcaoDocumento"));
    const auto versoes = ecoado(t->obterVersoesTAVIR(s("DV")));
    EXPECT_EQ(versoes.value(s("op")), s("obterVersoesTAVIR"));
    EXPECT_EQ(versoes.value(s("l")), QString());
    EXPECT_EQ(versoes.value(s("m")), QString());

    // Released after each call: nothing of it stays mapped.
    QFile mapas(s("/proc/self/maps"));
    ASSERT_TRUE(mapas.open(QIODevice::ReadOnly));
    // The interface t is still alive at this point, so the unloading has to come from the calls
    // themselves and not from its destructor.
    EXPECT_FALSE(mapas.readAll().contains(QFile::encodeName(pastaDados() + s("/libKestrelWS.so"))));
}

TEST_F(Transmissor, PortaDoProxyQueNaoENumeroFalhaAoMontar)
{
    configuraDV(s("https://u2.exemplo/ws"));
    gravaProxy(true, s("proxy.local"), s("abc"), s("u"), s("p"));
    // The text "abc" is converted while the interface is assembled, so the error appears before
    // any operation is called.
    EXPECT_THROW(interfaceDV(), EConvertError);
    // Switched off, the port is not read.
    gravaProxy(false, s("proxy.local"), s("abc"), s("u"), s("p"));
    EXPECT_NO_THROW(interfaceDV());
}

TEST_F(Transmissor, ColecaoDeUfsEOsObjetosCopiados)
{
    TConfigUFs ufs;
    ufs.addConfigUF(s("DV"), s("w"), s("u"), s("s"), s("p"), s("f"), s("e"), s("a"));
    // The lookup is case-sensitive and answers a miss with a null pointer, whereas an index out of
    // range throws, as checked below.
    EXPECT_EQ(ufs.getByUf(s("dv")), nullptr);
    ASSERT_NE(ufs.getByUf(s("DV")), nullptr);
    EXPECT_EQ(ufs.getByUf(s("DV"))->GetDisplayName(), s("DV"));
    // Replaces the DV entry instead of adding one, so the collection still holds a single item and
    // index 1 is the first invalid one. The eighth value is the one that lands in SpAction.
    ufs.setItem(0, TConfigUF{s("BA"), s("w2"), s("u2"), s("s2"), s("p2"), s("f2"), s("e2"), s("a2")});
    EXPECT_EQ(ufs.getItem(0).SpAction, s("a2"));
    EXPECT_THROW(ufs.getItem(1), ERangeError);

    // Setting the collection or the proxy copies: the interface owns its own.
    TInterfaceTransmissor t;
    t.setConfigUFs(ufs);
    // getItem hands out the stored item itself, so this changes ufs in place; the copy inside t
    // must keep u2.
    ufs.getItem(0).Url = s("mudou");
    EXPECT_EQ(t.ConfigUFs().getItem(0).Url, s("u2"));
    TConfigProxy proxy;
    EXPECT_EQ(proxy.Porta, 0);
    proxy.Servidor = s("p");
    t.setConfigProxy(proxy);
    proxy.Servidor = s("outro");
    EXPECT_EQ(t.ConfigProxy().Servidor, s("p"));
}

// The server is running and would answer code 0, so the empty request list at the end means that
// none of the failed calls got as far as the network.
TEST_F(Transmissor, BibliotecaOperacaoOuUfQueFaltamFalhamSemEnviarNada)
{
    ServidorWsTeste servidor;
    ASSERT_GT(servidor.porta(), 0);
    servidor.cenario(s("/ws"), s(""), "<corpo><retorno><cod>0</cod><msg/></retorno></corpo>");
    configuraDV(servidor.url(s("/ws")));
    // Returns the text of a TavirError, or a marker when nothing is thrown, so a missing error
    // fails the comparison with a readable value. Exceptions of other types pass through and fail
    // the test.
    const auto mensagem = [](const std::function<void()> &f) {
        try {
            f();
        } catch (const TavirError &e) {
            return e.message();
        }
        return s("(sem erro)");
    };

    auto t = interfaceDV();
    EXPECT_EQ(t->PathDLL, pastaDados() + s("/libKestrelWS.so"));
    const QString ausente = pastaDados() + s("/nao_ha/libKestrelWS.so");
    t->PathDLL = ausente;
    EXPECT_EQ(mensagem([&] { t->transmitirDocumento(s("DV"), s("c"), s("m")); }), s("Não foi possivel carregar a biblioteca: ") + ausente);
    // A bare name is never looked up along the search path.
    t->PathDLL = s("libKestrelWS.so");
    EXPECT_EQ(mensagem([&] { t->transmitirDocumento(s("DV"), s("c"), s("m")); }), s("Não foi possivel carregar a biblioteca: libKestrelWS.so"));

    // This library loads correctly but lacks the export, which separates a missing operation from
    // a missing file. It gets its own name, so the default library stays in place for the step
    // below.
    t->PathDLL = copiaBiblioteca(QStringLiteral(TAVIR_ECO_WS), s("libEcoWS.so"));
    EXPECT_EQ(mensagem([&] { t->obterPerfil(s("DV"), s("c"), s("m")); }),
              s("A biblioteca %1 não oferece a operação obterPerfil.").arg(t->PathDLL));

    // With a valid library again, the lower-case "dv" is the sole cause left for the error, in
    // line with the case-sensitive lookup.
    t->PathDLL = TInterfaceTransmissor::caminhoBiblioteca();
    EXPECT_EQ(mensagem([&] { t->transmitirDocumento(s("dv"), s("c"), s("m")); }), s("Configuração para UF não localizada: dv"));
    EXPECT_TRUE(servidor.pedidos().isEmpty());
}

TEST_F(Transmissor, RespostaAceitaVoltaComoVeio)
{
    ServidorWsTeste servidor;
    ASSERT_GT(servidor.porta(), 0);
    // Holds accents and an &amp; entity: the reply must come back with the entity still written as
    // such, so it may be neither unescaped nor rebuilt on the way.
    const QByteArray resposta = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><corpo><retorno><cod>0</cod><msg>Transmissão "
                                "recebida &amp; registrada às 10:00</msg></retorno><dataInicio>17/12/2026 10:00:00</dataInicio></corpo>";
    servidor.cenario(s("/ws"), s("soapaction=urn:tavir#acao7\noperacao=transmitirDocumento"), resposta);
    // The bare & here and the < in the message are not valid XML text. They arrive intact only if
    // both texts are escaped before they go into the envelope.
    const QString cabecalho = s("<cabecalho><versao>1.0</versao><nome>Ação & Cia</nome></cabecalho>");
    configuraDV(servidor.url(s("/ws")));
    const QString volta = interfaceDV()->transmitirDocumento(s("DV"), cabecalho, s("<corpo><x>1 < 2</x></corpo>"));
    EXPECT_EQ(volta, QString::fromUtf8(resposta));

    // The request: one POST with the SOAPAction and the two texts escaped inside the operation.
    const QList<QByteArray> pedidos = servidor.pedidos();
    ASSERT_EQ(pedidos.size(), 1);
    const QByteArray &p = pedidos.first();
    EXPECT_TRUE(p.startsWith("POST /ws HTTP/1.1")) << p.left(40).toStdString();
    EXPECT_TRUE(p.contains("SOAPAction: \"urn:tavir#acao7\""));
    // The body starts after the blank line that ends the HTTP headers; the 4 skips its \r\n\r\n.
    const QByteArray corpo = p.mid(p.indexOf("\r\n\r\n") + 4);
    QXmlStreamReader r(corpo);
    QStringList caminho, textos;
    while (!r.atEnd()) {
        r.readNext();
        // readElementText undoes the escaping and consumes the element up to its end tag, so
        // caminho collects just the wrapping elements. Names are compared without their namespace
        // prefix.
        if (r.isStartElement() && (r.name() == QLatin1String("cabecalhoXML") || r.name() == QLatin1String("mensagemXML")))
            textos << r.readElementText();
        else if (r.isStartElement())
            caminho << r.name().toString();
    }
    // By default readElementText raises an error on child elements, so a text inserted as markup
    // instead of escaped would be caught here.
    EXPECT_FALSE(r.hasError());
    EXPECT_EQ(caminho, (QStringList{s("Envelope"), s("Body"), s("transmitirDocumento")}));
    EXPECT_EQ(textos, (QStringList{cabecalho, s("<corpo><x>1 < 2</x></corpo>")}));
    // Our library is released after the call as well.
    QFile mapas(s("/proc/self/maps"));
    ASSERT_TRUE(mapas.open(QIODevice::ReadOnly));
    EXPECT_FALSE(mapas.readAll().contains(QFile::encodeName(pastaDados() + s("/libKestrelWS.so"))));

    // The three operations no caller uses answer a failure and send nothing.
    const auto t = interfaceDV();
    for (const QString &r2 : {t->identificar(s("DV"), s("c"), s("m")), t->obterPerfil(s("DV"), s("c"), s("m")),
                              t->confirmarRecepcaoDocumento(s("DV"), s("c"), s("m"))})
        EXPECT_EQ(retorno(r2).first, 998);
    // Still the one request of the first call; the three 998 replies were produced without
    // contacting the server.
    EXPECT_EQ(servidor.pedidos().size(), 1);
}

// Sets up one server path or address per kind of failure and checks that the call returns a reply
// with the matching code and a non-empty msg, instead of throwing.
TEST_F(Transmissor, CadaFalhaUmaRespostaDaFaixa990)
{
    ServidorWsTeste servidor;
    ASSERT_GT(servidor.porta(), 0);
    const QByteArray falhaSoap =
        "<?xml version=\"1.0\"?><soap:Envelope xmlns:soap=\"http://schemas.xmlsoap.org/soap/envelope/\"><soap:Body><soap:Fault>"
        "<faultcode>soap:Server</faultcode><faultstring>Serviço em manutenção</faultstring></soap:Fault></soap:Body></soap:Envelope>";
    servidor.cenario(s("/status500"), s("status=500\nmodo=bruto"), "erro interno");
    servidor.cenario(s("/falha"), s("status=500\nmodo=bruto"), falhaSoap);
    servidor.cenario(s("/lento"), s("atraso=6000"), "<corpo/>");
    servidor.cenario(s("/corte"), s("cortar=200000"), "<corpo/>");
    servidor.cenario(s("/malformado"), s("modo=malformado"), "<corpo><retorno><cod>0</cod><msg>ok</msg></retorno></corpo>");
    // The final > is missing, so the body is not well-formed although it arrives complete.
    servidor.cenario(s("/naoxml"), s("modo=bruto"), "<html>ok</html");
    servidor.cenario(s("/desvio"), s("status=302\nmodo=bruto\nlocal=https://127.0.0.1:1/outro"), "");
    servidor.cenario(s("/ok"), s(""), "<corpo><retorno><cod>0</cod><msg>ok</msg></retorno></corpo>");
    // Lowers TempoTotal from the fixture's 20 to 2, so that the delayed answer of /lento arrives
    // too late.
    gravaServicosExternos("[Conexao]\nArquivoCA=" + certificadosTeste().ca.toUtf8() + "\nTempoConexao=5\nTempoTotal=2\n");

    // About 2.1 million characters, far more than the 200000 at which /corte cuts, so the
    // connection drops while the request is still being sent.
    const QString grande = s("<corpo>") + QString(2 * 1024 * 1024, QLatin1Char('A')) + s("</corpo>");
    struct Caso
    {
        const char *nome;
        QString url;
        QString mensagem;
        int cod;
    };
    // Some rows differ by a single detail. /status500 and /falha both answer status 500, but a
    // SOAP fault in the body turns 995 into 996. The redirect points to a closed port: following
    // it would give 992, as the last row does, so 995 shows that the 302 itself was reported.
    const Caso casos[] = {
        {"HTTP 500", servidor.url(s("/status500")), s("<corpo/>"), 995},
        {"falha SOAP", servidor.url(s("/falha")), s("<corpo/>"), 996},
        {"tempo esgotado", servidor.url(s("/lento")), s("<corpo/>"), 994},
        {"conexão cortada no envio", servidor.url(s("/corte")), grande, 992},
        {"envelope cortado", servidor.url(s("/malformado")), s("<corpo/>"), 997},
        {"não é XML", servidor.url(s("/naoxml")), s("<corpo/>"), 997},
        {"desvio não seguido", servidor.url(s("/desvio")), s("<corpo/>"), 995},
        {"nome de host errado", servidor.url(s("/ok")).replace(s("127.0.0.1"), s("localhost")), s("<corpo/>"), 993},
        {"http", servidor.url(s("/ok")).replace(s("https:"), s("http:")), s("<corpo/>"), 991},
        {"sem endereço", QString(), s("<corpo/>"), 990},
        {"porta fechada", s("https://127.0.0.1:1/ws"), s("<corpo/>"), 992},
    };
    for (const Caso &c : casos) {
        configuraDV(c.url);
        const auto [cod, msg] = retorno(interfaceDV()->transmitirDocumento(s("DV"), s("<cabecalho/>"), c.mensagem));
        EXPECT_EQ(cod, c.cod) << c.nome << ": " << msg.toStdString();
        EXPECT_FALSE(msg.isEmpty()) << c.nome;
    }
    // The faultstring of the service has to reach msg, accents included, so the user sees the
    // cause and not just a code.
    EXPECT_EQ(retorno(transmite(servidor, s("/falha"))).second, s("O serviço respondeu com uma falha: Serviço em manutenção"));
    // An unknown CA.
    gravaServicosExternos("[Conexao]\nArquivoCA=" + certificadosTeste().caDesconhecida.toUtf8() + "\n");
    // The server's certificate does not chain to this CA, so the TLS handshake fails with the same
    // 993 as the wrong host name, before any HTTP request is sent.
    EXPECT_EQ(retorno(transmite(servidor, s("/ok"))).first, 993);
    // The http address never reached the server; the https ones did.
    for (const QByteArray &p : servidor.pedidos())
        EXPECT_FALSE(p.contains("/ok HTTP")) << p.left(60).toStdString();
}

TEST_F(Transmissor, CertificadoDoClienteQuandoOServidorPede)
{
    ServidorWsTeste::Opcoes opcoes;
    // The server now demands a certificate from the client, so the same call is made three times:
    // without one, with one, and with one whose settings file has loose permissions.
    opcoes.exigirCliente = true;
    ServidorWsTeste servidor(opcoes);
    ASSERT_GT(servidor.porta(), 0);
    servidor.cenario(s("/ws"), s(""), "<corpo><retorno><cod>0</cod><msg>ok</msg></retorno></corpo>");
    const CertificadosTeste &c = certificadosTeste();
    const auto [codSem, msgSem] = retorno(transmite(servidor, s("/ws")));
    EXPECT_EQ(codSem, 993) << msgSem.toStdString();

    gravaServicosExternos("[Conexao]\nArquivoCA=" + c.ca.toUtf8() + "\n[CertificadoCliente]\nArquivo=" + c.clienteP12.toUtf8() +
                          "\nSenha=" + c.senhaP12.toUtf8() + "\n");
    // A full match with the scenario's body shows that the certificate was opened with its
    // password and accepted by the server.
    EXPECT_EQ(transmite(servidor, s("/ws")), s("<corpo><retorno><cod>0</cod><msg>ok</msg></retorno></corpo>"));
    // The settings naming the certificate and its password readable by others: refused.
    QFile::setPermissions(pastaDados() + s("/ServicosExternos.ini"),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup | QFileDevice::ReadOther);
    // Nothing but the file mode has changed since the call that succeeded: 0644 in place of 0600.
    // The message must name the mode the file needs.
    const auto [cod, msg] = retorno(transmite(servidor, s("/ws")));
    EXPECT_EQ(cod, 993);
    EXPECT_TRUE(msg.contains(s("0600"))) << msg.toStdString();
}

TEST_F(Transmissor, PeloProxyComCredenciais)
{
    ServidorWsTeste servidor;
    // The password contains a colon on purpose. Basic credentials are split at the first colon, so
    // "contador:Pr0xy:Secreta" must still yield the whole password.
    ServidorWsTeste proxy(ServidorWsTeste::Opcoes::proxyCom(s("contador"), s("Pr0xy:Secreta")));
    ASSERT_GT(servidor.porta(), 0);
    ASSERT_GT(proxy.porta(), 0);
    servidor.cenario(s("/ws"), s(""), "<corpo><retorno><cod>0</cod><msg>ok</msg></retorno></corpo>");

    gravaProxy(true, s("127.0.0.1"), QString::number(proxy.porta()), s("contador"), s("Pr0xy:Secreta"));
    EXPECT_EQ(transmite(servidor, s("/ws")), s("<corpo><retorno><cod>0</cod><msg>ok</msg></retorno></corpo>"));
    // libcurl may first ask without credentials to learn the proxy's scheme.
    QByteArray connect;
    // Keeps the last request that carries credentials, skipping an earlier one without them.
    for (const QByteArray &p : proxy.pedidos())
        if (p.contains("Proxy-Authorization"))
            connect = p;
    // CONNECT names the final server and its port, so the proxy just opens a tunnel and TLS runs
    // through it to the server.
    EXPECT_TRUE(connect.startsWith("CONNECT 127.0.0.1:" + QByteArray::number(servidor.porta()))) << connect.toStdString();
    EXPECT_TRUE(connect.contains("Proxy-Authorization: Basic " + QByteArray("contador:Pr0xy:Secreta").toBase64()));
    EXPECT_EQ(servidor.pedidos().size(), 1);

    // A wrong password: the proxy refuses and the server sees nothing.
    gravaProxy(true, s("127.0.0.1"), QString::number(proxy.porta()), s("contador"), s("errada"));
    // A refused tunnel counts as a failed connection, 992, like a closed port. The count below
    // stays at 1 from the earlier successful call.
    EXPECT_EQ(retorno(transmite(servidor, s("/ws"))).first, 992);
    EXPECT_EQ(servidor.pedidos().size(), 1);
}

// Sends a login password and a proxy password through a real call, then searches the data folder
// for both and checks what the message log keeps and what it masks.
TEST_F(Transmissor, SenhasNaoFicamNaPastaDeDados)
{
    ServidorWsTeste servidor;
    ServidorWsTeste proxy(ServidorWsTeste::Opcoes::proxyCom(s("contador"), s("SenhaDoProxy42")));
    ASSERT_GT(proxy.porta(), 0);
    servidor.cenario(s("/ws"), s("modo=eco"));
    gravaProxy(true, s("127.0.0.1"), QString::number(proxy.porta()), s("contador"), s("SenhaDoProxy42"));
    // The same password travels in a senha element here and in a password element of the message,
    // so masking just one of the two names would leave it in the log.
    const QString cabecalho = s("<cabecalho><login><usuario>fulano</usuario><senha>SenhaDoLogin77</senha></login></cabecalho>");
    const QString mensagem = s("<corpo><password>SenhaDoLogin77</password><arquivoBase64>QUJDRA==</arquivoBase64></corpo>");
    configuraDV(servidor.url(s("/ws")));
    const QString resposta = interfaceDV()->transmitirDocumento(s("DV"), cabecalho, mensagem);
    // The echo proves the texts went out whole.
    ASSERT_TRUE(resposta.contains(s("SenhaDoLogin77"))) << resposta.toStdString();

    // Hidden and system entries are included, so a leftover temporary or dot file is searched as
    // well.
    QDirIterator it(pastaDados(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString nome = it.next();
        // The test server's own records are the peer's, not the program's.
        if (nome.contains(s("/servidor_ws_")))
            continue;
        QFile f(nome);
        // A file that cannot be opened stops the test, since skipping it would let a stored
        // password go unnoticed.
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << f.fileName().toStdString();
        const QByteArray conteudo = f.readAll();
        // Each password is searched as plain text and in its own Base64 form, because simple
        // encoding does not hide it.
        for (const QByteArray &segredo : {QByteArray("SenhaDoLogin77"), QByteArray("SenhaDoProxy42")}) {
            EXPECT_FALSE(conteudo.contains(segredo)) << segredo.toStdString() << " em " << f.fileName().toStdString();
            EXPECT_FALSE(conteudo.contains(segredo.toBase64())) << f.fileName().toStdString();
        }
    }
    const QString log = arquivoRegistroMensagens();
    // Qt also reports the rights of the current user, who here owns the file. Those flags are
    // masked out so that what remains must be exactly owner read and write, 0600.
    EXPECT_EQ(QFile::permissions(log) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser),
              QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QFile f(log);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QString texto = QString::fromUtf8(f.readAll());
    // Masking must leave the log useful: operation, state, address and user name stay readable,
    // the password becomes asterisks, and Base64 content is replaced by its length, 8 for
    // "QUJDRA==".
    EXPECT_TRUE(texto.contains(s("transmitirDocumento UF=DV")));
    EXPECT_TRUE(texto.contains(servidor.url(s("/ws"))));
    EXPECT_TRUE(texto.contains(s("<senha>****</senha>")));
    EXPECT_TRUE(texto.contains(s("<arquivoBase64>[8 caracteres]</arquivoBase64>")));
    EXPECT_TRUE(texto.contains(s("<usuario>fulano</usuario>")));
}
