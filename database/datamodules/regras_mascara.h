#pragma once

// The mask dictionary MASCARA filled from the datasets themselves: the default rules on a field's
// class and name, the refresh of one dataset's rows and the filter of the dictionary's form.

#include "platform/dataset/field.h"

#include <QString>
#include <QStringList>

namespace tavir {

class TDataSet;
class TSQLConnection;

//! What the default rules work on and give: one dictionary row's formats and limits.
struct TRegraMascara
{
    QString Especial;
    int Tamanho = 0;
    int Precisao = 0;
    QString DisplayFormat;
    QString EditFormat;
    QString EditMask;
};

//! The field class the dictionary stores for a field kind ("TStringField", "TIntegerField"...).
QString classeDoCampo(TFieldType pTipo);

//! The default rules of a field (its table and name in upper case, its class): the formats
//! start empty; the first rule of the class whose test holds sets them, then the class defaults
//! apply when no rule set anything. True when a rule set something.
bool AplicarRegrasMascara(const QString &pTabela, const QString &pCampo, const QString &pClassType, TRegraMascara &pRegra);

//! The dictionary's table of a dataset: its name without the first three characters, upper case.
QString tabelaMascaraDoDataSet(const QString &pNomeDataSet);

//! The dictionary form's filter: the checked tables joined by OR (none with pTodas), then the
//! field name, the special and the by-hand conditions joined by AND; empty when nothing is asked.
QString filtroMascaras(const QStringList &pTabelas, bool pTodas, const QString &pCampo, bool pSoEspecial, bool pSoManual);

//! Writes the rows of an open dataset's fields to MASCARA on the connection (in its transaction):
//! new fields get the rules, known ones their position and class again, and the rules unless the
//! row was adjusted by hand. Every row written is marked ATUAL = "S".
void AtualizarMascarasDataSet(TSQLConnection &pConexao, TDataSet &pDataSet);

} // namespace tavir
