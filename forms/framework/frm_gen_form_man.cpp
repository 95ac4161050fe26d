/*
 * Runs the maintenance form: a data page edits the current row of a dataset and a search page
 * lists its rows. While bound, the form wraps the dataset's events and hands them back on closing.
 * State changes of the data source decide which editors and buttons are enabled. Buttons and keys
 * mostly end in the same NavItem handlers, which drive the dataset. The grid reads through a
 * dataset model, a text proxy and a filter, so a grid row must be mapped before it is used as a
 * dataset row. Lookup lists, exports and key checks build on this.
 */
#include "forms/framework/frm_gen_form_man.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_error.h"
#include "platform/text/win1252.h"
#include "platform/ui/app_key_event.h"
#include "platform/ui/colunas_grade.h"
#include "platform/ui/legenda_titulo.h"
#include "platform/ui/paginas_rolaveis.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/filtro_grade.h"
#include "platform/ui/editores_dados.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QRegularExpression>
#include <QIdentityProxyModel>
#include <QKeyEvent>
#include <QLabel>
#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

#include <xlsxwriter.h>

#include <algorithm>

namespace tavir {

namespace {

//! A tool button shows only while its action is visible: a button follows its action's text and
//! state, not its visibility, so a form that hides an action hides its button too.
void segueVisibilidade(QAction *pAcao, QToolButton *pBotao)
{
    // Sets the starting state, since the signal connected next reports later changes only.
    pBotao->setVisible(pAcao->isVisible());
    QObject::connect(pAcao, &QAction::changed, pBotao, [pAcao, pBotao] {
        // The changed signal also fires for texts and enabling, so the states are compared first.
        // isVisibleTo looks at the button's own setting relative to its parent, which keeps a
        // button in a collapsed group from counting as hidden.
        if (pBotao->isVisibleTo(pBotao->parentWidget()) != pAcao->isVisible())
            pBotao->setVisible(pAcao->isVisible());
    });
}

using Evento = TDataSet::TDataSetNotifyEvent TDataSet::*;
// Pointers to the event members let tomaEventos and devolveEventos walk all events with one index,
// the same index under which m_salvos keeps the original handler.
const std::array<Evento, 17> kEventosDataSet = {
    &TDataSet::BeforeOpen,   &TDataSet::AfterOpen,   &TDataSet::BeforeClose, &TDataSet::AfterClose,
    &TDataSet::BeforeInsert, &TDataSet::AfterInsert, &TDataSet::BeforeEdit,  &TDataSet::AfterEdit,
    &TDataSet::BeforePost,   &TDataSet::AfterPost,   &TDataSet::BeforeCancel, &TDataSet::AfterCancel,
    &TDataSet::BeforeDelete, &TDataSet::AfterDelete, &TDataSet::BeforeScroll, &TDataSet::AfterScroll,
    &TDataSet::OnNewRecord};
// Position of AfterScroll in the array: the first three rows fill 0 to 11, then come BeforeDelete
// 12, AfterDelete 13, BeforeScroll 14 and AfterScroll 15. An entry inserted before it shifts this
// number.
constexpr size_t kAfterScroll = 15;

const QString kMascaraIE = QStringLiteral("9999999-99;0; ");

QString aplicaFigura(const QString &pFigura, const QString &pValor)
{
    // Places the characters of the value into the digit positions of a picture ("9999999-99").
    QString out;
    // Index of the next unused character of the value; literals of the picture do not advance it.
    // "123456789" gives "1234567-89", "12345" is padded with blanks on both sides of the dash, and
    // characters beyond the last digit position are dropped.
    qsizetype v = 0;
    for (QChar c : pFigura) {
        if (c == QLatin1Char('9') || c == QLatin1Char('0')) {
            if (v < pValor.size())
                out += pValor.at(v++);
            else
                out += QLatin1Char(' ');
        } else {
            out += c;
        }
    }
    return out;
}

QString campoCsv(const QString &t)
{
    // A text that holds the separator, a quote or a line break is quoted so the columns stay.
    if (!t.contains(QLatin1Char(';')) && !t.contains(QLatin1Char('"')) && !t.contains(QLatin1Char('\n')) &&
        !t.contains(QLatin1Char('\r')))
        return t;
    QString q = t;
    // A quote inside the text is doubled, so a"b;c is written as "a""b;c".
    q.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + q + QLatin1Char('"');
}

// The search grid's texts, with the inscription column's display, and the columns computed from a
// field after the fields' own columns (their text, filtered and exported as shown).
class TModeloPesquisa : public QIdentityProxyModel
{
public:
    // A column without a field of its own. Campo names the field whose text is handed to the
    // function Texto, and Titulo is the header; the field is looked up by name at each reading, so
    // it may change position.
    struct TColunaCalculada
    {
        QString Campo, Titulo;
        std::function<QString(const QString &)> Texto;
    };

    explicit TModeloPesquisa(TDataSetTableModel *pDados, QObject *pPai) : QIdentityProxyModel(pPai), m_dados(pDados)
    {
        setSourceModel(pDados);
        // A change in a row's fields changes its computed columns too.
        connect(pDados, &QAbstractItemModel::dataChanged, this, [this](const QModelIndex &pDe, const QModelIndex &pAte) {
            // The source's own signal covers its own columns, so the same rows are announced again
            // from the first computed column to the last. With no computed column that range would
            // end before it starts, hence the test.
            if (!m_calculadas.empty() && pDe.isValid() && pAte.isValid())
                emit dataChanged(index(pDe.row(), colunasDados()), index(pAte.row(), columnCount() - 1), {Qt::DisplayRole});
        });
    }

    // Optional hook that turns row, column and raw text into the text shown. The row is a dataset
    // row, because this proxy keeps the order of its source; sorting and filtering happen in the
    // model above it.
    std::function<QString(int, int, const QString &)> Texto;

    void adiciona(TColunaCalculada pColuna)
    {
        // The new column goes to the far right, so its index is the count before the insertion.
        // The begin and end calls must enclose the push_back, because columnCount follows the size
        // of the vector and attached views read it.
        const int c = columnCount();
        beginInsertColumns({}, c, c);
        m_calculadas.push_back(std::move(pColuna));
        endInsertColumns();
    }

    int rowCount(const QModelIndex &pPai = {}) const override
    {
        // A computed cell has no counterpart in the source, so the base class cannot be asked
        // about its children. The same test guards the other overrides before they pass an index
        // on.
        return pPai.isValid() && calculada(pPai.column()) ? 0 : QIdentityProxyModel::rowCount(pPai);
    }
    bool hasChildren(const QModelIndex &pPai = {}) const override
    {
        return pPai.isValid() && calculada(pPai.column()) ? false : QIdentityProxyModel::hasChildren(pPai);
    }
    int columnCount(const QModelIndex &pPai = {}) const override
    {
        // Cells have no children, so a valid parent reports no columns; at the top level the
        // computed columns are counted after the dataset's.
        return pPai.isValid() ? 0 : colunasDados() + int(m_calculadas.size());
    }
    QModelIndex index(int pLinha, int pColuna, const QModelIndex &pPai = {}) const override
    {
        if (!calculada(pColuna))
            return QIdentityProxyModel::index(pLinha, pColuna, pPai);
        // The index is built here because the base class would look for the column in the source.
        // That also skips its range check, so row and parent are tested by hand.
        return !pPai.isValid() && pLinha >= 0 && pLinha < rowCount() ? createIndex(pLinha, pColuna) : QModelIndex();
    }
    QModelIndex sibling(int pLinha, int pColuna, const QModelIndex &pIndice) const override
    {
        // The base class asks the source for a sibling, and the source knows no computed column.
        // Going through index lets a caller step from a field's cell to a computed one in the same
        // row.
        return index(pLinha, pColuna, pIndice.parent());
    }
    QModelIndex mapToSource(const QModelIndex &pIndice) const override
    {
        // An invalid index is the answer for a computed cell; code that needs a source row from it
        // has to use a field's column of the same row instead.
        return pIndice.isValid() && calculada(pIndice.column()) ? QModelIndex() : QIdentityProxyModel::mapToSource(pIndice);
    }
    Qt::ItemFlags flags(const QModelIndex &pIndice) const override
    {
        if (pIndice.isValid() && calculada(pIndice.column()))
            return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
        return QIdentityProxyModel::flags(pIndice);
    }
    QVariant data(const QModelIndex &i, int role) const override
    {
        if (i.isValid() && calculada(i.column())) {
            // Computed cells answer with text alone; colours, alignment and the other roles stay
            // at the view's defaults.
            if (role != Qt::DisplayRole)
                return {};
            const TColunaCalculada &c = m_calculadas[size_t(i.column() - colunasDados())];
            // The field is read from the dataset model directly, so the function receives its text
            // without the changes of the hook above. A field that is not there gives -1, and the
            // function is then called with an empty text.
            const int campo = colunaDoCampo(c.Campo);
            return c.Texto(campo < 0 ? QString() : m_dados->index(i.row(), campo).data(Qt::DisplayRole).toString());
        }
        QVariant v = QIdentityProxyModel::data(i, role);
        if (role == Qt::DisplayRole && Texto)
            return Texto(i.row(), i.column(), v.toString());
        // A code shown by its meaning reads as a text, from the left.
        if (role == Qt::TextAlignmentRole && Texto && i.isValid()) {
            // The hook runs once more just to see whether it changes the text. A changed text,
            // which includes a masked inscription, is drawn from the left; an unchanged one keeps
            // the alignment the dataset model gives.
            const QString codigo = QIdentityProxyModel::data(i, Qt::DisplayRole).toString();
            if (Texto(i.row(), i.column(), codigo) != codigo)
                return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
        }
        return v;
    }
    QVariant headerData(int pSecao, Qt::Orientation pOrientacao, int pPapel = Qt::DisplayRole) const override
    {
        if (pOrientacao == Qt::Horizontal && calculada(pSecao))
            // No typed value: the column filter compares the texts shown.
            return pPapel == Qt::DisplayRole ? QVariant(m_calculadas[size_t(pSecao - colunasDados())].Titulo) : QVariant();
        return QIdentityProxyModel::headerData(pSecao, pOrientacao, pPapel);
    }

private:
    // Border between the fields' columns and the computed ones. It is asked of the model at each
    // call and not stored, so it moves along when another dataset brings other columns.
    int colunasDados() const { return m_dados->columnCount(); }
    bool calculada(int pColuna) const { return pColuna >= colunasDados() && pColuna < columnCount(); }
    // Returns the model's column for a field name, ignoring case, or -1 when no column carries it.
    int colunaDoCampo(const QString &pCampo) const
    {
        for (int c = 0, n = colunasDados(); c < n; ++c)
            if (const TField *f = m_dados->fieldAt(c); f && f->FieldName().compare(pCampo, Qt::CaseInsensitive) == 0)
                return c;
        return -1;
    }

    TDataSetTableModel *m_dados;
    std::vector<TColunaCalculada> m_calculadas;
};

} // namespace

TFrmGenFormMan::TFrmGenFormMan(QWidget *pPai) : TfrmGenForm(pPai)
{
    // The widgets must exist before the state handlers are connected, because
    // dtsGenericoStateChange uses the pages and the actions.
    criaRecursos();
    DtsGenerico.OnStateChange = [this](TDataSource &) { dtsGenericoStateChange(); };
    DtsGenericoConsulta.OnStateChange = [this](TDataSource &) { dtsGenericoStateChange(); };
}

TFrmGenFormMan::~TFrmGenFormMan()
{
    // The handlers placed on the dataset capture this form, so a dataset that outlives it would
    // call into a destroyed object unless the originals are put back.
    devolveEventos();
    // The model is a child object and is deleted after the data source members are gone, so it has
    // to let go of them here.
    if (m_modelo)
        m_modelo->setDataSource(nullptr);
}

std::function<QString(QWidget *, const QString &, const QString &, const QString &)> &TFrmGenFormMan::EscolheArquivo()
{
    // The reference returned lets a caller put another chooser in place of the dialog. An empty
    // result means that the user gave up, and the export handlers then stop without a message.
    static std::function<QString(QWidget *, const QString &, const QString &, const QString &)> f =
        [](QWidget *pai, const QString &titulo, const QString &filtro, const QString &sufixo) {
            QFileDialog d(pai, titulo, QString(), filtro);
            d.setAcceptMode(QFileDialog::AcceptSave);
            d.setDefaultSuffix(sufixo);
            return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
        };
    return f;
}

std::function<void(const QString &)> &TFrmGenFormMan::AbreArquivo()
{
    // Replaceable like the file chooser; the active window is looked up at the moment of opening,
    // not when the function is first made.
    static std::function<void(const QString &)> f = [](const QString &a) { abreArquivoGerado(QApplication::activeWindow(), a); };
    return f;
}

// Builds actions, buttons, pages and grid in code. The order matters: the groups and actions come
// before the pages whose signals use them, and the search page becomes current last, when its
// signal handler is already connected.
void TFrmGenFormMan::criaRecursos()
{
    setWindowTitle(QStringLiteral("Manutenção"));
    // The form covers the main window's data area: no caption bar of its own.
    setWindowFlags(windowFlags() | Qt::FramelessWindowHint);
    resize(783, 685);
    auto *raiz = new QVBoxLayout(this);
    raiz->setContentsMargins(0, 0, 0, 0);
    lblTitulo = new QLabel(this);
    lblTitulo->setObjectName(QStringLiteral("lblTitulo"));
    lblTitulo->setToolTip(QStringLiteral("Clique com o segundo botão do mouse para copiar o texto"));
    lblTitulo->setAutoFillBackground(true);
    QPalette pt = lblTitulo->palette();
    pt.setColor(QPalette::Window, QColor(205, 231, 254));
    lblTitulo->setPalette(pt);
    lblTitulo->setFixedHeight(25);
    raiz->addWidget(lblTitulo);
    auto *corpo = new QHBoxLayout;
    raiz->addLayout(corpo, 1);
    auto *esquerda = new QVBoxLayout;
    corpo->addLayout(esquerda);
    // Layout that takes the next buttons. The grupo helper points it at the body of the group just
    // made, and null sends buttons straight to the left column, as for the closing button.
    QVBoxLayout *alvo = nullptr;
    const auto grupo = [this, esquerda, &alvo](const char *nome, const QString &texto) {
        auto *cab = new QToolButton(this);
        cab->setObjectName(QLatin1String(nome));
        cab->setText(texto);
        cab->setCheckable(true);
        cab->setChecked(true);
        cab->setToolButtonStyle(Qt::ToolButtonTextOnly);
        cab->setMinimumWidth(140);
        auto *itens = new QWidget(this);
        auto *l = new QVBoxLayout(itens);
        l->setContentsMargins(0, 0, 0, 0);
        esquerda->addWidget(cab);
        esquerda->addWidget(itens);
        // The toggled signal also follows changes made by the program, so the body tracks the
        // header's state; GrpEdicaoExpanded hangs on clicked and so runs when the user presses the
        // header.
        connect(cab, &QToolButton::toggled, itens, &QWidget::setVisible);
        connect(cab, &QToolButton::clicked, this, [this, cab] { GrpEdicaoExpanded(cab); });
        alvo = l;
        return cab;
    };
    const auto acao = [this, esquerda, &alvo](const char *nome, const QString &texto, void (TFrmGenFormMan::*h)()) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        // Exceptions must not travel through Qt's signal delivery, so the errors a handler throws
        // are caught here and shown. Code that triggers the action gets the same protection, while
        // a direct call of the handler does not.
        connect(a, &QAction::triggered, this, [this, h] {
            try {
                (this->*h)();
            } catch (const TavirError &e) {
                mostraErro(e.message());
            }
        });
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        b->setMinimumWidth(140);
        segueVisibilidade(a, b);
        (alvo ? alvo : esquerda)->addWidget(b);
        return a;
    };
    GrpEdicao = grupo("GrpEdicao", QStringLiteral("Edição"));
    NavItemNovo = acao("NavItemNovo", QStringLiteral("&Novo"), &TFrmGenFormMan::NavItemNovoClick);
    NavItemAlterar = acao("NavItemAlterar", QStringLiteral("&Alterar"), &TFrmGenFormMan::NavItemAlterarClick);
    NavItemExcluir = acao("NavItemExcluir", QStringLiteral("&Excluir"), &TFrmGenFormMan::NavItemExcluirClick);
    NavItemConfirmar = acao("NavItemConfirmar", QStringLiteral("&Confirmar"), &TFrmGenFormMan::NavItemConfirmarClick);
    NavItemCancelar = acao("NavItemCancelar", QStringLiteral("Cance&lar"), &TFrmGenFormMan::NavItemCancelarClick);
    NavItemRefresh = acao("NavItemRefresh", QStringLiteral("A&tualizar"), &TFrmGenFormMan::NavItemRefreshClick);
    GrpOrdemFiltro = grupo("GrpOrdemFiltro", QStringLiteral("Pesquisa"));
    NavItemPesquisar = acao("NavItemPesquisar", QStringLiteral("Con&sultar"), &TFrmGenFormMan::NavItemPesquisarClick);
    NavItemSelecionar = acao("NavItemSelecionar", QStringLiteral("&Detalhar"), &TFrmGenFormMan::NavItemSelecionarClick);
    NavItemRetornar = acao("NavItemRetornar", QStringLiteral("&Voltar"), &TFrmGenFormMan::NavItemRetornarClick);
    NavItemCopiarChave = acao("NavItemCopiarChave", QStringLiteral("Seleciona&r"), &TFrmGenFormMan::NavItemCopiarChaveClick);
    NavItemExportarExcell = acao("NavItemExportarExcell", QStringLiteral("E&xportar Excel"), &TFrmGenFormMan::NavItemExportarExcellClick);
    NavItemExportarCSV = acao("NavItemExportarCSV", QStringLiteral("Ex&portar CSV"), &TFrmGenFormMan::NavItemExportarCSVClick);
    // Hiding the action is enough, since segueVisibilidade passes it on to the button. showEvent
    // shows the key button again when the entry asks for it.
    NavItemExportarExcell->setVisible(false);
    NavItemCopiarChave->setVisible(false);
    alvo = nullptr;
    // Makes one movement button. The member pointer says which way to move, so the four buttons
    // share this body.
    const auto nav = [this, esquerda](const QString &dica, void (TDataSet::*mover)()) {
        auto *a = new QAction(dica, this);
        connect(a, &QAction::triggered, this, [this, mover] {
            // The query dataset has priority, because the grid shows it when the form has one. The
            // buttons are refreshed explicitly afterwards, since ligaDataSet hooks the scroll
            // event of the edited dataset and not that of the query.
            TDataSet *ds = DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet() : DataSetEditado();
            if (ds && ds->Active())
                (ds->*mover)();
            atualizaBotoesNavegador();
        });
        auto *b = new QToolButton(this);
        b->setDefaultAction(a);
        segueVisibilidade(a, b);
        esquerda->addWidget(b);
        return a;
    };
    NavPrimeiro = nav(QStringLiteral("Primeiro Registro (Alt + Home)"), &TDataSet::First);
    NavAnterior = nav(QStringLiteral("Registro Anterior (Alt + PageUp)"), &TDataSet::Prior);
    NavProximo = nav(QStringLiteral("Próximo Registro (Alt + PageDown)"), &TDataSet::Next);
    NavUltimo = nav(QStringLiteral("Último Registro (Alt + End)"), &TDataSet::Last);
    esquerda->addStretch(1);
    NavItemFechar = acao("NavItemFechar", QStringLiteral("&Fechar Tela"), &TFrmGenFormMan::NavItemFecharClick);
    // Accelerators are the keyboard map's; the items do not take them on their own.
    for (QAction *a : findChildren<QAction *>())
        a->setShortcut(QKeySequence());

    PgcPage = new QTabWidget(this);
    PgcPage->setObjectName(QStringLiteral("PgcPage"));
    TshDados = new QWidget;
    TshDados->setObjectName(QStringLiteral("TshDados"));
    TshPesquisa = new QWidget;
    TshPesquisa->setObjectName(QStringLiteral("TshPesquisa"));
    PgcPage->addTab(TshDados, QStringLiteral("Dados"));
    PgcPage->addTab(TshPesquisa, QStringLiteral("Pesquisa"));
    auto *lp = new QVBoxLayout(TshPesquisa);
    DbgPesquisa = new QTableView(TshPesquisa);
    DbgPesquisa->setObjectName(QStringLiteral("DbgPesquisa"));
    DbgPesquisa->setEditTriggers(QAbstractItemView::NoEditTriggers);
    DbgPesquisa->setSelectionBehavior(QAbstractItemView::SelectRows);
    lp->addWidget(DbgPesquisa);
    // The model starts without a data source; ligaDataSet or ligaGrade binds it once a dataset is
    // known.
    m_modelo = new TDataSetTableModel(nullptr, this);
    auto *proxy = new TModeloPesquisa(m_modelo, this);
    // Decides what a field's cell shows, from the most specific rule to the most general: the
    // inscription mask, a lookup list, a legend in a caption. The first rule that yields something
    // wins, and otherwise the raw text stays.
    proxy->Texto = [this](int r, int c, const QString &t) {
        const TField *f = m_modelo->fieldAt(c);
        if (f && !m_campoIE.isEmpty() && f->FieldName() == m_campoIE)
            return DbgTableViewIEGenericGetDisplayText(r, t);
        // A code of a lookup list reads as its meaning.
        if (f && !t.trimmed().isEmpty())
            if (const auto *s = significadoPesquisa(f->FieldName()))
                if (const QString m = (*s)(t.trimmed()); !m.isEmpty())
                    return m;
        // A code whose caption carries the legend ("…: 0 entrada; 1 saída"), or whose layout field's
        // description does, reads with its meaning.
        if (f && !t.trimmed().isEmpty()) {
            // The column header's legend is tried first, and the layout's is asked for when the
            // header has none. A pointer is used because a reference could not be moved to the
            // second legend.
            const TLegendaTitulo *l = &TLegendaTitulo::lida(m_modelo->headerData(c, Qt::Horizontal).toString());
            if (l->Significados.isEmpty())
                l = &legendaDoLeiaute(f->FieldName());
            if (!l->Significados.isEmpty())
                return l->texto(t);
        }
        return t;
    };
    m_proxy = proxy;
    // The grid's filter hides rows of the grid only; the dataset keeps them all.
    FiltroGrade = instalaFiltroGrade(*DbgPesquisa, m_proxy);
    // The keys every period row carries (period, sequence, item number) are the program's, not
    // the user's: the search hides them unless a form names them among its columns.
    const auto ocultaChaves = [this] {
        // The keys the program joins rows by, and the layout's filler fields the record keeps empty.
        static const QRegularExpression chave(QStringLiteral("^(T000_MOVIMENTO|T001_SEQUENCIAL|T002_\\d+_INCREMENTO|T\\d+[A-Z]?_VAZIO\\d*)$"),
                                              QRegularExpression::CaseInsensitiveOption);
        // This loop hides columns and shows none, so whatever else is hidden stays so.
        // T002_10_INCREMENTO and T010_VAZIO1 match the pattern; a column named through
        // colunasPesquisa is spared because its upper-case name is in m_colunasNomeadas.
        for (int c = 0; c < m_modelo->columnCount(); ++c)
            if (const TField *f = m_modelo->fieldAt(c); f && chave.match(f->FieldName()).hasMatch() && !m_colunasNomeadas.contains(f->FieldName().toUpper()))
                DbgPesquisa->setColumnHidden(c, true);
    };
    // New columns arrive visible, so the hiding is repeated after each of the signals that can
    // bring them.
    connect(DbgPesquisa->model(), &QAbstractItemModel::modelReset, DbgPesquisa, ocultaChaves);
    connect(DbgPesquisa->model(), &QAbstractItemModel::layoutChanged, DbgPesquisa, ocultaChaves);
    connect(DbgPesquisa->model(), &QAbstractItemModel::columnsInserted, DbgPesquisa, ocultaChaves);
    ajustaColunasAoConteudo(*DbgPesquisa);
    // A click makes the row current in the dataset as well, so the actions that follow work on the
    // row the user sees marked.
    connect(DbgPesquisa, &QTableView::clicked, this, [this](const QModelIndex &i) { m_modelo->setCurrentRow(linhaDataSet(i.row())); });
    connect(DbgPesquisa, &QTableView::doubleClicked, this, [this](const QModelIndex &i) {
        m_modelo->setCurrentRow(linhaDataSet(i.row()));
        // In a form opened to pick a key, a double click takes the key and closes; in the others
        // it opens the row on the data page.
        if (NavItemCopiarChave->isEnabled() && NavItemCopiarChave->isVisible())
            NavItemCopiarChaveClick();
        else
            NavItemSelecionarClick();
    });
    connect(PgcPage, &QTabWidget::currentChanged, this, [this](int i) {
        // The page shown always has its tab (a form started on the search shows its data beside it).
        if (i >= 0 && !PgcPage->isTabVisible(i)) {
            // The property tag999 marks pages that the search hid and that have to come back. A
            // page that becomes current is shown at once, so its mark is cleared along with it.
            PgcPage->setTabVisible(i, true);
            PgcPage->widget(i)->setProperty("tag999", false);
        }
        // With a query source the grid stays bound to that source. Without one it is bound while
        // the search page shows and released on the others; during editing the binding is left
        // alone.
        if (!DtsGenericoConsulta.DataSet() && !editando())
            ligaGrade(PgcPage->currentWidget() == TshPesquisa);
    });
    corpo->addWidget(PgcPage, 1);
    PgcPage->setCurrentWidget(TshPesquisa);
}

void TFrmGenFormMan::AdicionaColunaPesquisa(const QString &pCampo, const QString &pTitulo, std::function<QString(const QString &)> pTexto)
{
    // The cast holds because criaRecursos creates m_proxy as a TModeloPesquisa.
    static_cast<TModeloPesquisa *>(m_proxy)->adiciona({pCampo, pTitulo, std::move(pTexto)});
}

void TFrmGenFormMan::colunasPesquisa(const QList<TColunaPesquisa> &pColunas)
{
    // A name is a field of the dataset, a number the grid's own column after the dataset's.
    QList<QVariant> ordem;
    // Number of computed columns present before this call, which is also the ordinal of the next
    // one. It must be read before the loop adds any: with two present, the next one added gets
    // ordinal 2.
    int calculadas = static_cast<TModeloPesquisa *>(m_proxy)->columnCount() - m_modelo->columnCount();
    for (const TColunaPesquisa &c : pColunas) {
        if (!c.Texto) {
            // Names given here escape the hiding of key columns set up in criaRecursos.
            m_colunasNomeadas.insert(c.Campo.toUpper());
            ordem << c.Campo;
            if (!c.Titulo.isEmpty())
                m_modelo->setFieldCaption(c.Campo, c.Titulo);
            continue;
        }
        AdicionaColunaPesquisa(c.Campo, c.Titulo, c.Texto);
        ordem << calculadas++;
    }
    // Applies order and visibility. Names are resolved at each run, because a rebuilt model may
    // have its fields at other positions; a name that is not found is left out.
    const auto ordena = [this, ordem] {
        QAbstractItemModel *m = DbgPesquisa->model();
        QHeaderView *h = DbgPesquisa->horizontalHeader();
        // A computed ordinal k sits at logical column campos + k, so with 12 fields ordinal 1 is
        // column 13.
        const int n = m->columnCount(), campos = std::min(n, m_modelo->columnCount());
        QList<int> logicas;
        for (const QVariant &v : ordem) {
            if (v.typeId() == QMetaType::Int) {
                if (campos + v.toInt() < n)
                    logicas << campos + v.toInt();
                continue;
            }
            for (int c = 0; c < campos; ++c)
                if (const TField *f = m_modelo->fieldAt(c); f && f->FieldName().compare(v.toString(), Qt::CaseInsensitive) == 0) {
                    logicas << c;
                    break;
                }
        }
        // Works in both directions: a listed column is shown even if it was hidden before, and an
        // unlisted one is hidden.
        for (int c = 0; c < n; ++c)
            DbgPesquisa->setColumnHidden(c, !logicas.contains(c));
        // Sections are settled from left to right, so moving a later one does not disturb those
        // already placed. The visual index is asked again for each column because the earlier
        // moves have shifted it.
        for (int i = 0; i < logicas.size(); ++i)
            h->moveSection(h->visualIndex(logicas[i]), i);
    };
    // Runs once for the columns present now and, through the connections below, after each
    // rebuild. Those connections are made later than the ones hiding the keys, so on the same
    // signal this order has the last word.
    ordena();
    QAbstractItemModel *m = DbgPesquisa->model();
    connect(m, &QAbstractItemModel::modelReset, DbgPesquisa, ordena);
    connect(m, &QAbstractItemModel::layoutChanged, DbgPesquisa, ordena);
    connect(m, &QAbstractItemModel::columnsInserted, DbgPesquisa, ordena);
}

int TFrmGenFormMan::linhaDataSet(int pLinhaGrade) const
{
    // Takes the row through the grid's filter. If the filter leaves dataset rows 4 and 9, grid row
    // 1 gives 9. The text proxy underneath keeps the order, so no further mapping is needed.
    return FiltroGrade->mapToSource(FiltroGrade->index(pLinhaGrade, 0)).row();
}

bool TFrmGenFormMan::editando() const
{
    // An inserted row that was not typed in yet counts as editing too; temAlteracaoPendente makes
    // that distinction.
    const TDataSetState s = DtsGenerico.State();
    return s == TDataSetState::dsEdit || s == TDataSetState::dsInsert;
}

TDM *TFrmGenFormMan::dm() const
{
    TConfigForm *cfg = Configuracoes();
    // Null when the form has no entry or the entry has no collection, so callers test the result
    // before use.
    return cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
}

TDataSet *TFrmGenFormMan::dataSetDaEntrada(const TConfigForm &pEntrada)
{
    // The dataset is found by the component name written in the entry. A null result makes
    // showEvent refuse to run the form.
    return dm() ? dm()->FindComponent(pEntrada.NomeCDS) : nullptr;
}

bool TFrmGenFormMan::confirmaAoFechar()
{
    // The row is confirmed and the form stays open.
    NavItemConfirmarClick();
    // closeEvent takes this result as its permission to close, so after a yes to its question it
    // ignores the close event.
    return false;
}

bool TFrmGenFormMan::temAlteracaoPendente() const
{
    const TDataSet *ds = DtsGenerico.DataSet();
    // Being in edit state is not enough: the row must also have been changed. This decides whether
    // cancelling needs a question.
    return editando() && ds && ds->Modified();
}

TRespostaMensagem TFrmGenFormMan::perguntaRegistroPendente()
{
    const QString w = DtsGenerico.State() == TDataSetState::dsInsert ? QStringLiteral("Inclusão") : QStringLiteral("Alteração");
    // Yes confirms the row and no cancels it; both callers treat the third answer as a wish to go
    // on editing.
    return MessageBox(this,
                      QStringLiteral("Existe um registro em estado de ") + w + QStringLiteral("\r\r") + QStringLiteral("Confirma ") + w +
                          QStringLiteral(" deste registro?"),
                      QApplication::applicationDisplayName(), TIconeMensagem::Pergunta, TBotoesMensagem::SimNaoCancelar);
}

void TFrmGenFormMan::cancelaPorEsc()
{
    if (!editando())
        return;
    if (!temAlteracaoPendente()) {
        // The action is triggered instead of calling its handler, so a disabled action does
        // nothing and errors are shown by the wrapper made in criaRecursos.
        NavItemCancelar->trigger();
        return;
    }
    switch (perguntaRegistroPendente()) {
    case TRespostaMensagem::Sim: NavItemConfirmar->trigger(); break;
    case TRespostaMensagem::Nao: NavItemCancelar->trigger(); break;
    default: break;
    }
}

bool TFrmGenFormMan::temLinhas() const
{
    // Counts the rows the user is looking at: those of the query dataset if there is one,
    // otherwise those of the edited dataset. A closed dataset has none.
    const TDataSet *ds = DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet() : DtsGenerico.DataSet();
    return ds && ds->Active() && !ds->IsEmpty();
}

void TFrmGenFormMan::mostraErro(const QString &pTexto)
{
    MessageBox(this, pTexto, QStringLiteral("Erro"), TIconeMensagem::Nenhum);
}

void TFrmGenFormMan::ligaGrade(bool pLigar)
{
    TDataSet *ds = DataSetEditado();
    if (!ds) {
        m_modelo->setDataSource(nullptr);
        return;
    }
    // The grid follows the dataset only while the search page shows, so editing never reloads it.
    ds->DisableControls();
    // Binding the model can move the dataset, so the scroll handler is taken off until controls
    // are enabled again. It is then called once by hand, which brings its followers in line with
    // the row that is current in the end.
    const TDataSet::TDataSetNotifyEvent aposRolar = ds->AfterScroll;
    ds->AfterScroll = nullptr;
    m_modelo->setDataSource(pLigar ? &DtsGenerico : nullptr);
    ds->EnableControls();
    ds->AfterScroll = aposRolar;
    if (aposRolar && ds->Active())
        aposRolar(*ds);
}

void TFrmGenFormMan::ligaDataSet(TDataSet *pDataSet)
{
    // The previous dataset gets its own handlers back before the source moves on; taking over the
    // new one's events first would overwrite the saved originals.
    devolveEventos();
    // Another dataset, another grid: the filter of the one before does not apply.
    if (DtsGenerico.DataSet() != pDataSet)
        FiltroGrade->limpaFiltros();
    DtsGenerico.setDataSet(pDataSet);
    if (pDataSet)
        tomaEventos(*pDataSet);
    // A form with a query source lists that source's rows, whichever dataset is being edited.
    if (DtsGenericoConsulta.DataSet())
        m_modelo->setDataSource(&DtsGenericoConsulta);
}

void TFrmGenFormMan::tomaEventos(TDataSet &ds)
{
    // Requires that no events are held already. A second call on the same dataset would save this
    // form's wrappers as the originals, and each wrapper would then call itself without end;
    // ligaDataSet prevents that by calling devolveEventos first.
    m_dono = &ds;
    for (size_t i = 0; i < kEventosDataSet.size(); ++i) {
        m_salvos[i] = ds.*kEventosDataSet[i];
        if (i == kAfterScroll) {
            // The flag is read each time the row changes, so a derived form may set it after the
            // dataset was bound.
            ds.*kEventosDataSet[i] = [this](TDataSet &d) {
                if (AfterScrollComIE)
                    cdsGenericoAfterScrollcomIE(d);
                else
                    cdsGenericoAfterScroll(d);
            };
            continue;
        }
        // Passes the event on to the original handler. The index is captured by value and the
        // handler is looked up in m_salvos when the event fires.
        ds.*kEventosDataSet[i] = [this, i](TDataSet &d) {
            if (m_salvos[i])
                m_salvos[i](d);
        };
    }
}

void TFrmGenFormMan::cdsGenericoAfterScroll(TDataSet &DataSet)
{
    // The dataset's own handler goes first, so the buttons are set from the position it leaves.
    if (m_salvos[kAfterScroll])
        m_salvos[kAfterScroll](DataSet);
    atualizaBotoesNavegador();
}

void TFrmGenFormMan::devolveEventos()
{
    // With nothing held the call does nothing, so closing, rebinding and destroying the form can
    // each call it without knowing whether another one did.
    if (!m_dono)
        return;
    for (size_t i = 0; i < kEventosDataSet.size(); ++i) {
        // Any handler put on the dataset while the form held its events is overwritten by the
        // original here.
        m_dono->*kEventosDataSet[i] = m_salvos[i];
        m_salvos[i] = nullptr;
    }
    m_dono = nullptr;
}

void TFrmGenFormMan::showEvent(QShowEvent *e)
{
    TfrmGenForm::showEvent(e);
    // The set-up below belongs to the first showing; later show events end here.
    if (m_mostrado)
        return;
    // Set before the set-up runs, because its message boxes process events and a further show
    // event must not start it again.
    m_mostrado = true;
    // Pages taller than the data area scroll; their editors keep a line of their font.
    tornaPaginasRolaveis(*PgcPage);
    posicionaNaAreaDeDados();
    TConfigForm *cfg = Configuracoes();
    if (!DataSetEditado()) {
        // Without a dataset already bound, the entry has to name one. State 9 tells the caller
        // that the form could not serve the entry.
        if (!cfg || cfg->NomeCDS.trimmed().isEmpty()) {
            MessageBox(this, QStringLiteral("Não é possivel executar esta entrada de dados:\rEntre em contato com o suporte técnico para resolver o problema.."),
                       QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
            setEstadoDataSet(9);
            // Rejecting inside the show event would close a window whose showing is not finished,
            // so the call is queued for the event loop.
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        TDataSet *ds = dataSetDaEntrada(*cfg);
        if (!ds) {
            MessageBox(this, QStringLiteral("Não é possivel executar esta entrada de dados.\rEntre em contato com o suporte técnico para resolver o problema.."),
                       QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
            setEstadoDataSet(9);
            QMetaObject::invokeMethod(this, &QDialog::reject, Qt::QueuedConnection);
            return;
        }
        ligaDataSet(ds);
        // A child form takes the dataset as it stands: reopening it would load the rows again and
        // lose the position its user relies on. Other forms start from freshly read rows.
        if (!cfg->EhFormFilho) {
            ds->Close();
            ds->Open();
        }
    }
    TDataSet *ds = DataSetEditado();
    if (!EmPesquisa)
        PgcPage->setCurrentWidget(TshDados);
    // The mode is set from the dataset's state first; a form that starts in the search replaces it
    // by mode 3 just after.
    if (ds && ds->Active())
        RegulaBotoes(editando() ? 2 : 1);
    if (EmPesquisa)
        RegulaBotoes(3);
    dtsGenericoStateChange();
    if (cfg && cfg->EhFormFilho) {
        // A child form goes straight into the work it was opened for: state 1 begins a new row and
        // state 2 edits the current one.
        if (EstadoDataSet() == 1)
            NavItemNovoClick();
        else if (EstadoDataSet() == 2)
            NavItemAlterarClick();
    }
    preparaEditores();
    ReabreCdsMovimento(0);
    if (cfg) {
        // The title is the menu path where the collection can supply one, and the entry's own
        // title when there is no such function or its answer is blank.
        const QString caminho = cfg->ColecaoForms() && cfg->ColecaoForms()->ObterCaminhoMenu
                                    ? cfg->ColecaoForms()->ObterCaminhoMenu(cfg->IDFormulario)
                                    : QString();
        lblTitulo->setText(caminho.trimmed().isEmpty() ? cfg->TituloForm : caminho);
    }
    ligaColunaIE();
    // The snapshot is taken once the editors exist and before the caller's parameters are
    // processed. It is the condition restauraFiltros brings the lists back to.
    if (TDMCombos *f = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->DMFiltro() : nullptr)
        SalvarFiltrosMemData(*f);

    // First paint: the caller's instructions, then the entry's settings.
    ProcessaParametros();
    AplicaConfiguracoes();
    dtsGenericoStateChange();
    NavItemCopiarChave->setVisible(cfg && cfg->MostrarBotaoCopiarChave);
    // A form opened to pick a key starts on the list, provided there is a row to pick.
    if (cfg && cfg->MostrarBotaoCopiarChave && temLinhas())
        NavItemPesquisarClick();
    // Until this point OnExitFindDuplicateKey returns at once, so focus moves during the set-up
    // check no key.
    FFirstPaint = false;
}

// Modo is 1 for browsing, 2 for editing and 3 for searching. A button needs a fitting mode and,
// where one exists, its flg permission; those that act on an existing row need at least one row as
// well.
void TFrmGenFormMan::RegulaBotoes(int Modo)
{
    const bool linhas = temLinhas();
    const bool browse = Modo == 1, edicao = Modo == 2, pesquisa = Modo == 3;
    NavItemNovo->setEnabled(!edicao && flgNovo);
    NavItemAlterar->setEnabled(!edicao && flgAlterar && linhas);
    NavItemExcluir->setEnabled(!edicao && flgExcluir && linhas);
    NavItemConfirmar->setEnabled(edicao);
    NavItemCancelar->setEnabled(edicao);
    NavItemRefresh->setEnabled(browse);
    NavItemPesquisar->setEnabled(browse && flgPesquisar && linhas);
    NavItemSelecionar->setEnabled(pesquisa && flgSelecionar && linhas);
    NavItemRetornar->setEnabled(pesquisa);
    NavItemExportarExcell->setEnabled(pesquisa);
    NavItemExportarCSV->setEnabled(pesquisa);
    // Editing hides the search tab and searching shows it, while browsing leaves it as it was.
    const int aba = PgcPage->indexOf(TshPesquisa);
    if (edicao)
        PgcPage->setTabVisible(aba, false);
    else if (pesquisa)
        PgcPage->setTabVisible(aba, true);
    // A first setting without regard to the position; atualizaBotoesNavegador refines it on the
    // next movement.
    for (QAction *a : {NavPrimeiro, NavAnterior, NavProximo, NavUltimo})
        a->setEnabled(!edicao && linhas);
}

void TFrmGenFormMan::atualizaBotoesNavegador()
{
    TDataSet *ds = DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet() : DataSetEditado();
    if (!ds)
        return;
    // Moving away from a row being edited is not offered, whatever its position.
    if (editando()) {
        for (QAction *a : {NavPrimeiro, NavAnterior, NavProximo, NavUltimo})
            a->setEnabled(false);
        return;
    }
    const bool vazio = !ds->Active() || ds->IsEmpty();
    // RecNo counts from 1. With five records and RecNo 5, next and last are off and the other two
    // depend on their flags; a single record is both start and end and turns all four off.
    const bool inicio = vazio || ds->RecNo() <= 1;
    const bool fim = vazio || ds->RecNo() >= ds->RecordCount();
    NavPrimeiro->setEnabled(flgPrimeiro && !inicio);
    NavAnterior->setEnabled(flgAnterior && !inicio);
    NavProximo->setEnabled(flgProximo && !fim);
    NavUltimo->setEnabled(flgUltimo && !fim);
}

void TFrmGenFormMan::dtsGenericoStateChange()
{
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    // Every change of state passes through here, so the editors are enabled and coloured before
    // the focus search below looks for an enabled one.
    passaEditores();
    if (editando()) {
        if (isVisible()) {
            // Moves the focus on until it rests on an enabled data editor of this form. Ten steps
            // are the limit, so a page without such an editor cannot hold the loop forever.
            for (int i = 0; i < 10; ++i) {
                QWidget *f = QApplication::focusWidget();
                if (f && pertence(f) && f->isEnabled() && f != PgcPage && f != TshDados && f != TshPesquisa &&
                    (qobject_cast<TDBEdit *>(f) || qobject_cast<TDBLookupComboBox *>(f) || qobject_cast<TDBMemo *>(f)))
                    break;
                focusNextChild();
            }
        }
        RegulaBotoes(2);
    } else if (PgcPage->currentWidget() != TshPesquisa) {
        // Reached when not editing and away from the search page. On the search page the buttons
        // keep the mode that NavItemPesquisarClick set.
        RegulaBotoes(1);
        PgcPage->setCurrentWidget(TshDados);
    }
}

bool TFrmGenFormMan::VerificaMovimentoBloqueado()
{
    TConfigForm *cfg = Configuracoes();
    // True means that the change is refused and the user has been told why, so callers just
    // return. The entry must ask for the check and its collection must report the movement as
    // locked.
    if (!cfg || !cfg->CriticaMovimentoBloqueado || !cfg->ColecaoForms() || !cfg->ColecaoForms()->movimentoBloqueado())
        return false;
    MessageBox(this,
               QStringLiteral("Este Movimento está bloqueado para edição, você está tentando fazer\ruma alteração em um Movimento que já foi Gerado e/ou Transmitido.\r\r"
                              "O desbloqueio para alteração neste movimento irá apagar as\rinformações de Geração e/ou Transmissão do movimento carregado\r"
                              "no programa TAVIR, no entanto os dados digitados ou importados\rneste movimento não serão apagados com o desbloqueio, e as\r"
                              "informações de Geração e/ou Transmissão do arquivo original\rda mídia TAVIR gerada anteriormente não serão afetadas.\r\r"
                              "Para alterar este movimento deve fechar o mesmo,\rprocure o movimento que deseja alterar na aba \"Pesquisa\"\r"
                              "localizada no seguinte caminho: \"Iniciar \\ Abrir Documento\",\rselecione o mesmo e na aba \"Dados\", identificar o botão \"Desbloquear movimento para alteração\"."),
               QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    return true;
}

void TFrmGenFormMan::saiDaPesquisa()
{
    EmPesquisa = false;
    // The data page becomes current before the search tab is hidden, since hiding the current tab
    // would make the tab widget choose a page itself. The page change also releases the grid
    // through the handler set in criaRecursos.
    PgcPage->setCurrentWidget(TshDados);
    RegulaBotoes(1);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    // Brings back exactly the pages that NavItemPesquisarClick hid, recognised by their mark, so a
    // page hidden for another reason stays hidden.
    for (int i = 0; i < PgcPage->count(); ++i)
        if (PgcPage->widget(i)->property("tag999").toBool()) {
            PgcPage->setTabVisible(i, true);
            PgcPage->widget(i)->setProperty("tag999", false);
        }
}

void TFrmGenFormMan::NavItemNovoClick()
{
    if (VerificaMovimentoBloqueado() || !flgNovo || !DataSetEditado())
        return;
    // The search has to be left before the insert: saiDaPesquisa sets the browse mode, which would
    // undo the edit mode that the dataset's change of state brings. NavItemAlterarClick keeps the
    // same order.
    if (EmPesquisa)
        saiDaPesquisa();
    PgcPage->setCurrentIndex(0);
    DataSetEditado()->Insert();
}

void TFrmGenFormMan::NavItemAlterarClick()
{
    if (VerificaMovimentoBloqueado() || !flgAlterar || !DataSetEditado())
        return;
    if (EmPesquisa)
        saiDaPesquisa();
    // No button is set here, because the change of state reaches dtsGenericoStateChange and
    // switches to edit mode.
    DataSetEditado()->Edit();
}

void TFrmGenFormMan::NavItemExcluirClick()
{
    if (VerificaMovimentoBloqueado())
        return;
    TConfigForm *cfg = Configuracoes();
    TDataSet *ds = DataSetEditado();
    if (flgExcluir && ds) {
        if (!Pergunta(this, QStringLiteral("Confirma exclusão deste registro?"), QApplication::applicationDisplayName()))
            return;
        try {
            ds->Delete();
        } catch (const EDatabaseError &e) {
            // A row that others refer to gets its own explanation instead of the database's text.
            // An abort is silent, and the general error type is caught after the specific ones.
            if (e.isForeignKeyViolation())
                mostraErro(QStringLiteral("Não é possível excluir o registro. \r\nEle está associado a outras informações do Banco de Dados."));
            else
                mostraErro(QStringLiteral("Não foi possível excluir o registro.\r\n") + e.message());
        } catch (const EAbort &) {
        } catch (const TavirError &e) {
            mostraErro(QStringLiteral("Não foi possível excluir o registro.\r\n") + e.message());
        }
        // Called after a failure too, so the buttons match the state in which the dataset was
        // left.
        dtsGenericoStateChange();
        if (TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr)
            if (dm->AfterDeleteManutencao)
                dm->AfterDeleteManutencao(*ds);
    }
    if (cfg && cfg->EhFormFilho)
        done(QDialog::Rejected);
}

bool TFrmGenFormMan::ConfirmaRegistro()
{
    // On the search page there is no row to store, which counts as success. A false result means
    // that the row was not stored, and the caller leaves the lists' filters alone.
    if (EmPesquisa)
        return true;
    if (VerificaMovimentoBloqueado())
        return false;
    TDataSet *ds = DataSetEditado();
    TConfigForm *cfg = Configuracoes();
    if (flgConfirmar && ds) {
        // Both actions go off first, so a second press cannot start another post while this one
        // runs. Each failure path enables them again.
        NavItemConfirmar->setEnabled(false);
        NavItemCancelar->setEnabled(false);
        const QString caption = QApplication::applicationDisplayName();
        try {
            if (editando()) {
                // Float values are cut, not rounded, to the field's decimals (rates keep theirs).
                for (int i = 0; i < ds->FieldCount(); ++i) {
                    TField &f = ds->Fields(i);
                    // An empty text is skipped because writing a number would turn an empty field
                    // into zero. Fields whose name contains ALIQ_ICMS are left with all their
                    // decimals.
                    if ((f.DataType() == TFieldType::ftFloat || f.DataType() == TFieldType::ftCurrency) &&
                        !f.FieldName().contains(QLatin1String("ALIQ_ICMS")) && !f.Text().isEmpty()) {
                        const int casas = f.DataType() == TFieldType::ftCurrency ? 4 : std::clamp(f.Precision(), 2, 15);
                        // Three digits more than needed are printed and then cut off. With two
                        // decimals 1.239 prints as 1.23900 and becomes 1.23, while 1.15, held in
                        // binary as slightly less, prints as 1.15000 and stays 1.15 instead of
                        // falling to 1.14.
                        const QString t = QString::number(f.AsFloat(), 'f', casas + 3);
                        const qsizetype p = t.indexOf(QLatin1Char('.'));
                        f.setAsFloat((p < 0 ? t : t.left(p + 1 + casas)).toDouble());
                    }
                }
                // Posting can move the dataset, and the scroll handler must not run in the middle
                // of it. It goes back on both paths, and the error is thrown again for the outer
                // handlers to report.
                const TDataSet::TDataSetNotifyEvent aposRolar = ds->AfterScroll;
                ds->AfterScroll = nullptr;
                try {
                    ds->Post();
                } catch (...) {
                    ds->AfterScroll = aposRolar;
                    throw;
                }
                ds->AfterScroll = aposRolar;
                // The data module's handler sees the row already stored and the scroll handler
                // already in place.
                if (TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr)
                    if (dm->AfterPostManutencao)
                        dm->AfterPostManutencao(*ds);
            }
        } catch (const EAbort &) {
            // A handler that already told the user; the row stays as typed.
            NavItemConfirmar->setEnabled(editando());
            NavItemCancelar->setEnabled(editando());
            return false;
        } catch (const EDatabaseError &e) {
            NavItemConfirmar->setEnabled(true);
            NavItemCancelar->setEnabled(true);
            // A repeated key gets a plain message without the database's text, as the cause is
            // clear; other failures add the text of the error.
            if (e.isUniqueViolation())
                mostraErro(QStringLiteral("Registro duplicado para ") + caption + QStringLiteral(" !"));
            else if (e.isNotNullViolation() || e.gdsCodes().empty())
                mostraErro(QStringLiteral("Erro ao salvar registro no ") + caption + QStringLiteral("!") + QStringLiteral("\r\n") + e.message());
            else
                mostraErro(QStringLiteral("Erro ao salvar registro de ") + caption + QStringLiteral("! ") + QStringLiteral("\r\n") + e.message());
            return false;
        } catch (const TavirError &e) {
            NavItemConfirmar->setEnabled(true);
            NavItemCancelar->setEnabled(true);
            mostraErro(QStringLiteral("Erro ao salvar registro de ") + caption + QStringLiteral(" !") + QStringLiteral("\r\n") + e.message());
            return false;
        }
    }
    if ((cfg && cfg->EhFormFilho) || FTerMDResult)
        done(QDialog::Accepted);
    // The calculation in force runs after the row is stored, with the three arguments kept in the
    // hook. A failed post or a call from the search page returns before this point.
    if (const THookCalculo &h = CalculoEmVigor(); h.Calculo)
        h.Calculo(TTipoCalculo::tcRegistro, h.Pai, h.Filho01, h.Filho02);
    return true;
}

void TFrmGenFormMan::NavItemConfirmarClick()
{
    // Filters are put back after success alone: a row that could not be stored is still being
    // edited and may need its narrowed lists.
    if (ConfirmaRegistro())
        restauraFiltros();
}

void TFrmGenFormMan::NavItemCancelarClick()
{
    TConfigForm *cfg = Configuracoes();
    if (flgCancelar && DataSetEditado()) {
        // Switched off before the cancel; the dataset's change of state then sets the buttons for
        // browsing.
        NavItemConfirmar->setEnabled(false);
        NavItemCancelar->setEnabled(false);
        DataSetEditado()->Cancel();
        restauraFiltros();
    }
    if ((cfg && cfg->EhFormFilho) || FTerMDResult)
        done(QDialog::Rejected);
}

void TFrmGenFormMan::NavItemRefreshClick()
{
    TConfigForm *cfg = Configuracoes();
    TDM *dm = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->GetDM() : nullptr;
    TDataSet *ds = DataSetEditado();
    if (!ds || (dm && dm->SessionName.toUpper() == QLatin1String("CLIENTDATASET")))
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // A local guard whose destructor restores the cursor, also when reopening the dataset throws.
    struct Volta
    {
        ~Volta() { QApplication::restoreOverrideCursor(); }
    } volta;
    // Closing and opening makes a client dataset fetch its rows again from the provider; one
    // without a provider is left alone.
    if (dynamic_cast<TClientDataSet *>(ds) && static_cast<TClientDataSet *>(ds)->Provider()) {
        ds->Close();
        ds->Open();
    }
}

void TFrmGenFormMan::NavItemPesquisarClick()
{
    if (!flgPesquisar)
        return;
    TDataSet *ds = DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet() : DataSetEditado();
    // Remembers the row current before the search, so that NavItemRetornarClick can go back to it.
    BM = ds && ds->Active() ? ds->GetBookmark() : TBookmark();
    // The visible pages are marked first and hidden at the very end. In between the search page is
    // shown and made current, so the tab widget never has its current tab taken away.
    for (int i = 0; i < PgcPage->count(); ++i)
        if (PgcPage->widget(i) != TshPesquisa && PgcPage->isTabVisible(i)) {
            PgcPage->widget(i)->setProperty("tag999", true);
        }
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), true);
    PgcPage->setCurrentWidget(TshPesquisa);
    // The page change normally binds the grid. This covers a search page that was already current,
    // where no signal comes.
    if (!DtsGenericoConsulta.DataSet() && m_modelo->dataSource() != &DtsGenerico)
        ligaGrade(true);
    EmPesquisa = true;
    RegulaBotoes(3);
    for (int i = 0; i < PgcPage->count(); ++i)
        if (PgcPage->widget(i)->property("tag999").toBool())
            PgcPage->setTabVisible(i, false);
}

void TFrmGenFormMan::NavItemSelecionarClick()
{
    if (!flgSelecionar)
        return;
    // Detailing keeps the row chosen in the list, so the remembered position is dropped.
    BM = TBookmark();
    saiDaPesquisa();
}

void TFrmGenFormMan::NavItemRetornarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!flgVoltar || !ds)
        return;
    ds->DisableControls();
    try {
        // Returning gives up the choice made in the list and goes back to the row of before. If
        // that row can no longer be found, the first one is taken.
        if (BM.isValid() && ds->BookmarkValid(BM))
            ds->GotoBookmark(BM);
        else
            ds->First();
    } catch (const TavirError &) {
        ds->First();
    }
    ds->EnableControls();
    BM = TBookmark();
    saiDaPesquisa();
}

void TFrmGenFormMan::NavItemCopiarChaveClick()
{
    TConfigForm *cfg = Configuracoes();
    TDataSet *ds = DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet() : DataSetEditado();
    if (cfg && ds) {
        // A field that is missing or null yields an empty text, so the caller does not find a
        // value from an earlier pick. The value is written before the form closes.
        TField *f = ds->FindField(cfg->NomeCampoChaveCopiar);
        cfg->ValorChaveCopiada = (f && !f->IsNull()) ? QVariant(f->AsString()) : QVariant(QString());
    }
    close();
}

void TFrmGenFormMan::NavItemFecharClick()
{
    if (!flgFechar)
        return;
    // The lists go back to their snapshot even if the close is then refused.
    restauraFiltros();
    close();
}

void TFrmGenFormMan::closeEvent(QCloseEvent *e)
{
    TConfigForm *cfg = Configuracoes();
    // Stays true when nothing is being edited. Otherwise the branches below decide whether the row
    // allows the form to close.
    bool livre = true;
    if (editando()) {
        // The last key the program's key tracker saw; without one, the last key this form saw.
        const TAppKeyEvent *tracker = TAppKeyEvent::instancia();
        // Esc drops an untouched row at once and keeps a top-level form open; what was typed is
        // dropped only after the question.
        const bool esc = (tracker ? tracker->AppActualKey() : m_ultimaTecla) == Qt::Key_Escape;
        if (esc && !temAlteracaoPendente()) {
            NavItemCancelarClick();
            // A child form exists for this one row and closes with it; a top-level form goes back
            // to browsing.
            livre = cfg && cfg->EhFormFilho;
        } else {
            // Yes stores the row and takes the answer of confirmaAoFechar. No cancels the row and
            // closes, except after Esc in a top-level form. Any other answer keeps form and row as
            // they are.
            const TRespostaMensagem r = perguntaRegistroPendente();
            if (r == TRespostaMensagem::Sim) {
                livre = confirmaAoFechar();
            } else if (r == TRespostaMensagem::Nao) {
                NavItemCancelarClick();
                livre = !esc || (cfg && cfg->EhFormFilho);
            } else {
                livre = false;
            }
        }
    }
    if (!livre) {
        e->ignore();
        restauraFiltros();
        return;
    }
    // Events are returned and the grid is released before the dataset closes, so closing it
    // reaches neither the form nor the grid.
    TDataSet *ds = DataSetEditado();
    devolveEventos();
    m_modelo->setDataSource(nullptr);
    RestauraFiltrosParametros();
    // The dataset stays open for a child form, which did not open it, and where FDeixarCDSAberto
    // asks for it.
    if (ds && !(cfg && cfg->EhFormFilho) && !FDeixarCDSAberto && ds->Active())
        ds->Close();
    // The hook and the titles this form took over go back to the form under it.
    if (m_hookGuardado) {
        CalculoEmVigor() = m_hookSalvo;
        m_hookSalvo = THookCalculo();
        m_hookGuardado = false;
    }
    if (cfg && cfg->ColecaoForms()) {
        QStringList &c = cfg->ColecaoForms()->ControleTitulos;
        // Removes as many titles as this form added and no more, so those of the forms underneath
        // remain. An empty list ends the loop early.
        for (; m_titulosEmpilhados > 0 && !c.isEmpty(); --m_titulosEmpilhados)
            c.removeLast();
        lblTitulo->setText(c.join(QStringLiteral("  -  ")));
    }
    m_titulosEmpilhados = 0;
    restauraFiltros();
    TfrmGenForm::closeEvent(e);
}

bool TFrmGenFormMan::pertence(QObject *o) const
{
    // The event filter sees the whole application, so the parent chain tells whose object this is.
    // Dialogs that have this form as an ancestor count as belonging to it.
    for (QObject *p = o; p; p = p->parent())
        if (p == this)
            return true;
    return false;
}

// The program's key tracker (TAppKeyEvent) sees every key before this filter: the terminal keys
// it consumes (Enter moving on, Esc closing the form) never get here; Alt keys, Ctrl+Shift+Home
// and the keys it lets through do.
bool TFrmGenFormMan::eventFilter(QObject *o, QEvent *e)
{
    if (e->type() == QEvent::KeyPress && isVisible() && pertence(o)) {
        auto *k = static_cast<QKeyEvent *>(e);
        // Kept for closeEvent, which uses it to tell Esc from other ways of closing when no key
        // tracker exists.
        m_ultimaTecla = k->key();
        // The field separator of the record file can be neither typed nor pasted.
        if (k->text() == QLatin1String("|"))
            return true;
        // The clipboard itself is rewritten before the widget reads it, after which the paste
        // takes its normal course: "a|b" goes in as "ab". The shortened text stays in the
        // clipboard.
        if (k->matches(QKeySequence::Paste)) {
            QString t = QApplication::clipboard() ? QGuiApplication::clipboard()->text() : QString();
            if (t.contains(QLatin1Char('|')))
                QGuiApplication::clipboard()->setText(t.remove(QLatin1Char('|')));
        }
        // Esc inside a list's drop-down (also when it reaches the drop-down itself, after the list
        // closed) is the list's own.
        if (k->key() == Qt::Key_Escape && o->isWidgetType() &&
            static_cast<QWidget *>(o)->window()->windowType() == Qt::Popup)
            return TfrmGenForm::eventFilter(o, e);
        // An error in a key's work is shown here, as for the buttons, and the key counts as
        // consumed so that the focused widget does not act on it as well.
        bool consumida = false;
        try {
            consumida = FormKeyDown(k);
        } catch (const TavirError &ex) {
            mostraErro(ex.message());
            consumida = true;
        }
        if (consumida)
            return true;
    }
    return TfrmGenForm::eventFilter(o, e);
}

bool TFrmGenFormMan::FormKeyDown(QKeyEvent *e)
{
    // Other modifier bits are removed. The numeric keypad sets one of its own, and without the
    // mask its Enter would not compare equal to a key without modifiers.
    const Qt::KeyboardModifiers m = e->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier);
    const int k = e->key();
    // An open list (a combo's or lookup's drop-down, a completer, a menu) takes Esc: it closes
    // the list only.
    if (k == Qt::Key_Escape && QApplication::activePopupWidget())
        return false;
    // With the program's key tracker on, a plain Esc it let through was the widget's own (a
    // lookup cleared, a masked editor undone); the ones it acts on close the form.
    if (k == Qt::Key_Escape && m == Qt::NoModifier) {
        const TAppKeyEvent *tracker = TAppKeyEvent::instancia();
        if (tracker && tracker->Active)
            return false;
    }
    // Read once, before a key triggers anything, so the tests below judge the state in which the
    // key was pressed.
    const bool ed = editando();
    const bool paginaDados = PgcPage->currentWidget() != TshPesquisa;
    if ((m & Qt::ControlModifier) && (m & Qt::ShiftModifier) && k == Qt::Key_Home && MostraConfiguracoesAmbiente())
        MostraConfiguracoesAmbiente()(this);
    // Tested ahead of the general Shift and Alt case further down, which would otherwise take this
    // combination.
    if (m == (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier) && k == Qt::Key_F12) {
        if (DtsGenerico.State() != TDataSetState::dsBrowse) {
            ShowMessage(QStringLiteral("Esta operação não pode ser executada em Insersão ou Alteração"));
        } else if (Configuracoes() && dm() && dm()->ControleMascara) {
            ConfigFormMascara() = Configuracoes();
            dm()->ControleMascara->abrirFormulario(this, parent());
        }
        return true;
    }
    if (m == Qt::AltModifier) {
        // Triggers an enabled action and tells whether it did. On false the key is not consumed at
        // once, and the tests that follow may still use it.
        const auto faz = [](QAction *a) {
            if (!a->isEnabled())
                return false;
            a->trigger();
            return true;
        };
        switch (k) {
        case Qt::Key_Insert:
            if (!ed && faz(NavItemNovo))
                return true;
            break;
        case Qt::Key_Delete:
            if (!ed && faz(NavItemExcluir))
                return true;
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // The same key has two uses: while browsing it starts the edit, and while editing on
            // the data page it confirms the row.
            if (!ed && faz(NavItemAlterar))
                return true;
            if (paginaDados && ed) {
                NavItemConfirmar->trigger();
                return true;
            }
            break;
        case Qt::Key_Escape:
            if (ed) {
                cancelaPorEsc();
                return true;
            }
            break;
        case Qt::Key_Home:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
        case Qt::Key_End:
            if (!ed) {
                // Triggering a disabled movement does nothing, but the key is consumed all the
                // same and does not reach the focused widget.
                QAction *a = k == Qt::Key_Home ? NavPrimeiro : k == Qt::Key_PageUp ? NavAnterior : k == Qt::Key_PageDown ? NavProximo : NavUltimo;
                a->trigger();
                return true;
            }
            break;
        case Qt::Key_N:
            if (!ed && faz(NavItemNovo))
                return true;
            break;
        case Qt::Key_A:
            if (!ed && faz(NavItemAlterar))
                return true;
            break;
        case Qt::Key_E:
            if (!ed && faz(NavItemExcluir))
                return true;
            break;
        case Qt::Key_P:
            if (!ed && faz(NavItemPesquisar))
                return true;
            break;
        case Qt::Key_S:
            // The key first tries to open the row's details; if that action is disabled, it
            // returns from the search.
            if (!ed && (faz(NavItemSelecionar) || faz(NavItemRetornar)))
                return true;
            break;
        case Qt::Key_C:
            if (ed && faz(NavItemConfirmar))
                return true;
            break;
        case Qt::Key_L:
            if (ed && faz(NavItemCancelar))
                return true;
            break;
        case Qt::Key_F:
        case Qt::Key_F4:
            if (faz(NavItemFechar))
                return true;
            break;
        default: break;
        }
    }
    if ((m & Qt::ShiftModifier) && (m & Qt::AltModifier)) {
        // Back to the control before the focused one, wrapping around.
        focusPreviousChild();
        return true;
    }
    // Enter moves to the next control as Tab does, with exceptions: a multi-line editor needs it
    // for line breaks, an open list for its choice, and on the grid it opens the row.
    if (m == Qt::NoModifier && (k == Qt::Key_Return || k == Qt::Key_Enter)) {
        QWidget *f = QApplication::focusWidget();
        if (qobject_cast<QPlainTextEdit *>(f))
            return false;
        if (auto *c = qobject_cast<QComboBox *>(f); c && c->view()->isVisible())
            return false;
        if (f == DbgPesquisa) {
            NavItemSelecionar->trigger();
            return true;
        }
        focusNextChild();
        return true;
    }
    // An active key tracker made the method return earlier, so this serves forms running without
    // one.
    if (m == Qt::NoModifier && k == Qt::Key_Escape) {
        if (ed)
            cancelaPorEsc();
        else
            close();
        return true;
    }
    return false;
}

// --- Filters of the lookup lists ---------------------------------------------------------------

void TFrmGenFormMan::SalvarFiltrosMemData(TDMCombos &DMFiltro)
{
    // The three lists hold "name=value" entries, one list per kind of filter. They are cleared
    // before the entry may opt out, so nothing of an earlier form's snapshot remains.
    DMFiltro.FiltrosTexto.clear();
    DMFiltro.FiltrosRegistros.clear();
    DMFiltro.FiltrosVazios.clear();
    if (Configuracoes() && !Configuracoes()->ControlaFiltrosMemData)
        return;
    for (TDBLookupComboBox *c : findChildren<TDBLookupComboBox *>()) {
        auto *l = dynamic_cast<TMemData *>(c->Lista());
        // Saves only active lists that the data module knows under that very name, since the
        // restore finds them again by name.
        if (!l || DMFiltro.Lista(l->Name()) != l || !l->Active())
            continue;
        // A programmed filter admits chosen records and has no expression, so it is saved as one
        // entry per record shown, with its RecId.
        const bool programado = l->Programado() && !l->RegistrosAdmitidos().isEmpty();
        if (programado) {
            for (int r = 0; r < l->viewRowCount(); ++r)
                DMFiltro.FiltrosRegistros << l->Name() + QLatin1Char('=') +
                                                 l->valueAt(r, l->FieldByName(QStringLiteral("RecId"))).toText();
        } else if (l->Filter().isEmpty()) {
            DMFiltro.FiltrosVazios << l->Name() + QLatin1Char('=');
        }
        // Written for each list saved, even with nothing after the sign. For a programmed filter
        // this makes the restore clear the list first, before the record entries fill it again.
        DMFiltro.FiltrosTexto << l->Name() + QLatin1Char('=') + (!programado && l->Filtered() ? l->Filter() : QString());
    }
}

void TFrmGenFormMan::RestaurarFiltrosMemData(TDMCombos &DMFiltro)
{
    if (Configuracoes() && !Configuracoes()->ControlaFiltrosMemData)
        return;
    const auto separa = [](const QString &e, QString &nome, QString &valor) {
        // Cuts at the first equals sign, because a filter has more of them: "mdtPais=CODIGO = 1"
        // gives the name mdtPais and the value "CODIGO = 1".
        const qsizetype p = e.indexOf(QLatin1Char('='));
        nome = e.left(p);
        valor = e.mid(p + 1);
    };
    QString nome, valor;
    for (const QString &e : DMFiltro.FiltrosTexto) {
        separa(e, nome, valor);
        if (TMemData *l = DMFiltro.Lista(nome)) {
            // The present filter is removed before the saved one is applied, so an empty saved
            // value leaves the list without an expression.
            l->setFilter(QString());
            DMFiltro.RestaurarFiltroMDataSet(*l, valor);
        }
    }
    // List whose records are being added. Entries of one list were saved together, so a change of
    // list means that the one before is complete and its filter can be switched on; the last list
    // is finished after the loop.
    TMemData *atual = nullptr;
    for (const QString &e : DMFiltro.FiltrosRegistros) {
        separa(e, nome, valor);
        TMemData *l = DMFiltro.Lista(nome);
        if (!l)
            continue;
        if (l != atual) {
            if (atual) {
                atual->setFiltered(true);
                atual->First();
            }
            // Records admitted since the snapshot have to go first, otherwise the saved ones would
            // be added to them.
            l->LimparFiltroProgramado();
            l->setProgramado(true);
            atual = l;
        }
        l->AdicionaRegistro(valor.toInt());
    }
    if (atual) {
        atual->setFiltered(true);
        atual->First();
    }
    // Lists that had no filter at the snapshot lose any programmed one they were given since.
    for (const QString &e : DMFiltro.FiltrosVazios) {
        separa(e, nome, valor);
        if (TMemData *l = DMFiltro.Lista(nome))
            l->LimparFiltroProgramado();
    }
}

void TFrmGenFormMan::restauraFiltros()
{
    TConfigForm *cfg = Configuracoes();
    // The snapshot is not used up, so confirming, cancelling and closing can each restore the same
    // condition.
    if (TDMCombos *f = cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->DMFiltro() : nullptr)
        RestaurarFiltrosMemData(*f);
}

// --- Exports ------------------------------------------------------------------------------------

void TFrmGenFormMan::exportaCSV(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(pArquivo, f.errorString()));
    // Reading the grid's model gives the file what the user sees: filtered rows, shown texts and
    // no hidden columns. Columns follow their logical order, so dragging a header does not change
    // the file.
    QAbstractItemModel *m = DbgPesquisa->model();
    QString linha;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!DbgPesquisa->isColumnHidden(c))
            linha += campoCsv(m->headerData(c, Qt::Horizontal).toString()) + QLatin1Char(';');
    f.write(text::toWin1252(linha) + "\r\n");
    for (int r = 0; r < m->rowCount(); ++r) {
        linha.clear();
        for (int c = 0; c < m->columnCount(); ++c)
            if (!DbgPesquisa->isColumnHidden(c))
                linha += campoCsv(m->index(r, c).data(Qt::DisplayRole).toString()) + QLatin1Char(';');
        f.write(text::toWin1252(linha) + "\r\n");
    }
    // The results of the single writes are not looked at; flushing and asking for the error here
    // catches a full disk or a lost drive.
    if (!f.flush() || f.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(pArquivo, f.errorString()));
}

void TFrmGenFormMan::NavItemExportarCSVClick()
{
    QString arq = EscolheArquivo()(this, QStringLiteral("Selecione arquivo paea exportação"),
                                   QStringLiteral("Arquivos CSV (*.csv)"), QStringLiteral("csv"));
    if (arq.isEmpty())
        return;
    try {
        const QFileInfo fi(arq);
        // The extension is replaced, not appended: "dados.txt" becomes "dados.csv" and "a.b.txt"
        // becomes "a.b.csv".
        arq = fi.path() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".csv");
        exportaCSV(arq);
        if (Pergunta(this, QStringLiteral("Deseja visualizar o arquivo gerado?"), QApplication::applicationDisplayName()))
            AbreArquivo()(arq);
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Erro na geração do arquivo.\r\n") + e.message(), QApplication::applicationDisplayName(),
                   TIconeMensagem::Erro);
    }
}

void TFrmGenFormMan::exportaXlsx(const QString &pArquivo)
{
    // The workbook owns the formats and sheets made from it, and workbook_close releases them all.
    lxw_workbook *wb = workbook_new(pArquivo.toLocal8Bit().constData());
    if (!wb)
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1").arg(pArquivo));
    lxw_format *borda = workbook_add_format(wb);
    format_set_border(borda, LXW_BORDER_THIN);
    format_set_border_color(borda, 0xC0C0C0);
    lxw_format *data = workbook_add_format(wb);
    format_set_border(data, LXW_BORDER_THIN);
    format_set_border_color(data, 0xC0C0C0);
    format_set_num_format(data, "dd/mm/yyyy");
    TDataSet *ds = m_modelo->dataSource() ? m_modelo->dataSource()->DataSet() : nullptr;
    const TDataSet::TDataSetNotifyEvent aposRolar = ds ? ds->AfterScroll : nullptr;
    QAbstractItemModel *m = DbgPesquisa->model();
    // Logical numbers of the visible columns. Sheet column i takes grid column colunas[i], so
    // hidden columns leave no gap: with 0 and 2 visible, column 2 lands in sheet column 1.
    std::vector<int> colunas;
    for (int c = 0; c < m->columnCount(); ++c)
        if (!DbgPesquisa->isColumnHidden(c))
            colunas.push_back(c);
    lxw_worksheet *ws = workbook_add_worksheet(wb, nullptr);
    for (size_t i = 0; i < colunas.size(); ++i) {
        worksheet_write_string(ws, 0, lxw_col_t(i), m->headerData(colunas[i], Qt::Horizontal).toString().toUtf8().constData(), borda);
        // Turns pixels into the sheet's width unit. The first division is in whole numbers, so 213
        // pixels give 42 and then a width of 6.
        worksheet_set_column(ws, lxw_col_t(i), lxw_col_t(i), DbgPesquisa->columnWidth(colunas[i]) / 5 / 7.0, nullptr);
    }
    // Last row used on the current sheet; row 0 holds the headers, so the increment puts the first
    // record on row 1.
    int linha = 0;
    for (int r = 0; r < m->rowCount(); ++r) {
        ++linha;
        for (size_t i = 0; i < colunas.size(); ++i) {
            const QString texto = m->index(r, colunas[i]).data(Qt::DisplayRole).toString();
            const TField *f = m_modelo->fieldAt(colunas[i]);
            // The typed value comes from the dataset, whose rows differ from the grid's as soon as
            // a filter is on.
            const int rd = linhaDataSet(r);
            const lxw_row_t lr = lxw_row_t(linha);
            const lxw_col_t lc = lxw_col_t(i);
            lxw_error erro = LXW_NO_ERROR;
            // Cells with a stored value are written by type so that the sheet can calculate with
            // them; the shown text serves as the fallback.
            if (f && ds && !ds->valueAt(rd, *f).isNull()) {
                const FbValue v = ds->valueAt(rd, *f);
                switch (f->DataType()) {
                case TFieldType::ftSmallint:
                case TFieldType::ftInteger:
                case TFieldType::ftWord:
                case TFieldType::ftLargeint:
                    // A whole number with a mask or a display format is written as text, because
                    // the format is part of what the user reads and leading zeros would be lost in
                    // a number.
                    if (f->EditMask().isEmpty() && f->DisplayFormat().isEmpty())
                        erro = worksheet_write_number(ws, lr, lc, double(v.toText().toLongLong()), borda);
                    else
                        erro = worksheet_write_string(ws, lr, lc, texto.toUtf8().constData(), borda);
                    break;
                case TFieldType::ftFloat:
                case TFieldType::ftCurrency:
                case TFieldType::ftBCD:
                case TFieldType::ftFMTBcd:
                    // Exact decimals go as their value (not cut to an integer).
                    erro = worksheet_write_number(ws, lr, lc, v.toText().replace(QLatin1Char(','), QLatin1Char('.')).toDouble(), borda);
                    break;
                case TFieldType::ftDate:
                case TFieldType::ftDateTime:
                case TFieldType::ftTimeStamp: {
                    // The date is taken from the first ten characters of the shown text, so a time
                    // behind it is left out. A text that is not a valid date goes in unchanged.
                    const QDate d = QDate::fromString(texto.left(10), QStringLiteral("dd/MM/yyyy"));
                    if (d.isValid()) {
                        lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
                        erro = worksheet_write_datetime(ws, lr, lc, &dt, data);
                    } else {
                        erro = worksheet_write_string(ws, lr, lc, texto.toUtf8().constData(), borda);
                    }
                    break;
                }
                default: erro = worksheet_write_string(ws, lr, lc, texto.toUtf8().constData(), borda); break;
                }
            } else if (!texto.isEmpty()) {
                // For a cell without a field or with a null value, the shown text is written if
                // there is one; otherwise nothing is.
                erro = worksheet_write_string(ws, lr, lc, texto.toUtf8().constData(), borda);
            }
            // A typed write that failed is tried again as plain text.
            if (erro != LXW_NO_ERROR)
                worksheet_write_string(ws, lr, lc, texto.toUtf8().constData(), borda);
        }
        // A sheet takes 65000 records. The counter starts again, so record 65001 is written to row
        // 1 of the next sheet.
        if (linha == 65000) {
            ws = workbook_add_worksheet(wb, nullptr);
            linha = 0;
        }
    }
    if (ds && ds->Active())
        ds->First();
    if (ds)
        ds->AfterScroll = aposRolar;
    // The library writes the file on closing, so a path that cannot be written or a full disk
    // shows up here.
    const lxw_error fim = workbook_close(wb);
    if (fim != LXW_NO_ERROR)
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo %1: %2").arg(pArquivo, QString::fromUtf8(lxw_strerror(fim))));
}

void TFrmGenFormMan::NavItemExportarExcellClick()
{
    QString arq = EscolheArquivo()(this, QStringLiteral("Selecione arquivo paea exportação"),
                                   QStringLiteral("Arquivos excell (*.xlsx)"), QStringLiteral("xlsx"));
    if (arq.isEmpty())
        return;
    // Adds the extension to a name that has none; a name with an extension keeps it.
    if (QFileInfo(arq).suffix().isEmpty())
        arq += QStringLiteral(".xlsx");
    try {
        exportaXlsx(arq);
        // Whether to view the file is asked once it exists.
        if (Pergunta(this, QStringLiteral("Deseja visualizar arquivo gerado?"), QApplication::applicationDisplayName()))
            AbreArquivo()(arq);
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Erro na geração do arquivo.\r\n") + e.message(), QApplication::applicationDisplayName(),
                   TIconeMensagem::Erro);
    }
}

// --- Editor services ----------------------------------------------------------------------------

void TFrmGenFormMan::passaEditores()
{
    const bool editavel = editando();
    // The background colour tells which editors the form looks after. One with a colour outside
    // the sets tested below is left alone, so a derived form can take an editor out of this
    // routine by painting it.
    const QColor janela = QApplication::palette().color(QPalette::Base);
    const QColor botao = QApplication::palette().color(QPalette::Button);
    for (QWidget *w : findChildren<QWidget *>()) {
        bool gerenciado = false;
        const QColor cor = w->palette().color(QPalette::Base);
        if (auto *e = qobject_cast<TDBEdit *>(w)) {
            // The accepted colours differ by type: a plain editor may still have the platform's
            // base colour, and one of the button kind the button colour.
            gerenciado = cor == ColorEnabled || cor == ColorDisabled || cor == janela ||
                         (e->Tipo() == TTipoEditor::botao && cor == botao);
        } else if (qobject_cast<TDBLookupComboBox *>(w)) {
            gerenciado = cor == ColorEnabled || cor == ColorDisabled || cor == botao;
        } else if (qobject_cast<TDBMemo *>(w)) {
            gerenciado = cor == ColorEnabled || cor == ColorDisabled;
        }
        if (!gerenciado)
            continue;
        w->setEnabled(editavel);
        QPalette p = w->palette();
        // All three colour groups are set, so the editor looks the same when the window loses
        // focus. Disabled text takes the window's text colour in place of the usual grey.
        p.setColor(QPalette::Active, QPalette::Base, editavel ? ColorEnabled : ColorDisabled);
        p.setColor(QPalette::Inactive, QPalette::Base, editavel ? ColorEnabled : ColorDisabled);
        p.setColor(QPalette::Disabled, QPalette::Base, ColorDisabled);
        p.setColor(QPalette::Disabled, QPalette::Text, QApplication::palette().color(QPalette::WindowText));
        w->setPalette(p);
    }
}

void TFrmGenFormMan::garanteValorInteiro(QLineEdit &pCaixa)
{
    QLineEdit *e = &pCaixa;
    // Marks the box, so preparaEditores does not connect it a second time.
    e->setProperty("larguraDoValor", true);
    const auto ajusta = [e] {
        const QString t = e->text();
        if (t.isEmpty() || e->echoMode() != QLineEdit::Normal)
            return;
        // A name of fifty, a key of forty-four digits: whole, up to the width a page can give.
        const int precisa = std::min(e->fontMetrics().horizontalAdvance(t) + 18, kLarguraMaximaDoValor);
        if (precisa > e->minimumWidth())
            e->setMinimumWidth(precisa);
    };
    connect(e, &QLineEdit::textChanged, e, ajusta);
    // The signal reports later changes, so the text already in the box is measured here.
    ajusta();
}

void TFrmGenFormMan::preparaEditores()
{
    for (TDBLookupComboBox *c : findChildren<TDBLookupComboBox *>()) {
        // The property keeps a repeated call from connecting the same combo twice.
        if (c->property("espelhoLigado").toBool())
            continue;
        c->setProperty("espelhoLigado", true);
        // A code editor and its lookup companion always show the same code.
        connect(c, &TDBLookupComboBox::valorAlterado, this, [this, c](const QVariant &v) {
            if (v.isNull())
                return;
            // The companion is found by name: the first three letters of the combo's name are
            // replaced by "dbe", so dlcCOD_MUN writes to dbeCOD_MUN. A null value has returned
            // before this and leaves the editor as it is.
            if (auto *e = findChild<QLineEdit *>(QStringLiteral("dbe") + c->objectName().mid(3)))
                e->setText(v.toString());
        });
    }
    // Every box shows its whole value: it grows to a value wider than itself.
    for (QLineEdit *e : findChildren<QLineEdit *>()) {
        // The line editor inside a combo or spin box is part of that control and is not widened on
        // its own.
        if (e->property("larguraDoValor").toBool() || qobject_cast<QComboBox *>(e->parentWidget()) ||
            qobject_cast<QAbstractSpinBox *>(e->parentWidget()))
            continue;
        garanteValorInteiro(*e);
    }
    for (TDBEdit *e : findChildren<TDBEdit *>()) {
        if (e->Tipo() != TTipoEditor::mascara)
            continue;
        TField *f = e->CampoVinculado();
        if (!f)
            continue;
        const QString max = f->MaxValue().isNull() ? QString() : f->MaxValue().toText();
        // The length follows from the largest value allowed: a maximum of 999 admits three
        // characters. A field without a maximum keeps its length.
        if ((f->DataType() == TFieldType::ftInteger || f->DataType() == TFieldType::ftSmallint ||
             f->DataType() == TFieldType::ftLargeint) && max.toLongLong() > 0)
            e->setMaxLength(int(QString::number(max.toLongLong()).size()));
        else if (f->DataType() == TFieldType::ftFMTBcd && f->Precision() > 0 && !max.isEmpty())
            e->setMaxLength(int(max.size()));
    }
}

int TFrmGenFormMan::tagPerfil(const TCampoZET &c, bool pRegistroValido)
{
    int t = 0;
    if (pRegistroValido) {
        // The order of this array is the layout of bits 0 to 7, so moving an entry changes the
        // meaning of the tags. These bits stay zero when the record is not valid.
        const bool perfis[8] = {c.Saida_ISS, c.Saida_SN, c.Saida_ICMS_M, c.Saida_ICMS_P,
                                c.Entrada_ISS, c.Entrada_SN, c.Entrada_ICMS_M, c.Entrada_ICMS_P};
        for (int i = 0; i < 8; ++i)
            if (perfis[i])
                t |= 1 << i;
    }
    const bool resto[15] = {c.DocD_S_Ext, c.DocD_S_2Via, c.DocD_S_Imagem, c.DocD_S_Digitado, c.DocD_S_1Via,
                            c.DocD_E_Ext, c.DocD_E_2Via, c.DocD_E_Imagem, c.DocD_E_Digitado, c.DocD_E_1Via,
                            c.MarcadorIPI, c.MarcadorIMUN, c.MarcadorPETR, c.MarcadorICMS, c.MarcadorISS};
    // The second array fills bits 8 to 22. Saida_ISS together with DocD_S_2Via gives 1 + 512 = 513
    // in a valid record and 512 in an invalid one.
    for (int i = 0; i < 15; ++i)
        if (resto[i])
            t |= 1 << (8 + i);
    return t;
}

void TFrmGenFormMan::aplicaTagsPerfil(const TContextoZET &pContexto, const std::function<bool(const QString &)> &pRegistroValido)
{
    // One map from the full name to the field (the last of a name counts), then one look-up per editor.
    QHash<QString, TCampoZET *> porNome;
    TCamposZET &campos = pContexto.Campos();
    for (int i = 0; i < campos.Count(); ++i) {
        TCampoZET *c = campos.getCampoZET(i);
        porNome.insert(c->NomeCompleto(), c);
    }
    const auto marca = [&](QWidget *w, const QString &dataField) {
        // An editor whose field is not in the map keeps whatever tag it had.
        TCampoZET *c = porNome.value(dataField, nullptr);
        if (!c)
            return;
        // Without a validity function the record counts as not valid, which leaves the profile
        // bits at zero.
        const int tag = tagPerfil(*c, pRegistroValido && pRegistroValido(c->IdRegistro()));
        w->setProperty("Tag", tag);
        QWidget *pai = w->parentWidget();
        if (!pai)
            return;
        if (pai->objectName().contains(QLatin1String("Col")))
            pai->setProperty("Tag", tag);
        QLabel *rotulo = nullptr;
        for (QObject *o : pai->children())
            if (auto *l = qobject_cast<QLabel *>(o)) {
                // The label is recognised by its place: left edges within 5 pixels and a top 11 to
                // 20 pixels higher. An editor at (100, 60) and a label at (98, 45) give -2 and 15,
                // which fits. If several fit, the last child wins.
                const int dx = l->x() - w->x();
                const int dy = w->y() - l->y();
                if (dx >= -5 && dx <= 5 && dy >= 11 && dy <= 20)
                    rotulo = l;
            }
        if (rotulo)
            rotulo->setProperty("Tag", tag);
    };
    for (TDBEdit *e : findChildren<TDBEdit *>())
        if (e->Tipo() == TTipoEditor::mascara || e->Tipo() == TTipoEditor::data)
            marca(e, e->DataField());
    for (TDBLookupComboBox *c : findChildren<TDBLookupComboBox *>())
        marca(c, c->DataField());
}

void TFrmGenFormMan::OnEnterIsInsert(QWidget *Sender)
{
    auto *e = qobject_cast<TDBEdit *>(Sender);
    TDataSource *fonte = e ? e->Fonte() : nullptr;
    if (auto *c = qobject_cast<TDBLookupComboBox *>(Sender))
        fonte = c->Fonte();
    QPalette p = Sender->palette();
    // A key may be typed in while its row is new. In any other state the field takes the other
    // colour and the focus moves straight on.
    const bool inserindo = fonte && fonte->State() == TDataSetState::dsInsert;
    p.setColor(QPalette::Base, inserindo ? ColorKeyEnabled : ColorKeyDisabled);
    Sender->setPalette(p);
    if (!inserindo)
        focusNextChild();
}

QString TFrmGenFormMan::filtroDaChave(TDataSet &pDataSet, const QStringList &pCampos)
{
    QStringList partes;
    for (const QString &n : pCampos) {
        const TField &f = pDataSet.FieldByName(n);
        QString v;
        switch (f.DataType()) {
        case TFieldType::ftString:
        // Quotes inside the text are doubled to keep the expression whole: D'Oeste becomes
        // 'D''Oeste'.
        case TFieldType::ftMemo: v = QLatin1Char('\'') + QString(f.AsString()).replace(QLatin1Char('\''), QStringLiteral("''")) + QLatin1Char('\''); break;
        case TFieldType::ftDate:
        case TFieldType::ftDateTime:
        case TFieldType::ftTimeStamp:
            // Date values count days from the base date in this line, with the time as the
            // fraction; the conversion to a whole number drops the time.
            v = QLatin1Char('\'') + QDate(1899, 12, 30).addDays(qint64(f.AsDateTime())).toString(QStringLiteral("dd/MM/yyyy")) + QLatin1Char('\'');
            break;
        case TFieldType::ftSmallint:
        case TFieldType::ftInteger:
        case TFieldType::ftWord:
        case TFieldType::ftLargeint: v = QString::number(f.AsLargeInt()); break;
        default: v = f.AsString(); break;
        }
        partes << QStringLiteral(" (") + n + QStringLiteral(" = ") + v + QStringLiteral(") ");
    }
    // A single field gives one comparison, and a composite key joins them with AND.
    return partes.join(QStringLiteral(" AND "));
}

void TFrmGenFormMan::OnExitFindDuplicateKey(QWidget *Sender, QWidget *pNovoFoco)
{
    if (FFirstPaint || !Sender)
        return;
    // Moving between a code editor and its lookup companion is not leaving the key.
    if (pNovoFoco) {
        // The names are compared without their first three letters: dbeCOD_MUN and dlcCOD_MUN are
        // one pair, so moving from either to the other leaves the check for later.
        const QString a = Sender->objectName().toUpper(), b = pNovoFoco->objectName().toUpper();
        if (a.size() >= 3 && b.size() >= 3) {
            const QString pa = a.left(3), pb = b.left(3);
            if (((pa == QLatin1String("DBE") && pb == QLatin1String("DLC")) || (pa == QLatin1String("DLC") && pb == QLatin1String("DBE"))) &&
                a.mid(3) == b.mid(3))
                return;
        }
    }
    TField *campo = nullptr;
    if (auto *e = qobject_cast<TDBEdit *>(Sender))
        campo = e->CampoVinculado();
    else if (auto *c = qobject_cast<TDBLookupComboBox *>(Sender))
        campo = c->CampoVinculado();
    // Only a new row can bring a duplicate here; the key of a stored row is not checked on
    // leaving.
    if (!campo || campo->DataSet().State() != TDataSetState::dsInsert)
        return;
    TDataSet &ds = campo->DataSet();
    // The new row is abandoned when the active window is this form or another maintenance form, or
    // when there is none. If some other window has taken over, the row stays.
    if (campo->AsString().isEmpty()) {
        // Leaving a key empty abandons the new row.
        if (qobject_cast<TFrmGenFormMan *>(QApplication::activeWindow()) || QApplication::activeWindow() == nullptr ||
            QApplication::activeWindow() == window())
            NavItemCancelarClick();
        return;
    }
    auto *cds = dynamic_cast<TClientDataSet *>(&ds);
    if (!cds)
        return;
    // The fields of the current index are taken as the key. Without an index there is nothing to
    // compare and the check ends.
    const QStringList campos = cds->IndexFieldNames().split(QLatin1Char(';'), Qt::SkipEmptyParts);
    if (campos.isEmpty())
        return;
    QString filtro;
    try {
        // The text serves the error message alone; the search below compares values.
        filtro = filtroDaChave(ds, campos);
        TVariantArray valores;
        std::vector<const TField *> fs;
        for (const QString &n : campos) {
            // fs and valores run in parallel, field by field. The values are collected now because
            // after the cancel the fields show another row.
            fs.push_back(&ds.FieldByName(n));
            valores.push_back(fs.back()->Value());
        }
        // Look among the stored rows, leaving out the new one.
        bool existe = false;
        for (int r = 0; r < ds.viewRowCount() && !existe; ++r) {
            if (r == ds.viewRow())
                continue;
            bool igual = true;
            // Fields are compared by their text and the loop stops at the first that differs, so a
            // composite key matches when all its parts do.
            for (size_t i = 0; i < fs.size() && igual; ++i)
                igual = ds.valueAt(r, *fs[i]).toText() == valores[i].toText();
            existe = igual;
        }
        if (!existe)
            return;
        // The new row must be given up before the stored one can be located; that one is then
        // opened for editing, so the user goes on with the existing record.
        ds.Cancel();
        QStringList nomes;
        for (const QString &n : campos)
            nomes << n.trimmed();
        if (ds.Locate(nomes.join(QStringLiteral("; ")), valores))
            ds.Edit();
        // A posted event is delivered after this handler has finished, and the event queue takes
        // ownership of it. The form itself receives it when no widget has the focus.
        QApplication::postEvent(QApplication::focusWidget() ? static_cast<QObject *>(QApplication::focusWidget()) : this,
                                new QKeyEvent(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier));
    } catch (const TavirError &e) {
        throw TavirError(QStringLiteral("Erro na verificação de existência da chave\r\r") + filtro + QStringLiteral("\r\r") + e.message());
    }
}

QString TFrmGenFormMan::MascaraDocumento(const QString &pNomeCampo, const QString &pValor, const QString &pMascara)
{
    if (pValor.isEmpty())
        return QString();
    const QString nome = pNomeCampo.toUpper();
    // The length of the value chooses the mask: 14 characters take the company form, 11 the
    // personal one, and any other length none.
    if (nome.contains(QLatin1String("CNPJ"))) {
        if (pValor.size() == 14)
            return QStringLiteral("99.999.999/9999-99;0; ");
        if (pValor.size() == 11)
            return QStringLiteral("999.999.999-99;0; ");
        return QString();
    }
    if (nome.contains(QLatin1String("INSC")))
        return pValor.size() == 14 && pValor.startsWith(QLatin1String("18")) ? QStringLiteral("99.9.999.9999999-9;0; ") : QString();
    return pMascara;
}

QString TFrmGenFormMan::textoIE(const QString &pValor, const QString &pUF)
{
    // Only rows of state DV are masked, and the word ISENTO passes unchanged. With DV, "123456789"
    // reads as "1234567-89".
    if (pUF != QLatin1String("DV") || pValor.trimmed() == QLatin1String("ISENTO"))
        return pValor;
    return aplicaFigura(QStringLiteral("9999999-99"), pValor);
}

void TFrmGenFormMan::ligaColunaIE()
{
    // The first "_IE" column of the grid shows the home state's mask on the rows of that state.
    m_campoIE.clear();
    m_campoUF.clear();
    TDataSet *ds = DtsGenericoConsulta.DataSet() ? DtsGenericoConsulta.DataSet() : DataSetEditado();
    if (!ds)
        return;
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const TField &f = ds->Fields(i);
        // Hidden fields are passed over. The names are tested by content, so the order of the
        // fields decides which of several candidates is used.
        if (!f.Visible())
            continue;
        if (m_campoIE.isEmpty() && f.FieldName().contains(QLatin1String("_IE")))
            m_campoIE = f.FieldName();
        if (m_campoUF.isEmpty() && f.FieldName().contains(QLatin1String("_UF")))
            m_campoUF = f.FieldName();
    }
}

QString TFrmGenFormMan::DbgTableViewIEGenericGetDisplayText(int pLinha, const QString &AText) const
{
    TDataSource *fonte = m_modelo->dataSource();
    TDataSet *ds = fonte ? fonte->DataSet() : nullptr;
    const TField *ie = ds ? ds->FindField(m_campoIE) : nullptr;
    // The value is fetched by row number from the dataset, so a row outside its view, or a dataset
    // without the field, leaves the given text unchanged.
    if (!ie || pLinha < 0 || pLinha >= ds->viewRowCount())
        return AText;
    // The mask is applied to the stored value and not to AText.
    const FbValue v = ds->valueAt(pLinha, *ie);
    if (v.isNull())
        return AText;
    const TField *uf = m_campoUF.isEmpty() ? nullptr : ds->FindField(m_campoUF);
    const QString estado = uf ? ds->valueAt(pLinha, *uf).toText() : QString();
    return textoIE(v.toText(), estado);
}

void TFrmGenFormMan::cdsGenericoAfterScrollcomIE(TDataSet &DataSet)
{
    cdsGenericoAfterScroll(DataSet);
    // While the list shows, textoIE masks each row on its own; the field's mask matters for the
    // editors of the data page.
    if (PgcPage->currentWidget() == TshPesquisa)
        return;
    for (int i = 0; i < DataSet.FieldCount(); ++i) {
        TField &uf = DataSet.Fields(i);
        if (!uf.FieldName().contains(QLatin1String("_UF")))
            continue;
        // One field serves all rows, so its mask has to be set again for each row reached, and
        // emptied when the row belongs to another state.
        const bool casa = uf.DisplayText().toUpper() == QLatin1String("DV");
        for (int j = 0; j < DataSet.FieldCount(); ++j)
            if (DataSet.Fields(j).FieldName().contains(QLatin1String("_IE")))
                DataSet.Fields(j).setEditMask(casa ? kMascaraIE : QString());
    }
}

// --- Declared lookups ---------------------------------------------------------------------------

namespace {

//! Follows the field a dependent list is filtered by and fills the list again when it changes.
class TSeguidorFiltro : public QObject
{
public:
    // The combo is the parent, so the follower is destroyed with it. The lists are held by
    // reference and must outlive the combo.
    TSeguidorFiltro(TDBLookupComboBox &pCombo, TDMCombos &pCombos, TLookupCampo pLookup)
        : QObject(&pCombo), m_combo(pCombo), m_combos(pCombos), m_lookup(std::move(pLookup))
    {
        // Field name and handler are set before the source, so a notification during the binding
        // already finds them. The call at the end fills the list even if none came.
        m_ligacao.DataField = m_lookup.CampoFiltro;
        m_ligacao.OnMostra = [this] { segue(); };
        m_ligacao.setDataSource(m_lookup.Fonte);
        segue();
    }

private:
    void segue()
    {
        const TField *f = m_ligacao.Campo();
        const QString valor = f && !f->IsNull() ? f->AsString().trimmed().toUpper() : QString();
        // The first reading must fill the list even when the value is empty. Without m_lido it
        // would equal the empty m_valor and the list would stay unfilled.
        if (m_lido && valor == m_valor)
            return;
        m_lido = true;
        m_valor = valor;
        m_combo.setItens(TFrmGenFormMan::itensDaLista(m_combos, m_lookup, valor));
    }

    TDBLookupComboBox &m_combo;
    TDMCombos &m_combos;
    TLookupCampo m_lookup;
    TLigacaoCampo m_ligacao;
    QString m_valor;
    bool m_lido = false;
};

} // namespace

const std::vector<TLookupCampo> &TFrmGenFormMan::LookupsPadrao()
{
    // Each entry gives the field name, the list and its key column; a fourth value names the
    // column to show where the default does not serve. The first match counts: a name ending in
    // _COD_PAIS already fits the entry PAIS, which leads to the same list.
    static const std::vector<TLookupCampo> l = {
        {QStringLiteral("COD_MUN"), QStringLiteral("mdtMunicipio"), QStringLiteral("CODMUNICIPIO")},
        {QStringLiteral("COD_ASSIN"), QStringLiteral("mdtDescricao_Funcao"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("IND_PETR"), QStringLiteral("mdtIND_PETR"), QStringLiteral("CODIGO")},
        {QStringLiteral("IND_IMUN"), QStringLiteral("mdtInd_Imun"), QStringLiteral("CODIGO")},
        {QStringLiteral("PAIS"), QStringLiteral("mdtPais"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("COD_PAIS"), QStringLiteral("mdtPais"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("COD_SIT"), QStringLiteral("mdtSituacaoDocumento"), QStringLiteral("CODIGONUMERICO")},
        // The operation class with its code, as the notes' lists show it.
        {QStringLiteral("COP"), QStringLiteral("mdtNOPICMSCFOPall"), QStringLiteral("CODIGOALFA"), QStringLiteral("NOP_CODIGODESCRICAO")},
        {QStringLiteral("COD_GEN"), QStringLiteral("mdtGeneroItemMercadoriaServico"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("IND_ARQ"), QStringLiteral("mdtIndConteudoArquivo"), QStringLiteral("CODIGONUMERICO")},
        // The file's purpose and content, the document's model and its payment type.
        {QStringLiteral("COD_FIN"), QStringLiteral("mdtFinalidade"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("COD_CTD"), QStringLiteral("mdtConteudoArquivo"), QStringLiteral("CODIGONUMERICO")},
        {QStringLiteral("COD_MOD"), QStringLiteral("mdtEspeciesDocumentosFiscaisIcms"), QStringLiteral("CODIGOALFA")},
        {QStringLiteral("IND_PGTO"), QStringLiteral("mdtIndPag"), QStringLiteral("CODIGO")},
    };
    return l;
}

void TFrmGenFormMan::significadosNaPesquisa(TDMCombos &pCombos, const std::vector<TLookupCampo> &pLookups)
{
    for (const TLookupCampo &l : pLookups) {
        QHash<QString, QString> textos;
        // The lookup is rebuilt from four of its members, which leaves out its filter and its
        // Admite test. The grid can thus explain codes that the editor would not offer.
        for (const auto &[texto, chave] : itensDaLista(pCombos, TLookupCampo{l.Campo, l.Lista, l.CampoChave, l.CampoExibido}))
            textos.insert(chave, texto);
        // The texts are copied into the function, so later changes to the list do not reach the
        // grid.
        const auto texto = [textos](const QString &c) {
            // Numeric codes as the grid shows them ("06") and as the list keeps them ("6").
            bool numero = false;
            const qlonglong n = c.toLongLong(&numero);
            return textos.value(c, numero ? textos.value(QString::number(n)) : QString());
        };
        m_significadosPesquisa.insert(l.Campo.toUpper(), texto);
    }
}

const std::function<QString(const QString &)> *TFrmGenFormMan::significadoPesquisa(const QString &pCampo)
{
    const QString nome = pCampo.toUpper();
    // The pointer leads into the hash and holds until the hash changes, so callers use it at once
    // and do not keep it.
    if (const auto s = m_significadosPesquisa.constFind(nome); s != m_significadosPesquisa.constEnd())
        return &*s;
    // Names without a meaning are remembered as well, because the grid asks at each painting and
    // would otherwise go through the standard lookups every time.
    if (m_semSignificado.contains(nome))
        return nullptr;
    // A field named after a standard lookup (with or without its table's prefix), once.
    TDMCombos *combos = Configuracoes() && Configuracoes()->ColecaoForms() ? Configuracoes()->ColecaoForms()->DMFiltro() : nullptr;
    if (combos)
        for (const TLookupCampo &l : LookupsPadrao())
            if (nome == l.Campo || nome.endsWith(QLatin1Char('_') + l.Campo)) {
                // The copy takes the full field name, so the meaning is stored under the name the
                // grid will ask for next. T150_COD_MUN matches COD_MUN, while XCOD_MUN does not,
                // since the underscore is required.
                TLookupCampo d = l;
                d.Campo = nome;
                significadosNaPesquisa(*combos, {d});
                return &*m_significadosPesquisa.constFind(nome);
            }
    m_semSignificado.insert(nome);
    return nullptr;
}

const TLegendaTitulo &TFrmGenFormMan::legendaDoLeiaute(const QString &pCampo) const
{
    // An empty legend that lives as long as the program, so a reference can be returned when the
    // layout has none.
    static const TLegendaTitulo nenhuma;
    const TDM *d = dm();
    const TDM::TCampoColuna *c = d ? d->campoDoLeiaute(pCampo) : nullptr;
    return c ? TLegendaTitulo::lida(c->Titulo) : nenhuma;
}

QList<QPair<QString, QString>> TFrmGenFormMan::itensDaLista(TDMCombos &pCombos, const TLookupCampo &pLookup, const QString &pValorFiltro)
{
    QList<QPair<QString, QString>> itens;
    TMemData *l = pCombos.Lista(pLookup.Lista);
    // A list that is missing or closed yields nothing, except that the country list still offers
    // its one fixed entry.
    if (!l || !l->Active())
        return pLookup.Lista == QLatin1String("mdtPais") ? QList<QPair<QString, QString>>{{QStringLiteral("Brasil"), QStringLiteral("1058")}}
                                                          : itens;
    const TField *k = l->FindField(pLookup.CampoChave), *d = l->FindField(pLookup.CampoExibido);
    // A lookup without a filter column leaves this null, and the filter value is then ignored.
    const TField *c = pLookup.ColunaFiltro.isEmpty() ? nullptr : l->FindField(pLookup.ColunaFiltro);
    if (!k || !d)
        return itens;
    // Every row, whatever a form shows of the list now; the list is left as it was.
    const bool filtrada = l->Filtered();
    // There is no return between switching the filter off and on again, so the list gets back the
    // state found here.
    if (filtrada)
        l->setFiltered(false);
    for (int r = 0; r < l->viewRowCount(); ++r) {
        const FbValue v = l->valueAt(r, *k);
        if (v.isNull())
            continue;
        const QString chave = v.toText().trimmed();
        // The list's value is trimmed and put in upper case, so pValorFiltro has to arrive that
        // way, as TSeguidorFiltro passes it.
        if (c && l->valueAt(r, *c).toText().trimmed().toUpper() != pValorFiltro)
            continue;
        if (pLookup.Admite && !pLookup.Admite(chave))
            continue;
        // Text first and key second; the callers unpack the pairs in that order.
        itens.append({l->valueAt(r, *d).toText().trimmed(), chave});
    }
    if (filtrada)
        l->setFiltered(true);
    // The taxpayer's country has its name whatever the layout's country table holds.
    if (pLookup.Lista == QLatin1String("mdtPais") && std::none_of(itens.cbegin(), itens.cend(), [](const auto &i) {
            return i.second == QLatin1String("1058");
        }))
        itens.append({QStringLiteral("Brasil"), QStringLiteral("1058")});
    return itens;
}

QList<TDBLookupComboBox *> TFrmGenFormMan::ligaLookups(TDMCombos &pCombos, const std::vector<TLookupCampo> &pLookups, const QString &pPrefixo)
{
    // One result for each lookup, in the same order; null stands where no editor was found or
    // where the editor got no combo.
    QList<TDBLookupComboBox *> feitos;
    const QList<TDBEdit *> editores = findChildren<TDBEdit *>();
    // Each lookup is copied so that a missing source can be filled in without touching the
    // caller's list.
    for (TLookupCampo l : pLookups) {
        if (!l.Fonte)
            l.Fonte = &DtsGenerico;
        TDBEdit *editor = nullptr;
        for (TDBEdit *e : editores)
            if (e->Fonte() == l.Fonte && e->DataField().compare(l.Campo, Qt::CaseInsensitive) == 0)
                editor = e;
        if (!editor) {
            feitos.append(nullptr);
            continue;
        }
        if (!l.Escolha) {
            // A box the user does not type in shows the meaning in place of the code.
            QHash<QString, QString> textos;
            for (const auto &[texto, chave] : itensDaLista(pCombos, l))
                textos.insert(chave, texto);
            editor->setSignificado([textos](const QString &c) { return textos.value(c); });
            feitos.append(nullptr);
            continue;
        }
        QWidget *pai = editor->parentWidget();
        // Editor and combo share a new box that takes the editor's place on the page.
        auto *caixa = new QWidget(pai);
        caixa->setObjectName(QStringLiteral("pnl") + editor->objectName());
        auto *linha = new QHBoxLayout(caixa);
        linha->setContentsMargins(0, 0, 0, 0);
        auto *combo = new TDBLookupComboBox(caixa);
        // preparaEditores pairs a combo with its editor by the name after the first three letters,
        // so the prefix should have three.
        combo->setObjectName(pPrefixo + l.Campo);
        combo->setToolTip(editor->toolTip());
        // replaceWidget hands back the old layout item, which now belongs to the caller and is
        // deleted. With no layout, or an editor outside it, the box takes the editor's place and
        // is 320 pixels wider to make room for the combo.
        if (QLayoutItem *antigo = pai && pai->layout() ? pai->layout()->replaceWidget(editor, caixa) : nullptr)
            delete antigo;
        else
            caixa->setGeometry(editor->geometry().adjusted(0, 0, 320, 0));
        // A change of parent hides a widget, hence the call to show once the editor is in its new
        // layout.
        editor->setParent(caixa);
        linha->addWidget(editor);
        linha->addWidget(combo, 1);
        editor->show();
        combo->vincula(l.Fonte, l.Campo);
        // The grid lists the rows of DtsGenerico, so meanings are registered for fields of that
        // source.
        if (l.Fonte == &DtsGenerico)
            significadosNaPesquisa(pCombos, {l});
        // An independent list is filled once; a dependent one gets a follower that fills it again
        // whenever the field it depends on changes.
        if (l.CampoFiltro.isEmpty())
            combo->setItens(itensDaLista(pCombos, l));
        else
            new TSeguidorFiltro(*combo, pCombos, l);
        // The code box as wide as the longest code; the meaning takes the rest.
        int maior = 0;
        // Measured over the whole list without its filter, so the width stays right when a
        // dependent list changes.
        for (const auto &[texto, chave] : itensDaLista(pCombos, TLookupCampo{l.Campo, l.Lista, l.CampoChave, l.CampoExibido}))
            maior = std::max(maior, editor->fontMetrics().horizontalAdvance(chave));
        // Even short codes get the room of four digits, plus a margin for the frame. With an empty
        // list the editor keeps its width.
        if (maior > 0)
            editor->setFixedWidth(std::max(maior, editor->fontMetrics().horizontalAdvance(QStringLiteral("0000"))) + 24);
        combo->setBusca(true);
        combo->setMinimumWidth(editor->fontMetrics().horizontalAdvance(QStringLiteral("Mato Grosso do Sul")) + 40);
        caixa->show();
        feitos.append(combo);
    }
    return feitos;
}

} // namespace tavir
