#pragma once

#include <QString>

#include <vector>

namespace tavir {

class TContextoZET;
class TDM;
struct TClasseBloco;

//! The blocks a whole period's file is written with (0, C, E, G, H, 8 and 9), in the layout's
//! block order; a block the layout does not have is left out.
std::vector<const TClasseBloco *> blocosPeriodoCompleto(TContextoZET &pContexto);

//! Writes the open period as one record file, through the block generators and the streaming
//! reads: the file appears under its name only when complete. Returns the lines written.
//! Block F stays out: its generators frame single documents with identification headers.
int gerarArquivoPeriodoCompleto(TDM &pDM, const QString &pArquivo);

} // namespace tavir
