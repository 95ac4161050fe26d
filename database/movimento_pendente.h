#pragma once

#include "database/schema.h"

namespace tavir {

class FbAttachment;

//! The control table of the periods whose writing or removal is not finished: a new period
//! being imported (situation "I", removed when the import fails or the program ends before it
//! completes) and a replaced period waiting for its deletion (situation "S"). A row outlives the
//! period row it names, so the table has no key to MOVIMENTO.
const SchemaTable &tabelaMovimentoPendente();

//! Creates the control table on a stored database that lacks it (a database made before it).
void garanteTabelaMovimentoPendente(FbAttachment &conexao);

} // namespace tavir
