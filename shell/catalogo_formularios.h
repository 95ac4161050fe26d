#pragma once

#include <QStringList>

namespace tavir {

class TColecaoForms;
class TContextoZET;

//! Registers every entry of the program's catalogue, in order. A first record id the layout does
//! not know leaves the entry's profiles and obligations as registered.
void registraCatalogo(TColecaoForms &pColecao, const TContextoZET *pContexto);
//! Makes the screens built so far available to their entries (menu screens, questions and answers).
void registraClassesForms(TColecaoForms &pColecao);
//! One line per entry: id|"title"|record ids|obligations|parent dataset.
QStringList despejoCatalogo(const TColecaoForms &pColecao);

} // namespace tavir
