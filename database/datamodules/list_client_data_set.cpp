/*
 * Keeps a list of datasets, each tied to a file, and moves their rows between memory and disk.
 * Entries are registered first, then loaded in the order they were added, and saved singly or
 * together.
 */
#include "database/datamodules/list_client_data_set.h"

#include "platform/dataset/client_data_set.h"

namespace tavir {

void TListClientDataSet::add(TClientDataSet *dataSet, TDataSource *masterSource, const QString &nomePai,
                             const QString &masterFields, const QString &fileName)
{
    m_items.push_back(TItemListDataset{dataSet, masterSource, nomePai, masterFields, fileName});
}

// The pointer refers into the vector, so a later add may invalidate it.
TItemListDataset *TListClientDataSet::Locate(const QString &nome)
{
    for (TItemListDataset &item : m_items)
        if (item.DataSet && item.DataSet->Name().compare(nome, Qt::CaseInsensitive) == 0)
            return &item;
    return nullptr;
}

void TListClientDataSet::LoadDataSets()
{
    for (TItemListDataset &item : m_items) {
        TClientDataSet *ds = item.DataSet;
        if (!ds)
            continue;
        // The dataset is detached from its provider and closed before its handlers are set aside,
        // so close handlers still run.
        ds->setProvider(nullptr);
        ds->Close();
        const auto afterScroll = ds->AfterScroll;
        const auto afterOpen = ds->AfterOpen;
        const auto beforeScroll = ds->BeforeScroll;
        const auto beforeOpen = ds->BeforeOpen;
        ds->AfterScroll = nullptr;
        ds->AfterOpen = nullptr;
        ds->BeforeScroll = nullptr;
        ds->BeforeOpen = nullptr;
        auto restore = [&] {
            ds->AfterScroll = afterScroll;
            ds->AfterOpen = afterOpen;
            ds->BeforeScroll = beforeScroll;
            ds->BeforeOpen = beforeOpen;
        };
        try {
            ds->setMasterSource(item.MasterSource);
            ds->setMasterFields(item.MasterFields);
            ds->setIndexFieldNames(item.MasterFields);
            ds->LoadFromFile(item.FileName);
        } catch (...) {
            // The handlers return on failure too; the exception then ends the loop, leaving later
            // entries unloaded.
            restore();
            throw;
        }
        restore();
    }
}

void TListClientDataSet::SaveDataSets(TClientDataSet *dataSet)
{
    // An inactive dataset is skipped, so its existing file stays as it was.
    for (TItemListDataset &item : m_items)
        if (item.DataSet && item.DataSet->Active() && (!dataSet || item.DataSet == dataSet))
            item.DataSet->SaveToFile(item.FileName);
}

} // namespace tavir
