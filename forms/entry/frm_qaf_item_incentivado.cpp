/*
 * Puts four modal screens over the open period's incentivised items: edit one item, choose items
 * for the current sub-apuração, edit a benefit's amendment, and list items by benefit without
 * changing them. The selection grid queries the candidates into its own client dataset, corrects
 * them against the shared item dataset, which may hold moves not yet written, and on confirmation
 * moves the marked items through TAlteracoesItens. It opens the item form by leaving a code in the
 * static CodigoEntregue before the call; the form finds the item by it as it shows. Both work on
 * one item dataset, so a filter lifted or an edit begun by one is felt by the other.
 */
#include "forms/entry/frm_qaf_item_incentivado.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_generico.h"
#include "forms/entry/calculos/calculos_beneficios.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/entry/frm_qaf_sub_apuracao_beneficio.h"
#include "forms/entry/grade_filho_agrupada.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace tavir {

using namespace beneficios;

namespace {

// Joined with a semicolon, this field and the next form the key that Locate uses to find one item
// of one period.
const QString kItemMovimento = QStringLiteral("T000_MOVIMENTO");
const QString kItemCodigo = QStringLiteral("T829_COD_ITEM");
const QString kItens = QStringLiteral("CdsQAFItemIncentivado");
const QString kSubApuracoes = QStringLiteral("CdsQAFSubApuracaoBeneficio");

// A null dataset counts as not in edit, so callers can pass the result of a lookup unchecked.
bool itemEmEdicao(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

// The labels are read as UTF-8 because they carry accents; the field names are plain ASCII, so
// Latin-1 is enough for them.
QList<TColunaGrade> colunasItens(std::initializer_list<std::pair<const char *, const char *>> pColunas)
{
    QList<TColunaGrade> r;
    for (const auto &[campo, rotulo] : pColunas)
        r.append({QLatin1String(campo), QString::fromUtf8(rotulo)});
    return r;
}

// The grid belongs to pPai and its model is created under the grid, so the caller deletes neither.
// The data source is only referenced and has to outlive them or be detached.
QTableView *gradeSomenteLeitura(QWidget *pPai, const QString &pNome, TDataSource *pFonte)
{
    auto *g = new QTableView(pPai);
    g->setObjectName(pNome);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setModel(new TDataSetTableModel(pFonte, g));
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

//! The candidates' grid: the selection column as a check box over its 1 or 0, checked and
//! unchecked with a click, the other columns as the dataset gives them.
class TModeloCandidatos : public TDataSetTableModel
{
public:
    using TDataSetTableModel::TDataSetTableModel;

    // Recognises the selection column by its field name, not its position, so the columns can be
    // reordered without touching the overrides below. An invalid index is never the selection
    // column.
    bool marca(const QModelIndex &i) const
    {
        const TField *f = i.isValid() ? fieldAt(i.column()) : nullptr;
        return f && f->FieldName().compare(QLatin1String("CHECKBOX"), Qt::CaseInsensitive) == 0;
    }
    QVariant data(const QModelIndex &i, int pPapel) const override
    {
        if (!marca(i))
            return TDataSetTableModel::data(i, pPapel);
        // Exactly 1 shows as checked; anything else, such as 0 or a value that does not convert to
        // a number, shows as unchecked.
        if (pPapel == Qt::CheckStateRole)
            return TDataSetTableModel::data(i, ValorRole).toDouble() == 1 ? Qt::Checked : Qt::Unchecked;
        // No text for this column, otherwise the raw 1 or 0 would be drawn next to the check box.
        if (pPapel == Qt::DisplayRole || pPapel == Qt::EditRole)
            return {};
        return TDataSetTableModel::data(i, pPapel);
    }
    Qt::ItemFlags flags(const QModelIndex &i) const override
    {
        if (!marca(i))
            return TDataSetTableModel::flags(i);
        // Qt::ItemIsEditable is left out so that a click toggles the box and no text editor opens
        // over it.
        return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
    }
    // Writes a click straight into the dataset and posts it. Errors end in a message and a false
    // result, because an exception must not travel through Qt's event handling.
    bool setData(const QModelIndex &i, const QVariant &v, int pPapel) override
    {
        if (!marca(i))
            return TDataSetTableModel::setData(i, v, pPapel);
        TDataSet *ds = dataSource() ? dataSource()->DataSet() : nullptr;
        // Edit works on the dataset's current record, so the cursor is first brought to the
        // clicked row; if that fails nothing is written, as the mark would land on another item.
        if (pPapel != Qt::CheckStateRole || !ds || !ds->Active() || !setCurrentRow(i.row()))
            return false;
        try {
            ds->Edit();
            // Qt::Checked is 2 and is stored as 1; Qt::Unchecked is 0 and is stored as 0. The
            // field never receives Qt's own number.
            fieldAt(i.column())->setAsInteger(v.toInt() == Qt::Checked ? 1 : 0);
            ds->Post();
        } catch (const TavirError &e) {
            MessageBox(nullptr, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
            return false;
        }
        return true;
    }
};

//! Opens one of the form's queries for the open period (parameter named in the query).
void abreConsulta(TConsultaPeriodo &pConsulta, TSQLConnection &pConexao, const QString &pSql, const QString &pParametro, int pMovimento)
{
    // Closed first because the same query is opened again each time its form is shown. The command
    // text goes in before the parameter is looked up by name, and pParametro must be spelled as
    // the query names it.
    pConsulta.cds.Close();
    pConsulta.sqlds.setSQLConnection(&pConexao);
    pConsulta.sqlds.setCommandText(pSql);
    pConsulta.cds.setCommandText(pSql);
    pConsulta.cds.ParamByName(pParametro).setAsInteger(pMovimento);
    pConsulta.cds.Open();
}

//! The item's own fields a candidate row shows, read-only there.
constexpr const char *kCamposDoItem[] = {"T829_DESCR_ITEM", "T829_UNID"};

//! Brings the item's description and unit into the candidate row, past their read-only mark.
void copiaCamposDoItem(TDataSet &pCandidato, const TDataSet &pItem)
{
    pCandidato.Edit();
    for (const char *campo : kCamposDoItem) {
        TField &f = pCandidato.FieldByName(QLatin1String(campo));
        // The field is writable only for this one assignment; the mark goes back at once so that
        // the grid cannot type into it.
        f.setReadOnly(false);
        f.setValue(pItem.FieldByName(QLatin1String(campo)).Value());
        f.setReadOnly(true);
    }
    pCandidato.Post();
}

} // namespace

// --- Item form -----------------------------------------------------------------------------------------

QString &TfrmQAFItemIncentivado::CodigoEntregue()
{
    // One string for the whole program, returned by reference so that the opener can set it and
    // both sides can clear it. Empty means the form was opened without a particular item.
    static QString codigo;
    return codigo;
}

TfrmQAFItemIncentivado::TfrmQAFItemIncentivado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos), m_dm(pDM)
{
    setObjectName(QStringLiteral("frmQAFItemIncentivado"));
    setWindowTitle(QStringLiteral("Item Incentivado (PI)"));
    resize(760, 360);
    const QList<TDBEdit *> e = entrada::editores(TshDados, &DtsGenerico,
                                                 {{"T829_COD_ITEM", "Código"},
                                                  {"T829_DESCR_ITEM", "Descrição"},
                                                  {"T829_NBMSH", "NBM/SH"},
                                                  {"T829_UNID", "Unidade"},
                                                  {"T829_PCT_BF", "Incentivo (alíq. %)"},
                                                  {"T829_PRZ_BF", "Fruição (prazo)"}},
                                                 0, 2);
    // The positions follow the list above: 0 is T829_COD_ITEM and 4 is T829_PCT_BF. Reordering the
    // list means changing these indexes too; value() gives null beyond the end, which showEvent
    // checks for.
    edCOD_ITEM = e.value(0);
    edPCT_BF = e.value(4);
    // The stretch takes the spare height, keeping the editors together at the top of the page.
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
}

TfrmQAFItemIncentivado::~TfrmQAFItemIncentivado() = default;

// Finds the handed-over item and puts it in edit before the base class shows the form, so the base
// already meets the right record. The percentage and the disabled editors come afterwards, on top
// of whatever state the base left.
void TfrmQAFItemIncentivado::showEvent(QShowEvent *e)
{
    TDataSet *i = DataSetEditado() ? DataSetEditado() : dataSetDoModulo(kItens);
    const QString codigo = CodigoEntregue();
    if (i && !codigo.isEmpty()) {
        // The item handed over, wherever its sub-apuração: the list's filter does not hold it back.
        i->setFiltered(false);
        if (i->Locate(kItemMovimento + QLatin1Char(';') + kItemCodigo, TVariantArray{FbValue(m_dm.MovimentoAberto()), FbValue(codigo)})) {
            // Registered before Edit, while the record still holds the values it had before this
            // form changes anything.
            TAlteracoesItens::instancia().registra(*i);
            i->Edit();
        }
    }
    TFrmGenFormManEdit::showEvent(e);
    if (TDataSet *d = DataSetEditado(); itemEmEdicao(d)) {
        // An item that already has a percentage takes the one of the current sub-apuração: with 50
        // on the item and 75 on the sub-apuração it opens showing 75. An item whose percentage is
        // null keeps it null.
        TField &pct = d->FieldByName(QStringLiteral("T829_PCT_BF"));
        TDataSet *sub = dataSetDoModulo(kSubApuracoes);
        if (!pct.IsNull() && sub && sub->Active() && !sub->IsEmpty())
            pct.setValue(sub->FieldByName(QStringLiteral("T832_PCT_BF")).Value());
    }
    // Code and percentage are not for the user to change here. They are disabled last because the
    // base showEvent runs before this and may set the editors by its own rules.
    for (TDBEdit *c : {edCOD_ITEM, edPCT_BF})
        if (c)
            c->setEnabled(false);
}

// Leaves the check to the standard validation, passing a callback through which the context
// prepares the 8505 records; the callback ignores its string argument.
bool TfrmQAFItemIncentivado::ValidaRegistroEmEdicao()
{
    return Edicao.ValidaRegistroEmEdicaoPadrao({}, [](TGenericContextoValidacao &pContexto, const QString &) {
        pContexto.preparaRegistros8505(QStringLiteral("8505"));
    });
}

// The base class may refuse the close. The form then stays open on the same item, so the filter
// and the handed-over code must stay as they are.
void TfrmQAFItemIncentivado::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    if (!e->isAccepted())
        return;
    // Only a handed-over code made showEvent lift the filter, so only then is it put back, and it
    // must be tested before the code is cleared below.
    if (!CodigoEntregue().isEmpty())
        if (TDataSet *i = dataSetDoModulo(kItens); i && !i->Filtered())
            i->setFiltered(true);
    CodigoEntregue().clear();
}

// --- Selection grid --------------------------------------------------------------------------------------

TfrmQAFItemIncentivadoGrid::TfrmQAFItemIncentivadoGrid(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos), m_dm(pDM)
{
    setObjectName(QStringLiteral("frmQAFItemIncentivadoGrid"));
    setWindowTitle(QStringLiteral("Seleção de itens para incentivo"));
    resize(1000, 640);
    // Items are chosen here, never typed or deleted.
    flgNovo = flgExcluir = flgPesquisar = false;
    // Uses the page's layout when there is one, since a QWidget accepts only one. The unchecked
    // cast requires that existing layout to be a QBoxLayout.
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    grpPai = new QGroupBox(QStringLiteral(" Sub-apurações por Benefício "), TshDados);
    caixa->addWidget(grpPai);
    auto *lp = new QHBoxLayout(grpPai);
    auto *codigo = new TDBEdit(TTipoEditor::mascara, grpPai);
    codigo->setObjectName(QStringLiteral("edT832_IND_AP"));
    // The code and its lookup are bound to the same field through dtsPai, which gets its dataset
    // only in showEvent; until then both stay empty.
    codigo->vincula(&dtsPai, QStringLiteral("T832_IND_AP"));
    codigo->setEnabled(false);
    auto *lista = new TDBLookupComboBox(grpPai);
    lista->setObjectName(QStringLiteral("cbT832_IND_AP"));
    lista->vincula(&dtsPai, QStringLiteral("T832_IND_AP"));
    lista->setEnabled(false);
    Padrao.ligaLookup(lista, QStringLiteral("LookUpInd_ApuracaoParcial"));
    lp->addWidget(new QLabel(QStringLiteral("Sub-apuração (tipo)"), grpPai));
    lp->addWidget(codigo);
    lp->addWidget(lista, 1);

    auto *abas = new QTabWidget(TshDados);
    caixa->addWidget(abas, 1);
    auto *pgCandidatos = new QWidget(abas);
    auto *lc = new QVBoxLayout(pgCandidatos);
    auto *barra = new QHBoxLayout;
    lc->addLayout(barra);
    btSelecionarTodos = new QCheckBox(QStringLiteral("Selecionar Todos"), pgCandidatos);
    btSelecionarTodos->setObjectName(QStringLiteral("btSelecionarTodos"));
    btFiltrar = new QPushButton(QStringLiteral("Filtrar"), pgCandidatos);
    btFiltrar->setObjectName(QStringLiteral("btFiltrar"));
    BtnAlterar01 = new QPushButton(QStringLiteral("&Alterar"), pgCandidatos);
    BtnAlterar01->setObjectName(QStringLiteral("BtnAlterar01"));
    barra->addWidget(btSelecionarTodos);
    barra->addStretch(1);
    barra->addWidget(btFiltrar);
    barra->addWidget(BtnAlterar01);
    dtsItens.setDataSet(&cdsItens.cds);
    dtsOutras.setDataSet(&cdsItensOutrasSubAouracoes.cds);
    grdItens = new QTableView(pgCandidatos);
    grdItens->setObjectName(QStringLiteral("grdItens"));
    grdItens->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdItens->setModel(new TModeloCandidatos(&dtsItens, grdItens));
    grdItens->horizontalHeader()->setStretchLastSection(true);
    lc->addWidget(grdItens, 1);
    abas->addTab(pgCandidatos, QStringLiteral("Itens da sub-apuração 01"));
    grdOutras = gradeSomenteLeitura(abas, QStringLiteral("grdOutras"), &dtsOutras);
    abas->addTab(grdOutras, QStringLiteral("Itens em outras sub-apurações"));
    mostraColunasRotuladas(grdItens, colunasItens({{"CHECKBOX", "Selecionar"},
                                      {"T829_COD_ITEM", "Código do item"},
                                      {"T829_DESCR_ITEM", "Descrição do item"},
                                      {"T829_NBMSH", "NBM/SH"},
                                      {"T829_UNID", "Unidade"},
                                      {"T829_PCT_BF", "Incentivo (aliq. %)"},
                                      {"T829_PRZ_BF", "Prazo de fruição"}}));
    mostraColunasRotuladas(grdOutras, colunasItens({{"T832_IND_AP", "Sub-apuração"},
                                       {"T829_COD_ITEM", "Código do item"},
                                       {"T829_DESCR_ITEM", "Descrição do item"},
                                       {"T829_UNID", "Unidade"},
                                       {"T829_PCT_BF", "Incentivo (aliq. %)"}}));
    connect(btSelecionarTodos, &QCheckBox::clicked, this, [this] { btSelecionarTodosClick(); });
    connect(btFiltrar, &QPushButton::clicked, this, [this] { btFiltrarClick(); });
    connect(BtnAlterar01, &QPushButton::clicked, this, [this] { BtnAlterar01Click(); });
    // A double click does the same as the Alterar button and obeys its enabled state.
    connect(grdItens, &QTableView::doubleClicked, this, [this] {
        if (BtnAlterar01->isEnabled())
            BtnAlterar01Click();
    });
    // Both callbacks capture this form, so the destructor removes them before it detaches the data
    // source.
    dtsItens.OnDataChange = [this](TDataSource &, TField *) { atualizaBotoes(); };
    dtsItens.OnStateChange = [this](TDataSource &) { atualizaBotoes(); };
    // The candidates' codes, descriptions and units are the items' own: never typed here.
    cdsItens.cds.OnFilterRecord = [this](TDataSet &ds, bool &aceita) {
        aceita = passaFiltroDescricao(ds.FieldByName(QStringLiteral("T829_DESCR_ITEM")).AsString(), FiltroDescricaoDoItem);
    };
}

TfrmQAFItemIncentivadoGrid::~TfrmQAFItemIncentivadoGrid()
{
    // Covers a form destroyed without an accepted close; after a normal close there is nothing
    // left to give back. The callbacks go next, so that detaching the datasets cannot call
    // atualizaBotoes on a form being torn down.
    devolveSistema();
    dtsItens.OnDataChange = nullptr;
    dtsItens.OnStateChange = nullptr;
    dtsItens.setDataSet(nullptr);
    dtsOutras.setDataSet(nullptr);
    dtsPai.setDataSet(nullptr);
}

// Looked up at each call instead of being kept, and it may be null, which the callers check.
TDataSet *TfrmQAFItemIncentivadoGrid::itens() const { return dataSetDoModulo(kItens); }

void TfrmQAFItemIncentivadoGrid::showEvent(QShowEvent *e)
{
    dtsPai.setDataSet(dataSetDoModulo(kSubApuracoes));
    // The choice of items keeps every column whatever the taxpayer's profile shows elsewhere.
    if (!m_sistemaAnterior) {
        // Saved once per opening. A second show before the close would otherwise save "Prumo" as
        // the previous value and the real one would be lost.
        m_sistemaAnterior = SistemaAtivo();
        SistemaAtivo() = QStringLiteral("Prumo");
    }
    TFrmGenFormManEdit::showEvent(e);
    carregaCandidatos();
}

// Opens the two queries, then goes through the shared item dataset to drop or refresh candidate
// rows the current edit has overtaken, and finally sets the check box and the buttons. If a query
// fails, the message is shown and the rest is skipped.
void TfrmQAFItemIncentivadoGrid::carregaCandidatos()
{
    const int m = m_dm.MovimentoAberto();
    try {
        abreConsulta(cdsItens, m_dm.sqlCon, sqlCandidatosIncentivo(), QStringLiteral("t000_MOVIMENTO"), m);
        abreConsulta(cdsItensOutrasSubAouracoes, m_dm.sqlCon, sqlItensOutrasSubApuracoes(), QStringLiteral("t000_MOVIMENTO"), m);
    } catch (const TavirError &err) {
        MessageBox(this, err.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return;
    }
    // Marked after opening, when the fields can be found. copiaCamposDoItem lifts the mark for the
    // description and unit, the only two it writes.
    for (const char *c : {"T829_COD_ITEM", "T829_DESCR_ITEM", "T829_UNID"})
        if (TField *f = cdsItens.cds.FindField(QLatin1String(c)))
            f->setReadOnly(true);
    // Without a first sub-apuração no item can count as belonging to it, so every item found among
    // the candidates is removed from them.
    const std::optional<TChaveSubApuracao> um = subApuracaoUm(m_dm.sqlCon, m);
    TDataSet *i = itens();
    TClientDataSet &c = cdsItens.cds;
    c.DisableControls();
    // The candidates follow the items as they stand in this edit, moves not yet written included.
    if (i && i->Active())
        semFiltroItens(*i, [&] {
            // Walks the items of every sub-apuração, not just the one the list is filtered to,
            // because an item moved elsewhere is exactly what has to be found.
            for (i->First(); !i->Eof(); i->Next()) {
                const QString codigo = i->FieldByName(kItemCodigo).AsString();
                if (!c.Locate(kItemMovimento + QLatin1Char(';') + kItemCodigo, TVariantArray{i->FieldByName(kItemMovimento).Value(), FbValue(codigo)}))
                    continue;
                // The period needs no comparison, as the Locate above already matched it. With
                // sub-apuração 1 at sequencial 1 and increments 1 and 1, an item at 1, 1 and 2
                // differs in the second increment and is not in it.
                const bool naUm = um && i->FieldByName(QStringLiteral("T002_1_INCREMENTO")).AsInteger() == um->Incremento1 &&
                                  i->FieldByName(QStringLiteral("T002_2_INCREMENTO")).AsInteger() == um->Incremento2 &&
                                  i->FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger() == um->Sequencial;
                if (!naUm) {
                    // Only the candidate row goes; the item in the shared dataset is not touched.
                    c.Delete();
                    continue;
                }
                // Compares first so that rows already equal are not edited and posted for nothing.
                bool difere = false;
                for (const char *campo : kCamposDoItem)
                    difere = difere || c.FieldByName(QLatin1String(campo)).Value() != i->FieldByName(QLatin1String(campo)).Value();
                if (difere)
                    copiaCamposDoItem(c, *i);
            }
        });
    c.setFiltered(true);
    c.First();
    c.EnableControls();
    // Starts false for an empty list, so the box is not checked over nothing. Marks of 1, 1 and 0
    // give false; 1, 1 and 1 give true. Only rows that pass the filter are looked at.
    bool todos = !c.IsEmpty();
    for (c.First(); !c.Eof(); c.Next())
        todos = todos && c.FieldByName(QStringLiteral("CHECKBOX")).AsInteger() == 1;
    c.First();
    // setChecked does not emit clicked, the signal connected here, so showing the state does not
    // mark or unmark the candidates.
    btSelecionarTodos->setChecked(todos);
    atualizaBotoes();
    aguardaEscolha();
}

// Puts the shared item dataset in edit only to give the form something to confirm or cancel; the
// record it stands on is not the choice. With a null, closed or empty dataset no edit starts, but
// the buttons are still set.
void TfrmQAFItemIncentivadoGrid::aguardaEscolha()
{
    // The screen is a choice to confirm or cancel, from the start and after a refused selection.
    if (TDataSet *i = itens(); i && i->Active() && !i->IsEmpty() && !itemEmEdicao(i))
        i->Edit();
    RegulaBotoes(2);
}

// Runs after the base class so that the sub-apuração's code and lookup end up disabled, whatever
// it did with the editors for the new state.
void TfrmQAFItemIncentivadoGrid::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    for (QWidget *w : grpPai->findChildren<QWidget *>())
        if (qobject_cast<TDBEdit *>(w) || qobject_cast<TDBLookupComboBox *>(w))
            w->setEnabled(false);
}

// A list that is open but has no row left under the filter also disables the button, as there is
// no current candidate to open.
void TfrmQAFItemIncentivadoGrid::atualizaBotoes()
{
    BtnAlterar01->setEnabled(cdsItens.cds.Active() && !cdsItens.cds.IsEmpty());
}

// Copies the codes into a list so that the caller can edit and post rows without walking the
// dataset at the same time. It leaves the cursor on the first row and gives an empty list when the
// query is closed.
QStringList TfrmQAFItemIncentivadoGrid::codigosCandidatos()
{
    QStringList r;
    TClientDataSet &c = cdsItens.cds;
    if (!c.Active())
        return r;
    for (c.First(); !c.Eof(); c.Next())
        r << c.FieldByName(kItemCodigo).AsString();
    c.First();
    return r;
}

// Moves the cursor to the candidate and leaves it there. A code that is not found is ignored.
void TfrmQAFItemIncentivadoGrid::marca(const QString &pCodigo, bool pMarcado)
{
    TClientDataSet &c = cdsItens.cds;
    if (!c.Locate(kItemCodigo, FbValue(pCodigo)))
        return;
    c.Edit();
    c.FieldByName(QStringLiteral("CHECKBOX")).setAsInteger(pMarcado ? 1 : 0);
    c.Post();
}

// Applies the box to the rows under the current filter: with 3 of 10 candidates showing, those 3
// change and the other 7 keep their marks.
void TfrmQAFItemIncentivadoGrid::btSelecionarTodosClick()
{
    for (const QString &codigo : codigosCandidatos())
        marca(codigo, btSelecionarTodos->isChecked());
}

void TfrmQAFItemIncentivadoGrid::aplicaFiltro(const QString &pFiltro)
{
    // Spaces at the ends do not count, so a text of blanks alone clears the filter and the button
    // reads "Filtrar" again.
    FiltroDescricaoDoItem = pFiltro.trimmed();
    btFiltrar->setText(FiltroDescricaoDoItem.isEmpty() ? QStringLiteral("Filtrar") : QStringLiteral("Filtrado"));
    TClientDataSet &c = cdsItens.cds;
    // The switch off and on makes the dataset test every row again; it was already filtered, and
    // only the text its callback reads has changed.
    c.setFiltered(false);
    c.setFiltered(true);
    c.First();
    atualizaBotoes();
}

void TfrmQAFItemIncentivadoGrid::btFiltrarClick()
{
    // Built at the first use and kept until the form closes. It opens with the filter in force,
    // and leaving it without accepting changes nothing.
    if (!m_dialogo)
        m_dialogo = std::make_unique<TfrmFiltrarItem>(this);
    m_dialogo->edtFiltro->setText(FiltroDescricaoDoItem);
    if (m_dialogo->exec() == QDialog::Accepted)
        aplicaFiltro(m_dialogo->Filtro());
}

void TfrmQAFItemIncentivadoGrid::keyPressEvent(QKeyEvent *e)
{
    // Ctrl+F opens the filter and goes no further; other keys follow the base class.
    if ((e->modifiers() & Qt::ControlModifier) && e->key() == Qt::Key_F) {
        btFiltrarClick();
        return;
    }
    TFrmGenFormManEdit::keyPressEvent(e);
}

// Opens the item form on the current candidate, then brings the item's description and unit back
// into the candidate row. It does nothing when the list is empty or the form is not in the
// collection.
void TfrmQAFItemIncentivadoGrid::BtnAlterar01Click()
{
    TClientDataSet &c = cdsItens.cds;
    if (!c.Active() || c.IsEmpty())
        return;
    const QString codigo = c.FieldByName(kItemCodigo).AsString();
    TConfigForm *cfg = Configuracoes();
    TColecaoForms *col = cfg ? cfg->ColecaoForms() : nullptr;
    TConfigForm *item = col ? col->ResgataForm(267.02) : nullptr;
    if (!item)
        return;
    TDataSet *i = itens();
    // aguardaEscolha keeps the item dataset in edit, on a record that need not be this one. That
    // edit is posted before the item form moves to the chosen item.
    if (itemEmEdicao(i))
        i->Post();
    // Must be set before AbrirForm, because the item form reads it in its showEvent. The local
    // copy is still needed below, after the shared string has been cleared.
    TfrmQAFItemIncentivado::CodigoEntregue() = codigo;
    item->EstadoCDS = 0;
    col->AbrirForm(267.02, 0, BtnAlterar01, parentWidget());
    // The item form clears it on an accepted close; clearing it here as well keeps a leftover code
    // from steering the next opening if that did not happen.
    TfrmQAFItemIncentivado::CodigoEntregue().clear();
    // The item form lifted the list's filter to find the item.
    if (i && i->Active() && !i->Filtered())
        i->setFiltered(true);
    // The candidate shows the item as the item form left it.
    if (i && i->Active())
        semFiltroItens(*i, [&] {
            // Both datasets must stand on the same item before anything is copied; if either lacks
            // it, the candidate row stays as it was.
            if (!i->Locate(kItemMovimento + QLatin1Char(';') + kItemCodigo, TVariantArray{FbValue(m_dm.MovimentoAberto()), FbValue(codigo)}) ||
                !c.Locate(kItemCodigo, FbValue(codigo)))
                return;
            copiaCamposDoItem(c, *i);
        });
}

// Moves the marked items to the current sub-apuração with its percentage, then lets the base class
// confirm. With no current sub-apuração nothing is moved and only the base confirmation runs.
void TfrmQAFItemIncentivadoGrid::NavItemConfirmarClick()
{
    TDataSet *sub = dataSetDoModulo(kSubApuracoes);
    TDataSet *i = itens();
    const FbValue pct = sub && sub->Active() && !sub->IsEmpty() ? sub->FieldByName(QStringLiteral("T832_PCT_BF")).Value() : FbValue();
    if (i && sub && sub->Active() && !sub->IsEmpty()) {
        const auto v = [&](const char *c) { return sub->FieldByName(QLatin1String(c)).AsInteger(); };
        // Filled by position: period, sequencial, first increment, second increment. All four are
        // integers, so a swapped pair would compile and send the items to the wrong place.
        const TChaveSubApuracao destino{v("T000_MOVIMENTO"), v("T001_SEQUENCIAL"), v("T002_1_INCREMENTO"), v("T002_2_INCREMENTO")};
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(TfrmQAFSubApuracaoBeneficio::kMsgProcessando);
        // The codes are gathered before the first move, so the moves do not depend on where the
        // candidates' cursor stands.
        QStringList marcados;
        TClientDataSet &c = cdsItens.cds;
        for (c.First(); !c.Eof(); c.Next())
            if (c.FieldByName(QStringLiteral("CHECKBOX")).AsInteger() == 1)
                marcados << c.FieldByName(kItemCodigo).AsString();
        TAlteracoesItens &alteracoes = TAlteracoesItens::instancia();
        // Taken before the try so that the catch has a point to go back to even when the Post
        // below fails.
        std::pair<int, int> antes = alteracoes.Marca();
        try {
            if (itemEmEdicao(i))
                i->Post();
            // Taken again after the Post, so that undoing the selection reaches back to the moves
            // only and not to the edit just posted.
            antes = alteracoes.Marca();
            semFiltroItens(*i, [&] {
                for (const QString &codigo : marcados) {
                    // An item found is moved; a marked code with no row in the item dataset only
                    // goes through conta.
                    if (i->Locate(kItemMovimento + QLatin1Char(';') + kItemCodigo, TVariantArray{FbValue(destino.Movimento), FbValue(codigo)}))
                        alteracoes.move(*i, destino, pct);
                    else
                        alteracoes.conta();
                }
            });
        } catch (const TavirError &err) {
            // The selection is all or nothing: the items it moved go back and the form stays open.
            if (itemEmEdicao(i))
                i->Cancel();
            // With 5 items marked and the third failing, the first two are taken back. An error
            // raised by the undo itself is dropped, so the wait message still closes and the user
            // sees the error that started it.
            try {
                alteracoes.desfazAte(*i, antes);
            } catch (const TavirError &) {
            }
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            MessageBox(this, err.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
            c.First();
            // Its posts left the items out of edit: the choice is still to be confirmed or cancelled.
            aguardaEscolha();
            return;
        }
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
        c.First();
    }
    // Reached only when the moves succeeded or there was nothing to move; the failure path returns
    // earlier, which keeps the form open.
    TFrmGenFormManEdit::NavItemConfirmarClick();
}

void TfrmQAFItemIncentivadoGrid::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    if (!e->isAccepted())
        return;
    // Only after an accepted close, since a form that stays open still needs its own value of
    // SistemaAtivo and its filter dialog.
    devolveSistema();
    m_dialogo.reset();
}

void TfrmQAFItemIncentivadoGrid::devolveSistema()
{
    // The exchange empties the saved value as it restores it, so the second call, from the
    // destructor after a close, does nothing and cannot overwrite a later value.
    if (m_sistemaAnterior)
        SistemaAtivo() = *std::exchange(m_sistemaAnterior, std::nullopt);
}

// --- Amendments ----------------------------------------------------------------------------------------

TfrmQAFAjusteBeneficio::TfrmQAFAjusteBeneficio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    // Three editors bound to the amendment through DtsGenerico. The form adds no handlers of its
    // own, so editing and saving follow the base class.
    setObjectName(QStringLiteral("frmQAFAjusteBeneficio"));
    setWindowTitle(QStringLiteral("Ajustes do Benefício"));
    resize(760, 300);
    entrada::editor(TshDados, &DtsGenerico, TPosicao{0, 0}, QStringLiteral("Decr. Caldrim (ajuste)"), QStringLiteral("edT828_DE_BF_AJ"),
                    QStringLiteral("T828_DE_BF_AJ"));
    entrada::editor(TshDados, &DtsGenerico, TPosicao{0, 1}, QStringLiteral("Data do decreto"), QStringLiteral("edT828_DT_BF_AJ"),
                    QStringLiteral("T828_DT_BF_AJ"));
    cbIND_NAT_AJ = entrada::lookup(TshDados, &DtsGenerico, TPosicao{1, 0}, QStringLiteral("Natureza do incentivo"),
                                   QStringLiteral("cbT828_IND_NAT_AJ"), QStringLiteral("T828_IND_NAT_AJ"), 2);
    Padrao.ligaLookup(cbIND_NAT_AJ, QStringLiteral("LookUp_Ind_Nat"));
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
}

TfrmQAFAjusteBeneficio::~TfrmQAFAjusteBeneficio() = default;

// --- Overview -------------------------------------------------------------------------------------------

TFrmQAFItemIncentivadoPorBeneficio::TFrmQAFItemIncentivadoPorBeneficio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos), m_dm(pDM)
{
    setObjectName(QStringLiteral("FrmQAFItemIncentivadoPorBeneficio"));
    setWindowTitle(QStringLiteral("GIAF - item incentivado (PI) por benefício e item não incentivado"));
    resize(1000, 640);
    flgNovo = flgAlterar = flgExcluir = flgSelecionar = flgVoltar = false;
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    dtsIncentivados.setDataSet(&cdsIncentivados.cds);
    dtsNaoIncentivados.setDataSet(&cdsNaoIncentivados.cds);
    const QList<TColunaGrade> colunas = colunasItens({{"BENEFICIO", "Benefício"},       {"T832_IND_AP", "Sub-apuração"},
                                         {"T829_COD_ITEM", "Código do item"}, {"T829_DESCR_ITEM", "Descrição do item"},
                                         {"T829_NBMSH", "NBM/SH"},            {"T829_UNID", "Unidade"},
                                         {"T829_PCT_BF", "Incentivo (aliq. %)"}, {"T829_PRZ_BF", "Prazo de fruição"}});
    // Each tuple carries the address of the grid member, so the loop body fills grdIncentivados
    // and grdNaoIncentivados themselves. Both share one column list, which therefore has to suit
    // both queries.
    for (auto [titulo, grade, fonte] : {std::tuple{"Itens incentivados", &grdIncentivados, &dtsIncentivados},
                                        std::tuple{"Itens não incentivados", &grdNaoIncentivados, &dtsNaoIncentivados}}) {
        auto *g = new QGroupBox(QString::fromUtf8(titulo), TshDados);
        auto *l = new QVBoxLayout(g);
        *grade = gradeSomenteLeitura(g, fonte == &dtsIncentivados ? QStringLiteral("grdIncentivados") : QStringLiteral("grdNaoIncentivados"), fonte);
        mostraColunasRotuladas(*grade, colunas);
        l->addWidget(*grade);
        caixa->addWidget(g, 1);
    }
}

TFrmQAFItemIncentivadoPorBeneficio::~TFrmQAFItemIncentivadoPorBeneficio()
{
    // Detached here, while the data sources and the client datasets they point to all still exist.
    dtsIncentivados.setDataSet(nullptr);
    dtsNaoIncentivados.setDataSet(nullptr);
}

// Both queries run again at every show, so the lists follow what is stored by then. The tabs and
// actions are adjusted after the base showEvent, which could otherwise set them again.
void TFrmQAFItemIncentivadoPorBeneficio::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    const int m = m_dm.MovimentoAberto();
    try {
        // The flag picks the list: true for the incentivised items, false for the others. If the
        // first query fails the second is not opened, but the page is still set up below.
        abreConsulta(cdsIncentivados, m_dm.sqlCon, sqlItensPorBeneficio(true), QStringLiteral("t000_movimento"), m);
        abreConsulta(cdsNaoIncentivados, m_dm.sqlCon, sqlItensPorBeneficio(false), QStringLiteral("t000_movimento"), m);
    } catch (const TavirError &err) {
        MessageBox(this, err.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
    // Only the two grids: no search page, no actions.
    PgcPage->setCurrentWidget(TshDados);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemSelecionar, NavItemRetornar})
        a->setEnabled(false);
}

} // namespace tavir
