#pragma once

#include "database/datamodules/dm_generico.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_provider.h"
#include "platform/dataset/sql_data_set.h"

#include <QHash>
#include <QString>

#include <memory>
#include <vector>

namespace tavir {

class TDM;
class TRegistroZET;
class TTabela;

//! The maintenance data module: one client dataset (with provider and SQL dataset) per layout
//! table, scoped to one document of the open period and its child rows. New rows take their keys
//! from the key generator, children follow their parent, single-row screens refuse a second row,
//! and a document is saved with all its child rows in one transaction.
class TDMManutencao
{
public:
    //! Builds the datasets over the main data module's layout and connection (not owned).
    explicit TDMManutencao(TDM &pDM);
    ~TDMManutencao();
    TDMManutencao(const TDMManutencao &) = delete;
    TDMManutencao &operator=(const TDMManutencao &) = delete;

    //! Creates the update-error record and the datasets.
    void DataModuleCreate();
    //! Frees the update-error record.
    void DataModuleDestroy();
    //! The datasets of every layout table not built yet; raises for a component of another class.
    void criaComponentesManutencao();

    //! The client dataset of that name, or null.
    TClientDataSet *FindClientDataSet(const QString &pNome) const;
    //! The table of a dataset (its name from the fourth character on), or null.
    TTabela *tabelaDoDataSet(const TDataSet &DataSet) const;
    //! The record of the last failed write.
    TUpdateErrorRecord &UpdateErrorRecord() noexcept { return *m_erro; }

    QString montaSelectManutencao(const TTabela &tabela) const;
    void listarDataSetsTabela(std::vector<TDataSet *> &lista, const TTabela &tabela) const;
    bool gravarTabela(const TTabela &tabela);
    bool cancelarTabela(const TTabela &tabela);
    TRegistroZET *registroApuracaoPai(const TTabela &tabela) const;
    void atualizarRegistroPai(const TTabela &tabela);

    void cdsGenericoManutencaoBeforeOpen(TDataSet &DataSet);
    void cdsGenericoManutencaoNewRecord(TDataSet &DataSet);
    void cdsGenericoManutencaoFilterRecord(TDataSet &DataSet, bool &Accept);
    void cdsGenericoManutencaoAfterScroll(TDataSet &DataSet);
    void cdsGenericoManutencaoBeforeInsert(TDataSet &DataSet);
    void cdsGenericoManutencaoAfterClose(TDataSet &DataSet);
    void cdsGenericoManutencaoAfterPost(TDataSet &DataSet);
    void cdsGenericoManutencaoAfterCancel(TDataSet &DataSet);
    void dspGenericoManutencaoUpdateError(TDataSetProvider &Sender, TDataSet &DataSet, const EDatabaseError &E,
                                          TUpdateKind UpdateKind, TResolverResponse &Response);

    //! Messages (the one-row limit); without a handler the program's message routine.
    TDMGenerico::TMensagemEvent OnMensagem;

private:
    struct Trio
    {
        explicit Trio(const QString &nome);
        TSQLDataSet sqlds;
        TDataSetProvider dsp;
        TClientDataSet cds;
    };

    TDM &m_dm;
    std::unique_ptr<TUpdateErrorRecord> m_erro;
    std::vector<std::unique_ptr<Trio>> m_trios;
    QHash<QString, Trio *> m_indice;
};

//! The program's maintenance data module, or null.
extern TDMManutencao *DMManutencao;

} // namespace tavir
