#pragma once

// The messages exchanged with a state's web services: the header of every call, the
// authorisation request and its reply, the transmission reply, and the registration-data
// request and its reply. Members are declared in element order; their mapping tables are in
// the source file.

#include "webservices/xml_mapeamento.h"

#include <memory>

namespace tavir {

//! The header sent with every call, root "cabecalho".
class TCabecalhoXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    //! The message version set by the caller ("1.0", "01.00").
    QString versao;
    //! The environment, always "P".
    QString tpAmb = QStringLiteral("P");
};

//! The state login and password, root "login".
class TLoginXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString usuario;
    QString senha;
};

//! The generating software, root "app".
class TAppXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString nome;
    //! Four dot-separated numbers of at least two, two, two and three digits.
    QString versao;
};

//! The delivered document, root "documento".
class TDocumentoXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    //! A capsule size in kilobytes: bytes / 1024 with two decimals in the program's fixed
    //! format ("1.234,56"), whatever the system locale.
    static QString formataTamArquivo(qint64 pBytes);

    QString Descricao;
    //! The fiscal period as YYYYMM.
    qint32 Periodo = 0;
    //! "O" original, "S" substitute.
    QString Finalidade;
    QString TamArquivo;
    QString VersaoRv;
    QString ReciboMidia;
    QString ProtocoloMidia;
    //! "S" when the period declares data, "N" when it declares none.
    QString ComDadosInformados;
};

//! The authorisation request, root "corpo"; creates its login, app and document.
class TDadosAutorizacaoXML : public TBaseXML
{
public:
    TDadosAutorizacaoXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString CnpjCpf;
    QString Ie;
    QString Uf;
    QString crcContador;
    QString cpfResponsavel;
    QString cnpjCertificado;
    QString cpfCertificado;
    std::unique_ptr<TLoginXML> login;
    std::unique_ptr<TAppXML> app;
    std::unique_ptr<TDocumentoXML> documento;
};

//! A service's result, root "retorno": code 0 is success.
class TRetornoXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    qint32 cod = 0;
    QString msg;
};

//! The FTP data of an authorisation reply, root "ftp"; read and not used.
class TFtpXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString host;
    qint32 porta = 0;
    QString user;
    QString password;
    QString diretorio;
};

//! The authorisation reply, root "corpo"; creates its result and FTP data.
class TRetornoAutorizacaoXML : public TBaseXML
{
public:
    TRetornoAutorizacaoXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    std::unique_ptr<TRetornoXML> retorno;
    qint32 tipoEnvio = 0;
    //! Start of the authorised transmission.
    format::TDateTime dataInicio = 0;
    //! The transmission protocol.
    QString protTransmissao;
    std::unique_ptr<TFtpXML> ftp;
};

//! The transmission reply, root "corpo"; creates its result.
class TRetornoTransmissaoXML : public TBaseXML
{
public:
    TRetornoTransmissaoXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    std::unique_ptr<TRetornoXML> retorno;
    //! The reception time.
    format::TDateTime dataInicio = 0;
    format::TDateTime dataFim = 0;
};

//! The registration-data request, root "corpo"; creates its login and app.
class TDadosObterDadosCadastraisXML : public TBaseXML
{
public:
    TDadosObterDadosCadastraisXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString CnpjCpf;
    QString Ie;
    QString Uf;
    std::unique_ptr<TLoginXML> login;
    QString Assinatura;
    std::unique_ptr<TAppXML> app;
};

//! The taxpayer's registration data, root "contribuinte".
class TDadosCadastraisContribuinteXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString pNomeEmpr, pFantasia, pCnpj, pCpf, pUf, pIe, pCodMunIbge, pIm, pSuframa, pPais, pNomeResp;
    qint32 pCodAssin = 0;
    QString pCpfResp, pCep, pEnd, pNum, pCompl, pBairro, pCepCp, pCp, pFone, pFax, pEmail;
};

//! The accountant's registration data, root "contabilista".
class TDadosCadastraisContabilistaXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString pNome;
    qint32 pCodAssin = 0;
    QString pCnpj, pCpf, pCrc, pCep, pEnd, pNum, pCompl, pBairro, pUf, pCodMunIbge, pCepCp, pCp, pFone, pFax, pEmail;
};

//! The registration-data reply, root "corpo"; creates all three children.
class TRetornoObterDadosCadastraisXML : public TBaseXML
{
public:
    TRetornoObterDadosCadastraisXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    std::unique_ptr<TRetornoXML> Retorno;
    std::unique_ptr<TDadosCadastraisContribuinteXML> Contribuinte;
    std::unique_ptr<TDadosCadastraisContabilistaXML> Contabilista;
};

} // namespace tavir
