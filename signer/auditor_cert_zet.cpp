/*
 * Converts audit dates between TDateTime and a fixed 23-character text, and fills one
 * certificate's audit record. TAuditorCertZet holds that record, the delivery moment and a chain
 * verifier; the evaluation itself is done by a TReprocessaCertificado created for each call, which
 * writes into the record it is handed. The chain file path and the delivery moment have to be set
 * before the record is filled. Errors come out as TavirError with a prefix naming the operation
 * that failed.
 */
#include "signer/auditor_cert_zet.h"

#include "platform/errors/errors.h"
#include "signer/reprocessa_certificado.h"

namespace tavir {

namespace {

// Reads exactly `tamanho` decimal digits, so signs and blanks raise. It does no bounds check of
// its own and relies on the caller having checked the length of `texto`.
int numeroEm(const QString &texto, qsizetype inicio, qsizetype tamanho)
{
    int valor = 0;
    for (qsizetype i = inicio; i < inicio + tamanho; ++i) {
        const QChar c = texto[i];
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            throw EConvertError(QStringLiteral("\"%1\" não é uma data e hora válida (dd/mm/aaaa hh:nn:ss:zzz).").arg(texto));
        // For "2024" the value grows 2, 20, 202, 2024.
        valor = valor * 10 + (c.unicode() - '0');
    }
    return valor;
}

} // namespace

QString textoDataAuditoria(format::TDateTime valor)
{
    return format::formatDateTime(u"dd/mm/yyyy hh:nn:ss:zzz", valor);
}

format::TDateTime leTextoDataAuditoria(const QString &texto)
{
    // The last field ends at 20 + 3 = 23, so this check keeps every index below inside the text.
    // The separators are skipped without being looked at.
    if (texto.size() != 23)
        throw EConvertError(QStringLiteral("\"%1\" não é uma data e hora válida (dd/mm/aaaa hh:nn:ss:zzz).").arg(texto));
    const int dia = numeroEm(texto, 0, 2), mes = numeroEm(texto, 3, 2), ano = numeroEm(texto, 6, 4);
    const int hora = numeroEm(texto, 11, 2), minuto = numeroEm(texto, 14, 2), segundo = numeroEm(texto, 17, 2);
    const int milissegundo = numeroEm(texto, 20, 3);
    const format::TDateTime data = format::encodeDate(ano, mes, dia);
    const format::TDateTime fracao = format::encodeTime(hora, minuto, segundo, milissegundo);
    // Before day 0 the fraction counts away from zero, as the day count does.
    return data < 0 ? data - fracao : data + fracao;
}

TAuditorCertZet::TAuditorCertZet(std::shared_ptr<ChainVerifier> verificador)
    : m_verificador(verificador ? std::move(verificador) : ChainVerifier::installed())
{
}

void TAuditorCertZet::Auditar()
{
    try {
        TReprocessaCertificado reprocessa(m_verificador);
        reprocessa.TimeoutDownloadCRL = TimeoutDownloadCRL;
        // These two texts are emptied before the evaluation, so if it fails they do not show
        // content from an earlier run.
        m_c.Cert_PKCS7.clear();
        m_c.Cert_LCR.clear();
        reprocessa.AvaliarCertificado(m_c, CaminhoArquivoP7b, CaminhoTemp, m_entrega);
    } catch (const TavirError &e) {
        // The cause's `where()` is carried over, but its type is not: callers can tell failures
        // apart only by the message.
        throw TavirError(QStringLiteral("ERRO AO AVALIAR CERTIFICADO: ") + e.message(), e.where());
    }
}

void TAuditorCertZet::ObterCadastrosFisco()
{
    try {
        const TReprocessaCertificado reprocessa(m_verificador);
        reprocessa.ObterCadastrosFisco(m_c.Cert_CPFTitular, m_c.Cert_CNPJTitular, m_c.Cert_CPFResp, CaminhoArquivoP7b);
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("ERRO AO OBTER CADASTROS DO FISCO: ") + e.message(), e.where());
    }
}

} // namespace tavir
