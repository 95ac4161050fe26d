/*
 * Checks the XML messages exchanged with the transmission web service, in both directions. Helpers
 * fill request objects with fixed values, and geraXML turns them into text that is compared with
 * recorded files, with literal fragments and with itself under another locale. The other direction
 * goes through carregaXML, either on text just written, to show that nothing is lost, or on
 * replies given as a literal or a data file. The list of recorded messages serves both the
 * comparison with the files and the locale test, so a change in a helper's values reaches both.
 */
#include "webservices/mensagens_webservice.h"

#include "platform/format/date_time.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "webservices/tests/golden_mensagens.h"

#include <QFile>
#include <QLocale>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::s;

namespace {

// The version is the one value set here; the P that appears in tpAmb comes from the class itself.
TCabecalhoXML cabecalho(const char *pVersao)
{
    TCabecalhoXML c;
    c.versao = s(pVersao);
    return c;
}

void preencheApp(TAppXML &a)
{
    a.nome = s("TAVIR");
    a.versao = s("03.02.00.017");
}

//! An authorisation request of a taxpayer of Minas Gerais for the period 05/2014.
std::unique_ptr<TDadosAutorizacaoXML> autorizacao(bool pLogin)
{
    auto d = std::make_unique<TDadosAutorizacaoXML>();
    d->CnpjCpf = s("11222333000181");
    d->Ie = s("0623079040081");
    d->Uf = s("MG");
    d->crcContador = s("MG-012345/O5");
    d->cpfResponsavel = s("12345678909");
    // Identification is by login or by certificate. The group that is not used stays empty but is
    // still written: with a login the message has <cpfCertificado/>, and with a certificate it has
    // a login element with two empty children.
    if (pLogin) {
        d->login->usuario = s("contribuinte.mg");
        // The password holds &, < and > on purpose: they must be written as entities, or the
        // message would not be well-formed XML.
        d->login->senha = s("s&nh<a>");
    } else {
        d->cnpjCertificado = s("11222333000181");
        d->cpfCertificado = s("12345678909");
    }
    preencheApp(*d->app);
    TDocumentoXML &doc = *d->documento;
    doc.Descricao = s("Escrituração Fiscal Digital");
    // Year and month as one number: 2014 * 100 + 5.
    doc.Periodo = 201405;
    doc.Finalidade = s("O");
    // The size is given in bytes and written in units of 1024: 1264189 / 1024 is 1234.5596, so the
    // text is 1.234,56.
    doc.TamArquivo = TDocumentoXML::formataTamArquivo(1264189);
    doc.VersaoRv = s("2.0.3");
    doc.ReciboMidia = s("1234567890");
    doc.ProtocoloMidia = s("0987654321");
    doc.ComDadosInformados = s("S");
    return d;
}

std::unique_ptr<TDadosObterDadosCadastraisXML> pedidoDadosCadastrais()
{
    auto d = std::make_unique<TDadosObterDadosCadastraisXML>();
    d->CnpjCpf = s("11222333000181");
    d->Ie = s("0623079040081");
    d->Uf = s("MG");
    d->Assinatura = s("UEsDBBQAAAAIAA==");
    preencheApp(*d->app);
    return d;
}

//! The messages whose bytes are recorded.
QList<QPair<QString, QString>> mensagensGravadas()
{
    // The first member of each pair names the recorded file its text is compared with, so a new
    // entry needs a file, and a change in the helpers' values needs the files to be recorded
    // again.
    return {{s("cabecalho_autorizacao.xml"), cabecalho("1.0").geraXML()},
            {s("cabecalho_dados_cadastrais.xml"), cabecalho("01.00").geraXML()},
            {s("autorizacao_login.xml"), autorizacao(true)->geraXML()},
            {s("autorizacao_certificado.xml"), autorizacao(false)->geraXML()},
            {s("dados_cadastrais_pedido.xml"), pedidoDadosCadastrais()->geraXML()}};
}

TEST(MensagensWebService, IguaisAosGravados)
{
    for (const auto &[nome, texto] : mensagensGravadas()) {
        SCOPED_TRACE(nome.toStdString());
        // EXPECT keeps the loop going after a difference, so one run shows which of the messages
        // changed.
        EXPECT_TRUE(test::igualAoGolden(nome, texto));
    }
}

TEST(MensagensWebService, CabecalhoELoginNaOrdemDeclarada)
{
    // The whole text is compared here, including the CR LF after the declaration and the one at
    // the end.
    EXPECT_EQ(cabecalho("1.0").geraXML(), s("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                            "<cabecalho><versao>1.0</versao><tpAmb>P</tpAmb></cabecalho>\r\n"));
    const QString comLogin = autorizacao(true)->geraXML();
    // The fragment spans neighbouring elements so that it fixes their order as well: the login
    // comes after cpfCertificado and before app.
    EXPECT_TRUE(comLogin.contains(s("<cpfCertificado/><login><usuario>contribuinte.mg</usuario>"
                                    "<senha>s&amp;nh&lt;a&gt;</senha></login><app>")))
        << comLogin.toStdString();
    const QString semLogin = autorizacao(false)->geraXML();
    EXPECT_TRUE(semLogin.contains(s("<cpfCertificado>12345678909</cpfCertificado><login><usuario/><senha/></login>")))
        << semLogin.toStdString();
    EXPECT_TRUE(semLogin.contains(s("<tamArquivo>1.234,56</tamArquivo>")));
}

// The system locale plays no part in what is written.
TEST(MensagensWebService, MesmosBytesEmQualquerLocale)
{
    const auto antes = mensagensGravadas();
    // The default locale belongs to the whole process. It is set to C again before the comparison,
    // so a failure there cannot leave the Brazilian one to later tests.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    const auto depois = mensagensGravadas();
    QLocale::setDefault(QLocale::c());
    EXPECT_EQ(antes, depois);
    // 1023 bytes are 0.999 units and round up to 1,00, the same text as 1024. The last size is
    // 3221225472 bytes, beyond 32 bits, which is why the product is computed as long long; divided
    // by 1024 it gives 3145728 and shows two thousands separators.
    const qint64 tamanhos[] = {0, 1023, 1024, 1264189, 1073741824LL * 3};
    const char *textos[] = {"0,00", "1,00", "1,00", "1.234,56", "3.145.728,00"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(TDocumentoXML::formataTamArquivo(tamanhos[i]), s(textos[i])) << tamanhos[i];
    // Under the pt_BR variant the environment really is Brazilian.
    if (qEnvironmentVariable("LANG").startsWith(s("pt_BR"))) {
        EXPECT_EQ(QLocale::system().decimalPoint(), s(","));
    }
}

//! Writes the object, reads the text into a fresh one of the same class and writes that again.
template <class T>
void confereIdaEVolta(const T &pObjeto)
{
    // Texts are compared, not members, so the classes need no equality operator. T must have a
    // default constructor, because the text is read into a new object.
    const QString texto = pObjeto.geraXML();
    T relido;
    relido.carregaXML(texto);
    EXPECT_EQ(relido.geraXML(), texto);
}

TEST(MensagensWebService, CadaClasseEscritaERelidaIgual)
{
    confereIdaEVolta(cabecalho("01.00"));
    confereIdaEVolta(*autorizacao(true));
    confereIdaEVolta(*autorizacao(false));
    confereIdaEVolta(*pedidoDadosCadastrais());
    TLoginXML login;
    login.usuario = s("u");
    login.senha = s("p");
    confereIdaEVolta(login);
    TAppXML app;
    preencheApp(app);
    confereIdaEVolta(app);
    confereIdaEVolta(*autorizacao(true)->documento);
    TRetornoXML retorno;
    // A negative code and accented text have to survive the trip as well.
    retorno.cod = -17;
    retorno.msg = s("Transmissão recusada: período já entregue");
    confereIdaEVolta(retorno);
    TFtpXML ftp;
    ftp.host = s("ftp.fazenda.mg.gov.br");
    ftp.porta = 21;
    ftp.user = s("anonimo");
    ftp.password = s("x");
    ftp.diretorio = s("/entrada/");
    confereIdaEVolta(ftp);
    TRetornoAutorizacaoXML ra;
    ra.retorno->cod = 0;
    ra.retorno->msg = s("Autorizado");
    ra.tipoEnvio = 2;
    // Dates are numbers of days with the time of day as the fraction, so date and time are simply
    // added. In the same way the 1.0 / 24 used for dataFim below is one hour, which makes it
    // 09:15.
    ra.dataInicio = format::encodeDate(2014, 6, 10) + format::encodeTime(8, 15, 0, 0);
    ra.protTransmissao = s("201406100815000001");
    ra.ftp->host = s("ftp.fazenda.mg.gov.br");
    ra.ftp->porta = 990;
    confereIdaEVolta(ra);
    TRetornoTransmissaoXML rt;
    rt.retorno->msg = s("Recebido");
    rt.dataInicio = ra.dataInicio;
    rt.dataFim = ra.dataInicio + 1.0 / 24;
    confereIdaEVolta(rt);
    TRetornoObterDadosCadastraisXML rc;
    rc.Retorno->msg = s("ok");
    rc.Contribuinte->pNomeEmpr = s("Comércio de Alimentos Ltda");
    rc.Contribuinte->pCodAssin = 2;
    rc.Contabilista->pNome = s("Maria Contadora");
    rc.Contabilista->pCodAssin = 1;
    confereIdaEVolta(rc);
    // The two parts are also written on their own, as root elements, after being checked inside
    // the reply that owns them.
    confereIdaEVolta(*rc.Contribuinte);
    confereIdaEVolta(*rc.Contabilista);
}

// An accepted reply may lack the protocol and the start date. Reading it is not an error: the
// members stay at an empty text and 0.0, so whoever uses the reply has to check them before
// sending.
TEST(MensagensWebService, RespostaDeAutorizacaoSemProtocolo)
{
    TRetornoAutorizacaoXML r;
    r.carregaXML(s("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n<corpo><retorno><cod>0</cod><msg>Autorizado</msg>"
                   "</retorno><tipoEnvio>1</tipoEnvio></corpo>\r\n"));
    EXPECT_EQ(r.retorno->cod, 0);
    EXPECT_EQ(r.retorno->msg, s("Autorizado"));
    EXPECT_EQ(r.tipoEnvio, 1);
    EXPECT_EQ(r.protTransmissao, QString());
    EXPECT_EQ(r.dataInicio, 0.0);
}

TEST(MensagensWebService, RespostaDeDadosCadastraisPreencheOs40Membros)
{
    QFile f(test::testData(s("webservices/retorno_dados_cadastrais.xml")));
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    TRetornoObterDadosCadastraisXML r;
    r.carregaXML(QString::fromUtf8(f.readAll()));
    EXPECT_EQ(r.Retorno->cod, 0);
    EXPECT_EQ(r.Retorno->msg, s("Consulta realizada com sucesso"));
    const TDadosCadastraisContribuinteXML &c = *r.Contribuinte;
    // Values and expected texts are paired by position, so the two arrays must keep the same
    // order. The 22 texts here, the 16 of the accountant and the two pCodAssin make the 40 members
    // of the test's name.
    const QString contribuinte[] = {c.pNomeEmpr, c.pFantasia, c.pCnpj,    c.pCpf,  c.pUf,     c.pIe,  c.pCodMunIbge, c.pIm,
                                    c.pSuframa,  c.pPais,     c.pNomeResp, c.pCpfResp, c.pCep, c.pEnd, c.pNum,        c.pCompl,
                                    c.pBairro,   c.pCepCp,    c.pCp,      c.pFone, c.pFax,    c.pEmail};
    const char *esperadoContribuinte[] = {
        "Comércio de Alimentos Serra Verde Ltda", "Serra Verde", "11222333000181", "39053344705", "MG", "0623079040081", "3106200",
        "1234567", "200123456", "1058", "José da Silva", "12345678909", "30130010", "Avenida Afonso Pena", "1500",
        "Sala 201", "Centro", "30130970", "4521", "3132345678", "3132345679", "fiscal@serraverde.com.br"};
    // The index is printed on failure because the arrays carry no member names.
    for (int i = 0; i < 22; ++i)
        EXPECT_EQ(contribuinte[i], s(esperadoContribuinte[i])) << i;
    EXPECT_EQ(c.pCodAssin, 2);
    const TDadosCadastraisContabilistaXML &k = *r.Contabilista;
    const QString contabilista[] = {k.pNome,   k.pCnpj,  k.pCpf,        k.pCrc,   k.pCep, k.pEnd,  k.pNum,  k.pCompl,
                                    k.pBairro, k.pUf,    k.pCodMunIbge, k.pCepCp, k.pCp,  k.pFone, k.pFax, k.pEmail};
    const char *esperadoContabilista[] = {"Maria Aparecida Souza", "22333444000105", "98765432100", "MG-012345/O5",
                                          "30140071", "Rua da Bahia", "888", "Conjunto 3", "Funcionários", "MG",
                                          "3106200", "30140970", "1200", "3133334444", "3133334445",
                                          "maria@contabil.com.br"};
    for (int i = 0; i < 16; ++i)
        EXPECT_EQ(contabilista[i], s(esperadoContabilista[i])) << i;
    EXPECT_EQ(k.pCodAssin, 1);
}

} // namespace
