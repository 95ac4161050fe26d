#pragma once

// The four messages exchanged with the GNRE service: the batch request and its reply, the
// batch-result query and its reply. Members are declared in element order; the reply classes
// name their elements with the service's "ns1:" prefix, which a reply must carry literally.

#include "webservices/xml_mapeamento.h"

#include <memory>

namespace tavir {

class TSQLConnection;

//! The GNRE namespace URI of the requests: the setting [GNRE] NameSpace of the program's settings
//! file, "http://www.gnre.pe.gov.br" when it is not set.
QString namespaceGNRE();
//! What is handed to the GNRE library: the document as geraXML writes it without the declaration
//! line, that is the whole root element, even when a value holds a line break.
QString mensagemGNRE(const TBaseXML &pMensagem);

//! "c03_idContribuinteEmitente".
class TContribuinteEmitenteXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString CNPJ;
};

//! "c05_referencia": the guide's reference period.
class TReferenciaXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString Periodo;
    QString Mes;
    QString Ano;
};

//! One guide of a batch request, "TDadosGNRE".
class TDadosGNREXML : public TBaseXML
{
public:
    TDadosGNREXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString UfFavorecida;
    QString Receita;
    QString TipoIdentificacaoEmitente;
    std::unique_ptr<TContribuinteEmitenteXML> ContribuinteEmitenteXML;
    QString ValorPrincipal;
    QString DataVencimento;
    QString RazaoSocialEmitente;
    QString EnderecoEmitente;
    QString MunicipioEmitente;
    QString UfEnderecoEmitente;
    QString CepEmitente;
    QString TelefoneEmitente;
    QString DataPagamento;
    std::unique_ptr<TReferenciaXML> ReferenciaXML;
};

//! The batch request, "TLote_GNRE" with the attribute "xmlns" only: the public batch schema
//! (lote_gnre_v1.00.xsd) declares no attribute on it, so the version travels only as the call's
//! data version. Every guide element but "c01_UfFavorecida" is optional in the schema and none
//! may be empty, so an empty value leaves its element out; names and addresses are fitted to the
//! schema's text type (one line, Latin-1, at most 60 characters), the telephone is sent only as
//! six to eleven digits.
class TGuiasXML : public TBaseXML
{
public:
    TGuiasXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    //! The request of one batch of the period, one guide per row of the batch's guides joined
    //! with the period's identification, in the order the database returns them.
    static std::unique_ptr<TGuiasXML> doLote(TSQLConnection &pConexao, int pCodigoLote, int pMovimento);

    //! Items TDadosGNREXML.
    std::unique_ptr<TListaXML> Guias;
};

//! The batch-result query, "TConsLote_GNRE".
class TConsLoteGNREXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString Ambiente;
    QString NumeroRecibo;
};

//! "ns1:situacaoRecepcao".
class TSituacaoRecepcaoXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString Codigo;
    QString Descricao;
};

//! "ns1:recibo".
class TReciboXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString Numero;
    QString DataHoraRecibo;
    qint32 TempoEstimadoProc = 0;
};

//! The reply to a batch request, "ns1:TRetLote_GNRE".
class TRetLoteGNREXML : public TBaseXML
{
public:
    TRetLoteGNREXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString Ambiente;
    std::unique_ptr<TSituacaoRecepcaoXML> SituacaoRecepcaoXML;
    std::unique_ptr<TReciboXML> ReciboXML;
};

//! "ns1:situacaoProcess".
class TSituacaoProcessXML : public TBaseXML
{
public:
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString Codigo;
    QString Descricao;
};

//! The reply to a batch-result query, "ns1:TResultLote_GNRE".
class TResultLoteGNREXML : public TBaseXML
{
public:
    TResultLoteGNREXML();
    static const TClasseXML &classeXML();
    const TClasseXML &getRttiType() const override { return classeXML(); }

    QString Ambiente;
    QString NumeroRecibo;
    std::unique_ptr<TSituacaoProcessXML> SituacaoProcess;
    //! The fixed-width result lines as one text.
    QString Resultado;
};

} // namespace tavir
