#pragma once

#include <QString>
#include <QStringList>

#include <functional>

namespace tavir {

class TDM;
class TLote;
class TTransmissorGNRE;

//! Walks the open period's GNRE batches (the rows of cdsLote as they were loaded, in ascending
//! batch code): the send pass sends those the service has not received, the consultation pass
//! asks for the result of those with a receipt; the outcomes go into LOTE, GUIA and
//! MOTIVOREJEICAO, each batch's writes in one transaction. The cancel flag of the data module is
//! read between batches; an error ends the pass at once, what earlier batches wrote stays.
class TControladorGNRE
{
public:
    static constexpr int kEnvio = 1;
    static constexpr int kConsulta = 2;

    explicit TControladorGNRE(TDM &pDM) : m_dm(pDM) {}

    //! tipoFuncao 1 sends, 2 consults. Returns one status line per consulted batch (none after a
    //! send pass). Raises the first batch's error.
    QStringList RealizarTransmissaoGNRE(int tipoFuncao);

    //! Told of each batch as its work starts ("Enviando lote 3...", "Consultando lote 3...").
    std::function<void(const QString &pTexto)> OnStatus;

private:
    void enviarLote(TLote &pLote, TTransmissorGNRE &pTransmissor);
    QString consultarLote(TLote &pLote, TTransmissorGNRE &pTransmissor);
    void salvarRecepcao(const TLote &pLote);
    //! The favoured states of result guides the batch has no row for.
    QStringList salvarResultado(TLote &pLote);

    TDM &m_dm;
};

} // namespace tavir
