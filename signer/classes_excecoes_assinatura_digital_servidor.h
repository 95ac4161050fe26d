/*
 * Declares the errors of the server-side certificate verification, all of them catchable as
 * TavirError. Those about a chain or a status also carry data, read through accessors that return
 * references into the exception object, so a handler must copy what it wants to keep. The off-line
 * and on-line errors share a base, so their handlers must stand before one for that base.
 */
#pragma once

#include "platform/certstore/certificate.h"
#include "platform/errors/errors.h"

#include <QString>

//! Certificate problems raised by the verification and audit of a signature's certificate.
namespace tavir::assinatura_servidor {

//! How a certificate is kept: a PKCS#7 chain file or one encoded certificate.
enum class TFormatoArmazenamentoCertificado { tcPKCS7s, tcCER };

// A different type from the class of the same name in `assinatura_cliente`: a handler for one does
// not catch the other.
class ECaminhoParaArquivoPKCS7Invalido : public TavirError
{
public:
    explicit ECaminhoParaArquivoPKCS7Invalido(const QString &CaminhoParaCriarPKCS7);
};

class EUmCertificadoFinalNaoFoiEncontrado : public TavirError
{
public:
    EUmCertificadoFinalNaoFoiEncontrado();
};

class EUmCertificadoRaizNaoFoiEncontrado : public TavirError
{
public:
    EUmCertificadoRaizNaoFoiEncontrado();
};

// Carries the certificate given as the root and the identifier that was refused, so a handler need
// not take them out of the message.
class EHierarquiInvalida : public TavirError
{
public:
    EHierarquiInvalida(const QString &SkiRootStr, CertificateRef CertificadoErr);

    const CertificateRef &CertificadoRaiz() const noexcept { return m_raiz; }
    const QString &SkiRoot() const noexcept { return m_skiRoot; }

private:
    CertificateRef m_raiz;
    QString m_skiRoot;
};

class ERequisitosGeraisNaoAtendidos : public TavirError
{
public:
    ERequisitosGeraisNaoAtendidos(const QString &Diagnostico, qint32 ErrorCode);

    // The number exactly as given to the constructor.
    qint32 CapicomErrorCode() const noexcept { return m_codigo; }
    //! True when the code is no single known chain status.
    bool ErroDesconhecido() const noexcept { return m_desconhecido; }

private:
    qint32 m_codigo;
    bool m_desconhecido;
};

// Adds no behaviour to its base; the separate type is what tells an off-line failure from an
// on-line one.
class EProblemasNaVerificacaoOffLine : public ERequisitosGeraisNaoAtendidos
{
public:
    EProblemasNaVerificacaoOffLine(const QString &Diagnostico, qint32 ErrorCode, CertificateRef CertificadoErr);
    const CertificateRef &Certificado() const noexcept { return m_certificado; }

private:
    CertificateRef m_certificado;
};

class EProblemasNaVerificacaoOnLine : public ERequisitosGeraisNaoAtendidos
{
public:
    EProblemasNaVerificacaoOnLine(const QString &Diagnostico, qint32 ErrorCode, CertificateRef CertificadoErr);
    const CertificateRef &Certificado() const noexcept { return m_certificado; }

private:
    CertificateRef m_certificado;
};

} // namespace tavir::assinatura_servidor
