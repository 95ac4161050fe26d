#pragma once

#include <QString>

#include <functional>
#include <vector>

namespace tavir {

class TContextoZET;
class TDM;
struct TClasseBloco;

//! How a file of blocks is written.
struct TOpcoesGeracaoArquivo
{
    //! The substitute UF whose file is written; empty: the taxpayer's own.
    QString UFSubstituto;
    //! Read the rows through forward cursors (true) or through the query module's datasets.
    bool Fluxo = true;
    //! The layout context the generators run on; null: the data module's.
    TContextoZET *Contexto = nullptr;
    //! Block 9 lists the period's associated files.
    bool ArquivosAssociados = true;
    //! Told, as the file grows, the block being written (its index among the blocks, their count)
    //! and the lines written so far: at each block's start and every few thousand lines.
    std::function<void(int pBloco, int pBlocos, int pLinhas)> Progresso;
};

//! Writes the listed blocks of the open period, in order, into the record file: the layout
//! context's run-time counters are cleared first, so block 9 counts this file alone; the file
//! appears under its name only when complete (a failure raises and leaves nothing there).
//! Returns the lines written.
int gerarArquivoBlocos(TDM &pDM, const QString &pArquivo, const std::vector<const TClasseBloco *> &pBlocos,
                       const TOpcoesGeracaoArquivo &pOpcoes = {});

} // namespace tavir
