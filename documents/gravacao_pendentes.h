#pragma once

#include <QString>
#include <QStringList>

#include <functional>

// The posting run of the open period's pending documents: the documents classified, the
// selected ones turned into entries and incentive entries (kept or overwritten where an entry of
// the same document is already in the books), the loaded participants and natures moved into the
// period's registries, the posted documents removed and the held-back ones reported. The run is
// one transaction: it posts everything it selected or leaves the database as it was.

namespace tavir {
class TDM;
}

namespace tavir::documents {

//! The run's progress: the position and the maximum. It may raise to stop the run, which then
//! leaves nothing behind.
using TProgressoGravacao = std::function<void(int pPosicao, int pMaximo)>;

struct TResultadoGravacao
{
    //! The run committed.
    bool Sucesso = false;
    //! Nothing was selected for posting.
    bool NadaLancado = false;
    //! Documents were held back (the report has their blocks).
    bool Inconsistente = false;
    QStringList Relatorio;
    //! The failure's message as the user sees it; empty when the run committed.
    QString Erro;
    //! The foreign participants' adjustment failed (the run went on): its message.
    QString AvisoParticipantes;
    //! Documents posted and documents removed.
    int Lancados = 0, Removidos = 0;
};

//! The run over the open period of pDM; pMantemEscrita keeps coincident entries, otherwise they
//! are overwritten.
TResultadoGravacao GravaLancamentosPendentes(TDM &pDM, bool pMantemEscrita, const TProgressoGravacao &pProgresso = {});

//! The report block of the documents still pending with status pStatus ("G", "F" or "R"), in
//! the open period; empty when none.
QStringList BlocoPendentes(TDM &pDM, const QString &pStatus);

} // namespace tavir::documents
