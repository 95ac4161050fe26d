// The program's signing client with the real signer, from a test installation whose trust
// anchors are the test PKI's root: one certificate on a SoftHSM2 token, one in a PKCS#12 file,
// chosen through the test builds' environment hook; and the signer killed while it signs.

#include "media/assinador.h"
#include "platform/certstore/pkcs12_store.h"
#include "signer/cliente_assinatura.h"
#include "signer/tests/arquivos_teste.h"
#include "signer/tests/pedido_teste.h"
#include "signer/ui/tests/keldor_teste.h"
#include "signer/tests/token_teste.h"
#include "tools/gera_registros/gera_registros.h"

#include <QCryptographicHash>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <unistd.h>

using namespace tavir;
using tavir::test::ambientePki;

namespace {

class KeldorTavir : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ambientePki().http.silencia(false);
        ambientePki().publicaListas();
        // The signer is a window program; here it has no display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
        base = test::tempDir() + QStringLiteral("/e2e_") + QLatin1String(info->name());
        const QString instalacao = base + QStringLiteral("/instalacao");
        QDir().mkpath(instalacao + QStringLiteral("/Confianca"));
        programa = instalacao + QStringLiteral("/keldor");
        ASSERT_TRUE(QFile::copy(QStringLiteral(TAVIR_KELDOR), programa));
        const test::PkiTeste &pki = *ambientePki().pki;
        QFile::copy(pki.certificado(QStringLiteral("raizA")), instalacao + QStringLiteral("/Confianca/raizA.pem"));
        test::grava(instalacao + QStringLiteral("/Confianca/hierarquias.conf"),
                    test::certificadoDaPki(QStringLiteral("raizA"))->subjectKeyId().toHex().toUpper() + "\n");
        // The data folder: no intermediate of its own (an A1 file brings its chain when imported,
        // a token's is installed by hand), and the token module.
        const QString dados = test::tempDir();
        intermediarias = dados + QStringLiteral("/Certificados/Intermediarias");
        QDir(intermediarias).removeRecursively();
        test::grava(dados + QStringLiteral("/keldor.ini"),
                    "[Certificados]\r\nModuloPKCS11=" + QByteArray(test::kModuloSoftHsm) + "\r\n");
        pasta = base + QStringLiteral("/arquivos");
        QDir().mkpath(pasta);
        assinador = TdmAssinador::obtemInstancia(QStringLiteral("TAVIR"));
        assinador->setProgramaAssinador(programa);
    }
    void TearDown() override
    {
        TdmAssinador::liberaInstancia();
        QFile::remove(test::tempDir() + QStringLiteral("/keldor.ini"));
        qunsetenv("TAVIR_KELDOR_TESTE_CERTIFICADO");
        qunsetenv("TAVIR_KELDOR_TESTE_SENHA");
    }

    //! Imports the A1 file of `nome` as "Importar…" does, carrying its intermediate and its root.
    static void importaA1(const char *nome)
    {
        const test::PkiTeste &pki = *ambientePki().pki;
        Pkcs12Store().importFile(pki.pkcs12(QLatin1String(nome), QStringLiteral("senha-a1"), false,
                                            {QStringLiteral("intA"), QStringLiteral("raizA")}),
                                 "senha-a1");
    }

    void escolhe(const char *certificado, const char *senha)
    {
        qputenv("TAVIR_KELDOR_TESTE_CERTIFICADO", certificado);
        qputenv("TAVIR_KELDOR_TESTE_SENHA", senha);
    }

    //! `quantos` record files of the test layout, each as a line of the generated-files list.
    QStringList arquivos(int quantos, qint64 linhas = 400)
    {
        QStringList l;
        for (int i = 1; i <= quantos; ++i) {
            const QString doc = pasta + QStringLiteral("/registros%1.txt").arg(i);
            TOpcoesGeracaoRegistros opcoes;
            opcoes.QtdLinhas = linhas;
            opcoes.Semente = quint64(i);
            geraArquivoRegistros(doc, opcoes);
            l << doc + QStringLiteral("||") + doc + QStringLiteral(".sig|") + doc + QStringLiteral(".ini|capsula");
        }
        return l;
    }

    //! openssl accepts the signature file of `doc` over the UTF-16 text of its SHA-512 digest,
    //! against the test root alone.
    static void confereAssinatura(const QString &doc)
    {
        SCOPED_TRACE(doc.toStdString());
        const QString der = doc + QStringLiteral(".der"), conteudo = doc + QStringLiteral(".utf16");
        test::grava(der, QByteArray::fromBase64(test::le(doc + QStringLiteral(".sig"))));
        const QString hash = QString::fromLatin1(QCryptographicHash::hash(test::le(doc), QCryptographicHash::Sha512).toHex().toUpper());
        test::grava(conteudo, TClienteAssinatura::TextoLargo(hash));
        EXPECT_NO_THROW(test::PkiTeste::openssl(
            {QStringLiteral("cms"), QStringLiteral("-verify"), QStringLiteral("-binary"), QStringLiteral("-inform"), QStringLiteral("DER"),
             QStringLiteral("-in"), der, QStringLiteral("-content"), conteudo, QStringLiteral("-CAfile"),
             ambientePki().pki->certificado(QStringLiteral("raizA")), QStringLiteral("-purpose"), QStringLiteral("any"),
             QStringLiteral("-out"), QStringLiteral("/dev/null")}));
    }

    void assinaEConfere(const QString &titular)
    {
        const QStringList lista = arquivos(2);
        QString pkcs7;
        ASSERT_TRUE(assinador->assinarArquivos(lista, pkcs7)) << assinador->MensagemFinal().toStdString();
        EXPECT_EQ(assinador->MensagemFinal(), QStringLiteral("ASSINATURA REALIZADA COM SUCESSO."));
        const CertificateRef c = Certificate::fromBytes(QByteArray::fromBase64(assinador->CertificadoBase64().toLatin1()));
        ASSERT_TRUE(c);
        EXPECT_EQ(c->simpleName(), titular);
        for (const QString &l : lista)
            confereAssinatura(l.section(QLatin1Char('|'), 0, 0));
        EXPECT_TRUE(test::PkiTeste::openssl({QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"), QStringLiteral("-in"),
                                             pkcs7, QStringLiteral("-print_certs"), QStringLiteral("-noout")})
                        .contains(titular.toUtf8()));
    }

    //! The signer this process started (by its parent and its program).
    qint64 pidDoAssinador() const
    {
        for (const QString &p : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
            bool numero = false;
            const qint64 pid = p.toLongLong(&numero);
            if (!numero)
                continue;
            const QList<QByteArray> stat = test::le(QStringLiteral("/proc/%1/stat").arg(pid)).split(' ');
            if (stat.size() > 3 && stat[3].toLongLong() == ::getpid() &&
                QFileInfo(QStringLiteral("/proc/%1/exe").arg(pid)).canonicalFilePath() == QFileInfo(programa).canonicalFilePath())
                return pid;
        }
        return 0;
    }

    QString base, programa, pasta, intermediarias;
    TdmAssinador *assinador = nullptr;
};

} // namespace

// A file that carries its own chain signs with nothing installed by hand: the import kept its
// intermediate, never its root (trust stays the installation's anchors).
TEST_F(KeldorTavir, AssinaComArquivoPkcs12QueTrazASuaCadeia)
{
    importaA1("bom");
    QStringList nomes;
    for (const QString &f : QDir(intermediarias).entryList(QDir::Files))
        for (const CertificateRef &c : Certificate::loadAll(intermediarias + QLatin1Char('/') + f))
            nomes << c->simpleName();
    EXPECT_EQ(nomes, QStringList{QStringLiteral("AC Intermediaria A")});
    escolhe("Titular Bom", "senha-a1");
    assinaEConfere(QStringLiteral("Titular Bom"));
}

// The same file without its chain: the intermediate is nowhere, and the signer says so.
TEST_F(KeldorTavir, ArquivoPkcs12SemCadeiaNaoAssina)
{
    Pkcs12Store().importFile(ambientePki().pki->pkcs12(QStringLiteral("bom"), QStringLiteral("senha-a1"), false), "senha-a1");
    EXPECT_FALSE(QFileInfo::exists(intermediarias));
    escolhe("Titular Bom", "senha-a1");
    QString pkcs7;
    EXPECT_FALSE(assinador->assinarArquivos(arquivos(1), pkcs7));
    EXPECT_NE(assinador->MensagemFinal(), QStringLiteral("ASSINATURA REALIZADA COM SUCESSO."));
}

TEST_F(KeldorTavir, AssinaComToken)
{
    test::preparaToken(base + QStringLiteral("/softhsm"));
    if (HasFatalFailure())
        return;
    // A token holds its holder's certificate only: its intermediate is installed by hand.
    QDir().mkpath(intermediarias);
    ASSERT_TRUE(QFile::copy(ambientePki().pki->certificado(QStringLiteral("intA")), intermediarias + QStringLiteral("/intA.pem")));
    escolhe("Titular do Token A3", test::kPin);
    assinaEConfere(QStringLiteral("Titular do Token A3"));
}

// The token taken out after its certificate was chosen, before its PIN: KELDOR answers that the
// token is not present, naming the certificate by holder and validity; nothing is signed.
TEST_F(KeldorTavir, TokenRetiradoAntesDoPin)
{
    test::preparaToken(base + QStringLiteral("/softhsm"));
    if (HasFatalFailure())
        return;
    QDir().mkpath(intermediarias);
    ASSERT_TRUE(QFile::copy(ambientePki().pki->certificado(QStringLiteral("intA")), intermediarias + QStringLiteral("/intA.pem")));
    const QString pin = base + QStringLiteral("/pin");
    escolhe("Titular do Token A3", ("@" + QFile::encodeName(pin)).constData());
    bool retirado = false;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (!retirado && QFile::exists(pin + QStringLiteral(".pedida"))) {
            // The token's own folder goes; the module's folder of tokens stays, empty.
            const QDir tokens(base + QStringLiteral("/softhsm/tokens"));
            for (const QFileInfo &t : tokens.entryInfoList(QDir::Dirs | QDir::NoDotAndDotDot))
                retirado = QDir(t.absoluteFilePath()).removeRecursively() || retirado;
            test::grava(pin, test::kPin);
        }
    });
    vigia.start(20);
    const QStringList lista = arquivos(1);
    QString pkcs7;
    EXPECT_FALSE(assinador->assinarArquivos(lista, pkcs7));
    vigia.stop();
    EXPECT_TRUE(retirado);
    const CertificateRef c = Certificate::loadAll(base + QStringLiteral("/softhsm/token.pem")).value(0);
    ASSERT_TRUE(c);
    const auto dia = [](const QDateTime &d) { return d.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")); };
    EXPECT_EQ(assinador->MensagemRetorno(), QStringLiteral("Erro na assinatura digital : Problema ao assinar documento: O token Token Assinador não está presente. "
                                                           "Certificado: Titular do Token A3, válido de ") +
                                                dia(c->validFrom()) + QStringLiteral(" até ") + dia(c->validTo()) + QLatin1Char('.'));
    EXPECT_FALSE(QFile::exists(lista.first().section(QLatin1Char('|'), 2, 2)));
}

TEST_F(KeldorTavir, AssinadorMortoDuranteAAssinatura)
{
    importaA1("bom");
    escolhe("Titular Bom", "senha-a1");
    const QStringList lista = arquivos(30, 3000);
    const QString cadeia = test::tempDir() + QStringLiteral("/Temp/Assinatura.P7B");
    QFile::remove(cadeia);
    // Killed once the chain file is written, that is when the documents' signing starts.
    QElapsedTimer desdeAMorte;
    qint64 morto = 0;
    QTimer vigia;
    QObject::connect(&vigia, &QTimer::timeout, [&] {
        if (morto == 0 && QFile::exists(cadeia)) {
            morto = pidDoAssinador();
            if (morto > 0) {
                ::kill(pid_t(morto), SIGKILL);
                desdeAMorte.start();
            }
        }
    });
    vigia.start(2);
    QString pkcs7, erro;
    try {
        assinador->assinarArquivos(lista, pkcs7);
    } catch (const TavirError &e) {
        erro = e.message();
    }
    vigia.stop();
    ASSERT_GT(morto, 0) << "o assinador terminou antes de ser morto: " << assinador->MensagemFinal().toStdString();
    EXPECT_EQ(erro, QStringLiteral("Módulo assinador não está respondendo"));
    EXPECT_LT(desdeAMorte.elapsed(), 7000);
    // Whatever carries a final name is whole; only temporary names may be cut short.
    int assinados = 0;
    for (const QString &l : lista) {
        const QString doc = l.section(QLatin1Char('|'), 0, 0);
        if (QFile::exists(doc + QStringLiteral(".sig"))) {
            ++assinados;
            confereAssinatura(doc);
        }
        if (QFile::exists(doc + QStringLiteral(".ini"))) {
            EXPECT_TRUE(test::le(doc + QStringLiteral(".ini")).endsWith("\r\n")) << doc.toStdString();
        }
    }
    EXPECT_LT(assinados, 30);
    if (QFile::exists(cadeia)) {
        EXPECT_NO_THROW(test::PkiTeste::openssl({QStringLiteral("pkcs7"), QStringLiteral("-inform"), QStringLiteral("DER"),
                                                 QStringLiteral("-in"), cadeia, QStringLiteral("-noout")}));
    }
}

// A final message of several lines (the chain check's) reaches the program as one line.
TEST_F(KeldorTavir, MensagemDeVariasLinhasChegaEmUmaLinha)
{
    importaA1("caTrue");
    const QString nome = test::certificadoDaPki(QStringLiteral("caTrue"))->simpleName();
    escolhe(nome.toUtf8().constData(), "senha-a1");
    const QString doc = arquivos(1).first().section(QLatin1Char('|'), 0, 0);
    const QString pedido = pasta + QStringLiteral("/ParametroAssinador.INI");
    const QString check = test::gravaPedido(pedido, {{"ASSINADOR", "SISTEMA", QStringLiteral("TAVIR")},
                                                     {"ASSINADOR", "PKCS7", pasta + QStringLiteral("/a.p7b")},
                                                     {"ASSINADOR", "QTD_ARQUIVOS_ASSINAR", QStringLiteral("1")},
                                                     {"ARQ01", "ARQUIVO_ASSINAR", doc},
                                                     {"ARQ01", "ARQUIVO_ASSINATURA", doc + QStringLiteral(".sig")}});
    const test::RodadaKeldor r = test::rodaKeldor(programa, {QStringLiteral("0"), QStringLiteral("@"), pedido, check},
                                                  QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(r.respostas.size(), 1) << r.erros.toStdString();
    const CertificateRef c = test::certificadoDaPki(QStringLiteral("caTrue"));
    const auto dia = [](const QDateTime &d) { return d.toLocalTime().toString(QStringLiteral("dd/MM/yyyy")); };
    EXPECT_EQ(r.respostas.first(), QStringLiteral("FALSE\r\nERRO :A cadeia do certificado: ") + nome +
                                       QStringLiteral(" não contém um certificado final válido! Certificado: ") + nome +
                                       QStringLiteral(", válido de ") + dia(c->validFrom()) + QStringLiteral(" até ") +
                                       dia(c->validTo()) + QLatin1Char('.'));
    EXPECT_FALSE(QFile::exists(doc + QStringLiteral(".sig")));
}
