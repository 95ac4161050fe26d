#pragma once

// A GNRE batch in memory while it is sent or consulted, with its guides and their rejection
// reasons; the service's result comes as fixed-width lines, a guide line (type "1", 1224
// characters) or a reason line (type "2", 393 characters), which the record classes split.

#include "media/record_msg.h"

#include <QDateTime>
#include <QString>

#include <memory>
#include <vector>

namespace tavir {

class TDataSet;

//! A rejection reason of a guide, from a result line of type "2".
class TMotivoRejeicao : public TRecordMsg
{
public:
    TMotivoRejeicao();
    //! Splits the line, then takes the guide's sequence, the field, the code and the description.
    void CarregaDadosSerializados(const QString &pDado);

    qint32 CodigoMotivoRejeicao = 0;
    QString DescricaoMotivoRejeicao;
    QString Campo;
    qint32 CodigoGuia = 0;
    qint32 CodigoLote = 0;
    qint32 Movimento = 0;
    qint32 SequencialGuia = 0;
};

//! A guide of a batch, from a result line of type "1".
class TGuia : public TRecordMsg
{
public:
    TGuia();
    //! Splits the line, then takes the situation (and its description), the favoured state and the
    //! sequence.
    void CarregaDadosSerializados(const QString &pDado);

    //! The description of a situation code; empty for a code without one.
    static QString descricaoSituacao(int pCodigo);

    qint32 CodigoGuia = 0;
    qint32 codigoSituacao() const noexcept { return m_codigoSituacao; }
    //! Also sets DescricaoSituacao for the codes 0 to 3; leaves it for any other.
    void setCodigoSituacao(qint32 pCodigo);
    QString DescricaoSituacao;
    QString DataPagamento;
    QString DataVencimento;
    QString DataTransmissao;
    double ValorPrincipal = 0;
    qint32 CodigoLote = 0;
    QString UfFavorecida;
    qint32 TipoIdentificacaoEmitente = 0;
    qint32 Receita = 0;
    qint32 Movimento = 0;
    std::vector<std::unique_ptr<TMotivoRejeicao>> MotivosRejeicao;
    qint32 SequencialGuia = 0;

private:
    qint32 m_codigoSituacao = 0;
};

//! A batch of guides of a period.
//! A receipt number as ten digits, leading zeros kept ("0012345678"); empty for none (0 or less).
//! NUMERO_RECIBO keeps it as numeric(10), which holds every ten-digit number exactly.
QString reciboGnre(qint64 pNumero);
//! The receipt of a reply's text: at most ten digits, made ten with leading zeros; empty for an
//! empty text or one of zeros. Raises EConvertError for anything else.
QString reciboGnre(const QString &pTexto);

class TLote
{
public:
    //! The batch of the dataset's current row (a LOTE row); null numbers read as 0.
    static std::unique_ptr<TLote> doRegistro(const TDataSet &pDados);
    //! Turns a result text into the batch's guides, each with the reason lines of its sequence;
    //! a reason of no guide is dropped. An empty text gives none.
    void carregaResultado(const QString &pResultado);

    qint32 CodigoLote = 0;
    //! Null (invalid) when the service gave no readable time.
    QDateTime DatahoraRecibo;
    //! The receipt number as the service's schemas have it: ten digits, leading zeros kept;
    //! empty while the batch has none.
    QString NumeroRecibo;
    qint32 TempoEstimadoProcRecibo = 0;
    QDateTime DatahoraLote;
    qint32 CodigoSituacaoRecepcao = 0;
    QString DescricaoSituacaoRecepcao;
    qint32 AmbienteGnre = 0;
    QString Resultado;
    qint32 Movimento = 0;
    std::vector<std::unique_ptr<TGuia>> Guias;
};

} // namespace tavir
