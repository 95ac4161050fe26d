#pragma once

#include "forms/framework/frm_gen_form_man_edit_obs.h"

#include <QAbstractTableModel>
#include <QHash>

#include <functional>

#include <vector>

class QGroupBox;
class QLabel;
class QLineEdit;
class QTableView;

namespace tavir {

class TDataSetTableModel;
class TDBEdit;
class TMemData;
class TfrmAjusteItensDocumento;

//! The item grid's columns over the item dataset: a status picture, the special indicator as a
//! check box ("2" checked, "1" not) and plain columns, some of them editable. Every change typed
//! in a cell is handed to the form, which marks the item as adjusted by hand.
class TModeloItensAjuste : public QAbstractTableModel
{
    Q_OBJECT
    friend class TfrmAjusteItensDocumento;

public:
    enum class TTipoColuna { Status, Marca, Texto };
    struct TColuna
    {
        QString Campo;
        QString Titulo;
        TTipoColuna Tipo = TTipoColuna::Texto;
        bool Editavel = false;
        //! The text shown for the field's text (a code with its description); none: the field's text.
        std::function<QString(const QString &)> Descricao = {};
    };

    TModeloItensAjuste(TfrmAjusteItensDocumento &pForm, TDataSource *pFonte, std::vector<TColuna> pColunas, QObject *pPai = nullptr);

    int rowCount(const QModelIndex &pPai = QModelIndex()) const override;
    int columnCount(const QModelIndex &pPai = QModelIndex()) const override;
    QVariant data(const QModelIndex &pIndice, int pPapel = Qt::DisplayRole) const override;
    QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &pIndice) const override;
    bool setData(const QModelIndex &pIndice, const QVariant &pValor, int pPapel = Qt::EditRole) override;

    //! The column of a field (the first one over it), -1 when none.
    int coluna(const QString &pCampo, TTipoColuna pTipo = TTipoColuna::Texto) const;
    const std::vector<TColuna> &Colunas() const noexcept { return m_colunas; }
    //! The picture of the check column's header: 0 after all were set to 1, 1 after all set to 2.
    int FiguraCabecalho = 0;
    //! The rows as the dataset shows them (moves the grid's row with the dataset).
    TDataSetTableModel &Base() noexcept { return *m_base; }

private:
    QModelIndex indiceBase(int pLinha, int pColuna) const;
    TfrmAjusteItensDocumento &m_form;
    TDataSetTableModel *m_base;
    std::vector<TColuna> m_colunas;
};

//! What the two item adjustment forms share: the document's header with the participant's and
//! the nature's displays, the item grid read-only until "&Alterar", the edits marking the items
//! "A", the all-items toggle of the special indicator and the confirmation that clears the
//! document's incentive mark when no item is left for it.
class TfrmAjusteItensDocumento : public TFrmGenFormManEditOBS
{
    Q_OBJECT
public:
    ~TfrmAjusteItensDocumento() override;

    // Header: "Operação", "Documento" and "Emitente/Remetente/Prestador".
    QGroupBox *grpOperacao = nullptr, *grpDocumento = nullptr, *grpParticipante = nullptr;
    TDBEdit *edtCodSit = nullptr, *edtDtDoc = nullptr, *edtCodNat = nullptr, *edtIndPgto = nullptr, *edtCodMod = nullptr,
            *edtSer = nullptr, *edtNumDoc = nullptr, *edtChvNFe = nullptr, *edtVlDoc = nullptr, *edtCodPart = nullptr;
    QLineEdit *edtDescricaoNatureza = nullptr;
    //! The descriptions of the situation, the payment and the model, from their lookup lists.
    QLineEdit *edtDescricaoSituacao = nullptr, *edtDescricaoPagamento = nullptr, *edtDescricaoModelo = nullptr;
    QLineEdit *edtNome = nullptr, *edtCNPJ = nullptr, *edtCPF = nullptr, *edtIE = nullptr, *edtUF = nullptr;
    //! The IE field's mask: "9999999-99;0; " for the home state, empty otherwise.
    QString MascaraIE;
    //! The left panel's hint (the first form only).
    QLabel *lblDica = nullptr;
    QTableView *cxGrid1 = nullptr;
    TModeloItensAjuste *ModeloItens = nullptr;
    TDataSource dtsItens;

    //! The item dataset (CdsDocNFItem of the data module), or null.
    TDataSet *ItensDocumento() const;

    void NavItemAlterarClick() override;
    void NavItemConfirmarClick() override;
    void NavItemCancelarClick() override;
    void dtsGenericoStateChange() override;
    void dtsGenericoDataChange(TField *Field) override;
    //! A click on a cell or a move to another row: the item in edit.
    void cxGrid1DBTableView1CellClick();
    void cxGrid1DBTableView1FocusedRecordChanged();
    //! A cell's value changed: the item is adjusted by hand.
    void cxGrid1DBTableView1EditChanged();
    //! The check column's header: every visible item to 1 or 2, alternately.
    void tvwArquivosSelecionadoHeaderClick();
    //! The participant's and the nature's displays of the current document.
    void atualizaExibicoes();
    //! The product's description of an item code (the period's product registry, else its
    //! incentivised-item registry); empty when unknown.
    QString descricaoItem(const QString &pCodigo) const;
    //! The CFOP with its description from the CFOP list, or the code alone.
    QString cfopComDescricao(const QString &pCfop) const;
    //! What the lookup definition pDefinicao ("LookUpIndPag") shows for a code; empty when the
    //! list or the code is unknown.
    QString descricaoLookup(const QString &pDefinicao, const QString &pCodigo) const;
    //! The CFOP list (mdtCFOP of the lookup module), or null.
    TMemData *listaCFOP() const;

protected:
    TfrmAjusteItensDocumento(bool pComCFOP, QWidget *pPai);
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

    //! The toggle of the header click, held by each form class for the program's life.
    virtual bool &SelecionarTodos() = 0;
    //! Whether the header click works now.
    virtual bool cabecalhoAtivo() const { return true; }
    //! The items the form shows and edits: the rows of the filtered item dataset.
    virtual void filtraItens() = 0;
    //! The item dataset reloaded after a cancel.
    virtual void recarregaItens() = 0;
    //! True when the current document has items for this form.
    bool temItens() const;
    void habilitaGrade(bool pHabilita);
    void itemEmEdicao();

    bool m_gravaEdicoes = false;
    bool m_primeiraPintura = true;

private:
    void montaCabecalho(QWidget *pPai);
    void atualizaDescricoesCodigos();
    void leDescricoes();
    QHash<QString, QString> m_descricoes;
};

//! "Nota Fiscal" (catalogue entries 270 to 273 and 265): the incentivised items of a pending
//! document (sub-apuração above 1) and whether each counts as incentivised for entries or exits.
class TfrmGIAFImportAJuste : public TfrmAjusteItensDocumento
{
    Q_OBJECT
public:
    explicit TfrmGIAFImportAJuste(QWidget *pPai = nullptr);
    //! Off when the program starts.
    static inline bool fSelecionarTodos = false;

protected:
    bool &SelecionarTodos() override { return fSelecionarTodos; }
    void filtraItens() override;
    void recarregaItens() override;
    void closeEvent(QCloseEvent *e) override;
};

//! "Itens Inconsistentes" (catalogue entry 302): the items of the documents the posting held back
//! as inconsistent with the entries already in the books; CFOP and rate editable too.
class TfrmItensInconsistentes : public TfrmAjusteItensDocumento
{
    Q_OBJECT
public:
    explicit TfrmItensInconsistentes(QWidget *pPai = nullptr);
    //! On whenever the form is created.
    static inline bool fSelecionarTodos = true;
    //! A click on the "CFOP" header and a change of sort order put the item in edit.
    void cxGrid1DBTableView1Column2HeaderClick();
    void cxGrid1DBTableView1DataControllerSortingChanged();

protected:
    bool &SelecionarTodos() override { return fSelecionarTodos; }
    bool cabecalhoAtivo() const override;
    void filtraItens() override;
    void recarregaItens() override;
    void showEvent(QShowEvent *e) override;
};

} // namespace tavir
