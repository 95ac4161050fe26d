#pragma once

#include "platform/dataset/client_data_set.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tavir {

class TContextoZET;
class TDM;
struct TTrioDataSet;
class TTabelaReferencia;

//! An in-memory lookup list: rows appended by the lookup module and a programmed filter, an
//! explicit set of the record numbers (from 1, in append order) that show. The record number of
//! each row is kept in the hidden field "RecId".
class TMemData : public TClientDataSet
{
public:
    explicit TMemData(const QString &pNome);

    //! Empties the admitted set, leaves programmed mode and switches filtering off.
    void LimparFiltroProgramado();
    //! Programmed mode: only the admitted record numbers show while filtered.
    bool Programado() const noexcept { return m_programado; }
    void setProgramado(bool pValor);
    //! Admits a record number.
    void AdicionaRegistro(int pRecId) { m_admitidos.insert(pRecId); }
    //! The admitted record numbers.
    const QSet<int> &RegistrosAdmitidos() const noexcept { return m_admitidos; }
    //! The record number of the current row; 0 when there is none.
    int RecIdCorrente() const;
    //! Opens the list when closed (with its fields), empty.
    void abre();
    //! Appends one row: texts are cut to the field's size, as the lists always did.
    void adiciona(std::initializer_list<std::pair<TField *, FbValue>> pValores);
    //! True when a row of the whole list holds these texts in these fields (trimmed, case
    //! ignored), whatever filter a form has put on the list; the cursor does not move.
    bool ContemSemFiltro(const QStringList &pCampos, const QStringList &pValores) const;
    //! The value of pRetorno in the first row of the whole list whose pCampo reads pValor
    //! (trimmed); none when no row has it. Neither the cursor nor the filter moves.
    std::optional<FbValue> ProcuraSemFiltro(const QString &pCampo, const QString &pValor, const QString &pRetorno) const;
    //! The values of pCampo and pOutro in every row of the whole list, in append order; the list
    //! is only read.
    std::vector<std::pair<FbValue, FbValue>> ParesSemFiltro(const TField &pCampo, const TField &pOutro) const;
    //! The text in pCampoTexto of the whole list's first row whose pCampoChave holds pChave (as
    //! ContemSemFiltro compares); empty when none does. The cursor does not move.
    QString TextoSemFiltro(const QString &pCampoChave, const QString &pChave, const QString &pCampoTexto) const;

protected:
    void initNewRecord() override;
    void doClose() override;

private:
    //! The first row of the whole list that holds these texts in these fields; null when none does.
    const dataset_internal::Record *linhaSemFiltro(const QStringList &pCampos, const QStringList &pValores) const;

    QSet<int> m_admitidos;
    bool m_programado = false;
    int m_proximo = 0;
    TField *m_recId = nullptr;
};

//! A lookup-combo editor definition: the list, its key field, the drop-down columns and the column
//! shown in the edit box.
struct TDefinicaoLookup
{
    QString Nome;
    QString Lista;
    QString CampoChave;
    QStringList Colunas;
    QString CampoExibido;
};

//! The lookup data module: the in-memory lookup lists ("mdt" + name) with their data sources
//! ("dts" + name) and editor definitions ("LookUp" + name), filled once from the stored lists, the
//! layout's reference tables and the database, the programmed filters of the forms and the three
//! lists in which the maintenance forms keep the filters of the lists while a form is shown.
class TDMCombos
{
public:
    //! Over the main data module (not owned; null: only stored and reference lists).
    explicit TDMCombos(TDM *pDM = nullptr);
    ~TDMCombos();
    TDMCombos(const TDMCombos &) = delete;
    TDMCombos &operator=(const TDMCombos &) = delete;

    //! Status texts of the start-up for the splash window.
    std::function<void(const QString &)> OnProgresso;

    //! Fills the lists ("Carregando combos..." on the splash) and creates the filter lists.
    void DataModuleCreate();
    //! Frees the filter lists.
    void DataModuleDestroy();
    //! Fills every list from the main module's layout and database.
    void CarregarTabelasAuxiliares();
    //! Fills the lists fed by the reference tables of a layout.
    void CarregarTabelasReferencia(const TContextoZET &pContexto);

    //! The lookup list of that name ("mdtCFOP"), or null.
    TMemData *Lista(const QString &pNome) const;
    //! A form's own view of a shared list: a copy of all its rows (whatever filter the shared
    //! list has), open, which the form may filter without the other forms seeing it; the shared
    //! lists are never filtered in place for one form. Null when there is no such list.
    std::unique_ptr<TMemData> VistaPropria(const QString &pNome) const;
    //! A code with its text in a list, read over the whole list ("3106200 - Belo Horizonte"); the
    //! code alone when the list lacks it.
    QString CodigoComTexto(const QString &pLista, const QString &pCampoChave, const QString &pCodigo, const QString &pCampoTexto) const;
    //! The data source of a list (by the list's name), or null.
    TDataSource *Fonte(const QString &pNomeLista) const;
    //! The data source of that component name ("dtsCFOP"), or null.
    TDataSource *FindDataSource(const QString &pNome) const;
    //! The editor definition of that name ("LookUpCFOP"), or null.
    const TDefinicaoLookup *LookUp(const QString &pNome) const;
    //! Every list, in creation order.
    const std::vector<std::unique_ptr<TMemData>> &Listas() const noexcept { return m_listas; }
    //! The names of the lists a reference table of that name feeds, in the module's routing order.
    static QStringList ListasDaTabela(const QString &pTabela);

    // --- Programmed filters -------------------------------------------------------------------
    //! The CFOPs of a model and direction (0 entries, 1 exits), and CFOP 0.
    void FiltrarCFOPMDataSet(TMemData &MDataSet, int Operacao, const QString &Cod_mod);
    //! The same, leaving out the CFOPs of the list.
    void FiltrarCFOPMDataSet(TMemData &MDataSet, int Operacao, const QStringList &lista, const QString &Cod_mod);
    //! The rows whose CODIGOALFA is one of the 2-character codes ("01;55;04").
    void FiltrarCodigoAlfaMDataSet(TMemData &MDataSet, const QString &Codigos);
    //! The same with codes of Size characters.
    void FiltrarCodigoAlfaSizeMDataSet(TMemData &MDataSet, const QString &Codigos, int Size);
    //! The rows whose field, as text, equals the value.
    void FiltrarCodigoMDataSet(TMemData &MDataSet, const QString &NomeCampo, const QString &ValorCampo);
    //! The rows whose field, as text, differs from the value.
    void RetirarCodigoMDataSet(TMemData &MDataSet, const QString &NomeCampo, const QString &ValorCampo);
    //! Every row again.
    void RetirarFiltroMDataSet(TMemData &MDataSet);
    //! Puts back a saved filter expression (none when empty).
    void RestaurarFiltroMDataSet(TMemData &MDataSet, const QString &Filtro);

    //! The operation code held in a CFOP complement: the 4 characters after the third ";" from
    //! the end; empty with fewer than three.
    static QString RecuperarCOPdaString(const QString &pComplemento);
    //! The document models of a CFOP complement ("01;55;04"); raises for fewer than 27 parts.
    static QString ModelosDoComplemento(const QString &pComplemento);

    //! Refills mdtParticipante from the open period's participants.
    void atualizaComboParticipante();

    // --- The open period's products -------------------------------------------------------------
    //! Every product column and "Descricao" (the description, " | ", the code).
    TClientDataSet &cdsProdutos() const;
    //! Period, code, description and "Descricao" of the products.
    TClientDataSet &mdtDescProd() const;
    //! Code and ANP code of the products.
    TClientDataSet &cdsCodANPProd() const;
    //! Closes and reopens cdsProdutos (for the period open now).
    void atualizaComboProduto();
    //! The parameter MOVIMENTO of a product dataset := the open period.
    void cdsProdutosBeforeOpen(TDataSet &DataSet);

    //! The filters of the lists while a maintenance form is shown (name=value entries).
    QStringList FiltrosTexto, FiltrosRegistros, FiltrosVazios;

private:
    TMemData &cria(const QString &pNome, std::initializer_list<TFieldDef> pCampos);
    void criaListas();
    void criaDefinicoes();
    void carregaTabela(const TTabelaReferencia &pTabela, const QString &pNome, const QString &pLista);
    void progresso(const QString &pTexto);
    void filtra(TMemData &MDataSet, const std::function<bool(TMemData &)> &pMostra);

    TDM *m_dm;
    std::unique_ptr<TTrioDataSet> m_produtos, m_descProd, m_codANP;
    std::vector<std::unique_ptr<TMemData>> m_listas;
    std::vector<std::unique_ptr<TDataSource>> m_fontes;
    QHash<QString, TMemData *> m_porNome;
    QHash<QString, TDataSource *> m_fontePorNome;
    QHash<QString, TDefinicaoLookup> m_definicoes;
};

} // namespace tavir
