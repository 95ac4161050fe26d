#pragma once

#include <QString>

#include <functional>
#include <vector>

// What the document-loading menus and the deletion of pending documents read and change in the
// open period: the period's incentive marker, the count of incentivised sub-apurações, the
// pending documents and their deletion with the loaded participants and natures.

namespace tavir {
class TDM;
}

namespace tavir::documents {

//! IND_QAF of the open period's MOVIMENTO row; 0 when it is null or the row is missing.
int IndicadorQAF(TDM &pDM);

//! The benefit sub-apurações of the open period above 1 that have an incentivised item
//! (QTD_REGISTRO of the menus' check).
int QuantidadeSubApuracoesIncentivadas(TDM &pDM);

//! The sequences of the open period's pending documents (T301_DOCNF), in order.
std::vector<int> SequenciasPendentes(TDM &pDM);

//! Told after each document's items are gone, with how many documents are done; it may raise to
//! stop the deletion, which then leaves everything in place.
using TProgressoExclusao = std::function<void(int pFeitos)>;

//! Deletes, in one transaction, the items of each listed document, then every pending document
//! of the open period, its loaded participants (TA02_PARTICIPANTE_PRUMO) and natures
//! (TA03_NATUREZAOPERACAO_PRUMO) where the database has those tables. Raises after rolling
//! back when a statement fails.
void ExcluiDocumentosPendentes(TDM &pDM, const std::vector<int> &pSequencias, const TProgressoExclusao &pProgresso = {});

} // namespace tavir::documents
