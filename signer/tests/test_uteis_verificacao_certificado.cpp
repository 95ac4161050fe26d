/*
 * Checks the helpers that classify certificates, match issuers, decide on accepted hierarchies and
 * turn chain status values into codes and texts. Static helpers are called directly on test
 * certificates, while hierarchy and requirement checks go through an instance bound to the
 * environment's verifier. Status values are powers of two that can add up for one certificate, and
 * much of the expected behavior follows from what happens to such sums. Some tests replace a
 * published revocation list, so the fixture publishes the proper ones again before each test.
 */
#include "signer/uteis_verificacao_certificado.h"

#include "signer/tests/ambiente_assinador_teste.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace tavir;
using tavir::test::ambientePki;
using tavir::test::certificadoDaPki;
using Uteis = TUteisVerificacaoCertificado;

namespace {

class UteisVerificacao : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Undoes the tampered lists that other tests leave on the shared HTTP server; without it
        // the results would depend on test order.
        ambientePki().publicaListas();
        uteis = std::make_unique<Uteis>(ambiente.verificador);
        uteis->setAviso([this](const QString &t) { avisos << t; });
        // In seconds, and kept short because the last test really waits for a server that does not
        // answer.
        uteis->TimeoutDownloadCRL = 2;
    }

    static CertificateRef cert(const char *nome) { return certificadoDaPki(QLatin1String(nome)); }

    tavir::test::AmbienteAssinador ambiente;
    std::unique_ptr<Uteis> uteis;
    QStringList avisos;
};

} // namespace

TEST(StatusCadeia, OsVinteETresTextosEOsDemaisDesconhecidos)
{
    const struct
    {
        qint32 valor;
        const char *texto;
    } tabela[] = {
        {0, "NAO HA PROBLEMAS"},
        {1, "Certificado expirado (TRUST_IS_NOT_TIME_VALID)"},
        {2, "TRUST_IS_NOT_TIME_NESTED"},
        {4, "Certificado revogado (TRUST_IS_REVOKED)"},
        {8, "TRUST_IS_NOT_SIGNATURE_VALID"},
        {16, "TRUST_IS_NOT_VALID_FOR_USAGE"},
        {32, "Raiz não confiável (TRUST_IS_UNTRUSTED_ROOT)"},
        {64, "Status de revogação desconhecido (TRUST_REVOCATION_STATUS_UNKNOWN)"},
        {128, "TRUST_IS_CYCLIC"},
        {256, "TRUST_INVALID_EXTENSION"},
        {512, "TRUST_INVALID_POLICY_CONSTRAINTS"},
        {1024, "TRUST_INVALID_BASIC_CONSTRAINTS"},
        {2048, "TRUST_INVALID_NAME_CONSTRAINTS"},
        {4096, "TRUST_HAS_NOT_SUPPORTED_NAME_CONSTRAINT"},
        {8192, "TRUST_HAS_NOT_DEFINED_NAME_CONSTRAINT"},
        {16384, "TRUST_HAS_NOT_PERMITTED_NAME_CONSTRAINT"},
        {32768, "TRUST_HAS_EXCLUDED_NAME_CONSTRAINT"},
        {65536, "TRUST_IS_PARTIAL_CHAIN"},
        {131072, "TRUST_CTL_IS_NOT_TIME_VALID"},
        {262144, "TRUST_CTL_IS_NOT_SIGNATURE_VALID"},
        {524288, "TRUST_CTL_IS_NOT_VALID_FOR_USAGE"},
        {16777216, "TRUST_IS_OFFLINE_REVOCATION"},
        {33554432, "TRUST_NO_ISSUANCE_CHAIN_POLICY"},
    };
    for (const auto &t : tabela) {
        SCOPED_TRACE(t.valor);
        EXPECT_TRUE(Uteis::StatusConhecido(t.valor));
        // No certificate is passed, so the text has to come from the status value alone.
        EXPECT_EQ(Uteis::IdentificaSatusNaCadeia(nullptr, t.valor), QString::fromUtf8(t.texto));
    }
    // Sums are not split into their parts: 65 is 64 + 1 and 3 is 1 + 2, and both are unknown
    // although each part is in the table. The last value is the next power of two after the
    // table's end.
    for (qint32 outro : {65, 3, -1, 64 + 16777216, 67108864}) {
        SCOPED_TRACE(outro);
        EXPECT_FALSE(Uteis::StatusConhecido(outro));
        EXPECT_EQ(Uteis::IdentificaSatusNaCadeia(nullptr, outro), QStringLiteral("PROBLEMA DESCONHECIDO"));
    }
}

TEST_F(UteisVerificacao, IdentificadoresDeChaveSaoOsOctetosEmHexadecimal)
{
    EXPECT_EQ(Uteis::KID(*cert("intA")), QString::fromLatin1(cert("intA")->subjectKeyId().toHex().toUpper()));
    // Two digits per octet, so 40 characters stand for a 20-octet identifier.
    EXPECT_EQ(Uteis::KID(*cert("intA")).size(), 40);
    // The authority identifier of a certificate and the key identifier of its issuer come out in
    // the same form, which is what lets issuers be matched by comparing strings.
    EXPECT_EQ(Uteis::AKI(*cert("bom")), Uteis::KID(*cert("intA")));
    // This root has 21 octets, one more than usual, which gives 42 characters. The hierarchy and
    // issuer tests rely on that odd length.
    EXPECT_EQ(Uteis::KID(*cert("raizC")), QStringLiteral("0102030405060708090A0B0C0D0E0F1011121314FF"));
    EXPECT_TRUE(Uteis::EumAKI(1));
    EXPECT_TRUE(Uteis::EumAKI(19));
    EXPECT_FALSE(Uteis::EumAKI(9));
    EXPECT_TRUE(Uteis::EumKID(9));
    EXPECT_FALSE(Uteis::EumKID(14));
}

TEST_F(UteisVerificacao, FinalDeCadeiaERaizPelaMarcaDeAutoridadeDoCertificado)
{
    // True as soon as one extension is recognized as the authority mark, so the position of the
    // extension does not matter.
    auto nee = [](const CertificateRef &c) {
        for (const CertificateExtension &e : c->extensions())
            if (Uteis::EumNEE(e))
                return true;
        return false;
    };
    // The authority flag is read from the encoded extension, whatever the display language.
    EXPECT_FALSE(nee(cert("bom")));
    EXPECT_TRUE(nee(cert("intA")));
    EXPECT_TRUE(nee(cert("caTrue")));

    EXPECT_TRUE(Uteis::EumCertificadoFinalDeCadeia(*cert("bom"), false));
    EXPECT_TRUE(Uteis::EumCertificadoFinalDeCadeia(*cert("bom"), true));
    // An end entity name or position does not help: the authority mark alone rules this
    // certificate out, even without the absence checks.
    EXPECT_FALSE(Uteis::EumCertificadoFinalDeCadeia(*cert("caTrue"), false));
    EXPECT_FALSE(Uteis::EumCertificadoFinalDeCadeia(*cert("intA"), true));
    // A root has no authority key identifier: never an end entity with the absence checks.
    EXPECT_FALSE(Uteis::EumCertificadoFinalDeCadeia(*cert("raizA"), true));

    EXPECT_TRUE(Uteis::EumCertificadoRaiz(*cert("raizA"), false, false));
    // The root passes with both extra checks on as well as off, while the intermediate and the end
    // entity below already fail with them off.
    EXPECT_TRUE(Uteis::EumCertificadoRaiz(*cert("raizA"), true, true));
    EXPECT_FALSE(Uteis::EumCertificadoRaiz(*cert("intA"), false, false));
    EXPECT_FALSE(Uteis::EumCertificadoRaiz(*cert("bom"), false, false));
}

TEST_F(UteisVerificacao, EmissorReconhecidoPelaIgualdadeExataDosIdentificadores)
{
    EXPECT_TRUE(Uteis::ChecarHierarquiaDeDoisCertficados(*cert("intA"), *cert("bom")));
    EXPECT_TRUE(Uteis::ChecarHierarquiaDeDoisCertficados(*cert("raizA"), *cert("intA")));
    // Exact comparison has to work with the 21-octet identifier too, not just with the usual
    // length.
    EXPECT_TRUE(Uteis::ChecarHierarquiaDeDoisCertficados(*cert("raizC"), *cert("sobC")));
    EXPECT_FALSE(Uteis::ChecarHierarquiaDeDoisCertficados(*cert("intB"), *cert("bom")));
    // intD's identifier lies inside sobC's authority key identifier, yet intD did not issue it.
    ASSERT_TRUE(Uteis::AKI(*cert("sobC")).contains(Uteis::KID(*cert("intD"))));
    EXPECT_FALSE(Uteis::ChecarHierarquiaDeDoisCertficados(*cert("intD"), *cert("sobC")));
    // An end entity issues nothing; a root is issued by nobody.
    EXPECT_FALSE(Uteis::ChecarHierarquiaDeDoisCertficados(*cert("bom"), *cert("bom")));
    EXPECT_FALSE(Uteis::ChecarHierarquiaDeDoisCertficados(*cert("raizA"), *cert("raizA")));
}

TEST_F(UteisVerificacao, HierarquiasAceitas)
{
    QString ski;
    using H = THierarquias;
    // haNenhumaHierarquia wins over haQualquerHierarquia when both are in the set.
    EXPECT_FALSE(uteis->EumaHierarquiaValida(cert("raizA"), {H::haNenhumaHierarquia, H::haQualquerHierarquia}, ski));
    EXPECT_TRUE(uteis->EumaHierarquiaValida(cert("raizB"), {H::haQualquerHierarquia}, ski));
    EXPECT_TRUE(uteis->EumaHierarquiaValida(cert("raizA"), {H::haICPBrasil}, ski));
    // The key identifier of the root is handed back through ski, in the same form as KID gives it.
    EXPECT_EQ(ski, Uteis::KID(*cert("raizA")));
    EXPECT_FALSE(uteis->EumaHierarquiaValida(cert("raizB"), {H::haICPBrasil}, ski));
    // Refusing a root is an ordinary result and causes no notice; the empty set below is treated
    // as a configuration problem and does.
    EXPECT_TRUE(avisos.isEmpty());

    EXPECT_FALSE(uteis->EumaHierarquiaValida(cert("raizA"), {}, ski));
    EXPECT_EQ(avisos, QStringList{QStringLiteral("HierarquiasAceitas = SetVazio!")});

    // 42 characters, matched on the last 40; the identifier comes back whole.
    EXPECT_TRUE(uteis->EumaHierarquiaValida(cert("raizC"), {H::haICPBrasil}, ski));
    // Matching on the last 40 characters drops the leading "01", yet ski must still contain it.
    EXPECT_EQ(ski, QStringLiteral("0102030405060708090A0B0C0D0E0F1011121314FF"));
    // Two members give two bits, 0 and 2. This pins the numeric form of the set, so reordering the
    // enumeration would show up here.
    EXPECT_EQ(THierarquiasAceitas({H::haQualquerHierarquia, H::haICPBrasil}).bits(), 0b101);
}

TEST_F(UteisVerificacao, RequisitosGeraisSemRevogacao)
{
    QString d = QStringLiteral("lixo");
    // Zero with an empty text means no problem. The junk put into d beforehand shows that success
    // clears it.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("bom"), d, false, false), 0);
    EXPECT_EQ(d, QString());
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("expirado"), d, false, false), 1);
    EXPECT_EQ(d, QStringLiteral("Certificado expirado (TRUST_IS_NOT_TIME_VALID): Titular Expirado"));
    // Under root B only the top position fails: nothing without whole-chain mode.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("sobB"), d, false, false), -1);
    EXPECT_EQ(d, QString());
    // The third argument turns on whole-chain mode: the same chain now yields 32, with the name of
    // the root and not of the holder.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("sobB"), d, true, false), 32);
    EXPECT_EQ(d, QStringLiteral("Raiz não confiável (TRUST_IS_UNTRUSTED_ROOT): Raiz de Teste B"));
    // With no issuer available the end entity is itself the point where the chain breaks, so the
    // problem is reported without whole-chain mode.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("semIntermediaria"), d, false, false), 65536);
    EXPECT_EQ(d, QStringLiteral("TRUST_IS_PARTIAL_CHAIN: Titular Sem Intermediaria"));
    // The status of position 1 alone in the audit form, without the name.
    EXPECT_EQ(uteis->VerificarRequisitosGeraisAudit(cert("expirado"), d, false, false), 1);
    EXPECT_EQ(d, QStringLiteral("Certificado expirado (TRUST_IS_NOT_TIME_VALID)"));
    // The audit form gives the same -1 and empty text when the fault lies above position 1.
    EXPECT_EQ(uteis->VerificarRequisitosGeraisAudit(cert("sobB"), d, false, false), -1);
    EXPECT_EQ(d, QString());
}

TEST_F(UteisVerificacao, RequisitosGeraisComRevogacao)
{
    QString d;
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("bom"), d, false, true), 0);
    // The fourth argument turns on the revocation check; only then is the list of the issuer
    // consulted and status 4 possible.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("revogado"), d, false, true), 4);
    EXPECT_EQ(d, QStringLiteral("Certificado revogado (TRUST_IS_REVOKED): Titular Revogado"));
    EXPECT_EQ(uteis->VerificarRequisitosGeraisAudit(cert("revogado"), d, false, true), 4);
    EXPECT_EQ(d, QStringLiteral("Certificado revogado (TRUST_IS_REVOKED)"));

    // Root A's list tampered: the intermediate's revocation status is unknown, the end entity's is fine.
    ambientePki().http.publica(QStringLiteral("/raizA.crl"), ambientePki().pki->crlAdulterada(QStringLiteral("raizA")));
    // The calls above may already have stored the good list of root A, and a cached copy would
    // hide the tampered one.
    ambiente.esvaziaCache();
    // The damaged list concerns the intermediate, so without whole-chain mode the result is -1
    // with no text, as with an untrusted root.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("bom"), d, false, true), -1);
    EXPECT_EQ(d, QString());
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("bom"), d, true, true), 64);
    EXPECT_EQ(d, QStringLiteral("Status de revogação desconhecido (TRUST_REVOCATION_STATUS_UNKNOWN): AC Intermediaria A"));
    // Two positions: top first, each but the end entity's followed by two carriage returns.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("revogado"), d, true, true), 4);
    EXPECT_EQ(d, QStringLiteral("Status de revogação desconhecido (TRUST_REVOCATION_STATUS_UNKNOWN): AC Intermediaria A\r\r"
                                "Certificado revogado (TRUST_IS_REVOKED): Titular Revogado"));
}

TEST_F(UteisVerificacao, StatusDeDuasMarcasNaoMudaOCodigo)
{
    // intA's list tampered: the expired end entity carries 1 + 64.
    ambientePki().http.publica(QStringLiteral("/intA.crl"), ambientePki().pki->crlAdulterada(QStringLiteral("intA")));
    QString d;
    // The sum 65 is not in the table, so the text is the unknown one and the code stays at -1. The
    // text is not empty this time, which sets this case apart from a fault higher up.
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("expirado"), d, false, true), -1);
    EXPECT_EQ(d, QStringLiteral("PROBLEMA DESCONHECIDO: Titular Expirado"));
    // The audit form returns the raw sum instead, so both marks can still be told apart by the
    // caller.
    EXPECT_EQ(uteis->VerificarRequisitosGeraisAudit(cert("expirado"), d, false, true), 65);
    EXPECT_EQ(d, QStringLiteral("PROBLEMA DESCONHECIDO"));
}

TEST_F(UteisVerificacao, ListaQueNaoRespondeTerminaNoPrazo)
{
    QString d;
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(uteis->VerificarRequisitosGerais(cert("urlMorta"), d, false, true), 16777216);
    // The timeout is in seconds and elapsed() in milliseconds: with 2 seconds the limit is 3500
    // ms, of which 1500 ms are slack for the rest of the check.
    EXPECT_LT(t.elapsed(), 1000 * uteis->TimeoutDownloadCRL + 1500);
    // A list that cannot be fetched has its own status, distinct from the 64 given for a list that
    // arrived but was tampered with.
    EXPECT_EQ(d, QStringLiteral("TRUST_IS_OFFLINE_REVOCATION: Titular Lista Inacessivel"));
}
