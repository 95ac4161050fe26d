/*
 * Edits the period's ICMS totals in two pivots held in memory: tax substitution by UF in a grid,
 * and interstate purchases in four editors. LerRegistros fills the pivots from the module's
 * tables, the user changes the pivots, and NavItemConfirmarClick writes them back together with
 * the identification record in one transaction. The identification dataset's state decides whether
 * the form counts as in edit; the other tables follow it. After a successful save the tables are
 * reloaded before the pivots, while a refused save keeps the typed pivots and returns everything
 * to edit.
 */
#include "forms/entry/frm_lancamentos_stda.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/dm_generico.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "layout/contexto_zet.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/grade_agrupada.h"
#include "platform/ui/mascara_edicao.h"

#include <QAction>
#include <QApplication>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>

#include <cmath>

namespace tavir {

namespace {

// The module's datasets are fetched by these names, in the order that tabelas() puts them into its
// structure.
const QString kDA = QStringLiteral("cdsGIEFSTDADA"), kDAUF = QStringLiteral("cdsGIEFSTDADAUF"), kST = QStringLiteral("cdsGIEFSTDAST"),
              kSTTotalUF = QStringLiteral("cdsGIEFSTDASTTotalUF"), kSTUF = QStringLiteral("cdsGIEFSTDASTUF");

// A null dataset counts as not in edit, so this and the two helpers below can be applied to a
// whole list of tables without testing each one.
bool stdaEmEdicao(const TDataSet *d) { return d && (d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert); }

void stdaCancela(TDataSet *d)
{
    if (stdaEmEdicao(d))
        d->Cancel();
}

void stdaPosta(TDataSet *d)
{
    if (stdaEmEdicao(d))
        d->Post();
}

// Shift+Tab arrives in Qt as another key, so going backwards keeps the normal behaviour.
bool ehTab(QEvent *e)
{
    if (e->type() != QEvent::KeyPress)
        return false;
    const auto *k = static_cast<QKeyEvent *>(e);
    return k->key() == Qt::Key_Tab && k->modifiers() == Qt::NoModifier;
}

//! The cells of the ST grid: the value columns typed through the value mask (a value without a
//! decimal comma gets ",00"), the UF column not typed; the taxpayer's own UF's row and the
//! selected cell painted apart; Tab in the fuels column as the form says.
class TDelegadoST : public QStyledItemDelegate
{
public:
    // The grid is the delegate's parent and so deletes it; the form is held by reference and must
    // outlive it.
    explicit TDelegadoST(TfrmLancamentosSTDA &pForm) : QStyledItemDelegate(pForm.dbgSTSubstitutoTributario), m_form(pForm) {}

    QWidget *createEditor(QWidget *pPai, const QStyleOptionViewItem &, const QModelIndex &pIndice) const override
    {
        // The column is matched by its field, not by a fixed position; -1 stands for a column that
        // holds no kind.
        int tipo = -1;
        for (int t = 0; t < stda::kTipos; ++t)
            if (pIndice.column() == m_form.colunaValor(t))
                tipo = t;
        // Returning no editor keeps the cell closed. This is the second barrier after the grid's
        // edit triggers, and it is the one that protects the UF column while the form is in edit.
        if (tipo < 0 || !m_form.editandoTabelas())
            return nullptr;
        m_form.EditandoGrid = true;
        // Opening an editor in the last kind's column arms the flag, so the next Tab there goes
        // straight to the following row.
        if (tipo == stda::kTipos - 1)
            m_form.focadoInic = true;
        auto *e = new QLineEdit(pPai);
        // The validator is a child of the line edit and goes away with it.
        e->setValidator(new TMascaraRegular(TfrmLancamentosSTDA::kMascaraValor, stda::completaDecimais, e));
        return e;
    }
    void setModelData(QWidget *pEditor, QAbstractItemModel *pModelo, const QModelIndex &pIndice) const override
    {
        auto *e = static_cast<QLineEdit *>(pEditor);
        // Tab commits directly from the event filter while the editor still has the focus, so the
        // decimals are completed here as well: "150" is stored as "150,00".
        pModelo->setData(pIndice, stda::completaDecimais(e->text()), Qt::EditRole);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *pOpcao, const QModelIndex &pIndice) const override
    {
        QStyledItemDelegate::initStyleOption(pOpcao, pIndice);
        // Selection wins over the colour of the taxpayer's UF. Both the active and the inactive
        // palette groups are set, so the selected cell keeps its colour when the focus moves to
        // another widget.
        if (pOpcao->state & QStyle::State_Selected) {
            for (auto g : {QPalette::Active, QPalette::Inactive}) {
                pOpcao->palette.setColor(g, QPalette::Highlight, TfrmLancamentosSTDA::kCorSelecao);
                pOpcao->palette.setColor(g, QPalette::HighlightedText, Qt::white);
            }
            pOpcao->backgroundBrush = TfrmLancamentosSTDA::kCorSelecao;
        } else if (m_form.linhaDaUFOriginal(pIndice.row())) {
            pOpcao->backgroundBrush = TfrmLancamentosSTDA::kCorUFOriginal;
        }
    }
    bool eventFilter(QObject *o, QEvent *e) override
    {
        auto *editor = qobject_cast<QWidget *>(o);
        if (editor && ehTab(e) && m_form.dbgSTSubstitutoTributario->currentIndex().column() == m_form.colunaValor(stda::kTipos - 1)) {
            // The text is committed before either closeEditor below, because closing ends the
            // editor and its contents would be lost.
            emit const_cast<TDelegadoST *>(this)->commitData(editor);
            // With the flag armed the editor closes without a hint and the form chooses the next
            // cell; otherwise the view opens the next item itself. Either way the flag is flipped,
            // and the Tab is consumed so that the base class does not move a second time.
            if (m_form.alternaFocadoInic()) {
                emit closeEditor(editor, QAbstractItemDelegate::NoHint);
                m_form.vaiParaProximaLinha();
            } else {
                emit closeEditor(editor, QAbstractItemDelegate::EditNextItem);
            }
            return true;
        }
        return QStyledItemDelegate::eventFilter(o, e);
    }

private:
    TfrmLancamentosSTDA &m_form;
};

//! The sums of the kinds under their columns of the ST grid.
class TRodapeST : public QWidget
{
public:
    // The sums are not stored: each repaint computes them again, so it is enough to ask for a
    // repaint when widths, scrolling or data change. The grid must already have its model, since
    // the connections are made to that object.
    explicit TRodapeST(TfrmLancamentosSTDA &pForm, QWidget *pPai) : QWidget(pPai), m_form(pForm)
    {
        setObjectName(QStringLiteral("RodapeST"));
        QTableView *g = pForm.dbgSTSubstitutoTributario;
        const auto atualiza = [this] { update(); };
        connect(g->horizontalHeader(), &QHeaderView::sectionResized, this, atualiza);
        connect(g->horizontalHeader(), &QHeaderView::geometriesChanged, this, atualiza);
        connect(g->horizontalScrollBar(), &QScrollBar::valueChanged, this, atualiza);
        QAbstractItemModel *m = g->model();
        connect(m, &QAbstractItemModel::dataChanged, this, atualiza);
        connect(m, &QAbstractItemModel::rowsInserted, this, atualiza);
        connect(m, &QAbstractItemModel::rowsRemoved, this, atualiza);
        connect(m, &QAbstractItemModel::modelReset, this, atualiza);
    }
    QSize sizeHint() const override { return {100, fontMetrics().height() + 8}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().color(QPalette::Button));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        QTableView *g = m_form.dbgSTSubstitutoTributario;
        const QHeaderView *h = g->horizontalHeader();
        // Translates the left edge of the grid's cells into the footer's coordinates. The footer
        // and the grid must share a parent for this to hold. With the grid and footer at 9 and the
        // cells starting 25 pixels inside the grid, the edge is 34 in the parent and 34 - 9 = 25
        // here.
        const int x0 = g->mapTo(parentWidget(), g->viewport()->geometry().topLeft()).x() - geometry().left();
        for (int t = 0; t < stda::kTipos; ++t) {
            const int c = m_form.colunaValor(t);
            // The header's position already takes horizontal scrolling into account. The 4 pixels
            // taken from the width keep the text off the right border: a section of 120 leaves
            // 116.
            const QRect r(x0 + h->sectionViewportPosition(c), 0, h->sectionSize(c) - 4, height());
            p.drawText(r, Qt::AlignRight | Qt::AlignVCenter, m_form.textoRodapeST(c));
        }
    }

private:
    TfrmLancamentosSTDA &m_form;
};

} // namespace

// The field's own masks: up to 13 digits, the decimal comma, up to 2 decimals (the DA total at
// least one).
const QString TfrmLancamentosSTDA::kMascaraValor = QStringLiteral("[0-9]{0,13},[0-9]{0,2}");
// "150," satisfies the first mask, while this one asks for at least "150,0".
const QString TfrmLancamentosSTDA::kMascaraTotal = QStringLiteral("[0-9]{0,13},[0-9]{1,2}");
const QColor TfrmLancamentosSTDA::kCorUFOriginal = QColor(0x95, 0xB3, 0xD7);
const QColor TfrmLancamentosSTDA::kCorSelecao = QColor(0x00, 0x00, 0xFF);

TfrmLancamentosSTDA::TfrmLancamentosSTDA(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancamentosSTDA"));
    setWindowTitle(QStringLiteral("Totalizações do ICMS"));
    resize(900, 560);
    // The period's totals are a fixed set of records: the form offers no new, delete or search
    // action.
    flgNovo = flgExcluir = flgPesquisar = false;
    // The pivots get their structure before the sources and the grid's model are attached, because
    // the column settings below address columns that must already exist.
    stda::criaPivoST(cdsSTSubstTrib);
    stda::criaPivoDA(cdsICMSEntrada);
    dsSTSubstTrib.setDataSet(&cdsSTSubstTrib);
    dsICMSEntrada.setDataSet(&cdsICMSEntrada);

    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    Abas = new QTabWidget(TshDados);
    caixa->addWidget(Abas, 1);
    auto *abaST = new QWidget(Abas);
    new QVBoxLayout(abaST);
    Abas->addTab(abaST, QStringLiteral("ST- Substituto Tributário"));
    dbgSTSubstitutoTributario = new QTableView(abaST);
    dbgSTSubstitutoTributario->setObjectName(QStringLiteral("dbgSTSubstitutoTributario"));
    m_modeloST = std::make_unique<TDataSetTableModel>(&dsSTSubstTrib);
    dbgSTSubstitutoTributario->setModel(m_modeloST.get());
    // The grid starts closed; entraEmEdicao opens the triggers, and a cancel or a successful save
    // closes them again.
    dbgSTSubstitutoTributario->setEditTriggers(QAbstractItemView::NoEditTriggers);
    dbgSTSubstitutoTributario->setItemDelegate(new TDelegadoST(*this));
    dbgSTSubstitutoTributario->installEventFilter(this);
    // The first three columns stay in the pivot but are not displayed; column 3 is the first
    // visible one and takes the width of its contents.
    for (int c = 0; c < 3; ++c)
        dbgSTSubstitutoTributario->setColumnHidden(c, true);
    // The kinds share the width; their captions are long.
    dbgSTSubstitutoTributario->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    dbgSTSubstitutoTributario->horizontalHeader()->setSectionResizeMode(3, QHeaderView::ResizeToContents);
    dbgSTSubstitutoTributario->horizontalHeader()->setDefaultAlignment(Qt::Alignment(Qt::AlignCenter | Qt::TextWordWrap));
    dbgSTSubstitutoTributario->horizontalHeader()->setFixedHeight(2 * dbgSTSubstitutoTributario->fontMetrics().height() + 12);
    // In edit the values read as the masks expect them: no thousands separator.
    for (TClientDataSet *p : {&cdsSTSubstTrib, &cdsICMSEntrada})
        for (int t = 0; t < stda::kTipos; ++t)
            if (TField *f = p->FindField(QStringLiteral("%1%2").arg(p == &cdsSTSubstTrib ? QStringLiteral("T545_VL_TOT_DEC_ST_")
                                                                                           : QStringLiteral("T541_VL_TOT_DA_ANTC_"))
                                             .arg(t)))
                f->setEditFormat(QStringLiteral("0.00"));
    abaST->layout()->addWidget(dbgSTSubstitutoTributario);
    // Created after the grid has its model, to which the footer connects, and under the same
    // parent, on which its alignment depends.
    RodapeST = new TRodapeST(*this, abaST);
    abaST->layout()->addWidget(RodapeST);
    auto *pnlTotal = new QWidget(abaST);
    abaST->layout()->addWidget(pnlTotal);
    dbeTotalST = entrada::editor(pnlTotal, &dsST, TPosicao{0, 0}, QStringLiteral("Valor total a declarar de ST"), QStringLiteral("dbeTotalST"),
                                 QStringLiteral("T544_VL_TOT_ST_DEC"));
    dbeTotalST->setReadOnly(true);

    auto *abaDA = new QWidget(Abas);
    Abas->addTab(abaDA, QStringLiteral("ICMS Entrada"));
    auto *grp = new QGroupBox(QStringLiteral("ICMS devido por Aquisições Interestaduais"), abaDA);
    (new QVBoxLayout(abaDA))->addWidget(grp);
    static_cast<QBoxLayout *>(abaDA->layout())->addStretch(1);
    // The kind's number completes the field name: 2 binds the editor to T541_VL_TOT_DA_ANTC_2.
    const auto da = [&](int l, const QString &r, const char *nome, int tipo) {
        return entrada::editor(grp, &dsICMSEntrada, TPosicao{l, 0}, r, QLatin1String(nome), QStringLiteral("T541_VL_TOT_DA_ANTC_%1").arg(tipo));
    };
    dbeAtFix = da(0, QStringLiteral("Ativo Fixo"), "dbeAtFix", 0);
    dbeUsoECon = da(1, QStringLiteral("Uso e Consumo"), "dbeUsoECon", 1);
    dbeCEncer = da(2, QStringLiteral("Com Encerramento"), "dbeCEncer", 2);
    dbeSEncer = da(3, QStringLiteral("Sem Encerramento"), "dbeSEncer", 3);
    dbeVl_Rec = entrada::editor(grp, &dsDA, TPosicao{4, 0}, QStringLiteral("Total"), QStringLiteral("dbeVl_Rec"), QStringLiteral("T540_VL_TOT_DA"));
    // The total is calculated by somaDA from the four kinds above it and is never typed.
    dbeVl_Rec->setEnabled(false);
    dbeUF = entrada::editor(grp, &dsIdentificacao, TPosicao{5, 0}, QStringLiteral("UF"), QStringLiteral("dbeUF"), QStringLiteral("T101_UF"));
    dbeUF->setEnabled(false);
    // The taxpayer's UF, never typed, in the colour of its row of the ST grid.
    QPalette pal = dbeUF->palette();
    pal.setColor(QPalette::Disabled, QPalette::Base, kCorUFOriginal);
    dbeUF->setPalette(pal);
    for (TDBEdit *e : {dbeAtFix, dbeUsoECon, dbeCEncer, dbeSEncer, dbeTotalST}) {
        e->setValidator(new TMascaraRegular(kMascaraValor, stda::completaDecimais, e));
        // Leaving one of the four kinds adds up the total again. The ST total only shares the
        // mask, as it takes no part in that sum.
        if (e != dbeTotalST)
            connect(e, &QLineEdit::editingFinished, this, [this] { somaDA(); });
    }
    dbeVl_Rec->setValidator(new TMascaraRegular(kMascaraTotal, {}, dbeVl_Rec));
}

// Searches by field name, so hidden or reordered columns do not matter. Returns -1 when the field
// is not in the model, and linhaDaUFOriginal tests for it.
int TfrmLancamentosSTDA::colunaUF() const
{
    for (int c = 0; c < m_modeloST->columnCount(); ++c)
        if (TField *f = m_modeloST->fieldAt(c); f && f->FieldName() == QLatin1String("T545_UF"))
            return c;
    return -1;
}

// The grid's delegate, the footer and the Tab handling all find the kinds through this method. A
// missing field gives -1, which equals no real cell's column.
int TfrmLancamentosSTDA::colunaValor(int pTipo) const
{
    const QString nome = QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(pTipo);
    for (int c = 0; c < m_modeloST->columnCount(); ++c)
        if (TField *f = m_modeloST->fieldAt(c); f && f->FieldName() == nome)
            return c;
    return -1;
}

QString TfrmLancamentosSTDA::textoRodapeST(int pColuna) const
{
    for (int t = 0; t < stda::kTipos; ++t)
        if (pColuna == colunaValor(t)) {
            // Read through the grid's model: the pivot's cursor stays where the user is.
            qint64 soma = 0;
            // Each cell is rounded to whole scaled units before being added, so no binary
            // fractions build up: 0,10 and 0,20 give exactly 0,30.
            for (int r = 0; r < m_modeloST->rowCount(); ++r)
                soma += std::llround(m_modeloST->index(r, pColuna).data(TDataSetTableModel::ValorRole).toDouble() * Currency::kScale);
            return TModeloAgrupado::textoValor(double(soma) / Currency::kScale);
        }
    // Columns that hold no kind have no sum and yield an empty text.
    return {};
}

bool TfrmLancamentosSTDA::linhaDaUFOriginal(int pLinha) const
{
    const int c = colunaUF();
    // Without a known UF no row is highlighted; comparing anyway would match rows whose UF is
    // blank.
    if (c < 0 || UFOriginal.isEmpty())
        return false;
    // Only the first two characters count, so a cell that shows more than the abbreviation still
    // matches.
    return m_modeloST->index(pLinha, c).data(Qt::DisplayRole).toString().left(2) == UFOriginal.left(2);
}

// Returns the state before the flip: starting from false, the first call gives false and the
// second true. Both Tab handlers share the flag, so a test of it also changes it and must be made
// once per key press.
bool TfrmLancamentosSTDA::alternaFocadoInic()
{
    const bool estava = focadoInic;
    focadoInic = !focadoInic;
    return estava;
}

void TfrmLancamentosSTDA::vaiParaProximaLinha()
{
    const int linhas = m_modeloST->rowCount();
    if (linhas == 0)
        return;
    const int atual = dbgSTSubstitutoTributario->currentIndex().row();
    // Wraps from the last row to the first: with 5 rows, row 3 leads to 4 and row 4 to 0. Without
    // a current cell the row is -1, which also leads to 0.
    const int proxima = atual + 1 < linhas ? atual + 1 : 0;
    dbgSTSubstitutoTributario->setCurrentIndex(m_modeloST->index(proxima, colunaValor(0)));
}

TfrmLancamentosSTDA::~TfrmLancamentosSTDA() = default;

// Looks the datasets up again on each call. An entry can be null when the module lacks the
// dataset, so the loops over them test each pointer.
stda::TTabelasSTDA TfrmLancamentosSTDA::tabelas() const
{
    return {dataSetDoModulo(kDA), dataSetDoModulo(kDAUF), dataSetDoModulo(kST), dataSetDoModulo(kSTTotalUF), dataSetDoModulo(kSTUF)};
}

TDataSet *TfrmLancamentosSTDA::inscSubst() const { return dataSetDoModulo(QStringLiteral("CdsInscricoesSubstitutas")); }

// Decides whether the interstate purchase values may be typed and written. A dataset that is
// missing, closed or empty counts as having no such registration.
bool TfrmLancamentosSTDA::temInscricaoSubstituta() const
{
    TDataSet *i = inscSubst();
    return i && i->Active() && !i->IsEmpty();
}

// Replaces the contents of both pivots with the stored values of the open movement. It is
// therefore called after a load, a cancel or a successful save, and not after a refused one, where
// it would discard what was typed.
void TfrmLancamentosSTDA::LerRegistros()
{
    stda::lerRegistros(tabelas(), Padrao.dm().MovimentoAberto(), cdsSTSubstTrib, cdsICMSEntrada);
}

void TfrmLancamentosSTDA::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_mostrado)
        return;
    // Set before the loading, so a failure shows its message once and is not repeated by each
    // later show.
    m_mostrado = true;
    try {
        // temInscricaoSubstituta requires an active dataset, so it is opened before anything asks.
        if (TDataSet *i = inscSubst(); i && !i->Active())
            i->Open();
        const stda::TTabelasSTDA t = tabelas();
        // The formats first: the editors show the totals as they bind.
        aplicaFormatos();
        // The sources stay without a dataset until now; the constructor bound the editors to the
        // sources only.
        dsDA.setDataSet(t.da);
        dsST.setDataSet(t.st);
        dsIdentificacao.setDataSet(DataSetEditado());
        // The taxpayer's own UF is read once and then decides which grid row is coloured.
        if (TDataSet *ds = DataSetEditado())
            if (TField *f = ds->FindField(QStringLiteral("T101_UF")))
                UFOriginal = f->AsString().trimmed();
        LerRegistros();
        focadoInic = EditandoGrid = false;
        cdsSTSubstTrib.First();
    } catch (const TavirError &x) {
        MessageBox(this, x.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

void TfrmLancamentosSTDA::closeEvent(QCloseEvent *e)
{
    m_fechando = true;
    TFrmGenFormManEditOBS::closeEvent(e);
    m_fechando = false;
}

bool TfrmLancamentosSTDA::confirmaAoFechar()
{
    // Saved: the form closes; refused or failed: it stays open in edit with the critiques.
    NavItemConfirmarClick();
    return !editandoTabelas();
}

// Only the identification dataset counts. The pivots leave edit whenever they are posted, as
// somaDA does in the middle of typing, so their state would give the wrong answer.
bool TfrmLancamentosSTDA::editandoTabelas() const { return stdaEmEdicao(DataSetEditado()); }

// Returns true for the three letters even when the current state does not permit the action: the
// key is then consumed without effect. Alter needs the form out of edit, confirm and cancel need
// it in edit.
bool TfrmLancamentosSTDA::teclaAlt(int pTecla)
{
    switch (pTecla) {
    case Qt::Key_A:
        if (!editandoTabelas())
            NavItemAlterarClick();
        return true;
    case Qt::Key_C:
        if (editandoTabelas())
            NavItemConfirmarClick();
        return true;
    case Qt::Key_L:
        if (editandoTabelas())
            NavItemCancelarClick();
        return true;
    default:
        return false;
    }
}

bool TfrmLancamentosSTDA::eventFilter(QObject *o, QEvent *e)
{
    // Tab on a cell of the fuels column, no editor open.
    if (o == dbgSTSubstitutoTributario && ehTab(e) &&
        dbgSTSubstitutoTributario->currentIndex().column() == colunaValor(stda::kTipos - 1) && alternaFocadoInic()) {
        // The flag is tested last in the condition above, so it flips only for a Tab in that
        // column. When it was not armed, the key goes on to the grid's normal handling.
        vaiParaProximaLinha();
        return true;
    }
    if (e->type() == QEvent::KeyPress || e->type() == QEvent::ShortcutOverride) {
        auto *k = static_cast<QKeyEvent *>(e);
        if (k->modifiers() == Qt::AltModifier && (k->key() == Qt::Key_A || k->key() == Qt::Key_C || k->key() == Qt::Key_L)) {
            // Accepting the preceding ShortcutOverride makes Qt deliver the combination as a key
            // press instead of a shortcut. Acting on the key press alone makes the command run
            // once, not twice.
            if (e->type() == QEvent::KeyPress)
                teclaAlt(k->key());
            e->accept();
            return true;
        }
    }
    return TFrmGenFormManEditOBS::eventFilter(o, e);
}

void TfrmLancamentosSTDA::entraEmEdicao()
{
    const stda::TTabelasSTDA t = tabelas();
    // A table already in edit is skipped, so the method can be repeated after a refused save; a
    // closed or empty table has no record to open.
    for (TDataSet *d : {t.da, t.st})
        if (d && d->Active() && !d->IsEmpty() && !stdaEmEdicao(d))
            d->Edit();
    // The triggers open the whole grid; createEditor then limits typing to the columns of the
    // kinds.
    dbgSTSubstitutoTributario->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Without a substitute registration the four editors are disabled and their pivot is not
    // opened, which matches the save, where that part is then not written.
    const bool da = temInscricaoSubstituta();
    for (TDBEdit *e : {dbeAtFix, dbeUsoECon, dbeCEncer, dbeSEncer})
        e->setEnabled(da);
    if (da && !cdsICMSEntrada.IsEmpty() && !stdaEmEdicao(&cdsICMSEntrada))
        cdsICMSEntrada.Edit();
    dbeVl_Rec->setEnabled(false);
}

void TfrmLancamentosSTDA::NavItemAlterarClick()
{
    try {
        TFrmGenFormManEditOBS::NavItemAlterarClick();
        // A blocked period stays read-only: the framework refused the edit.
        if (!editandoTabelas())
            return;
        entraEmEdicao();
    } catch (const TavirError &x) {
        MessageBox(this, x.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

void TfrmLancamentosSTDA::NavItemCancelarClick()
{
    try {
        // The identification record is cancelled first by the base class, then the tables and both
        // pivots. The casts give the list one common pointer type.
        TFrmGenFormManEditOBS::NavItemCancelarClick();
        const stda::TTabelasSTDA t = tabelas();
        for (TDataSet *d : {t.da, t.daUF, t.st, t.stTotalUF, t.stUF, static_cast<TDataSet *>(&cdsICMSEntrada),
                            static_cast<TDataSet *>(&cdsSTSubstTrib)})
            stdaCancela(d);
        dbgSTSubstitutoTributario->setEditTriggers(QAbstractItemView::NoEditTriggers);
        EditandoGrid = focadoInic = false;
        // Cancelling a pivot undoes only its pending edit. Values already posted by somaDA would
        // remain, so both pivots are filled again from the tables.
        LerRegistros();
    } catch (const TavirError &x) {
        MessageBox(this, x.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

void TfrmLancamentosSTDA::somaDA()
{
    TDataSet *t540 = tabelas().da;
    // The editors also report that they are finished when the focus merely passes through them;
    // outside edit there is no total to write.
    if (!stdaEmEdicao(t540))
        return;
    // The value just typed has to be posted before the columns are added up.
    stdaPosta(&cdsICMSEntrada);
    Currency s;
    // Adds the scaled integers: kinds of 100,00, 50,00 and 25,50 with the rest at zero give
    // 175,50.
    for (int t = 0; t < stda::kTipos; ++t)
        s.scaled += stda::somaColuna(cdsICMSEntrada, QStringLiteral("T541_VL_TOT_DA_ANTC_%1").arg(t)).scaled;
    t540->FieldByName(QStringLiteral("T540_VL_TOT_DA")).setAsCurrency(s);
    // The post above took the pivot out of edit; it is opened again so that the next editor can be
    // typed in.
    if (temInscricaoSubstituta() && !cdsICMSEntrada.IsEmpty())
        cdsICMSEntrada.Edit();
}

void TfrmLancamentosSTDA::recarregaTabelas()
{
    const stda::TTabelasSTDA t = tabelas();
    for (TDataSet *d : {t.da, t.daUF, t.st, t.stTotalUF, t.stUF})
        if (d) {
            // Read again from the database, the shared dataset's display filter as it was.
            stdaCancela(d);
            // The filter is switched off only while the dataset is closed and reopened, and its
            // former state is put back afterwards.
            const bool filtrado = d->Filtered();
            d->setFiltered(false);
            d->Close();
            d->Open();
            d->setFiltered(filtrado);
        }
    // Opened again, the fields have the dictionary's formats.
    aplicaFormatos();
    for (TDataSource *ds : {&dsDA, &dsST})
        if (TDataSet *d = ds->DataSet()) {
            // Setting the same pointer again could pass for no change; going through null makes
            // the source attach the reopened dataset anew.
            ds->setDataSet(nullptr);
            ds->setDataSet(d);
        }
}

// The DA total has separate formats: 1234,5 is displayed with thousands separator and two
// decimals, and edited as 1234,50. The ST total needs only the display format because its editor
// is read-only.
void TfrmLancamentosSTDA::aplicaFormatos()
{
    const stda::TTabelasSTDA t = tabelas();
    if (TField *f = t.da ? t.da->FindField(QStringLiteral("T540_VL_TOT_DA")) : nullptr) {
        f->setEditFormat(QStringLiteral("0.00"));
        f->setDisplayFormat(QStringLiteral(",0.00"));
    }
    if (TField *f = t.st ? t.st->FindField(QStringLiteral("T544_VL_TOT_ST_DEC")) : nullptr)
        f->setDisplayFormat(QStringLiteral(",0.00"));
}

void TfrmLancamentosSTDA::NavItemConfirmarClick()
{
    // A second confirmation arriving while the transaction below is running returns at once, so
    // the tables are not written twice.
    if (Salvando)
        return;
    Validando = true;
    // The editor that has the focus (a grid cell's too) gives its text to its field first.
    if (QWidget *w = QApplication::focusWidget())
        w->clearFocus();
    EditandoGrid = false;
    // Both pivots are posted before anything is summed or written, so the last cell or value typed
    // is included.
    stdaPosta(&cdsSTSubstTrib);
    stdaPosta(&cdsICMSEntrada);
    const int movimento = Padrao.dm().MovimentoAberto();
    // The DA total as it will be written: the typed kinds, or the stored total when they are not typed.
    Currency totalDA;
    if (temInscricaoSubstituta()) {
        for (int t = 0; t < stda::kTipos; ++t)
            totalDA.scaled += stda::somaColuna(cdsICMSEntrada, QStringLiteral("T541_VL_TOT_DA_ANTC_%1").arg(t)).scaled;
    } else if (TDataSet *t540 = tabelas().da; t540 && t540->Active() && !t540->IsEmpty()) {
        if (const TField *f = t540->FindField(QStringLiteral("T540_VL_TOT_DA")); f && !f->IsNull())
            totalDA = f->AsCurrency();
    }
    // Exceeding either limit only warns; the save continues after the message.
    if (totalDA > stda::kLimiteDA)
        MessageBox(this, stda::kAvisoDA, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    Currency totalST;
    for (int t = 0; t < stda::kTipos; ++t)
        totalST.scaled += stda::somaColuna(cdsSTSubstTrib, QStringLiteral("T545_VL_TOT_DEC_ST_%1").arg(t)).scaled;
    if (totalST > stda::kLimiteST)
        MessageBox(this, stda::kAvisoST, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);

    // Both pivots, the totals and the identification go in one transaction: the records are
    // validated as written, and a refusal or a failure leaves the tables as they were.
    TSQLConnection &con = Padrao.dm().sqlCon;
    // Only the call that starts the transaction ends it. Inside one already open, both the commit
    // and the rollback are left to whoever began it.
    const bool propria = !con.InTransaction();
    bool gravou = false;
    Salvando = true;
    try {
        if (propria)
            con.StartTransaction();
        const stda::TTabelasSTDA t = tabelas();
        // Without a substitute registration the purchase tables are not written and keep their
        // stored values.
        if (temInscricaoSubstituta())
            stda::escreveDA(t, cdsICMSEntrada, movimento);
        stda::escreveST(t, cdsSTSubstTrib, movimento);
        // Comes after the pivots are written and inside the same transaction, so the validation
        // sees the new totals and a refusal can still undo them.
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        // The base class leaves edit when it has saved; a record still in edit means a refusal.
        gravou = !editandoTabelas();
        if (propria) {
            if (gravou)
                con.Commit();
            else
                con.Rollback();
        }
    } catch (const TavirError &x) {
        // The failure may have come from starting or ending the transaction itself, so it is
        // checked that one is still open.
        if (propria && con.InTransaction())
            con.Rollback();
        gravou = false;
        MessageBox(this, x.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
    Validando = false;
    Salvando = false;
    if (gravou) {
        // The order matters: the pivots are filled from the tables, which must first hold what was
        // saved.
        recarregaTabelas();
        dbgSTSubstitutoTributario->setEditTriggers(QAbstractItemView::NoEditTriggers);
        LerRegistros();
        return;
    }
    // Refused or failed: the tables as they were, what was typed kept in the pivots, all in edit.
    recarregaTabelas();
    // The failure may have struck after the identification record had left edit, so it is reopened
    // before the tables; editandoTabelas depends on it.
    if (!editandoTabelas())
        if (TDataSet *ds = DataSetEditado())
            ds->Edit();
    entraEmEdicao();
}

bool TfrmLancamentosSTDA::ValidaRegistroEmEdicao()
{
    // Whatever the outcome, the obligation's record lists as the layout gives them again when the
    // period declares the DeSTDA: preparing its records changes them.
    struct RecarregaSTDA
    {
        TContextoZET *ctx;
        // A destructor does the reloading, so it happens on a normal return and on an exception
        // alike. With no context or another obligation in force it does nothing.
        ~RecarregaSTDA()
        {
            TMatrizObrigatoriedade &m = TMatrizObrigatoriedade::obtemInstancia();
            if (ctx && m.ObrigatoriedadeValidacao() == TObrigatoriedadeValidacao::ovSTDA)
                m.carregaRegistrosObrigatoriedade(*ctx);
        }
    } recarrega{Edicao.contextoLeiaute()};
    // The validation runs completely before the local object is destroyed, so the lists are
    // reloaded only once they are no longer in use. The callback prepares the records for the
    // identifier it is given.
    return Edicao.ValidaRegistroEmEdicaoPadrao({}, [](TGenericContextoValidacao &cv, const QString &id) { cv.preparaRegistrosSTDA(id, false); });
}

void registraFormLancamentosSTDA(TColecaoForms &pColecao)
{
    // The class name is the key under which the collection creates the form. Without a collection
    // or a data module no form is created and the result is null, which the caller has to expect.
    pColecao.registraClasse(QStringLiteral("TfrmLancamentosSTDA"), [](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        return dm ? new TfrmLancamentosSTDA(*dm, colecao->DMFiltro()) : nullptr;
    });
}

} // namespace tavir
