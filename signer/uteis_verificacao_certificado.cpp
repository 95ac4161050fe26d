/*
 * Turns the status bits of a certificate chain into a yes or no, a numeric code and a Portuguese
 * text, and classifies certificates by their extensions. For a status query, ConstruirCadeia has
 * the shared ChainVerifier verify the chain, ResultadoStatus masks each position with the bits the
 * caller's flags select, and requisitos puts the failures into words through the kTextos table.
 * The other methods decode key identifiers and basic constraints to recognise end certificates,
 * roots and issuer pairs. The clock and the warning sink can be replaced; without them the system
 * time and the log are used.
 */
#include "signer/uteis_verificacao_certificado.h"

#include <QLoggingCategory>

#include <openssl/asn1.h>
#include <openssl/x509v3.h>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcVerif, TAVIR_LOG_CATEGORY)

struct TextoStatus
{
    qint32 valor;
    const char *texto;
};

// Apart from 0, each value is a single bit, and lookups compare for equality. A combined status
// such as 5 (1 + 4) therefore matches no entry.
constexpr TextoStatus kTextos[] = {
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

// Two uppercase digits per octet, so 20 octets give 40 characters. Identifiers are compared as
// text, so both sides need this same form.
QString hexa(const QByteArray &octetos)
{
    return QString::fromLatin1(octetos.toHex().toUpper());
}

// The flags each check of a status query looks at.
quint32 falhasDe(int flags)
{
    // With no flag set the mask stays 0 and no status counts as a failure.
    quint32 f = 0;
    // A chain that stops short never reaches a root, so it fails this check just as an untrusted
    // root does.
    if (flags & FlagsVerificacao::RaizConfiavel)
        f |= ChainStatus::UntrustedRoot | ChainStatus::PartialChain;
    if (flags & FlagsVerificacao::ValidadeTemporal)
        f |= ChainStatus::NotTimeValid | ChainStatus::NotTimeNested;
    if (flags & FlagsVerificacao::ValidadeAssinatura)
        f |= ChainStatus::NotSignatureValid | ChainStatus::NotValidForUsage | ChainStatus::InvalidBasicConstraints;
    // Not being able to learn the revocation status fails the check as much as a revoked
    // certificate.
    if (flags & FlagsVerificacao::RevogacaoOnline)
        f |= ChainStatus::Revoked | ChainStatus::RevocationUnknown | ChainStatus::OfflineRevocation;
    // Narrower than RaizConfiavel: a complete chain that ends in an untrusted root passes.
    if (flags & FlagsVerificacao::CadeiaCompleta)
        f |= ChainStatus::PartialChain;
    return f;
}

} // namespace

TUteisVerificacaoCertificado::TUteisVerificacaoCertificado(std::shared_ptr<ChainVerifier> verificador)
    : m_verificador(verificador ? std::move(verificador) : ChainVerifier::installed())
{
}

QDateTime TUteisVerificacaoCertificado::agora() const
{
    return m_relogio ? m_relogio() : QDateTime::currentDateTime();
}

void TUteisVerificacaoCertificado::avisar(const QString &texto) const
{
    if (m_aviso)
        m_aviso(texto);
    else
        qCWarning(lcVerif).noquote() << texto;
}

QList<ChainPosition> TUteisVerificacaoCertificado::ConstruirCadeia(const CertificateRef &cert, bool comRevogacao) const
{
    ChainOptions opcoes;
    opcoes.checkRevocation = comRevogacao;
    // The chain is judged at the moment agora gives, so a replaced clock moves the validity check
    // with it.
    opcoes.at = agora();
    opcoes.crlTimeoutSeconds = TimeoutDownloadCRL;
    return m_verificador->verify(cert, opcoes);
}

bool TUteisVerificacaoCertificado::ResultadoStatus(const QList<ChainPosition> &cadeia, int flags)
{
    // Bits outside the mask are ignored: status 1 (expired) passes when only RevogacaoOnline is
    // asked for.
    const quint32 falhas = falhasDe(flags);
    for (const ChainPosition &p : cadeia)
        if (p.status & falhas)
            return false;
    return true;
}

bool TUteisVerificacaoCertificado::ResultadoStatus(const CertificateRef &cert, int flags) const
{
    // Revocation is looked up only when the flags ask for it.
    return ResultadoStatus(ConstruirCadeia(cert, (flags & FlagsVerificacao::RevogacaoOnline) != 0), flags);
}

qint32 TUteisVerificacaoCertificado::requisitos(const CertificateRef &cert, QString &diagnostico, bool cadeiaToda,
                                                bool soRevogacao, bool audit) const
{
    // The two modes exclude each other: the general one does not look at revocation, and the
    // revocation one ignores root, dates and signature.
    const int flags = soRevogacao ? FlagsVerificacao::RevogacaoOnline
                                  : FlagsVerificacao::RaizConfiavel | FlagsVerificacao::ValidadeTemporal
                                        | FlagsVerificacao::ValidadeAssinatura;
    diagnostico.clear();
    const QList<ChainPosition> cadeia = ConstruirCadeia(cert, soRevogacao);
    // An empty chain has no failing position and returns here, so first() below always has an
    // element.
    if (ResultadoStatus(cadeia, flags))
        return 0;
    // Stays -1 when the chain fails but no status visited is in the table. For a lone status of 5
    // the text reads "PROBLEMA DESCONHECIDO: " and the name.
    qint32 resultado = -1;
    const qint32 statusFinal = qint32(cadeia.first().status);
    // Goes from the last position down to index 0, so the known status nearest the queried
    // certificate wins. Statuses 1, 0, 32 give the root's text first, then the expired one's, and
    // the result 1. The statuses are not masked here, so bits outside the flags are reported too.
    auto visitaTodas = [&] {
        for (qsizetype i = cadeia.size() - 1; i >= 0; --i) {
            const qint32 s = qint32(cadeia[i].status);
            if (s == 0)
                continue;
            if (StatusConhecido(s))
                resultado = s;
            diagnostico += IdentificaSatusNaCadeia(cadeia[i].certificate, s) + QStringLiteral(": ")
                           + cadeia[i].certificate->simpleName();
            if (i != 0)
                diagnostico += QStringLiteral("\r\r");
        }
    };
    // When only an issuer fails and cadeiaToda is false, neither branch runs: the result is -1
    // with an empty text. Callers should test the result against 0, not the text.
    if (cadeiaToda) {
        visitaTodas();
    } else if (statusFinal != 0) {
        if (audit) {
            // The audit form returns the raw status, even one missing from the table, and leaves
            // the name out of the text.
            resultado = statusFinal;
            diagnostico = IdentificaSatusNaCadeia(cadeia.first().certificate, statusFinal);
        } else {
            visitaTodas();
        }
    }
    // If index 0 has no problem, the last text written still ends in its separator; this removes
    // it.
    while (diagnostico.endsWith(QLatin1Char('\r')))
        diagnostico.chop(1);
    return resultado;
}

qint32 TUteisVerificacaoCertificado::VerificarRequisitosGerais(const CertificateRef &CertificadoObj, QString &Diagnostico,
                                                               bool ConsiderarSomenteCadeiaTodaValida,
                                                               bool VerSomenteRevogacao) const
{
    return requisitos(CertificadoObj, Diagnostico, ConsiderarSomenteCadeiaTodaValida, VerSomenteRevogacao, false);
}

// Differs from VerificarRequisitosGerais only when the whole chain is not asked for and the
// queried certificate itself has a status.
qint32 TUteisVerificacaoCertificado::VerificarRequisitosGeraisAudit(const CertificateRef &CertificadoObj,
                                                                    QString &Diagnostico,
                                                                    bool ConsiderarSomenteCadeiaTodaValida,
                                                                    bool VerSomenteRevogacao) const
{
    return requisitos(CertificadoObj, Diagnostico, ConsiderarSomenteCadeiaTodaValida, VerSomenteRevogacao, true);
}

QString TUteisVerificacaoCertificado::IdentificaSatusNaCadeia(const CertificateRef &, qint32 Status)
{
    for (const TextoStatus &t : kTextos)
        if (t.valor == Status)
            return QString::fromUtf8(t.texto);
    return QStringLiteral("PROBLEMA DESCONHECIDO");
}

// Zero counts as known too; requisitos skips it before asking.
bool TUteisVerificacaoCertificado::StatusConhecido(qint32 Status)
{
    for (const TextoStatus &t : kTextos)
        if (t.valor == Status)
            return true;
    return false;
}

bool TUteisVerificacaoCertificado::EumaHierarquiaValida(const CertificateRef &cdCertificadoRaiz,
                                                        THierarquiasAceitas HierarquiasAceitas, QString &SkiRoot) const
{
    // Filled before any decision, so the caller gets the identifier even when the answer is false.
    SkiRoot = cdCertificadoRaiz ? KID(*cdCertificadoRaiz) : QString();
    // The set is a copy, so replacing an empty one does not reach the caller. Empty means nothing
    // is accepted.
    if (HierarquiasAceitas.isEmpty()) {
        avisar(QStringLiteral("HierarquiasAceitas = SetVazio!"));
        HierarquiasAceitas = {THierarquias::haNenhumaHierarquia};
    }
    // Tested first, so haNenhumaHierarquia wins over any other member of the set.
    if (HierarquiasAceitas.contains(THierarquias::haNenhumaHierarquia))
        return false;
    if (HierarquiasAceitas.contains(THierarquias::haQualquerHierarquia))
        return true;
    if (HierarquiasAceitas.contains(THierarquias::haICPBrasil)) {
        // Only the last 40 characters are compared: an identifier of 44 loses its first 4. A root
        // without an identifier never matches.
        const QString id = SkiRoot.size() > 40 ? SkiRoot.right(40) : SkiRoot;
        if (!id.isEmpty() && m_verificador->anchors().acceptedKeyIds().contains(id))
            return true;
    }
    return false;
}

bool TUteisVerificacaoCertificado::EumAKI(int nomeOid)
{
    return nomeOid == ExtAuthorityKeyIdentifier || nomeOid == ExtAuthorityKeyIdentifier2;
}

bool TUteisVerificacaoCertificado::EumKID(int nomeOid)
{
    return nomeOid == ExtSubjectKeyIdentifier;
}

bool TUteisVerificacaoCertificado::EumNEE(const CertificateExtension &extensao)
{
    if (extensao.kind != ExtBasicConstraints)
        return false;
    // The d2i call advances the pointer it is given, hence a local one. Unreadable content yields
    // null, which reads as not a CA, and the free function accepts null.
    const auto *p = reinterpret_cast<const unsigned char *>(extensao.value.constData());
    BASIC_CONSTRAINTS *bc = d2i_BASIC_CONSTRAINTS(nullptr, &p, long(extensao.value.size()));
    const bool ca = bc && bc->ca;
    BASIC_CONSTRAINTS_free(bc);
    return ca;
}

QString TUteisVerificacaoCertificado::KID(const Certificate &certificado)
{
    for (const CertificateExtension &e : certificado.extensions()) {
        if (!EumKID(e.kind))
            continue;
        // The value is itself a DER octet string, so its header is removed first: 04 14 and 20
        // octets become 40 hex characters. The first such extension decides, and an unreadable one
        // gives an empty text.
        const auto *p = reinterpret_cast<const unsigned char *>(e.value.constData());
        ASN1_OCTET_STRING *s = d2i_ASN1_OCTET_STRING(nullptr, &p, long(e.value.size()));
        QString texto;
        if (s)
            texto = hexa(QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(s)), ASN1_STRING_length(s)));
        ASN1_OCTET_STRING_free(s);
        return texto;
    }
    return {};
}

QString TUteisVerificacaoCertificado::AKI(const Certificate &certificado)
{
    for (const CertificateExtension &e : certificado.extensions()) {
        if (!EumAKI(e.kind))
            continue;
        const auto *p = reinterpret_cast<const unsigned char *>(e.value.constData());
        AUTHORITY_KEYID *aki = d2i_AUTHORITY_KEYID(nullptr, &p, long(e.value.size()));
        QString texto;
        // The key identifier is optional in this extension; one with only issuer and serial number
        // gives an empty text. The text is made before the free call because keyid belongs to aki.
        if (aki && aki->keyid)
            texto = hexa(QByteArray(reinterpret_cast<const char *>(ASN1_STRING_get0_data(aki->keyid)),
                                    ASN1_STRING_length(aki->keyid)));
        AUTHORITY_KEYID_free(aki);
        return texto;
    }
    return {};
}

bool TUteisVerificacaoCertificado::EumCertificadoFinalDeCadeia(const Certificate &certificado, bool ChecarKIDausente)
{
    if (ChecarKIDausente) {
        bool temAKI = false, temNEE = false, temKID = false;
        for (const CertificateExtension &e : certificado.extensions()) {
            temAKI = temAKI || EumAKI(e.kind);
            const bool nee = EumNEE(e);
            temNEE = temNEE || nee;
            // A CA basic constraint sets temKID as well, so it alone is enough to rule the
            // certificate out below, as is a missing authority key identifier.
            temKID = temKID || EumKID(e.kind) || nee;
        }
        if (!temAKI || (temKID && temNEE))
            return false;
    }
    return !certificado.isCA();
}

bool TUteisVerificacaoCertificado::EumCertificadoRaiz(const Certificate &certificado, bool ChecarAKIausente,
                                                      bool ChecarKeyUsage)
{
    if (!certificado.isSelfIssued())
        return false;
    // Each optional check starts as passed, so with both switched off being self-issued is enough.
    bool parcial = true;
    if (ChecarAKIausente) {
        bool temAKI = false, temKID = false;
        for (const CertificateExtension &e : certificado.extensions()) {
            temAKI = temAKI || EumAKI(e.kind);
            temKID = temKID || EumKID(e.kind);
        }
        // Under this check a self-issued certificate that carries an authority key identifier is
        // not taken for a root.
        parcial = temKID && !temAKI && certificado.isCA();
    }
    bool uso = true;
    if (ChecarKeyUsage) {
        const unsigned ku = certificado.keyUsage();
        // Both usages are required, and a certificate with no key usage extension fails.
        uso = certificado.hasKeyUsage() && (ku & Certificate::KeyCertSign) && (ku & Certificate::CrlSign);
    }
    return parcial && uso;
}

bool TUteisVerificacaoCertificado::ChecarHierarquiaDeDoisCertficados(const Certificate &cdSuperCertificado,
                                                                     const Certificate &cdSubCertificado)
{
    // With these arguments the tests come down to the upper certificate being a CA and the lower
    // one not being self-issued.
    if (EumCertificadoFinalDeCadeia(cdSuperCertificado, false) || EumCertificadoRaiz(cdSubCertificado, false, false))
        return false;
    const QString kid = KID(cdSuperCertificado);
    // Two absent identifiers are both empty and would compare equal, hence the first condition.
    // Only the identifiers are matched; no signature is checked.
    return !kid.isEmpty() && kid == AKI(cdSubCertificado);
}

} // namespace tavir
