#pragma once

#include "platform/certstore/certificate.h"
#include "platform/errors/errors.h"
#include "platform/format/date_time.h"

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace tavir {

class ChainVerifier;
class TAuditorCertZet;

class EAssinaturaDeComprimentoZeroException : public TavirError
{
public:
    EAssinaturaDeComprimentoZeroException();
};

class EDadosComComprimentoZeroException : public TavirError
{
public:
    EDadosComComprimentoZeroException();
};

class EAssinaturaDeComprimentoExcessivoException : public TavirError
{
public:
    explicit EAssinaturaDeComprimentoExcessivoException(qint32 NumeroBytes);
};

class ECabecalhoDeAssinaturaInvalidoException : public TavirError
{
public:
    ECabecalhoDeAssinaturaInvalidoException();
};

//! Removes every line feed, then writes "<br />" for every carriage return.
QByteArray SubstituirQuebrasDeLinha(const QByteArray &texto);
//! Removes blanks (code 32 only) from both ends; the test of whether a name is blank.
QString RemoverEspacosExtremos(const QString &texto);
//! `numero` in fixed notation with `decimais` decimals, left-padded with "0" to `largura`.
QString FormatarNumeroComZeros(double numero, int decimais, int largura);

//! Puts a detached signature in front of its document behind a six-digit length field, and takes
//! it off again. Texts are bytes: one byte per character, as the files hold them.
class TAtachador
{
public:
    //! Where a failure to read a file is reported (the program shows it in a box).
    using Aviso = std::function<void(const QString &)>;
    //! Fills the audit record of a signature's certificate from its chain file.
    using Auditoria = std::function<void(TAuditorCertZet &)>;

    TAtachador() = default;

    void setAviso(Aviso aviso) { m_aviso = std::move(aviso); }
    //! The trust anchors and intermediates the audit checks against (empty: the installed ones).
    void setVerificador(std::shared_ptr<ChainVerifier> verificador) { m_verificador = std::move(verificador); }
    //! Replaces the audit the information files are written from (`Auditar` of the chain file).
    void setAuditoria(Auditoria auditoria) { m_auditoria = std::move(auditoria); }

    //! The six decimal digits of the signature's length, with leading zeros; more than six digits
    //! raise EAssinaturaDeComprimentoExcessivoException.
    QByteArray CodificaLenAssinaturaEmSeisBytes(qint32 LenAssinatura) const;

    //! Without a name: `Assinatura` gets the length field in front and `Documento` becomes length
    //! field, signature and document. With a name: that file is written with the three, whole or
    //! not at all.
    void AtacharAssinaturaAoDocumento(QByteArray &Assinatura, QByteArray &Documento, const QString &NomeArquivoAssinado) const;

    //! The length-prefixed signed document of the file `ArquivoParaAssinar`: written beside
    //! `NomeArquivoComAssinatura` (blank: the document's name + ".ASS") and renamed over it when
    //! complete. The signature's scratch copy `NomeArquivoTempAssinatura` (blank: "Sign.tmp" in
    //! the user's private scratch folder) is removed afterwards; after a failure nothing of the
    //! call is left. Both names are given back.
    void AtacharAssinaturaAoDocumento(const QString &ArquivoParaAssinar, const QByteArray &Assinatura,
                                      QString &NomeArquivoTempAssinatura, QString &NomeArquivoComAssinatura) const;

    //! Takes the signature off the front of `Documento`, which keeps the document alone.
    QByteArray DesatacharAssinaturaDoDocumento(QByteArray &Documento) const;

    //! The bytes of a file; false (and the reason to the message callback) when it cannot be read.
    bool CarregaArquivo(const QString &NomeArquivo, QByteArray &Dados) const;

    //! "dd/mm/yyyy hh:nn:ss:zzz", the audit record's date text.
    QString DecodeDateTimeToStr(format::TDateTime Valor) const;

    //! The ZET2 signed document: the document, the certificate and "|", the signature and "|"
    //! (line feeds removed, each carriage return written "<br />"), with its information file.
    //! Both are written beside their targets and renamed when complete; after a failure neither is
    //! left. `NomeArquivoTempAssinatura` must be given, but nothing is written to it.
    void AtacharAssinaturaAoDocumentoZET2ComHash(const QString &ArquivoParaAssinar, const QByteArray &Assinatura,
                                                 format::TDateTime DataHoraAssinatura,
                                                 const QString &NomeArquivoTempAssinatura,
                                                 const QString &NomeArquivoComAssinatura,
                                                 const QString &NomeArquivoInformacoes, const CertificateRef &Certificado,
                                                 const QString &PathPKCS7, const QString &CRCAnterior,
                                                 const QString &CRCPosterior, const QString &HashArquivoParaAssinar) const;

    //! The signature file (the signature alone) and, when `NomeArquivoInformacoes` is given, the
    //! information file; whole or not at all, as above.
    void gravarAssinaturaDocumentoComHash(const QString &ArquivoParaAssinar, const QByteArray &Assinatura,
                                          format::TDateTime DataHoraAssinatura, const QString &NomeArquivoAssinatura,
                                          const QString &NomeArquivoInformacoes, const CertificateRef &Certificado,
                                          const QString &PathPKCS7, const QString &CRCAnterior, const QString &CRCPosterior,
                                          const QString &HashArquivoParaAssinar) const;

    //! The friendly name of the certificate's public-key algorithm, as the information file names
    //! it ("RSA", "ECC"); the dotted identifier for any other.
    static QString NomeAlgoritmoChave(const Certificate &certificado);
    //! The dotted identifier of the certificate's public-key algorithm.
    static QString OidAlgoritmoChave(const Certificate &certificado);
    //! The certificate in Base64 of its DER encoding, in lines of 64 characters ended by CR LF.
    static QByteArray CertificadoBase64(const Certificate &certificado);

    //! The AS_DOC record of an audit: "|AS_DOC|" and its eight pieces, each followed by "|".
    static QString RegistroAS_DOC(const TAuditorCertZet &auditoria, const QString &OidAlgoritmo,
                                  format::TDateTime DataHoraAssinatura, const QString &Hash);
    //! The text of the information file (section ASSINADOR, its keys in order, Windows-1252);
    //! the two CRC keys only when `comCrc`.
    static QByteArray TextoInformacoes(const TAuditorCertZet &auditoria, const QString &TipoAssinatura,
                                       const QString &OidAlgoritmo, format::TDateTime DataHoraAssinatura,
                                       const QString &Hash, bool comCrc, const QString &CRCAnterior,
                                       const QString &CRCPosterior);

    //! The audit step of the information files: the record of the chain file `PathPKCS7` at
    //! this moment; a revoked certificate raises the audit's message.
    void AuditarCertificado(TAuditorCertZet &auditoria, const QString &PathPKCS7) const;
    std::shared_ptr<ChainVerifier> Verificador() const { return m_verificador; }

private:

    Aviso m_aviso;
    std::shared_ptr<ChainVerifier> m_verificador;
    Auditoria m_auditoria;
};

} // namespace tavir
