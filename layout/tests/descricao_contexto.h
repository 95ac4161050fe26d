#pragma once

#include <QString>

namespace tavir {
class TContextoZET;
}

namespace tavir::test {

//! Everything a context carries, one property per line: descreveContexto plus the settings, the
//! layout identity, the reference tables, the database tables and the generation rules.
QString descreveContextoCompleto(TContextoZET &ctx);

//! The folder of the test layout's plain contexto.rgv (made by the build).
QString pastaContextoPlano();
//! The folder of the enciphered one.
QString pastaContextoCifrado();
//! The folder of the test layout's XML files.
QString pastaLayoutXML();

} // namespace tavir::test
