/*
 * Runs commands and saves, cancels, opens, formats and searches datasets. gravaDataSets is the
 * centre: it checks the list, joins the caller's transaction under a savepoint or starts its own,
 * runs commands and datasets in the chosen order, and merges the change logs once the transaction
 * part has succeeded. The commands go through executaSQL, which takes no transaction argument but
 * asks the attachment for the current one. The vector versions copy their pointers into a list of
 * the base type and pass it on.
 */
#include "platform/dataset/dataset_routines.h"

#include "platform/firebird/fb_error.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/sql_connection.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/text/blanks.h"

#include <memory>

namespace tavir {

bool executaSQL(TSQLConnection &conexao, const QString &sql)
{
    conexao.checkConnected();
    FbAttachment &att = conexao.attachment();
    // The caller's open transaction is joined and left open; committing here would end work the
    // caller has not finished.
    if (FbTransaction *aberta = att.currentTransaction()) {
        aberta->executeImmediate(sql);
        return true;
    }
    FbTransaction tr(att);
    tr.executeImmediate(sql);
    tr.commit();
    return true;
}

// Outside a transaction each line commits by itself, so an error at the third line leaves the
// first two stored.
void executaListaSQL(const QStringList &listaSQL, TSQLConnection &conexao)
{
    for (const QString &linha : listaSQL)
        if (!textoVazio(linha))
            executaSQL(conexao, linha);
}

bool gravaDataSets(TSQLConnection &conexao, const std::vector<TDataSet *> *listaDataSets, const QStringList &listaSQL,
                   bool sqlPrimeiro)
{
    if (listaDataSets) {
        if (listaDataSets->empty())
            throw EDatabaseError(QStringLiteral("Lista de DataSets Vazia"), QStringLiteral("gravaDataSets"));
        // The whole list is checked before a transaction starts, so a wrong type writes nothing. A
        // null entry casts to null and is refused here as well.
        for (TDataSet *ds : *listaDataSets)
            if (!dynamic_cast<TClientDataSet *>(ds) && !dynamic_cast<TSQLDataSet *>(ds))
                throw EDatabaseError(QStringLiteral("Tipo invalido do dataset"), QStringLiteral("gravaDataSets"));
    }
    conexao.checkConnected();
    FbAttachment &att = conexao.attachment();
    // Stays null when the caller already has a transaction. That decides below between commit and
    // savepoint release, and between a full rollback and a return to the savepoint.
    std::unique_ptr<FbTransaction> propria;
    if (!att.inTransaction())
        propria = std::make_unique<FbTransaction>(att);
    FbTransaction &tr = propria ? *propria : *att.currentTransaction();
    // In the caller's transaction a refusal undoes this save's own writes only.
    const bool marco = !propria;
    if (marco)
        tr.executeImmediate(QStringLiteral("savepoint TAVIR_GRAVA_DATASETS"));
    try {
        if (sqlPrimeiro)
            executaListaSQL(listaSQL, conexao);
        if (listaDataSets) {
            for (TDataSet *ds : *listaDataSets) {
                if (auto *sqlds = dynamic_cast<TSQLDataSet *>(ds)) {
                    // ExecSQL receives no transaction from here, so a dataset of another
                    // connection could not take part in this save.
                    if (sqlds->SQLConnection() != &conexao)
                        throw EDatabaseError(QStringLiteral("Cannot update, %1 is not owned by %2").arg(sqlds->Name(), conexao.Name),
                                             QStringLiteral("gravaDataSets"));
                    sqlds->ExecSQL();
                } else if (auto *cds = dynamic_cast<TClientDataSet *>(ds)) {
                    // A closed dataset or one without changes is skipped; a result above zero
                    // counts as a refusal and ends the save through the catch block.
                    if (cds->Active() && cds->ChangeCount() > 0 && cds->applyUpdatesIn(tr, -1) > 0)
                        throw EDatabaseError(QStringLiteral("Erro ao salvar os dados. (%1)").arg(cds->Name()),
                                             QStringLiteral("gravaDataSets"));
                }
            }
        }
        if (!sqlPrimeiro)
            executaListaSQL(listaSQL, conexao);
        if (propria)
            propria->commit();
        else
            tr.executeImmediate(QStringLiteral("release savepoint TAVIR_GRAVA_DATASETS only"));
    } catch (...) {
        // A failed commit also arrives here, hence the isActive tests before the transaction is
        // touched again.
        if (propria && propria->isActive())
            propria->rollback();
        else if (marco && tr.isActive()) {
            tr.executeImmediate(QStringLiteral("rollback to savepoint TAVIR_GRAVA_DATASETS"));
            // Firebird keeps a savepoint after rolling back to it, so it is released separately.
            tr.executeImmediate(QStringLiteral("release savepoint TAVIR_GRAVA_DATASETS only"));
        }
        throw;
    }
    // Merging gives up the record of pending changes, so it waits until the commit or release has
    // succeeded; an error before this point leaves the changes for another attempt.
    if (listaDataSets)
        for (TDataSet *ds : *listaDataSets)
            if (auto *cds = dynamic_cast<TClientDataSet *>(ds); cds && cds->Active())
                cds->MergeChangeLog();
    return true;
}

bool gravaDataSetsVetor(TSQLConnection &conexao, const std::vector<TClientDataSet *> &dataSets, bool sqlPrimeiro,
                        const QStringList &listaSQL)
{
    // A vector of derived pointers does not convert to one of base pointers, so they are copied.
    // An empty array still passes a non-null list and so raises the empty-list error.
    const std::vector<TDataSet *> lista(dataSets.begin(), dataSets.end());
    return gravaDataSets(conexao, &lista, listaSQL, sqlPrimeiro);
}

bool cancelaDataSets(const std::vector<TDataSet *> &listaDataSets)
{
    if (listaDataSets.empty())
        throw EDatabaseError(QStringLiteral("Lista de datasets vazia"), QStringLiteral("cancelaDataSets"));
    for (TDataSet *ds : listaDataSets)
        if (!dynamic_cast<TClientDataSet *>(ds))
            throw EDatabaseError(QStringLiteral("Tipo invalido de dataset"), QStringLiteral("cancelaDataSets"));
    for (TDataSet *ds : listaDataSets) {
        // The first loop has proved the type of each entry, which makes static_cast valid.
        auto *cds = static_cast<TClientDataSet *>(ds);
        if (cds->Active() && cds->ChangeCount() > 0)
            cds->CancelUpdates();
    }
    return true;
}

bool cancelaDataSetsVetor(const std::vector<TClientDataSet *> &dataSets)
{
    const std::vector<TDataSet *> lista(dataSets.begin(), dataSets.end());
    return cancelaDataSets(lista);
}

void abreDataSet(TDataSet *dataSet)
{
    if (!dataSet)
        return;
    // Copied first because AfterScroll is cleared while Open runs. The normal and the error path
    // both put it back and pair DisableControls with EnableControls; without that a failed open
    // would leave the dataset quiet.
    const TDataSet::TDataSetNotifyEvent aposRolar = dataSet->AfterScroll;
    dataSet->DisableControls();
    dataSet->AfterScroll = nullptr;
    try {
        dataSet->Open();
    } catch (...) {
        dataSet->AfterScroll = aposRolar;
        dataSet->EnableControls();
        throw;
    }
    dataSet->AfterScroll = aposRolar;
    dataSet->EnableControls();
    if (aposRolar)
        aposRolar(*dataSet);
}

void copiaFormatosCampos(const TDataSet &origem, TClientDataSet &destino)
{
    for (int i = 0; i < destino.FieldCount(); ++i) {
        TField &alvo = destino.Fields(i);
        const TField *fonte = origem.FindField(alvo.FieldName());
        if (!fonte)
            continue;
        // The target's type picks what is copied. ftBCD is not listed and so receives the edit
        // mask alone, through default.
        switch (alvo.DataType()) {
        case TFieldType::ftString: alvo.setEditMask(fonte->EditMask()); break;
        case TFieldType::ftCurrency:
            alvo.setDisplayFormat(fonte->DisplayFormat());
            alvo.setEditFormat(fonte->EditFormat());
            alvo.setEditMask(fonte->EditMask());
            alvo.setCurrency(fonte->Currency());
            alvo.setMaxValue(fonte->MaxValue());
            alvo.setPrecision(fonte->Precision());
            break;
        case TFieldType::ftFMTBcd:
            alvo.setDisplayFormat(fonte->DisplayFormat());
            alvo.setEditFormat(fonte->EditFormat());
            alvo.setMaxValue(fonte->MaxValue());
            alvo.setEditMask(QStringLiteral(",0.00"));
            break;
        case TFieldType::ftInteger:
        case TFieldType::ftSmallint:
        case TFieldType::ftWord:
            alvo.setDisplayFormat(fonte->DisplayFormat());
            alvo.setEditFormat(fonte->EditFormat());
            alvo.setEditMask(fonte->EditMask());
            alvo.setMaxValue(fonte->MaxValue());
            break;
        case TFieldType::ftFloat:
            alvo.setDisplayFormat(fonte->DisplayFormat());
            alvo.setEditFormat(fonte->EditFormat());
            alvo.setEditMask(fonte->EditMask());
            alvo.setMaxValue(fonte->MaxValue());
            alvo.setPrecision(fonte->Precision());
            break;
        case TFieldType::ftDateTime:
        case TFieldType::ftDate:
            alvo.setDisplayFormat(fonte->DisplayFormat());
            alvo.setEditMask(fonte->EditMask());
            break;
        default: alvo.setEditMask(fonte->EditMask()); break;
        }
    }
}

bool localizaRegistro(TClientDataSet &dataSet, const QString &camposChave, const TVariantArray &valores,
                      TLocateOptions opcoes)
{
    // An empty list counts as a null and also goes to Locate. opcoes has a say in that path alone.
    bool temNulo = valores.empty();
    for (const FbValue &v : valores)
        temNulo = temNulo || v.isNull();
    if (temNulo)
        return dataSet.Locate(camposChave, valores, opcoes);
    dataSet.setIndexFieldNames(camposChave);
    return dataSet.FindKey(valores);
}

bool localizaRegistro(TClientDataSet &dataSet, const QString &camposChave, const FbValue &valor, TLocateOptions opcoes)
{
    return localizaRegistro(dataSet, camposChave, TVariantArray{valor}, opcoes);
}

} // namespace tavir
