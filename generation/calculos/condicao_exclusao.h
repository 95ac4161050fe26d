#pragma once

#include "platform/errors/errors.h"
#include "platform/firebird/fb_value.h"

#include <QString>

#include <utility>
#include <vector>

namespace tavir {

class TRegistroZET;
class TTabela;

//! A deletion template of a generation rule that is not of the accepted form: a configuration
//! error of the rules, reported before anything is cleaned.
class ECondicaoExclusao : public TavirError
{
public:
    using TavirError::TavirError;
};

//! The statement a deletion template stands for, built by us: the table and columns checked
//! against the layout, every literal and the period bound.
struct TComandoExclusao
{
    //! "delete from <table> where (<condition>) and T000_MOVIMENTO = :MOVIMENTO".
    QString Sql;
    //! The literals (P1, P2...) in order; the period parameter is MOVIMENTO.
    std::vector<std::pair<QString, FbValue>> Parametros;
};

//! Reads a deletion template of a record rule: "DELETE FROM @Tabela", optionally followed by
//! "WHERE" and a condition over the record's own fields ("@field"), numeric and quoted literals,
//! comparisons (=, <>, !=, <, >, <=, >=), IS [NOT] NULL, COALESCE, AND, OR, NOT and parentheses,
//! in any letter case. Anything else (a second statement, another table's column, a subquery,
//! DDL) raises ECondicaoExclusao naming the record. The statement deletes within the period
//! pMovimento only.
TComandoExclusao montaComandoExclusao(const QString &pModelo, const TRegistroZET &pRegistro, const TTabela &pTabela,
                                      int pMovimento);

} // namespace tavir
