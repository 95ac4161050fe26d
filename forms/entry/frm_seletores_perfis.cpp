/*
 * Builds four forms on the generic edit framework: pick lists for municipalities and NCM codes, an
 * editor for the file profile, and a view of the taxpayer's registration profiles. Each
 * constructor names the form and places editors on TshDados, binding the editable ones to
 * DtsGenerico through the entrada helpers. The overridden show and state-change handlers then
 * adjust actions, list position and grid columns. They call the base class first and tighten its
 * result, except that the municipality picker clears its list's filters before the base show.
 */
#include "forms/entry/frm_seletores_perfis.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"

#include <QAction>
#include <QGroupBox>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

//! The page's box layout, created when it has none.
QBoxLayout *caixaDaPagina(QWidget *pPagina)
{
    // A QWidget holds one layout at a time, so a box layout already on the page is reused and
    // later widgets join the same column.
    if (auto *c = qobject_cast<QBoxLayout *>(pPagina->layout()))
        return c;
    return new QVBoxLayout(pPagina);
}

//! The child tabs' place on the data page, below the fields.
void painelFilhosPerfil(QWidget *pPagina)
{
    // The same reuse-or-create rule as caixaDaPagina: the panel has to join the layout that
    // already carries the fields in order to land below them.
    auto *caixa = qobject_cast<QBoxLayout *>(pPagina->layout()) ? static_cast<QBoxLayout *>(pPagina->layout()) : new QVBoxLayout(pPagina);
    auto *pnl = new QWidget(pPagina);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    // Stretch factor 1 gives the panel the spare height, while widgets inserted with the default
    // factor of 0 keep to their own size.
    caixa->addWidget(pnl, 1);
}

// Both editing and inserting count, and a null dataset counts as not being edited, so callers can
// pass DataSetEditado() unchecked.
bool perfilEmEdicao(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

} // namespace

// --- Municipalities -----------------------------------------------------------------------------------

TfrmUFsMunicipios::TfrmUFsMunicipios(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmUFsMunicipios"));
    setWindowTitle(QStringLiteral("Municípios"));
    resize(700, 480);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    entrada::editor(p, f, TPosicao{0, 0}, QStringLiteral("UF"), QStringLiteral("dbeUF"), QStringLiteral("UF"));
    entrada::editor(p, f, TPosicao{1, 0}, QStringLiteral("Código Município"), QStringLiteral("dbeCODMUNICIPIO"),
                    QStringLiteral("CODMUNICIPIO"));
    entrada::editor(p, f, TPosicao{2, 0}, QStringLiteral("Município"), QStringLiteral("dbeDESCRICAO"), QStringLiteral("DESCRICAO"), TTipoEditor::mascara, 3);
    // The stretch takes the slack below the last field and keeps the editors together at the top
    // of the page.
    caixaDaPagina(TshDados)->addStretch(1);
    // The form works on its own view of the list, never on the catalogue's dataset (which the
    // framework would close and reopen): its grid's filters stay its own.
    Padrao.registraLista(QStringLiteral("mdtMunicipio1"));
    // Without the list the form is still built, only with no dataset linked to it.
    if (TMemData *lista = Padrao.lista(QStringLiteral("mdtMunicipio1")))
        ligaDataSet(lista);
    // A double click on a row does the same as the copy-key action, so it hands the code over and
    // closes the form too.
    connect(DbgPesquisa, &QTableView::doubleClicked, this, [this] { NavItemCopiarChaveClick(); });
}

TfrmUFsMunicipios::~TfrmUFsMunicipios() = default;

// Stores the current row's code in the configuration's ValorChaveCopiada and closes. If there is
// no configuration, no open dataset, no row or no CODMUNICIPIO field, the form still closes and
// ValorChaveCopiada keeps its earlier value.
void TfrmUFsMunicipios::NavItemCopiarChaveClick()
{
    TConfigForm *cfg = Configuracoes();
    TDataSet *ds = DataSetEditado();
    if (cfg && ds && ds->Active() && !ds->IsEmpty())
        if (const TField *codigo = ds->FindField(QStringLiteral("CODMUNICIPIO")))
            cfg->ValorChaveCopiada = QVariant(codigo->DisplayText());
    // Set before close(), so the flag is already in place while the close is being handled.
    FDeixarCDSAberto = true;
    close();
}

// Leaves without choosing: the same close as NavItemCopiarChaveClick, but ValorChaveCopiada is not
// touched.
void TfrmUFsMunicipios::NavItemRetornarClick()
{
    FDeixarCDSAberto = true;
    close();
}

// Qt can send more than one show event to the same window, so m_mostrado limits the setup to the
// first. The filters are cleared before the base class shows the form, the actions and columns are
// set after it.
void TfrmUFsMunicipios::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    if (primeira) {
        FDeixarCDSAberto = true;
        // Every municipality, whatever UF another form restricted the list to.
        if (TMemData *lista = Padrao.lista(QStringLiteral("mdtMunicipio1"))) {
            // Both the programmed restriction and the filter switch are reset before First(), so
            // the cursor lands on the first row of the full list and not of a restricted one.
            lista->LimparFiltroProgramado();
            lista->setFiltered(false);
            lista->First();
        }
    }
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira)
        return;
    m_mostrado = true;
    // The edit group may be absent, hence the test before hiding it.
    if (GrpEdicao)
        GrpEdicao->setVisible(false);
    NavItemSelecionar->setEnabled(false);
    NavItemPesquisar->setEnabled(false);
    // Each pair is a field name and the heading it gets in the search grid.
    mostraColunasRotuladas(DbgPesquisa, {{QStringLiteral("UF"), QStringLiteral("UF")},
                                         {QStringLiteral("CODMUNICIPIO"), QStringLiteral("Código Município")},
                                         {QStringLiteral("DESCRICAO"), QStringLiteral("Município")}});
}

// --- NCM -------------------------------------------------------------------------------------------

TfrmNCM::TfrmNCM(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmNCM"));
    setWindowTitle(QStringLiteral("Nomenclatura Comum do MERCOSUL (NCM)"));
    resize(760, 480);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    entrada::editor(p, f, TPosicao{0, 0}, QStringLiteral("Código"), QStringLiteral("dbeCODIGOALFA"), QStringLiteral("CODIGOALFA"));
    entrada::editor(p, f, TPosicao{1, 0}, QStringLiteral("Descrição"), QStringLiteral("dbeDESCRICAO"), QStringLiteral("DESCRICAO"),
                    TTipoEditor::mascara, 3);
    caixaDaPagina(TshDados)->addStretch(1);
    // The form is linked to the list as Padrao hands it out; if there is none, showEvent finds its
    // dataset missing and skips the positioning.
    if (TMemData *lista = Padrao.lista(QStringLiteral("mdtNCM")))
        ligaDataSet(lista);
    FDeixarCDSAberto = true;
    // The picker cannot change the list.
    flgNovo = flgAlterar = flgExcluir = flgConfirmar = flgCancelar = false;
}

TfrmNCM::~TfrmNCM() = default;

// Returns a reference to a function-local static, so one text is shared by every instance and can
// be set before any picker exists. It lasts until a caller replaces it; a blank one means starting
// on the first row. It is read on a picker's first show, so a later change does not move a picker
// already shown.
QString &TfrmNCM::CodigoInicial()
{
    static QString codigo;
    return codigo;
}

// Positions the list after the base show, and only the first time, so showing the form again keeps
// the row the user had reached.
void TfrmNCM::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira)
        return;
    m_mostrado = true;
    if (TDataSet *ds = DataSetEditado()) {
        // The dataset has to be open before it can be searched or moved.
        if (!ds->Active())
            ds->Open();
        const QString codigo = CodigoInicial().trimmed();
        // Locate runs only for a non-blank code, and First() is the fallback for a blank or
        // unknown one. For example, " 0101 " is searched as "0101"; if no CODIGOALFA equals it,
        // ignoring case, the list starts at its first row.
        if (codigo.isEmpty() || !ds->Locate(QStringLiteral("CODIGOALFA"), FbValue(codigo), loCaseInsensitive))
            ds->First();
    }
    // Comes after the base show, so whatever state that gave the action is overridden.
    NavItemNovo->setEnabled(false);
    // The picker opens on its list (the items page the edit form shows first has none).
    if (EstadoDataSet() == 4 && PgcPage->currentWidget() != TshPesquisa)
        NavItemPesquisarClick();
    mostraColunasRotuladas(DbgPesquisa,
                           {{QStringLiteral("CODIGOALFA"), QStringLiteral("Código")}, {QStringLiteral("DESCRICAO"), QStringLiteral("Descrição")}});
}

// --- File profile and markers -----------------------------------------------------------------------

TFrmIdentificacaoPerfil::TFrmIdentificacaoPerfil(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmIdentificacaoPerfil"));
    setWindowTitle(QStringLiteral("Perfil e marcadores"));
    resize(900, 620);
    TDataSource *f = &DtsGenerico;
    auto *grupo = new QGroupBox(QStringLiteral("Perfil do Arquivo"), TshDados);
    grupo->setObjectName(QStringLiteral("grpPerfilArquivo"));
    // Index 0 keeps the group above anything else already in the page's layout.
    caixaDaPagina(TshDados)->insertWidget(0, grupo);
    // Constructing the layout with the group as parent installs it, so it is in place before the
    // editors are added.
    new QVBoxLayout(grupo);
    // One row of the table below: the field name without its T101_ prefix, the label, and the name
    // of the lookup that lists the field's values.
    struct Campo
    {
        const char *campo, *rotulo, *lookup;
    };
    // The order here is the order on screen. A new field needs only a new row: IND_ARQ, for
    // instance, yields the field T101_IND_ARQ, the editor dbeIND_ARQ and the combo dlcIND_ARQ.
    const Campo campos[] = {
        {"IND_ARQ", "Conteúdo do Arquivo", "LookUpIndConteudoArquivo"},
        {"IND_EF", "Indicador de Escrituração Fiscal", "LookUpIndEscritFiscal"},
        {"IND_EC", "Indicador de Escrituração Contábil", "LookUpIndEscritContabil"},
        {"IND_ED", "Tipo de Entrada de dados", "LookUpIndEntradaDados"},
        {"IND_RI", "Indicador do Registro de Inventário", "LookUpSim_Nao"},
        {"IND_RIDF_F", "Indicador do Registro de Impressão", "LookUpSim_Nao"},
        {"IND_ST", "Substituição Tributária", "LookUpSim_Nao"},
        {"IND_RUDF", "Indicador do Registro de Utilização", "LookUpSim_Nao"},
        {"IND_LMC_F", "Indicador do Livro de Movimentação de Combustíveis", "LookUpSim_Nao"},
        {"IND_RV", "Indicador do Livro de Controle de Veículos", "LookUpSim_Nao"},
        {"IND_ISS", "Indicador de atividade sujeita ao ISS", "LookUpSim_Nao"},
        {"IND_ICMS", "Indicador de atividade sujeita ao ICMS", "LookUpSim_Nao"},
        {"IND_IPI", "Indicador de atividade sujeita ao IPI", "LookUpSim_Nao"},
    };
    int linha = 0;
    // Each entry fills one line of the group, from 0 to 12, with a text editor in column 0 and a
    // combo in column 1. Both are bound to the same field, so typing a code and picking its
    // meaning change the same value.
    for (const Campo &c : campos) {
        const QString campo = QStringLiteral("T101_") + QLatin1String(c.campo);
        // Labels carry accents and so go through fromUtf8; field and lookup names are plain ASCII,
        // for which QLatin1String is enough.
        entrada::editor(grupo, f, TPosicao{linha, 0}, QString::fromUtf8(c.rotulo), QStringLiteral("dbe") + QLatin1String(c.campo), campo);
        TDBLookupComboBox *l =
            entrada::lookup(grupo, f, TPosicao{linha, 1}, QString(), QStringLiteral("dlc") + QLatin1String(c.campo), campo, 3);
        Padrao.ligaLookup(l, QLatin1String(c.lookup));
        ++linha;
    }
    // Added after the group, so the child tabs' panel ends up below it.
    painelFilhosPerfil(TshDados);
}

TFrmIdentificacaoPerfil::~TFrmIdentificacaoPerfil() = default;

// Shared by the state handler and showEvent. Each calls it after its base version, because a call
// made earlier could be undone by the base class.
void TFrmIdentificacaoPerfil::travaNovoExcluir()
{
    NavItemNovo->setEnabled(false);
    NavItemExcluir->setEnabled(false);
}

void TFrmIdentificacaoPerfil::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    travaNovoExcluir();
}

// Has no first-show test: locking the actions and naming the columns can be repeated without harm.
void TFrmIdentificacaoPerfil::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    travaNovoExcluir();
    mostraColunasRotuladas(Itens.DbgTableItensView[0],
                           {{QStringLiteral("T107_COD_BF_ICMS"), QStringLiteral("ICMS")}, {QStringLiteral("T107_COD_BF_ISS"), QStringLiteral("ISS")}});
}

// --- Registration profiles --------------------------------------------------------------------------

TFrmPerfilContribuinte::TFrmPerfilContribuinte(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmPerfilContribuinte"));
    setWindowTitle(QStringLiteral("Perfil Cadastral"));
    resize(760, 460);
    TDataSource *f = &DtsGenerico;
    auto *ident = new QGroupBox(QStringLiteral(" Identificação "), TshDados);
    ident->setObjectName(QStringLiteral("grpIdentificacao"));
    auto *perfil = new QGroupBox(QStringLiteral("Perfil"), TshDados);
    perfil->setObjectName(QStringLiteral("grpPerfil"));
    auto *caixa = caixaDaPagina(TshDados);
    // The taxpayer's data go on top and the profile below them; the stretch after both absorbs the
    // remaining height.
    caixa->insertWidget(0, ident);
    caixa->insertWidget(1, perfil);
    caixa->addStretch(1);
    new QVBoxLayout(ident);
    new QVBoxLayout(perfil);
    // These four boxes get no data source, unlike the profile editors further down. They change
    // only when mostraContribuinte writes to them.
    txtCNPJ = entrada::caixa(ident, TPosicao{0, 0}, QStringLiteral("CNPJ/MF"), QStringLiteral("txtCNPJ"));
    txtIE = entrada::caixa(ident, TPosicao{0, 1}, QStringLiteral("Insc. Estadual"), QStringLiteral("txtIE"));
    txtCPF = entrada::caixa(ident, TPosicao{0, 2}, QStringLiteral("CPF"), QStringLiteral("txtCPF"));
    txtNOME_EMPR = entrada::caixa(ident, TPosicao{1, 0}, QStringLiteral("Nome Empresarial"), QStringLiteral("txtNOME_EMPR"), 3);
    entrada::editor(perfil, f, TPosicao{0, 0}, QStringLiteral("Código Pefil"), QStringLiteral("dbeCODIGO_PERFIL"), QStringLiteral("CODIGO_PERFIL"));
    entrada::editor(perfil, f, TPosicao{0, 1}, QStringLiteral("Check Registro"), QStringLiteral("dbeCHECKREG"), QStringLiteral("CHECKREG"));
    entrada::editor(perfil, f, TPosicao{1, 0}, QStringLiteral("Perfil"), QStringLiteral("dbePERFIL"), QStringLiteral("PERFIL"));
    entrada::editor(perfil, f, TPosicao{2, 0}, QStringLiteral("Data Inicial"), QStringLiteral("dbeDATA_INICIAL"), QStringLiteral("DATA_INICIAL"),
                    TTipoEditor::data);
    entrada::editor(perfil, f, TPosicao{2, 1}, QStringLiteral("Data Final"), QStringLiteral("dbeDATA_FINAL"), QStringLiteral("DATA_FINAL"),
                    TTipoEditor::data);
}

TFrmPerfilContribuinte::~TFrmPerfilContribuinte() = default;

// Copies the taxpayer's row from the data module's cdsContribuinte into the four unbound boxes. It
// overwrites all four each time, so a value from an earlier show does not linger.
void TFrmPerfilContribuinte::mostraContribuinte()
{
    TClientDataSet &c = Padrao.dm().cdsContribuinte;
    // Gives an empty text when the dataset is closed or has no row, when the field does not exist,
    // or when its value is null; otherwise the trimmed value.
    const auto t = [&c](const char *n) {
        const TField *f = c.Active() && !c.IsEmpty() ? c.FindField(QLatin1String(n)) : nullptr;
        return f && !f->IsNull() ? f->AsString().trimmed() : QString();
    };
    txtCNPJ->setText(t("CNPJ"));
    txtIE->setText(t("IE"));
    txtCPF->setText(t("CPF"));
    txtNOME_EMPR->setText(t("NOME_EMPR"));
}

void TFrmPerfilContribuinte::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    // The profiles are read only: an edit goes back to browsing at once.
    if (perfilEmEdicao(DataSetEditado()) && !m_cancelando) {
        // Cancelling changes the dataset's state again and can re-enter this handler. The flag
        // stops that inner call from cancelling a second time and is lowered once the cancel
        // returns.
        m_cancelando = true;
        NavItemCancelarClick();
        m_cancelando = false;
    }
    // Last in the handler, so neither the base class nor the cancel above can leave one of these
    // actions enabled.
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh})
        a->setEnabled(false);
}

void TFrmPerfilContribuinte::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    mostraContribuinte();
    mostraColunasRotuladas(DbgPesquisa, {{QStringLiteral("CONTRIBUINTE"), QString()},
                                         {QStringLiteral("PERFIL"), QStringLiteral("Perfil")},
                                         {QStringLiteral("DATA_INICIAL"), QStringLiteral("Data Inicial")},
                                         {QStringLiteral("DATA_FINAL"), QStringLiteral("Data Final")}});
    // The state handler runs on a change of state, which a show need not bring, so the actions are
    // switched off here as well.
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh})
        a->setEnabled(false);
}

} // namespace tavir
