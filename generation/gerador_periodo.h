#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tavir {

class TContextoZET;
class TDM;
struct TClasseBloco;

//! The blocks a whole period's file is written with (0, C, E, G, H, 8 and 9), in the layout's
//! block order; a block the layout does not have is left out.
std::vector<const TClasseBloco *> blocosPeriodoCompleto(TContextoZET &pContexto);

//! The blocks of a substitute state's file, in the same order: block 0 of that state, block G
//! of that state and block 9; of the others, only those the layout makes obligatory, written
//! without data (opening and closing records). Block 0 leaves out each registry whose codes the
//! layout wants named by some record of the file when no record of blocks 0 and G can name them.
std::vector<const TClasseBloco *> blocosUFSubstituta(TContextoZET &pContexto);

//! The blocks of every file of a DeSTDA period (the taxpayer's own and each substitute
//! state's): blocks 0, G and 9 alone, in the layout's order, whatever else the layout has; block
//! 0 leaves out its registries as a substitute state's does.
std::vector<const TClasseBloco *> blocosDeSTDA(TContextoZET &pContexto);

//! The registry record ids (0150, 0200, 0400, 0450) a file whose data records all belong to the
//! given blocks must leave out: every code of theirs must be named by some record of the file
//! (a list field evaluated at the end) and no record of those blocks names them.
QStringList cadastrosSemReferencia(TContextoZET &pContexto, const QString &pBlocosComDados);

//! Writes the open period as one record file, through the block generators and the streaming
//! reads: the file appears under its name only when complete. Returns the lines written.
//! Block F stays out: its generators frame single documents with identification headers.
int gerarArquivoPeriodoCompleto(TDM &pDM, const QString &pArquivo);

} // namespace tavir
