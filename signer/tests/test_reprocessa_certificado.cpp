/*
 * Checks the reading of taxpayer numbers and revocation list addresses from raw certificate
 * extensions. The check digit functions are tested first on plain strings, then the extraction
 * functions on the subject alternative name of test certificates, and finally the whole path from
 * a PKCS#7 file to the three numbers. Table-driven cases preload the outputs with junk, because a
 * failed lookup must clear them and not leave an old value behind.
 */
#include "signer/reprocessa_certificado.h"

#include "signer/tests/ambiente_assinador_teste.h"

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::certificadoDaPki;
using R = TReprocessaCertificado;

TEST(DigitosVerificadores, TabelaDeNumerosValidosEInvalidos)
{
    struct Caso
    {
        const char *numero;
        bool cpf;
        bool valido;
    };
    // Besides wrong digits, the table covers inputs the arithmetic alone would accept: for eleven
    // zeros each weighted sum is 0 and both check digits come out as 0, so repeated digits need a
    // rule of their own. Leading zeros are legitimate, as in 00000000191.
    const Caso casos[] = {
        {"52998224725", true, true},
        {"11144477735", true, true},
        {"00000000191", true, true},
        {"52998224726", true, false},   // last digit wrong
        {"52998224715", true, false},   // first digit wrong
        {"00000000000", true, false},   // zero-filled field
        {"11111111111", true, false},   // passes the digit arithmetic, but one repeated digit
        {"99999999999", true, false},
        {"5299822472", true, false},    // ten characters
        {"529982247-25", true, false},  // punctuation
        {"", true, false},
        {"11222333000181", false, true},
        {"11444777000161", false, true},
        {"11222333000182", false, false},
        {"00000000000000", false, false},
        {"11111111111111", false, false},
        {"1122233300018", false, false},  // thirteen characters
        {"11.222.333/0001-81", false, false},
    };
    for (const Caso &c : casos) {
        // Names the failing number in the output, since each row runs the same assertion line.
        SCOPED_TRACE(c.numero);
        const QString n = QLatin1String(c.numero);
        EXPECT_EQ(c.cpf ? R::Valida_CPF(n) : R::Valida_Cnpj(n), c.valido);
    }
    // Weights 2 to 10 from the right give 295 for 529982247; 295 mod 11 is 9, and 11 - 9 gives 2.
    // With that 2 appended, weights 2 to 11 give 347, remainder 6, digit 5.
    EXPECT_EQ(R::Digito_CPF(QStringLiteral("529982247")), QStringLiteral("25"));
    // With weights wrapping after 9, the first sum is 102, remainder 3, digit 8. With the 8
    // appended the sum is 120, remainder 10, digit 1.
    EXPECT_EQ(R::Digito_Cnpj(QStringLiteral("112223330001")), QStringLiteral("81"));
    // Weights 2..9 and back to 2 with L = 9; without a limit they keep growing.
    EXPECT_EQ(R::Modulo_11(QStringLiteral("112223330001"), 9), QStringLiteral("8"));
    EXPECT_EQ(R::Modulo_11(QStringLiteral("529982247"), 0), QStringLiteral("2"));
    EXPECT_EQ(R::Modulo_11(QStringLiteral("1000000000"), 0), QStringLiteral("0"));  // 11 x 10 mod 11 = 0
    EXPECT_EQ(R::Modulo_11(QStringLiteral("1000000000"), 9), QStringLiteral("8"));  // weight 3 after the wrap
}

TEST(DadosDoTitular, NumerosNosLugaresDoOutroNome)
{
    struct Caso
    {
        // An empty expected number goes with position 0 and a false return value; the assertions
        // below rely on this pairing.
        const char *certificado;
        const char *cpf;
        qint32 posCpf;
        const char *cnpj;
        qint32 posCnpj;
        const char *cpfResp;
        qint32 posResp;
    };
    // Positions are 1-based in the extension's DER value: 3 bytes of the SEQUENCE header, then the
    // entry (tag and length, the 7-byte identifier, two tag-length pairs) and the 8-digit birth
    // date: 25 for a person entry in front; the CNPJ lies after a person entry (64 bytes) and a
    // name entry (33 bytes) behind its own 13 bytes of header.
    const Caso casos[] = {
        {"titularCpf", "52998224725", 25, "", 0, "", 0},
        {"titularCnpj", "", 0, "11222333000181", 114, "11144477735", 25},
        {"cpfZerado", "", 0, "", 0, "", 0},
        {"cpfIguais", "", 0, "", 0, "", 0},
        {"cpfDigitoErrado", "", 0, "", 0, "", 0},
        {"cnpjZerado", "", 0, "", 0, "", 0},
        {"bom", "", 0, "", 0, "", 0},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.certificado);
        const CertificateRef cert = certificadoDaPki(QLatin1String(c.certificado));
        // The identifier is padded with spaces on purpose: the lookup has to accept it as it would
        // the bare form.
        const QByteArray san = R::ObterExtensaoDeCertificado(*cert, QStringLiteral(" 2.5.29.17 "));
        QString cpf = QStringLiteral("lixo"), cnpj = QStringLiteral("lixo"), resp = QStringLiteral("lixo");
        qint32 pCpf = -1, pCnpj = -1, pResp = -1;
        // Testing the first character of the expected text tells whether a number is expected, so
        // the table needs no separate success column.
        EXPECT_EQ(R::PF_ObterCpf(san, cpf, pCpf), *c.cpf != 0);
        EXPECT_EQ(R::PJ_ObterCnpj(san, cnpj, pCnpj), *c.cnpj != 0);
        EXPECT_EQ(R::PJ_ObterCpfResponsavel(san, resp, pResp), *c.cpfResp != 0);
        EXPECT_EQ(cpf, QLatin1String(c.cpf));
        EXPECT_EQ(cnpj, QLatin1String(c.cnpj));
        EXPECT_EQ(resp, QLatin1String(c.cpfResp));
        EXPECT_EQ(pCpf, c.posCpf);
        EXPECT_EQ(pCnpj, c.posCnpj);
        EXPECT_EQ(pResp, c.posResp);
        // Each position points at the number in the extension.
        if (pCpf > 0) {
            // Positions count from 1 and mid() from 0, hence the subtraction: position 25 reads
            // bytes 24 to 34. This ties the reported position to the actual bytes, not just to the
            // table.
            EXPECT_EQ(san.mid(pCpf - 1, 11), QByteArray(c.cpf));
        }
        if (pCnpj > 0) {
            EXPECT_EQ(san.mid(pCnpj - 1, 14), QByteArray(c.cnpj));
        }
        if (pResp > 0) {
            EXPECT_EQ(san.mid(pResp - 1, 11), QByteArray(c.cpfResp));
        }
    }
    QString v = QStringLiteral("x");
    qint32 p = 7;
    // The length is given explicitly, and the sequence announces three bytes while two follow.
    // Malformed input must end in false with the text emptied and the position reset to 0.
    EXPECT_FALSE(R::PF_ObterCpf(QByteArray("\x30\x03\x04\x01", 4), v, p));  // not a name list
    EXPECT_TRUE(v.isEmpty());
    EXPECT_EQ(p, 0);
}

TEST(DadosDoTitular, ObterCadastrosFiscoDoArquivoDaCadeia)
{
    const test::PkiTeste &pki = *test::ambientePki().pki;
    const QString p7b = pki.p7b({QStringLiteral("raizA"), QStringLiteral("intA"), QStringLiteral("titularCnpj")},
                                test::tempDir() + QStringLiteral("/cadastros_cnpj.p7b"));
    const R r(std::make_shared<ChainVerifier>(std::make_shared<TrustAnchors>(test::tempDir()), QString()));
    // A stale value goes in for the CPF because this holder has none; it must come back empty,
    // while the other two numbers are filled from the same certificate.
    QString cpf = QStringLiteral("antigo"), cnpj, resp;
    r.ObterCadastrosFisco(cpf, cnpj, resp, p7b);
    EXPECT_EQ(cpf, QString());
    EXPECT_EQ(cnpj, QStringLiteral("11222333000181"));
    EXPECT_EQ(resp, QStringLiteral("11144477735"));

    const QString soAutoridades = pki.p7b({QStringLiteral("raizA"), QStringLiteral("intA")},
                                          test::tempDir() + QStringLiteral("/cadastros_sem_titular.p7b"));
    // A file holding nothing but authorities has no end entity to read from, and that is an error
    // here, not three empty results.
    EXPECT_THROW(r.ObterCadastrosFisco(cpf, cnpj, resp, soAutoridades), TavirError);
}

TEST(EnderecoDaLista, PrimeiroHttpAtePrimeiroPontoCrl)
{
    struct Caso
    {
        QByteArray texto;
        bool ok;
        const char *url;
    };
    const Caso casos[] = {
        {"\x30\x2a\xa0http://lcr.exemplo/ac.crl\x01", true, "http://lcr.exemplo/ac.crl"},
        {"ldap://x HTTP://A/B.CRL e http://c/d.crl", true, "HTTP://A/B.CRL"},
        {"http://sem-extensao/lista", false, ""},
        {".crl antes de http://x/y", false, ""},
        {"", false, ""},
    };
    for (const Caso &c : casos) {
        SCOPED_TRACE(c.texto.toStdString());
        QString url = QStringLiteral("antiga");
        EXPECT_EQ(R::ObterEnderecoLcr(c.texto, url), c.ok);
        EXPECT_EQ(url, QLatin1String(c.url));
    }
    const CertificateRef bom = certificadoDaPki(QStringLiteral("bom"));
    QString url;
    EXPECT_TRUE(R::ObterEnderecoLcr(R::ObterExtensaoDeCertificado(*bom, QStringLiteral("2.5.29.31")), url));
    // On a real certificate the byte search must agree with the first address given by the
    // certificate's own parser.
    EXPECT_EQ(url, bom->crlDistributionPoints().value(0));
}

TEST(EnderecoDaLista, HStr)
{
    // The second argument counts bits: 24 bits are three bytes and six digits, 16 bits two bytes
    // and four digits. The array length is explicit because the leading zero byte would otherwise
    // end the string at once.
    EXPECT_EQ(R::HStr(QByteArray("\x00\x1f\xa0", 3), 24), QStringLiteral("001FA0"));
    EXPECT_EQ(R::HStr(QByteArray("\x00\x1f\xa0", 3), 16), QStringLiteral("001F"));
    EXPECT_EQ(R::HStr(QByteArray(), 0), QString());
}
