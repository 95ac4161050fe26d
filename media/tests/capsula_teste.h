#pragma once

// What the capsule tests share: a certificate of the test run, the stand-in signer, a fixed
// clock, small record texts and the commands that read archives back.

#include "media/assinador.h"
#include "media/ger_midia.h"
#include "media/recibo_capsula.h"
#include "platform/zip/zip_archive.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"
#include "tools/testsupport/texto_teste.h"

#include <QDir>
#include <QFile>
#include <QProcess>

#include <gtest/gtest.h>

#include <stdexcept>

namespace tavir::test {

inline QString tmp(const QString &name)
{
    return QDir(tempDir()).filePath(name);
}

inline void gravaArquivo(const QString &file, const QByteArray &data)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << file.toStdString();
    f.write(data);
}

inline QByteArray leArquivo(const QString &file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

//! The program's standard output; empty when it failed.
inline QByteArray executa(const QString &program, const QStringList &args)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(program, args);
    if (!p.waitForFinished(120000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return QByteArray();
    return p.readAllStandardOutput();
}

//! The entry names of an archive in order, as unzip lists them.
inline QStringList entradas(const QString &zip)
{
    return QString::fromUtf8(executa(s("unzip"), {s("-Z1"), zip})).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

//! Unpacks an archive with unzip into a new folder.
inline QString descompacta(const QString &zip, const QString &pasta)
{
    QDir(pasta).removeRecursively();
    QDir().mkpath(pasta);
    executa(s("unzip"), {s("-q"), s("-o"), zip, s("-d"), pasta});
    return pasta;
}

//! The test clock.
inline QDateTime relogioTeste()
{
    return QDateTime(QDate(2024, 3, 15), QTime(10, 20, 30));
}

//! A small record text with the identification records and two that the summary leaves out.
inline QByteArray textoRegistros()
{
    return "|0000|LFPD|3952|0|01032024|31032024|Farm\xe1"
           "cia Popular Ltda|52127646000138||AM|040220800|1302603|||0|20|\r\n"
           "|0001|0|\r\n"
           "|0002|SP|123456789012|\r\n"
           "|0005|Farm\xe1"
           "cia Popular|Avenida das Na\xe7\xf5"
           "es|424||Asa Norte|69005010|\r\n"
           "|0025|DV001|\r\n"
           "|0100|Contador Um|01-00510|18739100960|\r\n"
           "|0150|PART1|Participante|\r\n"
           "|9999|8|\r\n";
}

//! The stand-in signer's self-signed RSA certificate "Assinante de Teste" (valid for two days)
//! with its key and two .p7b of it, in this process's temporary folder (certificado.pem,
//! chave.pem, aplicacao.p7b, contribuinte.p7b).
inline void preparaAssinanteDeTeste()
{
    const QString cert = tmp(s("certificado.pem"));
    if (!QFile::exists(cert)) {
        const auto comandos = [](const QString &d) {
            const QString c = d + s("/certificado.pem");
            return QList<QStringList>{
                {s("req"), s("-x509"), s("-newkey"), s("rsa:2048"), s("-nodes"), s("-keyout"), d + s("/chave.pem"), s("-out"), c,
                 s("-days"), s("2"), s("-subj"), s("/CN=Assinante de Teste")},
                {s("crl2pkcs7"), s("-nocrl"), s("-certfile"), c, s("-outform"), s("DER"), s("-out"), d + s("/aplicacao.p7b")},
                {s("crl2pkcs7"), s("-nocrl"), s("-certfile"), c, s("-outform"), s("DER"), s("-out"), d + s("/contribuinte.p7b")}};
        };
        // The RSA key takes most of a second: the signer's files are made once a day (valid for
        // two) for every test process of the build and copied.
        QByteArray receita;
        for (const QStringList &c : comandos(s(".")))
            receita += c.join(QLatin1Char(' ')).toUtf8() + '\n';
        const QString pasta = tmp(s("assinante_teste"));
        copiaPastaGuardada(s("assinante_capsula"), versaoDoDia(receita), pasta, [&comandos](const QString &d) {
            for (const QStringList &c : comandos(d))
                executa(s("openssl"), c);
            for (const char *nome : {"certificado.pem", "chave.pem", "aplicacao.p7b", "contribuinte.p7b"})
                if (!QFile::exists(d + QLatin1Char('/') + QLatin1String(nome)))
                    throw std::runtime_error(std::string("openssl não fez ") + nome);
        });
        for (const char *nome : {"certificado.pem", "chave.pem", "aplicacao.p7b", "contribuinte.p7b"})
            QFile::copy(pasta + QLatin1Char('/') + QLatin1String(nome), tmp(QLatin1String(nome)));
        if (!QFile::exists(cert))
            throw std::runtime_error("o assinante de teste não foi copiado");
    }
}

class CapsulaTeste : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        preparaAssinanteDeTeste();
        const QString cert = tmp(s("certificado.pem")), chave = tmp(s("chave.pem"));
        ASSERT_TRUE(QFile::exists(cert));
        qputenv("TAVIR_ASSINADOR_FALSO_CERT", QFile::encodeName(cert));
        qputenv("TAVIR_ASSINADOR_FALSO_CHAVE", QFile::encodeName(chave));
        qputenv("TAVIR_ASSINADOR_FALSO_MODO", "assina");
    }

    void SetUp() override
    {
        TdmGerMidia::setRelogio(&relogioTeste);
        TdmGerMidia::setConfiguracaoAssinador([](TdmAssinador &a) {
            a.setIntervaloEspera(250);
            a.setProgramaAssinador(s(TAVIR_ASSINADOR_FALSO));
        });
        midia = tmp(s("midia"));
        QDir(midia).removeRecursively();
        QDir().mkpath(midia);
        documento = tmp(s("registros.txt"));
        gravaArquivo(documento, textoRegistros());
        assinatura = tmp(s("assinatura.p7s"));
        gravaArquivo(assinatura, "ASSINATURA DO DOCUMENTO");
        certApp = tmp(s("aplicacao.p7b"));
        certContribuinte = tmp(s("contribuinte.p7b"));
    }

    void TearDown() override
    {
        TdmGerMidia::setRelogio({});
        TdmAssinador::liberaInstancia();
    }

    //! Builds a capsule of the record text; signed by the taxpayer or not.
    QString gera(bool assinado, const QString &nome = s("DV012345678_G202403O_DGI"))
    {
        QDateTime quando;
        TdmGerMidia::gerarMidia(
            s("TAVIR"), s("1.0"), s("3"), s("2024.1"), s("C"), midia, assinado ? certContribuinte : QString(), certApp,
            documento, assinado ? assinatura : QString(), nome, s("zet"), capsula, crc, protocolo, recibo, quando,
            [assinado](TdmGerMidia &m, QStringList &resumo) {
                TReciboCapsulaTAVIR r;
                r.setValor(TReciboCapsulaTAVIR::Geracao_PROTOCOLO, m.Protocolo());
                r.setValor(TReciboCapsulaTAVIR::Geracao_RECIBO, m.Recibo());
                if (assinado)
                    r.setValor(TReciboCapsulaTAVIR::AssinaturaResponsavel_HASH, s("ABCDEF"));
                resumo << r.serialize(m.VersaoSistema(), m.VersaoRegras());
            },
            s("N"));
        EXPECT_EQ(quando, relogioTeste());
        return capsula;
    }

    QString midia, documento, assinatura, certApp, certContribuinte;
    QString capsula, crc, protocolo, recibo;
};

} // namespace tavir::test
