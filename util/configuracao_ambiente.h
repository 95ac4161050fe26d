#pragma once

#include <QString>

// Three settings of the running program that a support person changes in the environment
// window; kept in memory only, back to their defaults at every start.

namespace tavir::ambiente {

//! The edit forms validate the record being edited with the layout rules (default true).
bool ExecutarRegrasValidacao();
void setExecutarRegrasValidacao(bool pExecutar);
//! The taxpayer profile found locally or on the web is discarded when a record file is validated
//! or block C is imported (default false).
bool IgnorarPerfilBaseLocal();
void setIgnorarPerfilBaseLocal(bool pIgnorar);
//! The profile letters used when no profile is known (default empty).
QString PerfilContribuinte();
void setPerfilContribuinte(const QString &pPerfil);

} // namespace tavir::ambiente
