#pragma once

#include <QHash>
#include <QString>

namespace tavir {

class TDM;

//! What the ribbon's state depends on: whether a period is open and what is known of it.
struct TFatosMenuMovimento
{
    //! A period is open.
    bool MovAberto = false;
    //! The open period is locked (signed or loaded from delivered media).
    bool Bloqueado = false;
    //! The open period's OBRIGATORIEDADE.
    QString Obrigatoriedade;
    //! The open period's POSSUI_INFO_GIAM.
    QString PossuiInfoGiam;
    //! The period was generated for its UF.
    bool Gerado = false;
    //! The period has a transmission.
    bool Transmitido = false;
    //! The period's substitute inscriptions allow GNRE guides.
    bool GnrePermitida = false;
    //! The period's substitute states whose guides their own portals issue (SP, RJ).
    QStringList UfsGuiaNoPortal;
    //! Some UF of the period transmits by the RUX program.
    bool TransmiteRUX = false;
    //! The period is of the taxpayer's own UF.
    bool MovimentoDaUFOrigem = false;
    //! The period selected in the search list has a signature date.
    bool SelecionadoAssinado = false;
    //! The selected period's POSSUI_INFO_GIAM.
    QString SelecionadoPossuiInfoGiam;
};

//! A ribbon button's state and texts (empty texts: unchanged).
struct TEstadoBotao
{
    bool Enabled = false;
    QString Caption;
    QString Hint;
    //! The large image, -1 for unchanged.
    int LargeImageIndex = -1;
};

//! The ribbon for the period's state: every control by name, and podeTransmitir.
struct TEstadoMenuMovimento
{
    QHash<QString, TEstadoBotao> Botoes;
    bool podeTransmitir = false;

    //! The control's state; a name not listed is disabled.
    TEstadoBotao botao(const QString &pNome) const { return Botoes.value(pNome); }
};

//! The ribbon enabling for an open period (MovAberto) or for none, as a pure function of the facts.
TEstadoMenuMovimento AtualizarMenuPeloMovimento(const TFatosMenuMovimento &pFatos);

//! The facts of the data module's open period, or of none when pMovAberto is false: its lock and
//! obligation, its generation for the taxpayer's UF, its transmission and the RUX mechanism.
TFatosMenuMovimento fatosMenuMovimento(TDM &pDM, bool pMovAberto);

} // namespace tavir
