#pragma once

#include "forms/framework/frm_gen_form.h"
#include "platform/dataset/data_set.h"

#include <QColor>
#include <QHash>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QKeyEvent;
class QLabel;
class QTabWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace tavir {

class TCampoZET;
class TContextoZET;
class TDataSetTableModel;
class TDM;
class TDMCombos;

//! The generic maintenance form: one dataset shown in a search grid and edited on the data page,
//! the same actions, keys, enabling by state, confirmation and error dialogs and exports for every
//! data-entry screen. The dataset's own handlers keep running: the form installs its handlers over
//! them while it is shown and hands them back when it closes.
class TFrmGenFormMan : public TfrmGenForm
{
    Q_OBJECT
public:
    explicit TFrmGenFormMan(QWidget *pPai = nullptr);
    ~TFrmGenFormMan() override;
    bool ehFormManutencao() const override { return true; }

    // --- What descendants place and use ---------------------------------------------------------
    QLabel *lblTitulo = nullptr;
    QTabWidget *PgcPage = nullptr;
    QWidget *TshDados = nullptr;
    QWidget *TshPesquisa = nullptr;
    QTableView *DbgPesquisa = nullptr;
    TDataSource DtsGenerico;
    TDataSource DtsGenericoConsulta;

    QAction *NavItemNovo, *NavItemAlterar, *NavItemExcluir, *NavItemConfirmar, *NavItemCancelar, *NavItemRefresh,
        *NavItemPesquisar, *NavItemSelecionar, *NavItemRetornar, *NavItemCopiarChave, *NavItemExportarExcell,
        *NavItemExportarCSV, *NavItemFechar;
    //! The record navigator's First, Prior, Next and Last (their menu twins follow them).
    QAction *NavPrimeiro, *NavAnterior, *NavProximo, *NavUltimo;

    //! The form's permission to use each action, as the resource left the items.
    bool flgPrimeiro = true, flgAnterior = true, flgProximo = true, flgUltimo = true;
    bool flgNovo = true, flgAlterar = true, flgExcluir = true, flgPesquisar = true, flgConfirmar = true,
         flgCancelar = true, flgFechar = true, flgSelecionar = true, flgVoltar = true;
    bool flgEnabled = true;
    bool EmPesquisa = false;
    bool FDeixarCDSAberto = false;
    bool FTerMDResult = false;
    bool FFirstPaint = true;
    QColor ColorEnabled{255, 255, 255}, ColorDisabled{243, 243, 243};
    QColor ColorKeyEnabled{255, 255, 255}, ColorKeyDisabled{243, 243, 243};

    //! The edited dataset (of DtsGenerico), or null.
    TDataSet *DataSetEditado() const { return DtsGenerico.DataSet(); }
    //! Binds a dataset as the resource would, taking over its events.
    void ligaDataSet(TDataSet *pDataSet);

    // --- Actions --------------------------------------------------------------------------------
    virtual void NavItemNovoClick();
    virtual void NavItemAlterarClick();
    virtual void NavItemExcluirClick();
    virtual void NavItemConfirmarClick();
    virtual void NavItemCancelarClick();
    virtual void NavItemRefreshClick();
    virtual void NavItemPesquisarClick();
    virtual void NavItemSelecionarClick();
    virtual void NavItemRetornarClick();
    virtual void NavItemFecharClick();
    virtual void NavItemCopiarChaveClick();
    virtual void NavItemExportarCSVClick();
    virtual void NavItemExportarExcellClick();
    virtual void dtsGenericoStateChange();
    //! Posts the row; true when the form may go on (posted, or nothing held it back), false when
    //! the row was not posted: it then stays in edit or insert with what was typed.
    virtual bool ConfirmaRegistro();
    //! True (after the warning) when the entry forbids changes to a blocked period that is open.
    virtual bool VerificaMovimentoBloqueado();
    //! Which actions are available: 1 browse, 2 editing, 3 search.
    void RegulaBotoes(int Modo);
    //! The navigator by position.
    void atualizaBotoesNavegador();

    // --- Filters of the lookup lists -------------------------------------------------------------
    //! Keeps the filters of the lists the form's lookup combos use, so every edit starts from
    //! the lists as they were when the form showed (one snapshot for the program).
    void SalvarFiltrosMemData(TDMCombos &DMFiltro);
    //! Puts those filters back.
    void RestaurarFiltrosMemData(TDMCombos &DMFiltro);

    // --- Exports of the search grid --------------------------------------------------------------
    //! Writes the visible columns and rows of the grid as ";"-separated Windows-1252 text.
    void exportaCSV(const QString &pArquivo);
    //! Writes them as an .xlsx workbook, a new sheet every 65000 rows; raises EInOutError.
    void exportaXlsx(const QString &pArquivo);
    //! Asks for the file to write (caption, filter, default suffix); empty when cancelled. Tests
    //! replace it.
    static std::function<QString(QWidget *, const QString &, const QString &, const QString &)> &EscolheArquivo();
    //! Opens a written file for viewing; tests replace it.
    static std::function<void(const QString &)> &AbreArquivo();

    // --- Editor services ------------------------------------------------------------------------
    //! Every data editor enabled and white while editing, disabled and grey otherwise; editors
    //! given another colour by their form are left alone.
    void passaEditores();
    //! Mask editors show their literals and take the length of their field's limits.
    void preparaEditores();
    //! The profile tag of a layout field (profile bits only when the record is valid).
    static int tagPerfil(const TCampoZET &pCampo, bool pRegistroValido);
    //! Tags every mask edit, lookup combo and date edit (and its caption label) with the profile
    //! tag of the layout field of its data field's name, found through one map of the fields.
    void aplicaTagsPerfil(const TContextoZET &pContexto, const std::function<bool(const QString &)> &pRegistroValido);
    //! Key editor entered: white while inserting, else grey and the focus moves on.
    void OnEnterIsInsert(QWidget *Sender);
    //! Key editor left: an empty key cancels the new row; a key that exists cancels it and puts
    //! the existing row in edit.
    void OnExitFindDuplicateKey(QWidget *Sender, QWidget *pNovoFoco);
    //! The filter text of the key of the new row ("(A = 'x') AND (B = 1)").
    static QString filtroDaChave(TDataSet &pDataSet, const QStringList &pCampos);
    //! The mask of a document field for its value: CNPJ or CPF by length, the former 14-digit
    //! inscription; other fields keep pMascara.
    static QString MascaraDocumento(const QString &pNomeCampo, const QString &pValor, const QString &pMascara);
    //! The inscription as the grid shows it: masked for the home state, unless "ISENTO".
    static QString textoIE(const QString &pValor, const QString &pUF);
    //! After-scroll with inscriptions: the "_IE" fields get the home state's mask when the "_UF"
    //! field reads "DV".
    void cdsGenericoAfterScrollcomIE(TDataSet &DataSet);

protected:
    void showEvent(QShowEvent *e) override;
    void closeEvent(QCloseEvent *e) override;
    bool eventFilter(QObject *o, QEvent *e) override;
    //! The keyboard map; true when the key was consumed.
    bool FormKeyDown(QKeyEvent *e);
    //! The dataset an entry names, from the catalogue's data module.
    virtual TDataSet *dataSetDaEntrada(const TConfigForm &pEntrada);
    //! Closing with pending edits answered "Sim": true when the form may close.
    virtual bool confirmaAoFechar();
    //! True when the consultation (or the edited dataset) has a row.
    virtual bool temLinhas() const;

    //! Leaves the search view for the data page.
    void saiDaPesquisa();
    //! The catalogue's main data module, or null.
    TDM *dm() const;
    //! RestaurarFiltrosMemData with the catalogue's filter module, when there is one.
    void restauraFiltros();

private:
    static constexpr int kEventos = 17;
    void criaRecursos();
    void tomaEventos(TDataSet &ds);
    void devolveEventos();
    bool editando() const;
    void ligaGrade(bool pLigar);
    void mostraErro(const QString &pTexto);
    bool pertence(QObject *o) const;

    std::array<TDataSet::TDataSetNotifyEvent, kEventos> m_salvos;
    TDataSet *m_dono = nullptr;
    TDataSetTableModel *m_modelo = nullptr;
    TBookmark BM;
    int m_ultimaTecla = 0;
    bool m_mostrado = false;
    QStringList m_mascarasIE;
};

} // namespace tavir
