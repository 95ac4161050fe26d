/*
 * Checks the ZET2 form of a signed document, where the signature data follow the content instead
 * of preceding it, and the information file written beside it. The fixture makes an RSA
 * certificate with openssl, writes a small document and installs an audit callback that fills in a
 * fixed record, so the outputs can be compared with recorded files. The certificate is the one
 * part that varies between runs, and it is swapped for a marker before the comparison. Other tests
 * cover the signature written on its own, the AS_DOC record and the files left after a failure.
 */
#include "signer/atachador.h"

#include "signer/auditor_cert_zet.h"
#include "signer/tests/arquivos_teste.h"
#include "tools/testsupport/pki_teste.h"
#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::grava;
using tavir::test::le;

namespace {

//! A fixed audit record, as the audit of a legal person's certificate fills it.
void preencheAuditoria(TAuditorCertZet &a)
{
    a.setCert_ACemissoraSubject(QStringLiteral("CN=AC Intermediaria A, OU=Autoridade de Teste, O=ICP-Brasil, C=BR"));
    a.setCert_Thumbprint(QStringLiteral("3F1C2B0A9E8D7C6B5A4938271605F4E3D2C1B0A9"));
    a.setCert_Serial(QStringLiteral("1A2B3C4D5E6F"));
    a.setCert_Subject(QStringLiteral("CN=EMPRESA DE TESTE LTDA:11222333000181, O=ICP-Brasil, C=BR"));
    a.setCert_SimpleName(QStringLiteral("EMPRESA DE TESTE LTDA:11222333000181"));
    a.setCert_IniValidade(QStringLiteral("01/01/2024 08:00:00:000"));
    // The end of validity returns in the AS_DOC record as 31122026 and 075958, with separators and
    // milliseconds dropped.
    a.setCert_FinValidade(QStringLiteral("31/12/2026 07:59:58:000"));
    a.setCert_CNPJTitular(QStringLiteral("11222333000181"));
    a.setCert_CPFResp(QStringLiteral("11144477735"));
}

class AtachadorZet2 : public ::testing::Test
{
protected:
    void SetUp() override
    {
        pasta = test::pastaDoTeste("zet2");
        // An RSA holder of our own: the key algorithm the files name.
        test::chaveRsaGuardada(QStringLiteral("atachador_zet2"), pasta + QStringLiteral("/rsa.key"));
        // Self-signed and valid for 30 days from the moment of the run, so its bytes differ each
        // time even when the key is the same.
        test::PkiTeste::openssl({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-new"), QStringLiteral("-key"),
                                 pasta + QStringLiteral("/rsa.key"),
                                 QStringLiteral("-subj"), QStringLiteral("/CN=EMPRESA DE TESTE LTDA"), QStringLiteral("-days"),
                                 QStringLiteral("30"), QStringLiteral("-out"), pasta + QStringLiteral("/rsa.pem")});
        certificado = Certificate::loadAll(pasta + QStringLiteral("/rsa.pem")).first();
        documento = pasta + QStringLiteral("/ZET2.txt");
        grava(documento, conteudo);
        // The callback fills the record without opening the chain file, so paths such as
        // "/cadeia/ZET2.p7b" need not exist. It also counts the audits and keeps the path it was
        // given, which the tests check afterwards.
        atachador.setAuditoria([this](TAuditorCertZet &a) {
            ++auditorias;
            caminhoAuditado = a.CaminhoArquivoP7b;
            preencheAuditoria(a);
        });
    }

    QString pasta;
    QString documento;
    CertificateRef certificado;
    TAtachador atachador;
    int auditorias = 0;
    QString caminhoAuditado;
    const QByteArray conteudo = "|0000|LECD|01012024|31012024|EMPRESA DE TESTE LTDA|\r\n|9999|2|\r\n";
    const QByteArray assinatura = "MIIGjwYJKoZIhvcNAQcCoIIGgDCCBnwCAQExDzANBglghkgBZQMEAgEFADALBgkq\r\nhkiG9w0BBwGgggN3==\r\n";
    // Date and time of day add up to one moment. The milliseconds, 456, show which outputs keep
    // them: DecodeDateTimeToStr does, the AS_DOC record does not.
    const format::TDateTime momento = format::encodeDate(2024, 3, 15) + format::encodeTime(10, 20, 30, 456);
    const QString hash = QStringLiteral("9C1185A5C5E9FC54612808977EE8F548B2258D31");
};

} // namespace

TEST_F(AtachadorZet2, DocumentoZet2EArquivoDeInformacoes)
{
    const QString saida = pasta + QStringLiteral("/ZET2.txt.ass"), info = pasta + QStringLiteral("/ZET2.ini");
    atachador.AtacharAssinaturaAoDocumentoZET2ComHash(documento, assinatura, momento, pasta + QStringLiteral("/sig.tmp"), saida,
                                                      info, certificado, QStringLiteral("/cadeia/ZET2.p7b"),
                                                      QStringLiteral("0A1B2C3D"), QStringLiteral("FFEE0011"), hash);
    // One audit serves both the signed document and the information file.
    EXPECT_EQ(auditorias, 1);
    EXPECT_EQ(caminhoAuditado, QStringLiteral("/cadeia/ZET2.p7b"));

    QByteArray zet2 = le(saida);
    // The content comes first and unchanged, with no length field before it.
    ASSERT_TRUE(zet2.startsWith(conteudo));
    // The certificate travels as one line: its Base64 lines joined by "<br />".
    const QByteArray cert = SubstituirQuebrasDeLinha(TAtachador::CertificadoBase64(*certificado));
    EXPECT_FALSE(cert.contains('\r') || cert.contains('\n'));
    const QByteArray b64 = certificado->toDer().toBase64();
    EXPECT_EQ(QByteArray(cert).replace("<br />", ""), b64);
    // Each line of 64 characters ends in a break, the last and possibly shorter one included, so
    // the count is the length divided by 64 and rounded up: 1000 characters would give 1063 / 64 =
    // 16 breaks.
    EXPECT_EQ(cert.count("<br />"), (b64.size() + 63) / 64);
    EXPECT_EQ(cert.indexOf("<br />"), 64);
    // The certificate starts right where the content ends, with nothing in between.
    ASSERT_EQ(zet2.indexOf(cert), conteudo.size());
    // Without the marker the recorded file would match only the run that recorded it.
    zet2.replace(cert, "<CERTIFICADO>");
    EXPECT_TRUE(test::igualAoGolden(QStringLiteral("assinatura/zet2_assinado.txt"), zet2));
    // Compared as written, so this file must hold nothing that changes with the generated
    // certificate.
    EXPECT_TRUE(test::igualAoGolden(QStringLiteral("assinatura/zet2_informacoes.ini"), le(info)));
    // Nothing is left but the document and the two outputs.
    EXPECT_EQ(QDir(pasta).entryList({QStringLiteral("ZET2*"), QStringLiteral("*.tmp")}, QDir::Files),
              QStringList({QStringLiteral("ZET2.ini"), QStringLiteral("ZET2.txt"), QStringLiteral("ZET2.txt.ass")}));
}

TEST_F(AtachadorZet2, ArquivoDeAssinaturaEInformacoes)
{
    const QString sig = pasta + QStringLiteral("/doc.sig"), info = pasta + QStringLiteral("/doc.ini");
    atachador.gravarAssinaturaDocumentoComHash(documento, assinatura, momento, sig, info, certificado,
                                               QStringLiteral("/cadeia/doc.p7b"), QStringLiteral("x"), QStringLiteral("y"), hash);
    // The file holds the signature's bytes alone, without a length field or the document.
    EXPECT_EQ(le(sig), assinatura);
    EXPECT_TRUE(test::igualAoGolden(QStringLiteral("assinatura/informacoes.ini"), le(info)));
    EXPECT_EQ(auditorias, 1);

    // Without an information name: the signature file only, and no audit.
    const QString so = pasta + QStringLiteral("/so.sig");
    atachador.gravarAssinaturaDocumentoComHash(documento, assinatura, momento, so, QString(), certificado,
                                               QStringLiteral("/cadeia/doc.p7b"), {}, {}, hash);
    EXPECT_EQ(le(so), assinatura);
    EXPECT_EQ(auditorias, 1);
    EXPECT_FALSE(QFileInfo::exists(pasta + QStringLiteral("/so.ini")));
}

TEST_F(AtachadorZet2, RegistroAsDocENomesDoAlgoritmo)
{
    // The record is filled through its setters, so the verifier is there only because the
    // constructor takes one; nothing is verified in this test.
    TAuditorCertZet a(std::make_shared<ChainVerifier>(std::make_shared<TrustAnchors>(test::tempDir()), QString()));
    preencheAuditoria(a);
    EXPECT_EQ(TAtachador::NomeAlgoritmoChave(*certificado), QStringLiteral("RSA"));
    // The standard identifier of RSA keys, which goes into the record below in place of the name.
    EXPECT_EQ(TAtachador::OidAlgoritmoChave(*certificado), QStringLiteral("1.2.840.113549.1.1.1"));
    const QString registro = TAtachador::RegistroAS_DOC(a, TAtachador::OidAlgoritmoChave(*certificado), momento, hash);
    EXPECT_TRUE(test::igualAoGolden(QStringLiteral("assinatura/as_doc.txt"), registro.toUtf8()));
    // How the main program reads it: pieces counted from 0 before the first "|".
    const QStringList pecas = registro.split(QLatin1Char('|'));
    // Must stop the test when it fails, because the lines below read up to piece 9. Pieces 4 and 5
    // come from the certificate's end of validity, 7 and 8 from the signing moment.
    ASSERT_GE(pecas.size(), 10);
    EXPECT_EQ(pecas[1], QStringLiteral("AS_DOC"));
    EXPECT_EQ(pecas[3], QStringLiteral("1A2B3C4D5E6F"));
    EXPECT_EQ(pecas[4], QStringLiteral("31122026"));
    EXPECT_EQ(pecas[5], QStringLiteral("075958"));
    EXPECT_EQ(pecas[7], QStringLiteral("15032024"));
    EXPECT_EQ(pecas[8], QStringLiteral("102030"));
    EXPECT_EQ(pecas[9], hash);
    EXPECT_EQ(atachador.DecodeDateTimeToStr(momento), QStringLiteral("15/03/2024 10:20:30:456"));
}

TEST_F(AtachadorZet2, FalhasNaoDeixamArquivos)
{
    const QString saida = pasta + QStringLiteral("/saida.ass");
    struct Caso
    {
        const char *nome;
        QString temporario, saida, info;
        QByteArray assinatura;
        const char *mensagem;
    };
    // The first two cases show that both names are checked, and that two spaces count as blank. In
    // the last one only the information file cannot be created, its folder being absent, and the
    // signed document must go as well.
    const Caso casos[] = {
        {"saida em branco", pasta + QStringLiteral("/s.tmp"), QStringLiteral("  "), pasta + QStringLiteral("/i.ini"), assinatura,
         "Nome Arquivo Com Assinatura em Branco"},
        {"temporario em branco", QString(), saida, pasta + QStringLiteral("/i.ini"), assinatura,
         "Nome Arquivo Temporario da Assinatura em Branco"},
        {"assinatura vazia", pasta + QStringLiteral("/s.tmp"), saida, pasta + QStringLiteral("/i.ini"), {},
         "Assinatura de comprimento zero!"},
        {"informacoes sem pasta", pasta + QStringLiteral("/s.tmp"), saida, pasta + QStringLiteral("/nao/i.ini"), assinatura, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.nome);
        try {
            atachador.AtacharAssinaturaAoDocumentoZET2ComHash(documento, c.assinatura, momento, c.temporario, c.saida, c.info,
                                                              certificado, QStringLiteral("/c.p7b"), {}, {}, hash);
            // FAIL returns from the test at once, so the cases after an accepted one do not run.
            FAIL() << "gravado";
        } catch (const TavirError &e) {
            // An empty expected text means that any TavirError will do.
            if (*c.mensagem) {
                EXPECT_EQ(e.message(), QString::fromUtf8(c.mensagem));
            }
        }
        // Neither output nor scratch file may remain, only what SetUp made. Sorting by name puts
        // capitals first, hence ZET2.txt before rsa.key.
        EXPECT_EQ(QDir(pasta).entryList(QDir::Files, QDir::Name),
                  QStringList({QStringLiteral("ZET2.txt"), QStringLiteral("rsa.key"), QStringLiteral("rsa.pem")}));
    }
    // A blank signature name is refused here too, even when no information file is asked for.
    EXPECT_THROW(atachador.gravarAssinaturaDocumentoComHash(documento, assinatura, momento, QStringLiteral(" "), {}, certificado,
                                                            {}, {}, {}, hash),
                 TavirError);
}
