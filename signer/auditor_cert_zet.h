#pragma once

#include "platform/certstore/chain_verifier.h"
#include "platform/format/date_time.h"

#include <QString>

#include <memory>

namespace tavir {

//! The 23-character date text of the audit record, "dd/mm/yyyy hh:nn:ss:zzz".
QString textoDataAuditoria(format::TDateTime valor);
//! Reads the date text by its fixed positions; raises EConvertError when a position holds no
//! number, the text is not 23 characters long, or the moment does not exist.
format::TDateTime leTextoDataAuditoria(const QString &texto);

//! The fields of one certificate audit, in the record's order (dates as TDateTime, 0 = none).
struct TCamposAuditoriaCert
{
    QString Cert_ACemissoraSubject;
    QString Cert_Thumbprint;
    QString Cert_Serial;
    QString Cert_Subject;
    QString Cert_SimpleName;
    format::TDateTime Cert_IniValidade = 0;
    format::TDateTime Cert_FinValidade = 0;
    QString Cert_CPFTitular;
    QString Cert_CNPJTitular;
    QString Cert_CPFResp;
    quint8 Cert_AuditRevogado = 0;
    format::TDateTime Cert_AuditDataRevogacao = 0;
    quint8 Cert_AuditExpirado = 0;
    qint32 Cert_AuditErroCodRequisitos = 0;
    QString Cert_AuditErroMsgRequisitos;
    quint8 Cert_AuditRevogadoNaEntrega = 0;
    quint8 Cert_AuditExpiradoNaEntrega = 0;
    quint8 Cert_AuditContemCPF = 0;
    quint8 Cert_AuditContemCNPJ = 0;
    quint8 Cert_AuditContemCPFResp = 0;
    qint32 Cert_AuditPosicaoCPF = 0;
    qint32 Cert_AuditPosicaoCNPJ = 0;
    qint32 Cert_AuditPosicaoCPFResp = 0;
    quint8 Cert_AuditCPFautorizado = 0;
    quint8 Cert_AuditCNPJautorizado = 0;
    quint8 Cert_AuditCPFRespAutorizado = 0;
    quint8 Cert_AuditSobICPbr = 0;
    qint32 Cert_LenPKCS7 = 0;
    qint32 Cert_LenLCR = 0;
    QString Cert_PKCS7;
    QString Cert_LCR;
};

//! The audit record of one signature's certificate: filled once from the chain file by
//! `Auditar`, then read field by field. Date fields read and write as the 23-character date text.
class TAuditorCertZet
{
public:
    //! `verificador` empty means the installed trust anchors and the user's intermediates.
    explicit TAuditorCertZet(std::shared_ptr<ChainVerifier> verificador = {});

#define TAVIR_CAMPO_TEXTO(N)                                                                           \
    const QString &N() const noexcept { return m_c.N; }                                                \
    void set##N(const QString &v) { m_c.N = v; }
#define TAVIR_CAMPO_NUMERO(T, N)                                                                       \
    T N() const noexcept { return m_c.N; }                                                             \
    void set##N(T v) { m_c.N = v; }
#define TAVIR_CAMPO_DATA(N)                                                                            \
    QString N() const { return textoDataAuditoria(m_c.N); }                                            \
    void set##N(const QString &v) { m_c.N = leTextoDataAuditoria(v); }

    TAVIR_CAMPO_TEXTO(Cert_ACemissoraSubject)
    TAVIR_CAMPO_TEXTO(Cert_Thumbprint)
    TAVIR_CAMPO_TEXTO(Cert_Serial)
    TAVIR_CAMPO_TEXTO(Cert_Subject)
    TAVIR_CAMPO_TEXTO(Cert_SimpleName)
    TAVIR_CAMPO_DATA(Cert_IniValidade)
    TAVIR_CAMPO_DATA(Cert_FinValidade)
    TAVIR_CAMPO_TEXTO(Cert_CPFTitular)
    TAVIR_CAMPO_TEXTO(Cert_CNPJTitular)
    TAVIR_CAMPO_TEXTO(Cert_CPFResp)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditRevogado)
    TAVIR_CAMPO_DATA(Cert_AuditDataRevogacao)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditExpirado)
    TAVIR_CAMPO_NUMERO(qint32, Cert_AuditErroCodRequisitos)
    TAVIR_CAMPO_TEXTO(Cert_AuditErroMsgRequisitos)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditRevogadoNaEntrega)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditExpiradoNaEntrega)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditContemCPF)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditContemCNPJ)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditContemCPFResp)
    TAVIR_CAMPO_NUMERO(qint32, Cert_AuditPosicaoCPF)
    TAVIR_CAMPO_NUMERO(qint32, Cert_AuditPosicaoCNPJ)
    TAVIR_CAMPO_NUMERO(qint32, Cert_AuditPosicaoCPFResp)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditCPFautorizado)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditCNPJautorizado)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditCPFRespAutorizado)
    TAVIR_CAMPO_NUMERO(quint8, Cert_AuditSobICPbr)
    TAVIR_CAMPO_NUMERO(qint32, Cert_LenPKCS7)
    TAVIR_CAMPO_NUMERO(qint32, Cert_LenLCR)
    TAVIR_CAMPO_TEXTO(Cert_PKCS7)
    TAVIR_CAMPO_TEXTO(Cert_LCR)

    //! Input: the chain file.
    QString CaminhoArquivoP7b;
    //! Input: the folder the revocation list is saved in; empty means the user's private
    //! scratch folder.
    QString CaminhoTemp;
#undef TAVIR_CAMPO_TEXTO
#undef TAVIR_CAMPO_NUMERO
#undef TAVIR_CAMPO_DATA

    //! Input: the moment of delivery, as date text.
    QString DataEntrega() const { return textoDataAuditoria(m_entrega); }
    void setDataEntrega(const QString &v) { m_entrega = leTextoDataAuditoria(v); }

    //! Seconds each revocation list download may take.
    qint32 TimeoutDownloadCRL = 120;

    const TCamposAuditoriaCert &Campos() const noexcept { return m_c; }

    //! Fills the record from the chain file; any failure raises an error whose message is
    //! "ERRO AO AVALIAR CERTIFICADO: " and the cause.
    void Auditar();
    //! Only the holder's CPF, CNPJ and responsible CPF; failures carry the prefix
    //! "ERRO AO OBTER CADASTROS DO FISCO: ".
    void ObterCadastrosFisco();

private:
    std::shared_ptr<ChainVerifier> m_verificador;
    TCamposAuditoriaCert m_c;
    format::TDateTime m_entrega = 0;
};

} // namespace tavir
