#pragma once

#include "platform/certstore/certificate.h"
#include "platform/errors/errors.h"

#include <QDateTime>
#include <QString>

//! Certificate and signing problems raised on the user's machine while a certificate is loaded,
//! checked and used; each message is the text the user reads.
namespace tavir::assinatura_cliente {

class EProblemaNaCargaDoCertificadoException : public TavirError
{
public:
    explicit EProblemaNaCargaDoCertificadoException(const QString &MsgErroOriginal);
};

class EProblemaAoAssinarDadosException : public TavirError
{
public:
    explicit EProblemaAoAssinarDadosException(const QString &MsgErroOriginal);
};

class ECaminhoParaArquivoPKCS7Invalido : public TavirError
{
public:
    explicit ECaminhoParaArquivoPKCS7Invalido(const QString &CaminhoParaCriarPKCS7);
};

class EArquivoPKCS7TamanhoZero : public TavirError
{
public:
    explicit EArquivoPKCS7TamanhoZero(const QString &CaminhoParaCriarPKCS7);
};

//! Base of the certificate-check family; carries the certificate checked.
class EProblemaNaVerificacaoDoCertificadoException : public TavirError
{
public:
    explicit EProblemaNaVerificacaoDoCertificadoException(CertificateRef Certificado);

    const CertificateRef &Certificado() const noexcept { return m_certificado; }
    void setCertificado(CertificateRef c) { m_certificado = std::move(c); }

protected:
    EProblemaNaVerificacaoDoCertificadoException(const QString &mensagem, CertificateRef Certificado);

private:
    CertificateRef m_certificado;
};

//! The name the messages show: the subject's simple name; empty without a certificate.
QString nomeCertificado(const CertificateRef &c);

#define TAVIR_EXCECAO_VERIFICACAO(Nome)                                                                \
    class Nome : public EProblemaNaVerificacaoDoCertificadoException                                   \
    {                                                                                                  \
    public:                                                                                            \
        explicit Nome(CertificateRef Certificado);                                                     \
    };

TAVIR_EXCECAO_VERIFICACAO(ECadeiaDeCertificadoIncompletaException)
TAVIR_EXCECAO_VERIFICACAO(ECertificadoRaizNaoEncontradoException)
TAVIR_EXCECAO_VERIFICACAO(ECertificadoFinalDeCadeiaNaoEncontradoException)
TAVIR_EXCECAO_VERIFICACAO(ECertificadoDaACNaoEncontradoException)
TAVIR_EXCECAO_VERIFICACAO(ERaizDoCertificadoNaoEstaNaRaizDeConfianca)
TAVIR_EXCECAO_VERIFICACAO(ECertificadoNaoPertenceUmaHierarquiaValida)

#undef TAVIR_EXCECAO_VERIFICACAO

class ECertificadoForaDoPrazoDeValidade : public EProblemaNaVerificacaoDoCertificadoException
{
public:
    //! The three moments are shown in local time.
    ECertificadoForaDoPrazoDeValidade(CertificateRef Certificado, const QDateTime &DataSistema,
                                      const QDateTime &DataIniValCertificado, const QDateTime &DataFinValCertificado);

    //! "dd/mm/yyyy hh:nn:ss:zzzz": the milliseconds as three digits, then again without leading zeros.
    static QString formataDataHora(const QDateTime &valor);
};

//! Carries no certificate: only its name.
class ECertificadoNaoValidoParaAssinatura : public EProblemaNaVerificacaoDoCertificadoException
{
public:
    explicit ECertificadoNaoValidoParaAssinatura(const QString &NomeCertificado);
};

} // namespace tavir::assinatura_cliente
