#pragma once

#include <QString>

namespace tavir {
class TContextoZET;
}

namespace tavir::bench {

//! The generated record file of about pLinhas lines in the private scratch folder, written (with
//! a line saying so) only when it is not there yet.
QString arquivoDe(qint64 pLinhas);

//! Loads the test layout's contexto.rgv and sets the application data a validation of
//! pArquivo needs; false (with a message) when the layout does not load.
bool preparaContexto(TContextoZET &pContexto, const QString &pArquivo);

} // namespace tavir::bench
