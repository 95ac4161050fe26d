#pragma once

#include "layout/contexto_zet.h"
#include "platform/dataset/client_data_set.h"
#include "tools/testsupport/texto_teste.h"

#include <QString>
#include <QStringList>

#include <initializer_list>
#include <memory>
#include <utility>

namespace tavir {
class TColecaoZetReg;
class TInterfaceRegistro;
class TRegistroDeclarado;
class TTabela;
class TZetReg;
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

//! The class-table object behind a record object.
TRegistroDeclarado &reg(const std::unique_ptr<TZetReg> &r);
//! A new object built by the factory from a line of the record with the given values, under the
//! owner (the test fails when no class builds it).
std::unique_ptr<TZetReg> le(const char *id, std::initializer_list<ValorLinha> valores, TZetReg *dono = nullptr);
//! The keys of a list, in its order.
QStringList chaves(const TColecaoZetReg &l);
//! Adds the object to the owner's list; false when the list refused it as a duplicate.
bool adiciona(TZetReg &dono, const char16_t *lista, std::unique_ptr<TZetReg> r);

} // namespace tavir::test
