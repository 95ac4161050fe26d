#pragma once

#include <QString>

#include <vector>

namespace tavir {

class TClientDataSet;
class TDataSource;

//! A dataset kept in a file in client-dataset mode, with the master it follows.
struct TItemListDataset
{
    //! The dataset (not owned).
    TClientDataSet *DataSet = nullptr;
    //! The master's data source (not owned), or null.
    TDataSource *MasterSource = nullptr;
    //! The master dataset's name.
    QString NomePai;
    //! The master's fields ("A;B"), also the dataset's index fields.
    QString MasterFields;
    //! The dataset's file.
    QString FileName;
};

//! The file-backed datasets of client-dataset mode.
class TListClientDataSet
{
public:
    //! Appends an entry.
    void add(TClientDataSet *dataSet, TDataSource *masterSource, const QString &nomePai, const QString &masterFields,
             const QString &fileName);
    //! The entry of the dataset with that component name (any case), or null.
    TItemListDataset *Locate(const QString &nome);
    //! Loads every entry from its file, its open and scroll handlers quiet while it loads.
    void LoadDataSets();
    //! Saves one entry (or every entry when none is given) to its file; closed datasets are skipped.
    void SaveDataSets(TClientDataSet *dataSet = nullptr);
    //! Number of entries.
    int Count() const noexcept { return int(m_items.size()); }
    //! The entry at a position.
    const TItemListDataset &Items(int index) const { return m_items.at(size_t(index)); }

private:
    std::vector<TItemListDataset> m_items;
};

} // namespace tavir
