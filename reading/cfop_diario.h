#pragma once

#include <QDate>

#include <functional>

namespace tavir {

class TDM;

//! True when the period has no daily CFOP row yet and its taxpayer has all three default CFOPs
//! (fiscal receipt, sales note, ticket): the opening of such a period fills its table.
bool precisaDefinirCFOPs(TDM &pDM, int pMovimento);

//! Fills CFOPDIARIO of the period (the open one when pMovimento is below 1) with one row per day
//! of the period's month carrying the taxpayer's default CFOPs, and replaces the taxpayer's
//! sales-note default 5909 by the most frequent ticket CFOP of the period from the day after the
//! first day that has tickets. One transaction with the taxpayer's new defaults: on any error
//! nothing is written and the error is raised. pHoje gives the month of a fiscal period that is
//! not a number (the system date when empty).
void DefineCFOPs(TDM &pDM, int pMovimento = -1, const std::function<QDate()> &pHoje = {});

} // namespace tavir
