/*
 * Runs a signing client's certificate checks against certificates of a test PKI and compares the
 * outcome with the expected exception class, exact text and carried certificate. A test builds the
 * environment, hands its verifier to a TClienteVerifica and, where dates matter, replaces the
 * clock before the first check. verificaNaOrdem chains four checks that report failure by
 * throwing, and executa turns the first throw into a Resultado for the table test. The last test
 * calls checks singly, outside that sequence.
 */
#include "signer/cliente_verifica.h"

#include "signer/classes_excecoes_assinatura_digital_cliente.h"
#include "signer/tests/ambiente_assinador_teste.h"

#include <gtest/gtest.h>


using namespace tavir;
using namespace tavir::assinatura_cliente;
using tavir::test::certificadoDaPki;

namespace {

//! The checks in the order the signing client runs them for a certificate chosen by the user.
void verificaNaOrdem(const TClienteVerifica &v, const CertificateRef &c, THierarquiasAceitas aceitas)
{
    // The first check that throws ends the run, so the order decides which problem is reported for
    // a certificate with several. The accepted hierarchies reach the chain check alone.
    v.VerificarDataDeValidadeDoCertificado(c);
    v.VerificarSeCertificadoValidoParaAssinatura(c);
    v.VerificarSeCadeiaDeCerticadosEstaCompleta(c, TCriterioCadeiaCompleta::ccApenasCertificadoFinalComoFinal, aceitas);
    v.VerificarSeCertificadoRaizEstaNaStoreRoot(c);
}

//! The name of the check exception's class.
QString classeDe(const EProblemaNaVerificacaoDoCertificadoException &e)
{
// The name is found by dynamic type and the first match wins, so a class derived from another one
// in the list would have to stand before it. A class missing from the list falls through to the
// base name at the end.
#define TAVIR_CLASSE(C)                                                                                \
    if (dynamic_cast<const C *>(&e))                                                                   \
        return QStringLiteral(#C);
    TAVIR_CLASSE(ECadeiaDeCertificadoIncompletaException)
    TAVIR_CLASSE(ECertificadoRaizNaoEncontradoException)
    TAVIR_CLASSE(ECertificadoFinalDeCadeiaNaoEncontradoException)
    TAVIR_CLASSE(ECertificadoDaACNaoEncontradoException)
    TAVIR_CLASSE(ERaizDoCertificadoNaoEstaNaRaizDeConfianca)
    TAVIR_CLASSE(ECertificadoNaoPertenceUmaHierarquiaValida)
    TAVIR_CLASSE(ECertificadoForaDoPrazoDeValidade)
    TAVIR_CLASSE(ECertificadoNaoValidoParaAssinatura)
#undef TAVIR_CLASSE
    return QStringLiteral("EProblemaNaVerificacaoDoCertificadoException");
}

struct Resultado
{
    QString classe;  //!< empty: passed
    QString mensagem;
    CertificateRef certificado;
};

Resultado executa(const TClienteVerifica &v, const CertificateRef &c, THierarquiasAceitas aceitas)
{
    try {
        verificaNaOrdem(v, c, aceitas);
        // A pass is the default value: empty strings, which equal the empty classe and mensagem of
        // a table row, and a null certificate.
        return {};
    } catch (const EProblemaNaVerificacaoDoCertificadoException &e) {
        return {classeDe(e), e.message(), e.Certificado()};
    }
}

QString data(const QDateTime &utc)
{
    // Expected form of a validity limit in the message: local time, then the milliseconds padded
    // to three digits and repeated without padding. Zero gives 000 and 0, hence the fixed suffix,
    // which holds for limits in whole seconds.
    return utc.toLocalTime().toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(":0000");
}

} // namespace

TEST(ClienteVerifica, CadaCertificadoPelaOrdemDasVerificacoes)
{
    const tavir::test::AmbienteAssinador ambiente;
    TClienteVerifica v(ambiente.verificador);
    // The local clock, fixed two minutes ahead (after every certificate of the PKI was issued) with 45 ms.
    const QDateTime depois = QDateTime::currentDateTime().addSecs(120);
    // Rebuilding the time from its parts replaces the current milliseconds with 45, so the suffix
    // is known: 045 and then 45 give :04545. The date also comes from the shifted value, so a run
    // just before midnight stays consistent.
    const QDateTime agora(depois.date(), QTime(depois.time().hour(), depois.time().minute(), depois.time().second(), 45));
    v.Uteis().setRelogio([agora] { return agora; });
    const QString dataSistema = agora.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) + QStringLiteral(":04545");
    const THierarquiasAceitas icp{THierarquias::haICPBrasil};

    auto foraDoPrazo = [&](const char *nome, const char *titular) {
        const CertificateRef c = certificadoDaPki(QLatin1String(nome));
        return QStringLiteral("De acordo com a data do seu sistema o certificado:\r") + QLatin1String(titular)
               + QStringLiteral("\restá fora do prazo de validade.\r\rData do sistema: ") + dataSistema
               + QStringLiteral("\rPrazo de validade: ") + data(c->validFrom()) + QStringLiteral(" até ") + data(c->validTo())
               + QStringLiteral("\r\rVerifique se a data do seu sistema está correta.");
    };
    // An empty classe means that the checks must pass. The accepted set belongs to the row because
    // the same certificate, such as sobB, can fail differently under another set.
    struct Caso
    {
        const char *certificado;
        THierarquiasAceitas aceitas;
        const char *classe;
        QString mensagem;
    } casos[] = {
        {"bom", icp, "", {}},
        // Revocation is not among the client's checks.
        {"revogado", icp, "", {}},
        {"expirado", icp, "ECertificadoForaDoPrazoDeValidade", foraDoPrazo("expirado", "Titular Expirado")},
        {"naoValidoAinda", icp, "ECertificadoForaDoPrazoDeValidade", foraDoPrazo("naoValidoAinda", "Titular Ainda Nao Valido")},
        {"sobIntN", icp, "ECertificadoNaoValidoParaAssinatura",
         QStringLiteral("O certificado:\rTitular Sob AC Sem Assinatura\rnão é válido para assinatura, pois a assinatura de um "
                        "certificado da cadeia não confere.")},
        {"caTrue", icp, "ECertificadoFinalDeCadeiaNaoEncontradoException",
         QStringLiteral("A cadeia do certificado:\rTitular Com CA TRUE\rnão contém um certificado final válido!")},
        {"semIntermediaria", icp, "ECertificadoRaizNaoEncontradoException",
         QStringLiteral("Um certificado RAIZ válido não foi encontrado na cadeia do certificado:\rTitular Sem Intermediaria")},
        {"sobB", icp, "ECertificadoNaoPertenceUmaHierarquiaValida",
         QStringLiteral("O certificado: \rTitular Sob B\rnão pertence a uma hierarquiva aceita pelo sistema!")},
        // Any hierarchy accepted (tests only): root B is still no trust anchor.
        {"sobB", {THierarquias::haQualquerHierarquia}, "ERaizDoCertificadoNaoEstaNaRaizDeConfianca",
         QStringLiteral("O Certificado raiz do certificado:\rTitular Sob B\rnão foi encontrado na raiz de confiança!")},
        // Root C's identifier is accepted by the configuration, but root C is not in Confianca.
        {"sobC", icp, "ERaizDoCertificadoNaoEstaNaRaizDeConfianca",
         QStringLiteral("O Certificado raiz do certificado:\rTitular Sob C\rnão foi encontrado na raiz de confiança!")},
    };
    for (const Caso &caso : casos) {
        SCOPED_TRACE(caso.certificado);
        const CertificateRef c = certificadoDaPki(QLatin1String(caso.certificado));
        const Resultado r = executa(v, c, caso.aceitas);
        EXPECT_EQ(r.classe, QLatin1String(caso.classe));
        EXPECT_EQ(r.mensagem, caso.mensagem);
        // ECertificadoNaoValidoParaAssinatura is left out because it is built from a name and
        // carries no certificate. For the others the comparison is between pointers, so the
        // exception must hold the very object that was checked.
        if (!r.classe.isEmpty() && r.classe != QLatin1String("ECertificadoNaoValidoParaAssinatura")) {
            EXPECT_EQ(r.certificado, c);
        }
    }
}

TEST(ClienteVerifica, OUltimoSegundoDaValidadeAindaPassa)
{
    const tavir::test::AmbienteAssinador ambiente;
    TClienteVerifica v(ambiente.verificador);
    const CertificateRef c = certificadoDaPki(QStringLiteral("ultimoSegundo"));
    const QDateTime fim(QDate(2030, 12, 31), QTime(23, 59, 59), Qt::UTC);
    // The clock settings below are offsets from this limit, so a certificate with another end date
    // stops the test here.
    ASSERT_EQ(c->validTo(), fim);
    for (int ms : {0, 999}) {
        // The clock captures ms by reference, so it is valid only during this pass; the next
        // setRelogio replaces it before another check runs. Both 23:59:59.000 and 23:59:59.999 UTC
        // must pass, while 00:00:00 of the next day is refused.
        v.Uteis().setRelogio([&] { return fim.addMSecs(ms).toLocalTime(); });
        EXPECT_NO_THROW(verificaNaOrdem(v, c, {THierarquias::haICPBrasil})) << ms;
    }
    v.Uteis().setRelogio([&] { return fim.addSecs(1).toLocalTime(); });
    EXPECT_THROW(v.VerificarDataDeValidadeDoCertificado(c), ECertificadoForaDoPrazoDeValidade);
}

TEST(ClienteVerifica, VerificacoesAvulsas)
{
    const tavir::test::AmbienteAssinador ambiente;
    TClienteVerifica v(ambiente.verificador);
    const auto qualquer = TCriterioCadeiaCompleta::ccQualquerCertificadoComoFinal;
    // With this criterion an empty set of hierarchies does not reject sobB, although the ordered
    // checks refuse it when just haICPBrasil is accepted.
    EXPECT_NO_THROW(v.VerificarSeCadeiaDeCerticadosEstaCompleta(certificadoDaPki(QStringLiteral("sobB")), qualquer, {}));
    try {
        // The ordered checks report this same certificate as
        // ECertificadoRaizNaoEncontradoException; under this criterion the incomplete chain has
        // its own class and text.
        v.VerificarSeCadeiaDeCerticadosEstaCompleta(certificadoDaPki(QStringLiteral("semIntermediaria")), qualquer, {});
        FAIL();
    } catch (const ECadeiaDeCertificadoIncompletaException &e) {
        EXPECT_EQ(e.message(), QStringLiteral("A cadeia de certificação para o certificado:\rTitular Sem Intermediaria\restá imcompleta!"));
    }
    // A self-signed certificate alone in its chain has no authority.
    EXPECT_THROW(v.VerificarSeExisteCertificadoAutoridadeCertificadora(certificadoDaPki(QStringLiteral("raizA"))),
                 ECertificadoDaACNaoEncontradoException);
    EXPECT_NO_THROW(v.VerificarSeExisteCertificadoAutoridadeCertificadora(certificadoDaPki(QStringLiteral("bom"))));
    EXPECT_THROW(v.VerificarSeCertificadoFinalDeCadeia(certificadoDaPki(QStringLiteral("caTrue"))),
                 ECertificadoFinalDeCadeiaNaoEncontradoException);
    EXPECT_NO_THROW(v.VerificarSeCertificadoFinalDeCadeia(certificadoDaPki(QStringLiteral("bom"))));
    EXPECT_THROW(v.VerificarSeCadeiaDeCertificadosPossuiRaiz(certificadoDaPki(QStringLiteral("semIntermediaria"))),
                 ECertificadoRaizNaoEncontradoException);
}
