#pragma once

#include <QString>

#include <functional>

// The incentive indicators of the open period's items recomputed from its fiscal-benefit
// registries: the pending documents' items (T309) with their documents' incentive mark, and the
// incentive entries' items (T814).

namespace tavir {
class TDM;
}

namespace tavir::documents {

//! The caller's choices for the next run; both cleared at the end of every run.
inline bool ReclassificaIndAp = false;
inline bool ReclassificaIndEsp = false;

//! The run's progress: the position and the maximum.
using TProgressoReclassificacao = std::function<void(int pPosicao, int pMaximo)>;

//! Runs when the open period's ExecutaReclassificacao is "S", in one transaction. True when done
//! (or nothing to do), and the flag becomes "N"; false when a statement failed: nothing changes,
//! the flag stays "S" and pErro holds the failure's text.
bool ReclassificaIndicadores(TDM &pDM, QString &pErro, const TProgressoReclassificacao &pProgresso = {});

} // namespace tavir::documents
