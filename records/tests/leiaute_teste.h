#pragma once

#include "layout/contexto_zet.h"
#include "platform/dataset/client_data_set.h"

#include <QString>

#include <initializer_list>
#include <memory>
#include <utility>

namespace tavir {
class TInterfaceRegistro;
class TTabela;
}

namespace tavir::test {

//! The test layout's context, loaded once per test program.
TContextoZET &leiaute();
//! The layout table of that name (the test fails without it).
TTabela &tabela(const char *nome);

//! A field name and its value in a line.
using ValorLinha = std::pair<const char *, const char *>;
//! Selects record pId in the line (its values emptied) and gives the named fields their texts.
void preencheLinha(TInterfaceRegistro &IR, const char *pId, std::initializer_list<ValorLinha> valores);

//! An open client dataset named pNome with one field per column of the table: texts of the
//! column's size, dates, integers, and exact decimals of the column's decimals; no rows.
std::unique_ptr<TClientDataSet> dataSetDaTabela(const QString &pNome, const TTabela &pTabela);

} // namespace tavir::test
