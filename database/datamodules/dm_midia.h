#pragma once

#include <QString>

namespace tavir {

class TDM;

//! Prepares the data module's media component for a generation or transmission of the period of
//! a record file whose identification was read: the media settings, the default folder
//! PathDados + "MidiaTAVIR/<IE>/<yyyymm>" (the IE and period reduced to letters and digits) and the
//! two passwords of the media pass code setting. False, with the reason in pMensagem, when the
//! code does not give them.
bool ConfiguraGerMidia(TDM &pDM, const QString &pIE, const QString &pAnoMes, QString &pMensagem,
                       const QString &pPathPKCS7);

} // namespace tavir
