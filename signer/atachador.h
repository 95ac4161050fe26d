#pragma once

#include "platform/errors/errors.h"

#include <QByteArray>
#include <QString>

#include <functional>

namespace tavir {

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

    TAtachador() = default;

    void setAviso(Aviso aviso) { m_aviso = std::move(aviso); }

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

private:
    Aviso m_aviso;
};

} // namespace tavir
