/*
 * Fills an audit record from a certificate chain file and tests the Brazilian holder numbers found
 * in certificates. AvaliarCertificado loads the chain, picks the end entity, root and issuer,
 * copies identity and dates, reads the holder numbers from the subject alternative name and runs
 * the online check through TServidorVerifica. Only when that check reports a revocation does it
 * download the revocation list and look up the serial number. ObterCadastrosFisco uses the same
 * number readers but none of the checks. The verifier in `m_verificador` serves both the chain
 * check and the root check.
 */
#include "signer/reprocessa_certificado.h"

#include "platform/certstore/crl_fetcher.h"
#include "platform/certstore/openssl_setup.h"
#include "platform/paths/app_paths.h"
#include "signer/classes_excecoes_assinatura_digital_servidor.h"
#include "signer/servidor_verifica.h"
#include "signer/uteis_verificacao_certificado.h"
#include "util/check_digits.h"

#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>

#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cmath>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcReprocessa, TAVIR_LOG_CATEGORY)

using Uteis = TUteisVerificacaoCertificado;

// The name is fixed, so a folder holds one list at a time: a caller that wants to keep a list must
// copy it, or pass another folder, before the next revoked certificate is evaluated.
constexpr const char kArquivoLista[] = "ListaRevogadosTemp.crl";

// An invalid date becomes 0, the value the audit's date fields are reset to.
format::TDateTime local(const QDateTime &utc)
{
    return utc.isValid() ? format::fromQDateTime(utc.toLocalTime()) : 0;
}

format::TDateTime deAsn1(const ASN1_TIME *t)
{
    struct tm tm {};
    if (!t || ASN1_TIME_to_tm(t, &tm) != 1)
        return 0;
    // struct tm counts years from 1900 and months from 0, so tm_year 124 with tm_mon 0 is January
    // 2024. The fields are in UTC until local() converts them.
    return local(QDateTime(QDate(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday), QTime(tm.tm_hour, tm.tm_min, tm.tm_sec),
                           Qt::UTC));
}

QByteArray bytesDe(const ASN1_STRING *s)
{
    // The bytes are copied, so the result outlives the OpenSSL object; a null string gives an
    // empty array.
    return s ? QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s)) : QByteArray();
}

//! A moment in whole milliseconds, so that equal date texts compare equal.
qint64 ms(format::TDateTime t)
{
    // The moment is a count of days and a day has 86,400,000 ms, so 0.5 gives 43,200,000. Rounding
    // removes the tiny differences of floating-point fractions.
    return qint64(std::llround(t * 86400000.0));
}

// An empty text passes, so callers test the length first. The plain comparison admits ASCII 0 to 9
// only, not the other digits Unicode has.
bool soDigitos(const QString &n)
{
    for (QChar c : n)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

// Needed because a repeated digit can satisfy the check digits, as 11111111111 does for a CPF. An
// empty text gives true without front() being called.
bool todosIguais(const QString &n)
{
    for (QChar c : n)
        if (c != n.front())
            return false;
    return true;
}

//! The value bytes of the first other-name entry `oid` of a subject alternative name.
bool outroNome(const QByteArray &extensao, const char *oid, QByteArray &valor)
{
    // d2i_GENERAL_NAMES advances the pointer it is given, so it gets a local one.
    const auto *p = reinterpret_cast<const unsigned char *>(extensao.constData());
    GENERAL_NAMES *nomes = d2i_GENERAL_NAMES(nullptr, &p, long(extensao.size()));
    if (!nomes) {
        // Takes the parse errors out of the OpenSSL queue, so they do not show up in the report of
        // a later, unrelated failure.
        takeOpenSslErrors();
        return false;
    }
    bool achou = false;
    for (int i = 0; i < sk_GENERAL_NAME_num(nomes) && !achou; ++i) {
        const GENERAL_NAME *g = sk_GENERAL_NAME_value(nomes, i);
        if (g->type != GEN_OTHERNAME || !g->d.otherName || !g->d.otherName->type_id || !g->d.otherName->value)
            continue;
        // The final 1 asks for the dotted number instead of a name, which is the form `oid` is
        // written in.
        char texto[80];
        if (OBJ_obj2txt(texto, sizeof texto, g->d.otherName->type_id, 1) <= 0 || qstrcmp(texto, oid) != 0)
            continue;
        const ASN1_TYPE *v = g->d.otherName->value;
        // Every string kind keeps its bytes the same way; a value of another kind holds no number.
        if (v->type == V_ASN1_BOOLEAN || v->type == V_ASN1_NULL || v->type == V_ASN1_OBJECT)
            continue;
        // The value has to be copied before GENERAL_NAMES_free releases the entry it belongs to.
        valor = bytesDe(v->value.asn1_string);
        achou = true;
    }
    GENERAL_NAMES_free(nomes);
    return achou;
}

// Common part of the three holder readers; `inicio` and `tamanho` cut the number out of the
// entry's value. With 8 and 11 the value must have at least 19 bytes, and bytes 8 to 18 are the
// candidate. Both outputs are cleared first, and since a found number starts at position 1 or
// later, 0 means none.
bool numeroIcpBr(const QByteArray &extensao, const char *oid, qsizetype inicio, qsizetype tamanho, bool cpf,
                 QString &numero, qint32 &posicao)
{
    numero.clear();
    posicao = 0;
    QByteArray valor;
    if (!outroNome(extensao, oid, valor) || valor.size() < inicio + tamanho)
        return false;
    const QString candidato = QString::fromLatin1(valor.mid(inicio, tamanho));
    if (!(cpf ? TReprocessaCertificado::Valida_CPF(candidato) : TReprocessaCertificado::Valida_Cnpj(candidato)))
        return false;
    numero = candidato;
    posicao = qint32(extensao.indexOf(candidato.toLatin1()) + 1);
    return true;
}

// Trailing slashes are removed so that the caller can add one and the file name: "/tmp//" becomes
// "/tmp", while a lone "/" is kept.
QString pastaDaLista(const QString &caminhoTemp)
{
    QString pasta = caminhoTemp.isEmpty() ? AppPaths::privateScratchDir() : AppPaths::normalizeSeparators(caminhoTemp);
    while (pasta.size() > 1 && pasta.endsWith(QLatin1Char('/')))
        pasta.chop(1);
    return pasta;
}

// `final` and `raiz` are indexes into `certs`, with -1 for none.
struct Estrutura
{
    QList<CertificateRef> certs;
    qsizetype final = -1;
    qsizetype raiz = -1;
};

//! The end entity: the last certificate that passes the end-entity test, and failing every one,
//! the last certificate of the file. The root: the last other one that passes the root test.
Estrutura classifica(const QList<CertificateRef> &certs)
{
    Estrutura e;
    e.certs = certs;
    for (qsizetype i = 0; i < certs.size(); ++i)
        if (Uteis::EumCertificadoFinalDeCadeia(*certs[i], true))
            e.final = i;
    if (e.final < 0)
        e.final = certs.size() - 1;
    // The end entity is excluded, so one certificate never takes both roles: a file with a single
    // self-signed certificate gives `final` 0 and `raiz` -1.
    for (qsizetype i = 0; i < certs.size(); ++i)
        if (i != e.final && Uteis::EumCertificadoRaiz(*certs[i], true, true))
            e.raiz = i;
    return e;
}

QList<CertificateRef> carregaCadeia(const QString &caminho)
{
    if (caminho.isEmpty() || !QFileInfo(caminho).isFile())
        throw assinatura_servidor::ECaminhoParaArquivoPKCS7Invalido(caminho);
    return Certificate::loadAll(caminho);
}

} // namespace

TReprocessaCertificado::TReprocessaCertificado(std::shared_ptr<ChainVerifier> verificador)
    : m_verificador(verificador ? std::move(verificador) : ChainVerifier::installed())
{
}

void TReprocessaCertificado::AvaliarCertificado(TCamposAuditoriaCert &saida, const QString &CaminhoArquivoP7b,
                                                const QString &CaminhoTemp, format::TDateTime DataEntrega) const
{
    // The texts other than the two paths keep what the caller had until they are found.
    saida.Cert_PKCS7.clear();
    saida.Cert_LCR.clear();
    // The numbers are reset before anything can fail, so an exception leaves zeros here and not
    // the results of an earlier certificate.
    saida.Cert_IniValidade = saida.Cert_FinValidade = saida.Cert_AuditDataRevogacao = 0;
    saida.Cert_AuditRevogado = saida.Cert_AuditExpirado = saida.Cert_AuditRevogadoNaEntrega = 0;
    saida.Cert_AuditExpiradoNaEntrega = saida.Cert_AuditContemCPF = saida.Cert_AuditContemCNPJ = 0;
    saida.Cert_AuditContemCPFResp = saida.Cert_AuditCPFautorizado = saida.Cert_AuditCNPJautorizado = 0;
    saida.Cert_AuditCPFRespAutorizado = saida.Cert_AuditSobICPbr = 0;
    saida.Cert_AuditErroCodRequisitos = saida.Cert_AuditPosicaoCPF = saida.Cert_AuditPosicaoCNPJ = 0;
    saida.Cert_AuditPosicaoCPFResp = saida.Cert_LenPKCS7 = saida.Cert_LenLCR = 0;
    // Taken once and in local time, because the validity dates it is compared with are converted
    // to local time too.
    const format::TDateTime avaliacao = format::fromQDateTime(QDateTime::currentDateTime());

    const QList<CertificateRef> certs = carregaCadeia(CaminhoArquivoP7b);
    saida.Cert_LenPKCS7 = qint32(QFileInfo(CaminhoArquivoP7b).size());
    const Estrutura e = classifica(certs);
    const CertificateRef final = certs[e.final];
    const CertificateRef raiz = e.raiz >= 0 ? certs[e.raiz] : CertificateRef();

    CertificateRef emissora;
    // The root is left out, so when it issued the end entity directly `emissora` stays empty, and
    // the revocation step below looks for the issuer in a built chain.
    for (qsizetype i = 0; i < certs.size(); ++i)
        if (i != e.final && i != e.raiz && Uteis::ChecarHierarquiaDeDoisCertficados(*certs[i], *final))
            emissora = certs[i];
    if (emissora)
        saida.Cert_ACemissoraSubject = emissora->subjectName();

    saida.Cert_Thumbprint = final->thumbprint();
    saida.Cert_Serial = final->serialNumber();
    saida.Cert_Subject = final->subjectName();
    saida.Cert_SimpleName = final->simpleName();
    saida.Cert_IniValidade = local(final->validFrom());
    saida.Cert_FinValidade = local(final->validTo());

    const QByteArray san = ObterExtensaoDeCertificado(*final, QStringLiteral("2.5.29.17"));
    QString numero;
    qint32 posicao = 0;
    if (PF_ObterCpf(san, numero, posicao)) {
        saida.Cert_CPFTitular = numero;
        saida.Cert_AuditContemCPF = 1;
        saida.Cert_AuditPosicaoCPF = posicao;
    }
    if (PJ_ObterCnpj(san, numero, posicao)) {
        saida.Cert_CNPJTitular = numero;
        saida.Cert_AuditContemCNPJ = 1;
        saida.Cert_AuditPosicaoCNPJ = posicao;
    }
    if (PJ_ObterCpfResponsavel(san, numero, posicao)) {
        saida.Cert_CPFResp = numero;
        saida.Cert_AuditContemCPFResp = 1;
        saida.Cert_AuditPosicaoCPFResp = posicao;
    }

    // Both limits belong to the valid period, so a moment equal to the start or the end is not
    // expired. A moment before the start counts as expired, just like one after the end.
    auto fora = [&](format::TDateTime t) {
        return ms(t) < ms(saida.Cert_IniValidade) || ms(t) > ms(saida.Cert_FinValidade);
    };
    saida.Cert_AuditExpirado = fora(avaliacao) ? 1 : 0;
    saida.Cert_AuditExpiradoNaEntrega = fora(DataEntrega) ? 1 : 0;

    {
        TServidorVerifica servidor(m_verificador);
        servidor.RegistrarEventosSuspeitos = true;
        servidor.UteisVerificacaoCertificado().TimeoutDownloadCRL = TimeoutDownloadCRL;
        servidor.HierarquiasAceitas = {THierarquias::haICPBrasil};
        try {
            // This variant goes straight to the online check and ignores its last two arguments.
            // Its failures arrive as exceptions, which the handlers turn into a code and a message
            // so that the evaluation can go on.
            servidor.VerificarCertificadoAudit(CaminhoArquivoP7b, false, false, false);
            saida.Cert_AuditErroCodRequisitos = 0;
            saida.Cert_AuditErroMsgRequisitos.clear();
        } catch (const assinatura_servidor::ERequisitosGeraisNaoAtendidos &erro) {
            if (erro.ErroDesconhecido()) {
                saida.Cert_AuditErroCodRequisitos = -999;
                saida.Cert_AuditErroMsgRequisitos = QStringLiteral("ERRO DESCONHECIDO. VER CONEXÃO.");
            } else {
                saida.Cert_AuditErroCodRequisitos = erro.CapicomErrorCode();
                saida.Cert_AuditErroMsgRequisitos = erro.message();
                // This flag decides whether the revocation list is downloaded further down.
                if (erro.CapicomErrorCode() == qint32(ChainStatus::Revoked))
                    saida.Cert_AuditRevogado = 1;
            }
        } catch (const TavirError &erro) {
            saida.Cert_AuditErroCodRequisitos = -888;
            saida.Cert_AuditErroMsgRequisitos = erro.message();
        }
    }

    const Uteis uteis(m_verificador);
    QString ski;
    // A file without a root gives 0 without the hierarchy being asked.
    saida.Cert_AuditSobICPbr = raiz && uteis.EumaHierarquiaValida(raiz, {THierarquias::haICPBrasil}, ski) ? 1 : 0;

    if (saida.Cert_AuditRevogado == 1) {
        QString url;
        ObterEnderecoLcr(ObterExtensaoDeCertificado(*final, QStringLiteral("2.5.29.31")), url);
        const QString arquivo = pastaDaLista(CaminhoTemp) + QLatin1Char('/') + QLatin1String(kArquivoLista);
        // The earlier list goes first, so a file found at this path afterwards cannot be left over
        // from another evaluation.
        if (QFileInfo::exists(arquivo) && !QFile::remove(arquivo))
            throw EInOutError(QStringLiteral("Não foi possível excluir a lista de revogação anterior %1.").arg(arquivo));
        CertificateRef emissor = emissora;
        if (!emissor) {
            // Position 0 is the certificate itself and position 1 its issuer, so a chain of one
            // entry offers no issuer.
            const QList<ChainPosition> cadeia = uteis.ConstruirCadeia(final);
            if (cadeia.size() > 1)
                emissor = cadeia[1].certificate;
        }
        if (!emissor)
            throw ECertStoreError(QStringLiteral("A autoridade que emitiu o certificado não foi encontrada para conferir "
                                                 "a lista de revogação."));
        qCInfo(lcReprocessa).noquote() << "certificado revogado; lista de revogação baixada de" << url << "para" << arquivo;
        CrlFetcher fetcher;
        fetcher.setTimeoutSeconds(TimeoutDownloadCRL);
        const CrlFetcher::Result lista = fetcher.download(url, *emissor, arquivo);
        if (lista.outcome != CrlFetcher::Outcome::Ok)
            throw ECertStoreError(QStringLiteral("Não foi possível obter a lista de revogação %1: %2.").arg(url, lista.detail));
        saida.Cert_LenLCR = qint32(QFileInfo(arquivo).size());
        saida.Cert_AuditRevogadoNaEntrega = 0;
        // HStr takes its length in bits, hence 8 times the byte count: the bytes 0A 1B 2C give 24
        // and "0A1B2C". The list entries are converted the same way, so the two texts compare
        // directly.
        const QString serie = HStr(bytesDe(X509_get0_serialNumber(final->x509())),
                                   quint16(8 * ASN1_STRING_length(X509_get0_serialNumber(final->x509()))));
        // The stack belongs to `lista.crl` and is not freed here. For a list without entries it is
        // null; the count is then -1 and the loop does not run.
        STACK_OF(X509_REVOKED) *revogados = X509_CRL_get_REVOKED(lista.crl.get());
        for (int i = 0; i < sk_X509_REVOKED_num(revogados); ++i) {
            const X509_REVOKED *r = sk_X509_REVOKED_value(revogados, i);
            const QByteArray s = bytesDe(X509_REVOKED_get0_serialNumber(r));
            if (HStr(s, quint16(8 * s.size())) != serie)
                continue;
            saida.Cert_AuditDataRevogacao = deAsn1(X509_REVOKED_get0_revocationDate(r));
            // The moment of revocation itself counts as revoked: with a revocation at 10:00:00, a
            // delivery at 09:59:59 gives 0 and one at 10:00:00 gives 1.
            saida.Cert_AuditRevogadoNaEntrega = ms(DataEntrega) >= ms(saida.Cert_AuditDataRevogacao) ? 1 : 0;
            break;
        }
        saida.Cert_LCR = arquivo;
    }
    // Set last, so the path stays empty when a step above raises.
    saida.Cert_PKCS7 = CaminhoArquivoP7b;
}

// Unlike AvaliarCertificado, this does not fall back to the last certificate: the first one that
// passes the end-entity test is used, and without one it raises. The texts are cleared before
// loading, so a number that is not found comes back empty.
void TReprocessaCertificado::ObterCadastrosFisco(QString &Cert_CPFTitular, QString &Cert_CNPJTitular, QString &Cert_CPFResp,
                                                 const QString &CaminhoArquivoP7b) const
{
    Cert_CPFTitular.clear();
    Cert_CNPJTitular.clear();
    Cert_CPFResp.clear();
    for (const CertificateRef &c : carregaCadeia(CaminhoArquivoP7b)) {
        if (!Uteis::EumCertificadoFinalDeCadeia(*c, true))
            continue;
        const QByteArray san = ObterExtensaoDeCertificado(*c, QStringLiteral("2.5.29.17"));
        QString numero;
        qint32 posicao = 0;
        if (PF_ObterCpf(san, numero, posicao))
            Cert_CPFTitular = numero;
        if (PJ_ObterCnpj(san, numero, posicao))
            Cert_CNPJTitular = numero;
        if (PJ_ObterCpfResponsavel(san, numero, posicao))
            Cert_CPFResp = numero;
        return;
    }
    throw assinatura_servidor::EUmCertificadoFinalNaoFoiEncontrado();
}

QByteArray TReprocessaCertificado::ObterExtensaoDeCertificado(const Certificate &certificado, const QString &OID)
{
    QByteArray valor;
    const QString procurado = OID.trimmed();
    // There is no break, which is what makes a later entry replace an earlier one. The empty
    // result for an absent extension is read as "not found" by the functions that take it.
    for (const CertificateExtension &e : certificado.extensions())
        if (e.oid.trimmed().compare(procurado, Qt::CaseInsensitive) == 0)
            valor = e.value;
    return valor;
}

bool TReprocessaCertificado::PF_ObterCpf(const QByteArray &ExtensaoIcpBr, QString &CPF, qint32 &PosCPF)
{
    return numeroIcpBr(ExtensaoIcpBr, "2.16.76.1.3.1", 8, 11, true, CPF, PosCPF);
}

bool TReprocessaCertificado::PJ_ObterCnpj(const QByteArray &ExtensaoIcpBr, QString &CNPJ, qint32 &PosCnpj)
{
    return numeroIcpBr(ExtensaoIcpBr, "2.16.76.1.3.3", 0, 14, false, CNPJ, PosCnpj);
}

bool TReprocessaCertificado::PJ_ObterCpfResponsavel(const QByteArray &ExtensaoIcpBr, QString &CPFResp, qint32 &PosCPFResp)
{
    return numeroIcpBr(ExtensaoIcpBr, "2.16.76.1.3.4", 8, 11, true, CPFResp, PosCPFResp);
}

bool TReprocessaCertificado::ObterEnderecoLcr(const QByteArray &ExtensaoIcpBr, QString &URL_LCR)
{
    // Latin-1 maps each byte to one character, so the binary extension can be searched as text
    // without decoding its structure.
    const QString texto = QString::fromLatin1(ExtensaoIcpBr);
    const qsizetype inicio = texto.indexOf(QLatin1String("HTTP://"), 0, Qt::CaseInsensitive);
    const qsizetype fim = texto.indexOf(QLatin1String(".CRL"), 0, Qt::CaseInsensitive);
    URL_LCR = inicio >= 0 && fim >= inicio ? texto.mid(inicio, fim + 4 - inicio) : QString();
    const QString maiusculas = URL_LCR.toUpper();
    return maiusculas.startsWith(QLatin1String("HTTP://")) && maiusculas.endsWith(QLatin1String(".CRL"));
}

QString TReprocessaCertificado::Modulo_11(const QString &N, quint8 L)
{
    return calculaDigitoModulo11(N, L);
}

// The second digit is computed over the number with the first one appended: "111444777" gives "3",
// then "1114447773" gives "5", so the result is "35".
QString TReprocessaCertificado::Digito_CPF(const QString &N)
{
    const QString d1 = Modulo_11(N, 0);
    return d1 + Modulo_11(N + d1, 0);
}

// The same two steps with weights that return to 2 after 9: "112223330001" gives "8", then
// "1122233300018" gives "1", so the result is "81".
QString TReprocessaCertificado::Digito_Cnpj(const QString &N)
{
    const QString d1 = Modulo_11(N, 9);
    return d1 + Modulo_11(N + d1, 9);
}

bool TReprocessaCertificado::Valida_CPF(const QString &N)
{
    // The length is tested first because the two digit tests accept an empty text.
    if (N.size() <= 10 || !soDigitos(N) || todosIguais(N))
        return false;
    return N.right(2) == Digito_CPF(N.left(N.size() - 2));
}

bool TReprocessaCertificado::Valida_Cnpj(const QString &N)
{
    if (N.size() <= 13 || !soDigitos(N) || todosIguais(N))
        return false;
    return N.right(2) == Digito_Cnpj(N.left(N.size() - 2));
}

QString TReprocessaCertificado::HStr(const QByteArray &B, quint16 L)
{
    // left() stops at the end of the array, so a length beyond it gives just the bytes there are.
    return QString::fromLatin1(B.left(L / 8).toHex().toUpper());
}

} // namespace tavir
