/*
 * Composes the messages of the certificate verification errors and keeps the data a handler may
 * want next to them: the certificate, the root identifier or the status code. The off-line and
 * on-line errors add only a certificate to the general requirements error, which builds the text
 * and classifies the code.
 */
#include "signer/classes_excecoes_assinatura_digital_servidor.h"

#include "signer/uteis_verificacao_certificado.h"

namespace tavir::assinatura_servidor {

// An empty path is shown as "<VAZIO>", as the message would otherwise end after the colon.
ECaminhoParaArquivoPKCS7Invalido::ECaminhoParaArquivoPKCS7Invalido(const QString &CaminhoParaCriarPKCS7)
    : TavirError(QStringLiteral("Caminho para o PKCS7 inválido:\r")
                 + (CaminhoParaCriarPKCS7.isEmpty() ? QStringLiteral("<VAZIO>") : CaminhoParaCriarPKCS7))
{
}

EUmCertificadoFinalNaoFoiEncontrado::EUmCertificadoFinalNaoFoiEncontrado()
    : TavirError(QStringLiteral("Um certificado final não foi encontrado!"))
{
}

EUmCertificadoRaizNaoFoiEncontrado::EUmCertificadoRaizNaoFoiEncontrado()
    : TavirError(QStringLiteral("Um certificado raiz não foi encontrado."))
{
}

// The identifier "AB12" appears as "[AB12] (tam.=4)"; brackets and length reveal blanks at its
// ends. The message copies `SkiRootStr` before the member does, and only the certificate is moved.
EHierarquiInvalida::EHierarquiInvalida(const QString &SkiRootStr, CertificateRef CertificadoErr)
    : TavirError(QStringLiteral("Hierarquia inválida. Id da raiz: [") + SkiRootStr + QStringLiteral("] (tam.=")
                 + QString::number(SkiRootStr.size()) + QStringLiteral(")")),
      m_raiz(std::move(CertificadoErr)), m_skiRoot(SkiRootStr)
{
}

// The final period is added here, so `Diagnostico` should come without one. Whether the code is
// known is settled once, at construction.
ERequisitosGeraisNaoAtendidos::ERequisitosGeraisNaoAtendidos(const QString &Diagnostico, qint32 ErrorCode)
    : TavirError(QStringLiteral("Requisitos gerais não atendidos:\r") + Diagnostico + QStringLiteral(".")),
      m_codigo(ErrorCode), m_desconhecido(!TUteisVerificacaoCertificado::StatusConhecido(ErrorCode))
{
}

EProblemasNaVerificacaoOffLine::EProblemasNaVerificacaoOffLine(const QString &Diagnostico, qint32 ErrorCode,
                                                               CertificateRef CertificadoErr)
    : ERequisitosGeraisNaoAtendidos(Diagnostico, ErrorCode), m_certificado(std::move(CertificadoErr))
{
}

EProblemasNaVerificacaoOnLine::EProblemasNaVerificacaoOnLine(const QString &Diagnostico, qint32 ErrorCode,
                                                             CertificateRef CertificadoErr)
    : ERequisitosGeraisNaoAtendidos(Diagnostico, ErrorCode), m_certificado(std::move(CertificadoErr))
{
}

} // namespace tavir::assinatura_servidor
