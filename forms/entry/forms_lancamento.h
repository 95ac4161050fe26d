#pragma once

namespace tavir {

class TColecaoForms;

//! Makes the fiscal-note forms, their partial values and the observations editor available to
//! their catalogue entries.
void registraFormsLancamento(TColecaoForms &pColecao);

} // namespace tavir
