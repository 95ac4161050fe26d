#pragma once

#include "database/layout_schema.h"

#include <QString>

#include <vector>

namespace tavir {

class TTabelas;

//! The period tables of a loaded layout as the database holds them. Each table gets the control
//! columns its level calls for (the period and row numbers of a top-level table, its parent's key
//! columns, its own increment) ahead of its fields, unless it holds them already; its key and
//! alternate key are those the table description derives from that list of columns. The layout
//! is only read.
//! The tables also get the columns of the current schema that no field gives as it stands (see
//! colunasDoBanco), and the fuel-station layout the tank and nozzle registers T412_CADASTROTANQUE
//! and T413_BICOBOMBA.
std::vector<LayoutTable> layoutTables(const TTabelas &tabelas);

//! The loaded-document tables of the documents added from Prumo media files, for a layout whose
//! tables hold T110_PARTICIPANTE and T115_NATUREZAOPERACAO: TA02_PARTICIPANTE_PRUMO and
//! TA03_NATUREZAOPERACAO_PRUMO, each with the registry table's columns under its own prefix (the
//! period and row numbers keep their names) and its key; no required column besides the key. Their
//! constraints are named after the whole table name, since their aliases may be taken.
std::vector<SchemaTable> tabelasDocumentosCarregados(const std::vector<LayoutTable> &tabelas);

//! A column of a period table that the current schema holds apart from what the layout's field
//! gives: the field stored under another name or type, a field the database requires although the
//! record file may leave it empty, or a column that no record carries.
struct ColunaDoBanco
{
    //! The table's full name ("T405_CADASTROBOMBA").
    QString tabela;
    //! The layout field the column stores ("EQP_CNPJ"); empty for a column no record carries.
    QString campo;
    //! The column: its full name, type, size and whether it is required. A type of QChar() keeps
    //! the field's own name and type and only makes it required.
    LayoutColumn coluna;
};

//! Every such column of the current schema, table by table.
const std::vector<ColunaDoBanco> &colunasDoBanco();

//! Gives the layout's table descriptions these columns, so that statements and datasets built
//! from them name what the database holds: a field stored under another name or type has its
//! place taken by a column of that name and type (the field keeps its place index), and a column
//! no record carries is appended (record id "BANCO"). Running it again changes nothing.
void aplicaColunasDoBanco(const TTabelas &tabelas);

} // namespace tavir
