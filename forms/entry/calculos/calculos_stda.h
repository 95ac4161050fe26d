#pragma once

// The DeSTDA declaration as the entry form shows it: the ST values, stored one row per state
// and kind, pivoted into one row per state and one column per kind; the DA values, one row per
// kind, pivoted into one row; and the way back, with the per-state and overall totals.

#include "platform/dataset/client_data_set.h"
#include "platform/dataset/currency.h"

#include <QString>
#include <QStringList>

namespace tavir::stda {

//! The 27 state codes in the order of the states' names; a state's position is its pivot row's
//! T002_1_INCREMENTO.
const QStringList &ordemUF();

//! The four kinds of each pivot.
constexpr int kTipos = 4;

//! The warnings of the save: above these amounts (exactly these are not warned).
const Currency kLimiteDA = Currency::fromScaled(10000LL * Currency::kScale);
const Currency kLimiteST = Currency::fromScaled(100000LL * Currency::kScale);
inline const QString kAvisoDA = QStringLiteral(
    "Você está declarando para Antecipação e Diferencial de Alíquotas um valor maior que R$ 10.000,00 (dez mil) reais.");
inline const QString kAvisoST =
    QStringLiteral("Você está declarando para Substituição Tributária um valor maior que R$ 100.000,00 (cem mil) reais.");

//! The fields of the ST pivot (T000_MOVIMENTO, T001_SEQUENCIAL, T002_1_INCREMENTO, T545_UF,
//! T545_VL_TOT_DEC_ST_0..3) and of the DA pivot (..., T541_VL_TOT_DA_ANTC_0..3), created empty.
void criaPivoST(TClientDataSet &pPivo);
void criaPivoDA(TClientDataSet &pPivo);

//! The DeSTDA tables of the period (child datasets of the identification).
struct TTabelasSTDA
{
    TDataSet *da = nullptr;        //!< T540: total DA due
    TDataSet *daUF = nullptr;      //!< T541: DA per kind
    TDataSet *st = nullptr;        //!< T544: ST to declare, all states
    TDataSet *stTotalUF = nullptr; //!< TA02: ST per state
    TDataSet *stUF = nullptr;      //!< T545: ST per state and kind
};

//! Builds both pivots from the tables: one ST row per state that has T545 rows, in the state
//! order; one DA row when T541 has rows. The tables' filters are left off.
void lerRegistros(const TTabelasSTDA &pTabelas, int pMovimento, TClientDataSet &pPivoST, TClientDataSet &pPivoDA);

//! The ST footer step: T544_VL_TOT_ST_COMB := the pivot's fuels column summed, T544_VL_TOT_ST_DEC
//! := the other three columns summed (as the layout adds up G620); only while T544 is being edited.
void rodapeST(TDataSet &pPivoST, TDataSet &pT544);

//! The sum of a pivot column over every row.
Currency somaColuna(TDataSet &pPivo, const QString &pCampo);

//! Writes the DA pivot back: each kind's T541 row gets the pivot's value; a non-zero value of a
//! kind without row creates the row. T540_VL_TOT_DA gets the sum. Returns the sum.
Currency escreveDA(const TTabelasSTDA &pTabelas, TDataSet &pPivoDA, int pMovimento);

//! Writes the ST pivot back: for each state of the pivot, each kind's T545 row gets the pivot's
//! value (a non-zero value of a kind without row creates the row); the state's TA02 row gets
//! its declared part (every kind) and its fuel part; T544 gets the declared total of the kinds
//! other than fuels and the fuels' total, and the invoices' and adjustments' totals of the kinds other than fuels (empty while
//! no row has one), summed over the T545 rows of its period and row, so that G620 and its G625
//! lines add up after any edit. Returns the grand total of every kind (for the warning).
Currency escreveST(const TTabelasSTDA &pTabelas, TDataSet &pPivoST, int pMovimento);

//! A typed amount without a decimal comma gets ",00"; a text with a comma stays.
QString completaDecimais(const QString &pTexto);

} // namespace tavir::stda
