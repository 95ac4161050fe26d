#pragma once

#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form.h"
#include "platform/dataset/data_set.h"
#include "platform/ui/dialogos.h"

#include <QColor>
#include <QHash>
#include <QSet>
#include <QString>

#include <array>
#include <functional>

class QAction;
class QKeyEvent;
class QLabel;
class QLineEdit;
class QIdentityProxyModel;
class QMoveEvent;
class QTabWidget;
class QTableView;
class QToolButton;
class QVBoxLayout;

namespace tavir {

class TCampoZET;
class TContextoZET;
class TDataSetTableModel;
class TModeloFiltroGrade;
class TDM;
class TDMCombos;
class TDBLookupComboBox;
struct TLegendaTitulo;

//! What one instruction of a caller asks of a maintenance form.
enum class TTipoParametro { tpIndefinido = 0, tpFiltro = 1, tpEDDetail = 2, tpEDLocate = 3, tpStatusDS = 4, tpCalculo = 5 };
//! Why the calculation hook runs.
enum class TTipoCalculo { tcRegistro, tcCampo, tcFilho };
//! Recomputes dependent data after a confirmation (the parent's totals from its children...).
using TCalculo = std::function<void(TTipoCalculo Tipo, TDataSet *DataSetPai, TDataSet *DataSetFilho01, TDataSet *DataSetFilho02)>;

//! One instruction a caller gives a maintenance form before showing it.
struct TRecParGenFormMan
{
    TTipoParametro TipoParametro = TTipoParametro::tpIndefinido;
    //! When not blank the form pushes a title of its own; receives the title used.
    QString Titulo;
    //! "DM": the dataset to filter is the data module's; else one of the form's.
    QString LocalDataSet;
    QString DataSetName;
    QString Filter;
    QString SQL;
    //! Receive the dataset's previous filter text and filtered flag.
    QString Aux;
    bool Flg = false;
    QString NomeCDSPai;
    std::vector<TConfigFilhos> DetalheFilhos;
    bool MostrarItems = false;
    bool MostrarObs = false;
    //! Start state of a state instruction: 1 insert, 2 edit, 4 query.
    int Estado = 0;
    bool TerMDResult = false;
    TCalculo Calculo;
    TDataSet *CalculoFilho01 = nullptr;
    TDataSet *CalculoFilho02 = nullptr;
    //! The row a locate instruction goes to; without field names, the record number RecNo.
    TChaveBusca ChaveBusca;
    int RecNo = 0;
};
using TParGenFormMan = std::vector<TRecParGenFormMan>;

//! The calculation hook in force (one for all maintenance forms).
struct THookCalculo
{
    TCalculo Calculo;
    TDataSet *Pai = nullptr, *Filho01 = nullptr, *Filho02 = nullptr;
    bool Definido = false;
};

//! What a data editor is bound to.
struct TSenderInfo
{
    QString DataField;
    TDataSet *DataSet = nullptr;
    TField *Field = nullptr;
    QObject *Owner = nullptr;
    int Tag = 0;
};

//! An editor with a special mask, with its previous enter and exit handlers.
struct TStructEDMascara
{
    TField *Field = nullptr;
    QWidget *Edit = nullptr;
    std::function<void()> Enter, Exit;
    QString EditMask;
};
using TArrStructEDMascara = std::vector<TStructEDMascara>;

//! A field whose code reads through a lookup list, declared by a form: the list and its key and
//! shown columns; a list that depends on another field of the same row (municipalities by UF)
//! names that field and the list's column compared with it; Admite keeps only some keys.
struct TLookupCampo
{
    QString Campo;
    QString Lista;
    QString CampoChave;
    QString CampoExibido = QStringLiteral("DESCRICAO");
    //! The editor's data source; the form's DtsGenerico when null.
    TDataSource *Fonte = nullptr;
    QString CampoFiltro{};
    QString ColunaFiltro{};
    std::function<bool(const QString &pChave)> Admite{};
    //! The user chooses from a list beside the code (typing searches it); else the box shows the
    //! code's meaning in place of the code.
    bool Escolha = true;
};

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
    //! The search grid's filter (its value lists, date ranges and custom conditions per column).
    TModeloFiltroGrade *FiltroGrade = nullptr;
    //! One column of the search grid: a field as the dataset shows it, or, with a text, a column
    //! of what the field's code means (the participant's name, the model's short name), captioned.
    struct TColunaPesquisa
    {
        QString Campo;
        QString Titulo;
        std::function<QString(const QString &)> Texto;
    };
    //! The search grid shows these columns, in this order, and no other; kept when its rows are
    //! read again.
    void colunasPesquisa(const QList<TColunaPesquisa> &pColunas);
    //! Adds to the search grid, after the fields' columns, a column computed from a field: its
    //! caption, and its text from the text the field shows in the row (the column's filter and
    //! the exports take that text).
    void AdicionaColunaPesquisa(const QString &pCampo, const QString &pTitulo, std::function<QString(const QString &)> pTexto);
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
    //! Set by parameters that ask for the item tabs or the observation tab.
    bool UsarTabItems = false, UsarTabOBS = false;
    //! The after-scroll of the edited dataset also sets the home state's inscription mask.
    bool AfterScrollComIE = false;
    //! The navigation groups: on a short form only one of them is open at a time.
    QToolButton *GrpEdicao = nullptr, *GrpOrdemFiltro = nullptr;

    //! The instructions of the caller, read at the first paint.
    TParGenFormMan &Parametro() noexcept { return FParGenFormMan; }
    void setParametro(const TParGenFormMan &p) { FParGenFormMan = p; }
    bool TerMDResult() const noexcept { return FTerMDResult; }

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
    //! The caller's instructions: titles, filters, locate, start state, calculation hook.
    virtual void ProcessaParametros();
    //! The catalogue entry's title, filter, locate and start state.
    virtual void AplicaConfiguracoes();
    //! Gives the datasets filtered by the instructions their previous filters back.
    virtual void RestauraFiltrosParametros();
    //! Opens the period list and goes to period Movimento (0: the open one).
    virtual void ReabreCdsMovimento(int Movimento);
    //! The document mask of the editor's field from its value (see the static form).
    virtual void MascaraDocumento(QObject *Sender, TField *Field, QString &Mascara, TStructEDMascara &EDMascara);
    //! The binding and the tag of a data editor.
    static void GetSenderInfo(QObject *Sender, TSenderInfo &Info);
    //! The calculation hook in force.
    static THookCalculo &CalculoEmVigor();
    //! Opens the environment settings (Ctrl+Shift+Home): the environment window unless set otherwise.
    static std::function<void(QWidget *)> &MostraConfiguracoesAmbiente();
    //! The support address the locate error asks the user to write to (a program setting).
    static QString &EmailSuporte();
    //! The entry of the form that last opened the mask form, which that form reads.
    static TConfigForm *&ConfigFormMascara();
    //! Opens the catalogue's mask entry filtered on this form's table; the error text, empty when
    //! it opened. The data module's mask controller calls it.
    Q_INVOKABLE QString abreFormularioMascara(QObject *Owner);
    //! The bounds of a maintenance form over the main window's data area: the panel's top-left;
    //! its width + 2 edges - 5; its height + the status bar's - 20, and the menu bar's and a
    //! caption's when the window has a menu bar.
    static QRect limitesNaAreaDeDados(const TAreaFormDados &pArea, int pBorda, int pLegenda);
    //! Takes the main window's data area (the rectangle is stored on the way); keeps the size
    //! without a main window.
    void posicionaNaAreaDeDados();
    //! On a form at most 530 high, opening or closing one group sets the other the opposite way.
    void GrpEdicaoExpanded(QToolButton *Sender);
    //! The dataset of that name among the form's own components (edited, consulted, registered).
    TDataSet *FindDataSetProprio(const QString &pNome) const;
    //! Makes a dataset of the form findable by its name.
    void registraDataSet(TDataSet &pDataSet) { m_proprios.push_back(&pDataSet); }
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
    virtual void exportaCSV(const QString &pArquivo);
    //! Writes them as an .xlsx workbook, a new sheet every 65000 rows; raises EInOutError.
    virtual void exportaXlsx(const QString &pArquivo);
    //! Asks for the file to write (caption, filter, default suffix); empty when cancelled. Tests
    //! replace it.
    static std::function<QString(QWidget *, const QString &, const QString &, const QString &)> &EscolheArquivo();
    //! Opens a written file for viewing; tests replace it.
    static std::function<void(const QString &)> &AbreArquivo();

    // --- Declared lookups -------------------------------------------------------------------------
    //! Beside the editor of each declared field, a list of the codes' meanings bound to the same
    //! field ("dlc" + the field's name, or pPrefixo + the field's name): choosing in it stores
    //! the code, the code typed shows its meaning, a dependent list follows its field. Returns
    //! the lists made, in the order declared (null where no editor of that field exists).
    QList<TDBLookupComboBox *> ligaLookups(TDMCombos &pCombos, const std::vector<TLookupCampo> &pLookups,
                                           const QString &pPrefixo = QStringLiteral("dlc"));
    //! The search grid shows the meaning of the codes of these fields in place of the codes.
    void significadosNaPesquisa(TDMCombos &pCombos, const std::vector<TLookupCampo> &pLookups);
    //! The lookups every search grid applies by the field's name (with or without its table's
    //! prefix): municipality, signer function, fuel and immunity indicators, country, situation.
    static const std::vector<TLookupCampo> &LookupsPadrao();
    //! The (text, key) pairs of a whole lookup list, whatever filter a form has put on it now.
    static QList<QPair<QString, QString>> itensDaLista(TDMCombos &pCombos, const TLookupCampo &pLookup,
                                                       const QString &pValorFiltro = QString());

    // --- Editor services ------------------------------------------------------------------------
    //! Every data editor enabled and white while editing, disabled and grey otherwise; editors
    //! given another colour by their form are left alone.
    void passaEditores();
    //! Mask editors show their literals and take the length of their field's limits; every line
    //! box shows its whole value (garanteValorInteiro).
    void preparaEditores();
    //! The widest a box grows to show its value: half a maximised window's page.
    static constexpr int kLarguraMaximaDoValor = 560;
    //! The box grows to a value wider than itself (up to 40 characters), now and whenever it changes.
    static void garanteValorInteiro(QLineEdit &pCaixa);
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
    //! The grid's text of a cell of the inscription column: masked when the row's state is "DV".
    QString DbgTableViewIEGenericGetDisplayText(int pLinha, const QString &AText) const;
    //! After-scroll of the edited dataset: its own handler, then the navigator.
    virtual void cdsGenericoAfterScroll(TDataSet &DataSet);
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
    //! A dataset of the catalogue's data module by name, or null.
    virtual TDataSet *dataSetDoModulo(const QString &pNome) const;
    //! The locate error's request to write to support.
    virtual QString emailSuporte() const;
    void moveEvent(QMoveEvent *e) override;
    //! Closing with pending edits answered "Sim": true when the form may close.
    virtual bool confirmaAoFechar();
    //! True when dropping the row being edited would lose what was typed (a new or changed row).
    virtual bool temAlteracaoPendente() const;
    //! Asks what becomes of the row being edited before it would be dropped: Sim confirms it, Nao
    //! drops it, Cancelar goes on editing.
    virtual TRespostaMensagem perguntaRegistroPendente();
    //! Esc while editing: a row with something typed is dropped only after the question; an
    //! untouched one is cancelled.
    void cancelaPorEsc();
    //! True when the consultation (or the edited dataset) has a row.
    virtual bool temLinhas() const;

    //! Leaves the search view for the data page.
    void saiDaPesquisa();
    //! The catalogue's main data module, or null.
    TDM *dm() const;
    //! The legend the layout's description of a column's field carries ("…: 0 à vista; 1 a prazo");
    //! one without meanings when it carries none or the column is no layout field's.
    const TLegendaTitulo &legendaDoLeiaute(const QString &pCampo) const;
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

    //! Filters a dataset for an instruction or the entry; false when the rest must be skipped.
    bool filtraDataSet(TDataSet *pDataSet, const QString &pNome, const QString &pFiltro, QString *pAux, bool *pFlg);
    //! Locates the entry's or an instruction's row; true when found.
    bool localiza(const TChaveBusca &pChave);
    void vaiParaRegistro(int pRecNo);
    void empilhaTitulo(const QString &pTitulo);
    void ligaColunaIE();

    TParGenFormMan FParGenFormMan;
    std::vector<TDataSet *> m_proprios;
    //! The datasets the instructions filtered, with their previous filter and flag.
    struct FiltroAnterior
    {
        TDataSet *DataSet;
        QString Filtro;
        bool Filtrado;
    };
    std::vector<FiltroAnterior> m_filtrosParametros;
    //! The hook that was in force when this form took over (given back when it closes).
    THookCalculo m_hookSalvo;
    bool m_hookGuardado = false;
    //! The title entries this form added to the catalogue's chain.
    int m_titulosEmpilhados = 0;
    //! The dataset's row shown in a row of the search grid.
    int linhaDataSet(int pLinhaGrade) const;
    QIdentityProxyModel *m_proxy = nullptr;
    QString m_campoIE, m_campoUF;
    //! The meaning of a code of a search-grid field, by the field's name.
    QHash<QString, std::function<QString(const QString &)>> m_significadosPesquisa;
    QSet<QString> m_semSignificado;
    //! The dataset's columns a form named for its search (an internal key among them shows).
    QSet<QString> m_colunasNomeadas;
    //! The meaning of a search-grid field's codes, the standard lookups found by its name; null
    //! for a field without one.
    const std::function<QString(const QString &)> *significadoPesquisa(const QString &pCampo);
    std::array<TDataSet::TDataSetNotifyEvent, kEventos> m_salvos;
    TDataSet *m_dono = nullptr;
    TDataSetTableModel *m_modelo = nullptr;
    TBookmark BM;
    int m_ultimaTecla = 0;
    bool m_mostrado = false;
    QStringList m_mascarasIE;
};

} // namespace tavir
