#pragma once

#include "platform/firebird/fb_value.h"
#include "platform/dataset/data_set.h"

#include <QString>
#include <QStringList>

#include <vector>

// The shared routines over datasets and the connection: one command in a transaction of its
// own, several datasets and commands saved in one transaction, pending changes dropped,
// opening without a scroll handler per row, display formats copied, a row found by key.

namespace tavir {

class TClientDataSet;
class TSQLConnection;

//! Runs one command as it stands (no parameters) in the connection's transaction, or in one of
//! its own committed at once and rolled back on error (the error goes on). True.
bool executaSQL(TSQLConnection &conexao, const QString &sql);
//! Runs every line of the list that is not blank, in order, each with executaSQL.
void executaListaSQL(const QStringList &listaSQL, TSQLConnection &conexao);

//! Saves the pending changes of the client datasets and runs the SQL datasets of the list, and
//! the commands of listaSQL (before the datasets when sqlPrimeiro), in one transaction (the
//! connection's when one is open, which is then neither committed nor rolled back, and where a
//! refusal undoes this save's writes only). A refused row raises "Erro ao salvar os dados. (" + name + ")" and nothing is written; the datasets keep
//! their changes. After the commit the client datasets' change logs are merged. A null list
//! saves no dataset; an empty one raises "Lista de DataSets Vazia"; an entry that is neither a
//! client nor an SQL dataset raises "Tipo invalido do dataset". True.
bool gravaDataSets(TSQLConnection &conexao, const std::vector<TDataSet *> *listaDataSets, const QStringList &listaSQL,
                   bool sqlPrimeiro);
//! gravaDataSets over the client datasets of the array.
bool gravaDataSetsVetor(TSQLConnection &conexao, const std::vector<TClientDataSet *> &dataSets, bool sqlPrimeiro,
                        const QStringList &listaSQL);
//! Drops the pending changes of every open client dataset of the list. An empty list raises
//! "Lista de datasets vazia"; an entry that is not a client dataset raises "Tipo invalido de
//! dataset" before anything is dropped. True.
bool cancelaDataSets(const std::vector<TDataSet *> &listaDataSets);
//! cancelaDataSets over the array.
bool cancelaDataSetsVetor(const std::vector<TClientDataSet *> &dataSets);

//! Opens the dataset with its data links quiet and its AfterScroll suspended, then restores
//! the handler and calls it once for the current row. Nothing for a null dataset.
void abreDataSet(TDataSet *dataSet);
//! Copies to each field of the target the display settings of the source's field of the same
//! name, by the target field's kind.
void copiaFormatosCampos(const TDataSet &origem, TClientDataSet &destino);
//! Finds a row by key: with a null among the values through Locate (the index stays); otherwise
//! the key fields become the index order and the key is searched. True when found.
bool localizaRegistro(TClientDataSet &dataSet, const QString &camposChave, const TVariantArray &valores,
                      TLocateOptions opcoes = 0);
//! localizaRegistro with a single value.
bool localizaRegistro(TClientDataSet &dataSet, const QString &camposChave, const FbValue &valor,
                      TLocateOptions opcoes = 0);

} // namespace tavir
