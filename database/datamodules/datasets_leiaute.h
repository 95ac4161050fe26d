#pragma once

// What the datasets of the layout's tables do the same way in every data module that builds them:
// the counters their new rows draw keys from, the typing of their parameters, the table tree
// saved together, the narrowing of a grandchild to its parent's row and the one-row limit.

#include "platform/firebird/fb_value.h"

#include <QString>

#include <functional>
#include <utility>
#include <vector>

namespace tavir {

class TClientDataSet;
class TDataSet;
class TParams;
class TRegistroZET;
class TTabela;
class TTabelas;
class TTabelaAutoIncremento;

namespace leiaute {

//! Finds a data module's client dataset by component name; null when it has none.
using TAchaDataSet = std::function<TClientDataSet *(const QString &pNome)>;

//! The caption and the text of the one-row limit.
extern const QString kTituloLimite;
extern const QString kTextoLimite;

//! Gives every table, parents first, its control columns (movement, sequence, the parent's keys,
//! its increment) when it has none yet, and the columns the database holds under other names or
//! alone (aplicaColunasDoBanco), so that its datasets read and key them.
void completaCamposControle(const TTabelas &tabelas);
//! "cds" + the table's Nome.
QString nomeDataSet(const TTabela &tabela);
//! The counter of the table's keys in a period: the period in seven digits, then NomeCompleto.
QString contadorPeriodo(int movimento, const TTabela &tabela);
//! The same for a table the code names by its database name ("T812_QAFLanc"): the layout's
//! spelling of it when pTabelas has that table, so that every writer of the table draws from one
//! counter (the counters tell letter case apart); the name as given otherwise.
QString contadorPeriodo(int movimento, const QString &pTabela, const TTabelas *pTabelas);
//! The table's own increment column: "T002_" + (Tipo − 2) + "_INCREMENTO".
QString campoIncremento(const TTabela &tabela);
//! Types each parameter by the table's field of the same name: D and N without decimals
//! integer, N with decimals BCD, any other text; a name without a field keeps its type.
void tipaParametros(TParams &params, const TTabela &tabela);
//! The table's dataset and then, pre-order, those of its descendants (each that exists).
void listarDataSetsTabela(std::vector<TDataSet *> &lista, const TTabela &tabela, const TAchaDataSet &acha);
//! Keys of a new row: the period and the next sequence for a top-level table, the next increment
//! for a table with one, and the parent's current key values for a child table. Every key is drawn
//! in a transaction of the generator's own.
void chavesNovaLinha(TDataSet &DataSet, const TTabela &tabela, int movimento, TTabelaAutoIncremento &gerador,
                     const TAchaDataSet &acha);
//! Whether a grandchild row belongs to the current row of its parent's dataset: every key of the
//! parent from the third on must match (a parent with fewer keys accepts every row).
bool pertenceAoPai(const TDataSet &DataSet, const TTabela &tabela, const TAchaDataSet &acha);
//! True when the table allows one row per period and the dataset already holds one.
bool limiteUmaLinha(const TDataSet &DataSet, const TTabela &tabela);
//! The first of the given record ids that the table's parent maps; null without a parent.
TRegistroZET *registroApuracaoPai(const TTabela &tabela, const std::vector<const char *> &registros);
//! Posts an apuração parent in browse again, without its after-scroll handler, so that its own
//! post handlers refresh what it keeps of its children.
void regravaPaiSemRolar(TClientDataSet &pai);
//! Marks the fields the table has: in update and in key for a physical key column, in update for
//! the others.
void marcaCamposProvedor(TDataSet &DataSet, const TTabela &tabela);
//! The movement and sequence of the dataset's current row; null values for a column it lacks.
std::pair<FbValue, FbValue> chaveDaLinha(const TDataSet &DataSet);
//! True when the first two parameters (movement, sequence) differ from the values.
bool parametrosDiferem(const TClientDataSet &filho, const FbValue &movimento, const FbValue &sequencial);

//! A period table's dataset opens for the open period only: its period parameter is set to
//! the open period whatever its caller gave (a top table opens for none when no period is open;
//! a child then keeps its caller's period, as an import builds its new period's rows). No filter
//! removed or locate made on it can then reach another period's rows.
void fixaPeriodo(TParams &params, const TTabela &tabela, int movimentoAberto);

extern const QString kTextoOutroPeriodo;

//! While a period is open, a row of a period table is stored or deleted only when it belongs to
//! that period: raises EDatabaseError otherwise.
void confereLinhaDoPeriodo(const TDataSet &DataSet, int movimentoAberto);

//! The datasets of period tables that other modules keep, closed together whenever the open
//! period changes, so that none still holds the rows of the period it was opened for.
class TDataSetsDoPeriodo
{
public:
    void registra(TDataSet &pDataSet);
    void retira(const TDataSet &pDataSet);
    //! Closes every registered dataset, the pending changes of none kept.
    void fechaTodos();

private:
    std::vector<TDataSet *> m_dataSets;
};

} // namespace leiaute
} // namespace tavir
