/*
 * Turns the answers of one owned TUteisVerificacaoCertificado into pass or exception: a check that
 * returns normally has succeeded. Each check asks for a status flag, a built chain or a property
 * of the certificate itself, and keeps no result for the next, so callers may combine them in any
 * order. Built chains are read with the checked certificate's end first and the top last.
 */
#include "signer/cliente_verifica.h"

#include "signer/classes_excecoes_assinatura_digital_cliente.h"

namespace tavir {

using namespace assinatura_cliente;

TClienteVerifica::TClienteVerifica(std::shared_ptr<ChainVerifier> verificador)
    : m_uteis(std::make_unique<TUteisVerificacaoCertificado>(std::move(verificador)))
{
}

void TClienteVerifica::VerificarDataDeValidadeDoCertificado(const CertificateRef &Certificado) const
{
    const QDateTime inicio = Certificado->validFrom();
    const QDateTime fim = Certificado->validTo();
    // The clock is read once, so the exception reports the same instant that was compared with the
    // limits.
    const QDateTime agora = m_uteis->agora();
    // Both the status and the explicit comparison must pass; failing either one leads to the same
    // exception. With an end of 23:59:59, a clock at 23:59:59.400 is cut to 23:59:59 and passes
    // the comparison, while 00:00:00 fails it.
    if (m_uteis->ResultadoStatus(Certificado, FlagsVerificacao::ValidadeTemporal)) {
        // Validity dates have whole seconds: the last second of validity still counts.
        const QDateTime segundo = QDateTime::fromSecsSinceEpoch(agora.toSecsSinceEpoch(), Qt::UTC);
        if (segundo >= inicio && segundo <= fim)
            return;
    }
    throw ECertificadoForaDoPrazoDeValidade(Certificado, agora, inicio, fim);
}

void TClienteVerifica::VerificarSeCertificadoValidoParaAssinatura(const CertificateRef &Certificado) const
{
    if (!m_uteis->ResultadoStatus(Certificado, FlagsVerificacao::ValidadeAssinatura))
        throw ECertificadoNaoValidoParaAssinatura(Certificado->simpleName());
}

void TClienteVerifica::VerificarSeCadeiaDeCerticadosEstaCompleta(const CertificateRef &Certificado,
                                                                 TCriterioCadeiaCompleta CriterioCadeia,
                                                                 THierarquiasAceitas HierarquiasAceitas) const
{
    // Under this criterion the chain status alone decides, and HierarquiasAceitas is not
    // consulted.
    if (CriterioCadeia == TCriterioCadeiaCompleta::ccQualquerCertificadoComoFinal) {
        if (!m_uteis->ResultadoStatus(Certificado, FlagsVerificacao::CadeiaCompleta))
            throw ECadeiaDeCertificadoIncompletaException(Certificado);
        return;
    }
    // The order of the tests decides which exception a chain with several problems raises: end
    // certificate, then root, then hierarchy. In a chain of one, the same certificate has to pass
    // as both end and root.
    const QList<ChainPosition> cadeia = m_uteis->ConstruirCadeia(Certificado);
    if (!TUteisVerificacaoCertificado::EumCertificadoFinalDeCadeia(*cadeia.first().certificate, false))
        throw ECertificadoFinalDeCadeiaNaoEncontradoException(Certificado);
    const CertificateRef &topo = cadeia.last().certificate;
    if (!TUteisVerificacaoCertificado::EumCertificadoRaiz(*topo, false, false))
        throw ECertificadoRaizNaoEncontradoException(Certificado);
    QString ski;
    if (!m_uteis->EumaHierarquiaValida(topo, HierarquiasAceitas, ski))
        throw ECertificadoNaoPertenceUmaHierarquiaValida(Certificado);
}

void TClienteVerifica::VerificarSeCertificadoRaizEstaNaStoreRoot(const CertificateRef &Certificado) const
{
    // Runs first so that a chain without a root is reported as such, and not as a root that lacks
    // trust.
    VerificarSeCadeiaDeCertificadosPossuiRaiz(Certificado);
    if (!m_uteis->ResultadoStatus(Certificado, FlagsVerificacao::RaizConfiavel))
        throw ERaizDoCertificadoNaoEstaNaRaizDeConfianca(Certificado);
}

void TClienteVerifica::VerificarSeCadeiaDeCertificadosPossuiRaiz(const CertificateRef &Certificado) const
{
    const QList<ChainPosition> cadeia = m_uteis->ConstruirCadeia(Certificado);
    if (!TUteisVerificacaoCertificado::EumCertificadoRaiz(*cadeia.last().certificate, false, false))
        throw ECertificadoRaizNaoEncontradoException(Certificado);
}

void TClienteVerifica::VerificarSeCertificadoFinalDeCadeia(const CertificateRef &Certificado) const
{
    if (!TUteisVerificacaoCertificado::EumCertificadoFinalDeCadeia(*Certificado, false))
        throw ECertificadoFinalDeCadeiaNaoEncontradoException(Certificado);
}

void TClienteVerifica::VerificarSeExisteCertificadoAutoridadeCertificadora(const CertificateRef &Certificado) const
{
    // A chain of one holds no issuer. Two certificates are enough here, even if the second is not
    // a root.
    if (m_uteis->ConstruirCadeia(Certificado).size() == 1)
        throw ECertificadoDaACNaoEncontradoException(Certificado);
}

} // namespace tavir
