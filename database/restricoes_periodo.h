#pragma once

#include <QString>
#include <QStringList>

#include <vector>

namespace tavir {

class FbAttachment;
struct LayoutTable;

//! What the database itself refuses about periods: a second period open ("A") at a time, a
//! state other than N, A, F or D, and a second row of a period in a table that holds one.
struct RestricaoPeriodo
{
    //! The index or constraint name.
    QString nome;
    //! The table it belongs to.
    QString tabela;
    //! The command that creates it.
    QString comando;
    //! A query giving the number of stored rows (or periods) that break it.
    QString violacoes;
    //! True for a CHECK constraint, false for a unique index.
    bool checagem = false;
};

//! The period tables that hold one row per period.
const QStringList &tabelasUmaLinhaPorPeriodo();

//! The constraints of the fixed tables and of the one-row period tables among `tabelas`
//! (full names such as "T101_IDENTIFICACAO").
std::vector<RestricaoPeriodo> restricoesPeriodo(const QStringList &tabelas);
//! The same for the period tables of a layout.
std::vector<RestricaoPeriodo> restricoesPeriodo(const std::vector<LayoutTable> &layout);
//! Their creation commands, each ending with ";", for the creation script.
QStringList restricoesPeriodoScript(const std::vector<LayoutTable> &layout);

//! Creates on a stored database the constraints it lacks among `tabelas` (tables it does not
//! have are passed over). A constraint that the stored rows already break is not created, so
//! that no row becomes impossible to update: its name is returned for the caller to report.
QStringList garanteRestricoesPeriodo(FbAttachment &conexao, const QStringList &tabelas);

} // namespace tavir
