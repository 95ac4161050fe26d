#pragma once

#include "platform/certstore/certificate.h"
#include "platform/certstore/chain_verifier.h"
#include "platform/certstore/pkcs11_token.h"
#include "platform/format/date_time.h"
#include "signer/atachador.h"
#include "signer/cliente_verifica.h"
#include "signer/uteis_verificacao_certificado.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>
#include <optional>

namespace tavir {

//! One document of a signing request.
struct TArquivoAssinar
{
    QString Nome;                   //!< the document
    QString Assinado;               //!< the document with the signature attached
    QString InformacoesAssinatura;  //!< the signature information file
    QString Assinatura;             //!< the signature file
    QString Capsula;                //!< the capsule name
};

//! What the program asks the signer for.
enum class TTipoChamada { tcAssinar, tcExtrairCertificadoBase64, tcValidarAssinaturaHash };

//! A signing request: the call type, the asking system, the chain file, the application-certificate
//! selector and the documents (entries 1 to 30).
struct TArquivosAssinar
{
    //! The most entries a request holds.
    static constexpr int kMaxArquivos = 30;

    TTipoChamada TipoChamada = TTipoChamada::tcAssinar;
    QString Sistema;  //!< upper-case
    QString PKCS7;
    QString PFXAPP;
    //! The caller's window that waits for the signer (an X window id; 0: none named), from
    //! "JANELA": the signer's windows stay above it.
    quintptr Janela = 0;
    int QtdArq = 0;
    QList<TArquivoAssinar> Arquivos;  //!< entry n at index n - 1

    //! Reads the enciphered request file `pIni`, whose check text must be `pIniHash`. Raises
    //! "Arquivo de configuração corrompido" on another check text, the same with a full stop when
    //! the file cannot be read, and refuses more entries than the request holds.
    static TArquivosAssinar Create(const QString &pIni, const QString &pIniHash);
    //! The first problem that keeps the request from running; empty when it is usable.
    QString validaArquivos() const;
    //! Entry `index` (from 1); an empty entry outside the request.
    TArquivoAssinar getArqAss(int index) const;
    void setArqAss(int index, const TArquivoAssinar &value);
};

//! A certificate the user picked, with where its key is: an A1 (PKCS#12) file, or a token (A3)
//! reached through a PKCS#11 module.
struct TCertificadoEscolhido
{
    CertificateRef Certificado;
    QString ArquivoPkcs12;
    std::optional<Pkcs11Token::Entry> Token;
    QString ModuloPkcs11;  //!< empty: the configured module
};

//! How the client asks the user: the program's certificate dialog implements it; tests pick
//! a certificate directly.
class TSeletorCertificado
{
public:
    virtual ~TSeletorCertificado() = default;
    //! The certificate the user picked; none when the user gave up.
    virtual std::optional<TCertificadoEscolhido> Escolher() = 0;
    //! The password of the certificate's A1 file or the PIN of its token; none when the user gave up.
    virtual std::optional<QByteArray> Senha(const TCertificadoEscolhido &escolhido) = 0;
    //! The password or PIN just given was wrong; `restantes` tries are left, and Senha is asked again.
    virtual void SenhaIncorreta(const TCertificadoEscolhido &escolhido, int restantes)
    {
        (void)escolhido;
        (void)restantes;
    }
};

//! The signer's working class: obtains the certificate and has it checked, writes the chain file,
//! and makes the detached CMS signatures (SHA-256, signing time, the signer's certificate and its
//! intermediates) that the attacher puts beside or into the documents.
class TClienteAssinatura
{
public:
    //! `verificador` empty means the installed trust anchors and the user's intermediates.
    TClienteAssinatura(TSeletorCertificado &seletor, std::shared_ptr<ChainVerifier> verificador = {});
    ~TClienteAssinatura();

    THierarquiasAceitas HierarquiasAceitas;
    const TAtachador &Atachador() const noexcept { return m_atachador; }
    TAtachador &Atachador() noexcept { return m_atachador; }
    TClienteVerifica &ClienteVerifica() noexcept { return m_verifica; }

    //! Picks the certificate (through the selector, or the application certificate that
    //! `CaminhoPfxApp` names), checks it and writes the chain file: a certs-only PKCS#7 in DER
    //! with end entity, intermediates and root. False when the user chose none.
    bool ObterCertificado(CertificateRef &CertificadoObj, const QString &CaminhoParaCriarPKCS7, const QString &CaminhoPfxApp);

    //! Opens the chosen certificate's private key (asking its password or PIN, up to three
    //! tries), so that the signing time taken after it is the moment the user let it sign.
    void AbrirChave();

    //! The document's text signed, as a length-prefixed signed document.
    void AssinarDocumento(const QString &CaminhoArquivoParaAssinar, const CertificateRef &CertificadoObj,
                          const QDateTime &DataHoraAssinatura, QString &NomeArquivoAssinatura, QString &NomeArquivoComAssinatura);
    //! Every document of the request signed by its SHA-512 digest: a signature file and an
    //! information file each. After a failure none of the files the call wrote is left.
    void AssinarHashVariosDocumentos(const TArquivosAssinar &pArquivos, const CertificateRef &pCertificadoObj,
                                     const QDateTime &pDataHoraAssinatura);

    //! A document and its index, each signed by its digest into a ZET2 signed document with its
    //! information file; the index first gets the signatory record 9040 and the capsule name and
    //! digest of the first document in record 9020 (rewritten beside itself, synced and renamed
    //! over it). With a blank `NomeArquivoComAssinatura2` only the first document is signed. After
    //! a failure none of the files the call wrote is left and the index has its old bytes.
    void AssinarHashDoisDocumentos(const QString &CaminhoArquivoParaAssinar1, const QString &CaminhoArquivoParaAssinar2,
                                   const QString &PathPKCS7, const CertificateRef &CertificadoObj,
                                   const QDateTime &DataHoraAssinatura, QString &NomeArquivoAssinatura1,
                                   QString &NomeArquivoAssinatura2, QString &NomeArquivoComAssinatura1,
                                   QString &NomeArquivoComAssinatura2, QString &PrimeiroArqInfoAssinatura,
                                   QString &SegundoArqInfoAssinatura, QString &NomeCapsula);

    //! The signatory record 9040 of an audit.
    static QByteArray RegistroSignatario(const TAuditorCertZet &auditoria, const QString &OidAlgoritmo,
                                         const QDateTime &DataHoraAssinatura, const QString &CodAssin, const QString &Crc);
    //! COD_ASSIN of a record file: field 3 of its first record 0005 (empty when none comes first).
    static QString CodAssinDoRegistro0005(const QString &arquivo);

    //! The detached signature of `conteudo` at `momento`, Base64 in 64-character lines ended by CR LF.
    QByteArray Assinar(const QByteArray &conteudo, const QDateTime &momento);

    //! The CRC-32 of the file's bytes as 8 upper-case hexadecimal digits; raises when unreadable.
    static QString CalcularCRC32Arquivo(const QString &caminho);
    //! Kind 0 "yyyy?mm?dd hh?nn?ss", kind 1 "dd?mm?yyyy hh?nn?ss" by fixed positions; raises
    //! "Data no formato inválido : " + text otherwise.
    static QDateTime TextoParaDataHora(const QString &texto, int tipo);
    //! The UTF-16LE bytes of a text: how a text is signed.
    static QByteArray TextoLargo(const QString &texto);
    //! The installed application certificates' folders: the installation's rules folder and its
    //! updated copy in the data folder.
    static QStringList PastasCertificadoAplicacao();

private:
    struct Chave;
    void carregaAplicacao(const QString &caminho);
    void escreveCadeia(const CertificateRef &cert, const QString &caminho) const;
    Chave &chave();

    TSeletorCertificado &m_seletor;
    std::shared_ptr<ChainVerifier> m_verificador;
    TAtachador m_atachador;
    TClienteVerifica m_verifica;
    std::optional<TCertificadoEscolhido> m_escolhido;
    bool m_aplicacao = false;
    std::unique_ptr<Chave> m_chave;
};

} // namespace tavir
