#pragma once

#include <QString>

// Small steps shared by the run-time values and the rule evaluation (not exported).

namespace tavir {

class TCampoZET;
class TrtCampo;

namespace internal {

//! The text without its leading and trailing characters at or below the blank.
QString aparaTexto(const QString &texto);
//! The run-time twin of a field; raises ELayoutError when the run-time values were not built.
TrtCampo &gemeo(const TCampoZET &pCampo);

} // namespace internal
} // namespace tavir
