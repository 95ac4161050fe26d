#pragma once

namespace tavir {

class TColecaoForms;

//! Makes the forms of the smaller registries of the period available to their catalogue entries:
//! titles payable and receivable with their instalments, the accounting closing term, the chart
//! of accounts and the standard histories, the fuel movement book and the printing requests.
void registraFormsRegistros(TColecaoForms &pColecao);

} // namespace tavir
