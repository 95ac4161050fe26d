#pragma once

// The books of entries (menu code 114), exits (116) and observations (122) offered by their menu
// codes to the preparation without a window (preparaRelatorio of the report engine).

namespace tavir {

class TDM;
class TDMCombos;

//! Registers the three books over that data module and its lookups (which outlive the
//! registration). Each preparation reads the open period afresh; the prepared document keeps its
//! book until the document is gone.
void registraLivrosPorCodigoMenu(TDM &pDM, TDMCombos *pCombos);

} // namespace tavir
