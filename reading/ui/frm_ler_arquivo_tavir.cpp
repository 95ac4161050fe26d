/*
 * Lets the user collect capsule files in a grid and then reads the ticked ones one after another
 * into the database. A chosen path lands in the file edit, whose change signal checks the suffix,
 * unpacks a .rux media into a private folder, reads the identification and appends a row to the
 * model. The read action then walks those rows, hands each ticked one to the capsule reader with
 * callbacks for questions and progress, and writes the outcome back to the row, where the delegate
 * turns its flags into colours. Because events are pumped during the run, a busy flag blocks
 * closing, a second start and changes to the list until it ends.
 */
#include "reading/ui/frm_ler_arquivo_tavir.h"

#include "database/datamodules/dm.h"
#include "forms/framework/colecao_forms.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

// Stripe colour of odd rows. coresCelula() also compares against it to tell which stripe a cell is
// on, so the delegate and that method must go on using the same constant.
const QColor kLinhaPar(255, 255, 221);

// The box layout that holds the widget, searched from the form's layout down.
QBoxLayout *layoutDoWidget(QLayout *pLayout, QWidget *pWidget)
{
    // Ends the recursion: an item that holds a widget or a spacer has no layout, so the loop below
    // passes null for it.
    if (!pLayout || !pWidget)
        return nullptr;
    // A widget held directly by a layout that is not a box layout, such as a grid, also gives
    // null, since the cast fails; callers must test the result.
    if (pLayout->indexOf(pWidget) >= 0)
        return qobject_cast<QBoxLayout *>(pLayout);
    for (int i = 0; i < pLayout->count(); ++i)
        if (QBoxLayout *l = layoutDoWidget(pLayout->itemAt(i)->layout(), pWidget))
            return l;
    return nullptr;
}

// Runs pending events so that the labels, the bar and the grid repaint during a long read on the
// interface thread. User input is delivered as well, which is why ocupado() has to be in force
// around it.
void bombeiaLer()
{
    if (QCoreApplication::instance())
        QCoreApplication::processEvents();
}

// Adds the elapsed milliseconds to midnight and prints the result as a time of day: 3725040 ms
// gives "01:02:05:040".
QString tempo(qint64 ms)
{
    return QTime(0, 0).addMSecs(int(ms)).toString(QStringLiteral("hh:mm:ss:zzz"));
}

// The cells painted with the grid's colours: the selected or focused row, failed and
// inconsistent rows over the row's own brush.
class TDesenhoRemessas : public QStyledItemDelegate
{
public:
    // The grid is the parent because setItemDelegate() takes no ownership; the delegate is
    // destroyed together with the grid whose reference it keeps.
    TDesenhoRemessas(TModeloRemessas &pModelo, QTableView &pGrade) : QStyledItemDelegate(&pGrade), m_modelo(pModelo), m_grade(pGrade) {}

    void paint(QPainter *p, const QStyleOptionViewItem &opcao, const QModelIndex &i) const override
    {
        if (i.row() < 0 || i.row() >= int(m_modelo.Linhas.size()))
            return QStyledItemDelegate::paint(p, opcao, i);
        // The current row counts as selected too, so the row being read, which the run makes
        // current, is drawn in the highlight colours.
        const bool selecionada = (opcao.state & QStyle::State_Selected) || m_grade.currentIndex().row() == i.row();
        QColor fundo = i.row() % 2 ? kLinhaPar : QColor(Qt::white);
        QColor fonte = opcao.palette.color(QPalette::Text);
        TFrmLerArquivoTAVIR::coresCelula(m_modelo.Linhas[std::size_t(i.row())], selecionada, fundo, fonte);
        // Works on a copy, filled from the model first, so that the colours set afterwards are not
        // overwritten by it.
        QStyleOptionViewItem o(opcao);
        initStyleOption(&o, i);
        // Without the selected state the style draws no highlight of its own, which would
        // otherwise cover the colours chosen by coresCelula().
        o.state &= ~QStyle::State_Selected;
        o.backgroundBrush = fundo;
        o.palette.setColor(QPalette::Text, fonte);
        // The base paint fills its option from the model again, and data() returns nothing for the
        // background role, so this fill underneath is what carries the row colour.
        p->fillRect(o.rect, fundo);
        QStyledItemDelegate::paint(p, o, i);
    }

private:
    TModeloRemessas &m_modelo;
    QTableView &m_grade;
};

} // namespace

// --- the grid's model ---------------------------------------------------------------------------

QVariant TModeloRemessas::data(const QModelIndex &i, int role) const
{
    // Linhas can be changed directly from outside the model, so the row is checked against its
    // current size before it is used as an index.
    if (!i.isValid() || i.row() >= int(Linhas.size()))
        return {};
    const TLinhaRemessa &l = Linhas[std::size_t(i.row())];
    const TRemessaCapsula &r = l.Remessa;
    // The tick column answers for the check state alone and shows no text; the other columns
    // return nothing for that role and so get no check box.
    if (i.column() == Selecionado)
        return role == Qt::CheckStateRole ? QVariant(l.Selecionado ? Qt::Checked : Qt::Unchecked) : QVariant();
    // The status can be a long error message, so the whole text is also offered as a tooltip.
    if (role == Qt::ToolTipRole && i.column() == Status)
        return l.Status;
    if (role != Qt::DisplayRole)
        return {};
    switch (i.column()) {
    case CNPJ_CPF: return r.CNPJ_CPF;
    case UF: return r.UF;
    case IE: return r.IE;
    case IM: return r.IM;
    case Empresa: return r.Empresa;
    case DataInicial: return r.DataInicial;
    case DataFinal: return r.DataFinal;
    case Conteudo: return r.Conteudo;
    case Finalidade: return r.Finalidade;
    case Sistema: return r.Sistema;
    case Versao: return r.Versao;
    case Geracao: return r.Geracao;
    case Regras: return r.Regras;
    case Recibo: return r.Recibo;
    case Protocolo: return r.Protocolo;
    case Transmissao: return r.Transmissao;
    case Status: return l.Status;
    default: return {};
    }
}

// Accepts just a change of the tick. Other columns and roles return false, which leaves the grid
// read-only apart from its check boxes.
bool TModeloRemessas::setData(const QModelIndex &i, const QVariant &v, int role)
{
    if (!i.isValid() || i.column() != Selecionado || role != Qt::CheckStateRole || i.row() >= int(Linhas.size()))
        return false;
    Linhas[std::size_t(i.row())].Selecionado = v.toInt() == Qt::Checked;
    emit dataChanged(i, i);
    return true;
}

Qt::ItemFlags TModeloRemessas::flags(const QModelIndex &i) const
{
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (i.column() == Selecionado)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

QVariant TModeloRemessas::headerData(int s, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal)
        return {};
    // The first header has a picture instead of a title: it shows the state that the last click on
    // the header gave to the rows, as kept in GlifoMarcado.
    if (s == Selecionado && role == Qt::DecorationRole && QApplication::style())
        return QApplication::style()->standardIcon(GlifoMarcado ? QStyle::SP_DialogApplyButton : QStyle::SP_DialogCancelButton);
    if (role != Qt::DisplayRole)
        return {};
    // The titles are found by column number, so their order must follow the model's column
    // constants. The bound tested below is kQtdColunas, not the length of this array: a new column
    // needs its title here at the same position.
    static const char *const titulos[] = {"", "CNPJ/CPF", "UF", "Insc. Estadual", "Insc. Municipal", "Nome Empresarial",
                                          "Data Inicial", "Data Final ", "Conteúdo do Arquivo", "Finalidade do Arquivo",
                                          "Sistema", "Versão", "Geração ", "V. Regras", "Recibo", "Protocolo", "Transmissão",
                                          "Status"};
    return s >= 0 && s < kQtdColunas ? QString::fromUtf8(titulos[s]) : QVariant();
}

void TModeloRemessas::acrescenta(TLinhaRemessa pLinha)
{
    // Both ends of the range are the index of the new row, that is the size before the insertion:
    // with three rows present it is 3 to 3. The views must hear of it before the vector grows.
    beginInsertRows({}, int(Linhas.size()), int(Linhas.size()));
    Linhas.push_back(std::move(pLinha));
    endInsertRows();
}

// Has to be called after a row of Linhas was changed directly, since the views learn of such a
// change through this signal alone.
void TModeloRemessas::mudou(int pLinha)
{
    emit dataChanged(index(pLinha, 0), index(pLinha, kQtdColunas - 1));
}

void TModeloRemessas::mudouTudo()
{
    // An empty list has no last row, and size minus one would give an invalid index.
    if (!Linhas.empty())
        emit dataChanged(index(0, 0), index(int(Linhas.size()) - 1, kQtdColunas - 1));
    emit headerDataChanged(Qt::Horizontal, Selecionado, Selecionado);
}

// --- the form -----------------------------------------------------------------------------------

TFrmLerArquivoTAVIR::TFrmLerArquivoTAVIR(QWidget *pPai) : TFrmGenFormMan(pPai)
{
    setObjectName(QStringLiteral("FrmLerArquivoTAVIR"));
    setWindowTitle(QStringLiteral("Ler Arquivo TAVIR"));
    auto *dados = new QVBoxLayout(TshDados);

    grbMidia = new QGroupBox(QStringLiteral("Selecionar mídia"), TshDados);
    auto *lm = new QHBoxLayout(grbMidia);
    edtArquivo = new QLineEdit(grbMidia);
    edtArquivo->setObjectName(QStringLiteral("edtArquivo"));
    edtArquivo->setReadOnly(true);
    auto *btn = new QToolButton(grbMidia);
    btn->setObjectName(QStringLiteral("btnArquivo"));
    btn->setText(QStringLiteral("..."));
    lm->addWidget(edtArquivo, 1);
    lm->addWidget(btn);
    connect(btn, &QToolButton::clicked, this, [this] {
        const QString f = EscolheArquivo() ? EscolheArquivo()(this) : QString();
        // Setting the text is what starts the load, through textChanged below. A cancelled dialog
        // returns an empty name and leaves everything as it was.
        if (!f.isEmpty())
            edtArquivo->setText(f);
    });
    connect(edtArquivo, &QLineEdit::textChanged, this, [this] {
        // An exception must not travel through Qt's signal delivery, so the errors of the load end
        // here in a dialog.
        try {
            edtArquivoChange();
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
        }
    });
    dados->addWidget(grbMidia);

    grbRemessas = new QGroupBox(QStringLiteral("Selecionar Remessas"), TshDados);
    auto *lr = new QVBoxLayout(grbRemessas);
    Modelo = new TModeloRemessas(this);
    tvwArquivos = new QTableView(grbRemessas);
    tvwArquivos->setObjectName(QStringLiteral("tvwArquivos"));
    tvwArquivos->setModel(Modelo);
    tvwArquivos->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvwArquivos->setSelectionMode(QAbstractItemView::SingleSelection);
    // Rows of the grid are used as indexes into Linhas, by the delegate and by the reading loop,
    // so the view must not reorder them.
    tvwArquivos->setSortingEnabled(false);
    tvwArquivos->horizontalHeader()->setSectionsMovable(false);
    tvwArquivos->horizontalHeader()->setSectionsClickable(true);
    tvwArquivos->setItemDelegate(new TDesenhoRemessas(*Modelo, *tvwArquivos));
    tvwArquivos->setWordWrap(false);
    connect(tvwArquivos->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (s == TModeloRemessas::Selecionado && !fEmExecucao)
            tvwArquivosSelecionadoHeaderClick();
    });
    lr->addWidget(tvwArquivos);
    dados->addWidget(grbRemessas, 1);

    const auto grupo = [this](const QString &titulo, QButtonGroup *&g) {
        auto *box = new QGroupBox(titulo, TshDados);
        auto *l = new QVBoxLayout(box);
        g = new QButtonGroup(box);
        // The ids 0, 1 and 2 follow the order of the texts, and pergunta() relies on them: 0 asks,
        // 1 answers yes and 2 answers no.
        int n = 0;
        for (const char *t : {"Sempre perguntar.", "Sim para todos.", "Não para todos."}) {
            auto *r = new QRadioButton(QString::fromUtf8(t), box);
            g->addButton(r, n++);
            l->addWidget(r);
        }
        g->button(0)->setChecked(true);
        return box;
    };
    auto *lo = new QHBoxLayout;
    RgMovimento = grupo(QStringLiteral("Sobrescrever todos os movimentos?"), grupoMovimento);
    RgMovimento->setObjectName(QStringLiteral("RgMovimento"));
    RgContribuinte = grupo(QStringLiteral("Atualizar dados dos contribuintes?"), grupoContribuinte);
    RgContribuinte->setObjectName(QStringLiteral("RgContribuinte"));
    lo->addWidget(RgMovimento);
    lo->addWidget(RgContribuinte);
    dados->addLayout(lo);

    GrpSituacao = new QGroupBox(QStringLiteral("Situação"), TshDados);
    auto *ls = new QVBoxLayout(GrpSituacao);
    pbSituacao = new QProgressBar(GrpSituacao);
    // The steps of a read fill the bar up to 14; 15 is kept for the end of a row.
    pbSituacao->setRange(0, 15);
    pbSituacao->setValue(0);
    lblProcessando = new QLabel(QStringLiteral(" Aguardando processamento"), GrpSituacao);
    lblProcessando->setObjectName(QStringLiteral("lblProcessando"));
    ls->addWidget(pbSituacao);
    ls->addWidget(lblProcessando);
    auto *grpTempo = new QGroupBox(QStringLiteral("Tempo"), GrpSituacao);
    auto *lt = new QHBoxLayout(grpTempo);
    const auto campoTempo = [grpTempo, lt](const char *rotulo) {
        lt->addWidget(new QLabel(QString::fromUtf8(rotulo), grpTempo));
        auto *e = new QLineEdit(grpTempo);
        e->setReadOnly(true);
        lt->addWidget(e);
        return e;
    };
    edtTempoInicio = campoTempo("Início");
    edtTempoFim = campoTempo("Fim");
    edtTempoGasto = campoTempo("Tempo gasto");
    ls->addWidget(grpTempo);
    dados->addWidget(GrpSituacao);

    // "&Ler" in the navigation group "Leitura"; the editing and search items have no use here.
    GrpAcao = new QGroupBox(QStringLiteral("Leitura"), this);
    auto *lg = new QVBoxLayout(GrpAcao);
    NavItemLer = new QAction(QStringLiteral("&Ler"), this);
    NavItemLer->setObjectName(QStringLiteral("NavItemLer"));
    NavItemLer->setEnabled(false);
    connect(NavItemLer, &QAction::triggered, this, [this] {
        // Catches standard exceptions as well as the program's own, which carry their text as a
        // QString, so that none leaves the slot.
        try {
            NavItemLerClick();
        } catch (const std::exception &e) {
            const auto *t = dynamic_cast<const TavirError *>(&e);
            MessageBox(this, t ? t->message() : QString::fromLocal8Bit(e.what()), QStringLiteral("Erro"), TIconeMensagem::Erro);
        }
    });
    auto *bl = new QToolButton(GrpAcao);
    bl->setDefaultAction(NavItemLer);
    bl->setToolButtonStyle(Qt::ToolButtonTextOnly);
    bl->setMinimumWidth(140);
    lg->addWidget(bl);
    if (QBoxLayout *l = layoutDoWidget(layout(), GrpEdicao))
        l->insertWidget(l->indexOf(GrpEdicao), GrpAcao);
    // The buttons of the inherited groups are hidden rather than deleted, because the base form
    // still holds pointers to them.
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavItemExportarExcell, NavItemExportarCSV, NavPrimeiro,
                       NavAnterior, NavProximo, NavUltimo})
        if (a)
            a->setVisible(false);
    if (PgcPage && TshPesquisa)
        PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    if (PgcPage)
        PgcPage->setCurrentWidget(TshDados);
}

TFrmLerArquivoTAVIR::~TFrmLerArquivoTAVIR()
{
    // The edit outlives this destructor's body, as child widgets are destroyed later by the base
    // class. Cutting its signals first keeps the lambdas from running on a form that is already
    // partly gone.
    QObject::disconnect(edtArquivo, nullptr, this, nullptr);
    ApagaDiretoriosTemp();
}

// Returns a reference to one function shared by all instances, so a caller can put another chooser
// in place of the file dialog. An empty function counts as no file chosen.
std::function<QString(QWidget *)> &TFrmLerArquivoTAVIR::EscolheArquivo()
{
    static std::function<QString(QWidget *)> f = [](QWidget *pai) {
        return QFileDialog::getOpenFileName(pai, QStringLiteral("Selecionar mídia"), QString(),
                                            QStringLiteral("Arquivos TAVIR (*.tavir *.zip *.rux);;Todos os arquivos (*)"));
    };
    return f;
}

// Clock handed to the capsule reader, empty unless a caller sets one. The start and end times
// shown on the form do not use it.
std::function<QDateTime()> &TFrmLerArquivoTAVIR::Agora()
{
    static std::function<QDateTime()> f;
    return f;
}

int TFrmLerArquivoTAVIR::opcao(const QButtonGroup *pGrupo) const
{
    // A group with nothing checked reports -1, which becomes 0, the option that asks.
    return qMax(0, pGrupo->checkedId());
}

void TFrmLerArquivoTAVIR::coresCelula(const TLinhaRemessa &pLinha, bool pSelecionadaOuFocada, QColor &pFundo, QColor &pFonte)
{
    // Selection is applied first so that the flags below can replace its background; an error or
    // inconsistency stays visible on the current row.
    if (pSelecionadaOuFocada) {
        pFundo = QColor(0, 0, 255);
        pFonte = QColor(255, 255, 255);
    }
    // On an odd row the stripe (255, 255, 221) becomes (255, 117, 117), on a white one the result
    // is (255, 85, 85). A selected row is already blue here, so it takes the second colour and
    // keeps its white text.
    if (pLinha.FlgErro)
        pFundo = pFundo == kLinhaPar ? QColor(255, 117, 117) : QColor(255, 85, 85);
    if (pLinha.FlgInconsistencias) {
        pFundo = pFundo == kLinhaPar ? QColor(236, 234, 57) : QColor(246, 245, 152);
        // Black text is forced because the white left by the selection would be hard to read on
        // these light yellows.
        pFonte = QColor(0, 0, 0);
    }
}

void TFrmLerArquivoTAVIR::edtArquivoChange()
{
    NavItemLer->setEnabled(true);
    // Taken before the load so that a failure disables the action only when the list was empty;
    // rows added earlier can still be read.
    const bool semLinhas = Modelo->Linhas.empty();
    const QString arquivo = edtArquivo->text();
    // Cleared at the end whatever happened, without listing again.
    struct Limpa
    {
        QLineEdit *e;
        ~Limpa()
        {
            // Signals are blocked because clearing would otherwise call edtArquivoChange() again.
            // Emptying the edit also means that choosing the same path a second time is a change
            // of text and so is handled again.
            const QSignalBlocker b(e);
            e->clear();
        }
    } limpa{edtArquivo};
    const QFileInfo info(arquivo);
    if (arquivo.isEmpty() || !info.isFile()) {
        if (Modelo->Linhas.empty())
            NavItemLer->setEnabled(false);
        return;
    }
    // The suffix is wrapped in its separators so that only a whole entry matches: "zip" gives
    // "|.ZIP|", which is found, while "zi" gives "|.ZI|", which is not.
    const QString ext = QStringLiteral("|.") + info.suffix().toUpper() + QLatin1Char('|');
    if (!QStringLiteral("|.TAVIR|.ZIP|.RUX|").contains(ext) || info.suffix().isEmpty()) {
        MessageBox(this, QStringLiteral("Midia inválida para este processamento"), QStringLiteral("Erro"), TIconeMensagem::Erro);
        edtArquivo->setFocus();
        if (semLinhas)
            NavItemLer->setEnabled(false);
        return;
    }
    try {
        AddRemessa(info.absoluteFilePath(), QString());
    } catch (const TavirError &e) {
        edtArquivo->setFocus();
        if (semLinhas)
            NavItemLer->setEnabled(false);
        throw TavirError(e.message());
    }
}

void TFrmLerArquivoTAVIR::AddRemessa(const QString &pArquivo, const QString &pDirTemp)
{
    // Owns the unpacking folder until the row is in the list. If a later step throws, the pointer
    // goes out of scope and the folder is removed with its contents.
    std::unique_ptr<QTemporaryDir> pastaRux;
    try {
        QString capsula = pArquivo;
        QString entrega = QStringLiteral("TAVIR");
        // Origem is compared too because a row from a .rux media was read from an unpacked
        // capsule, whose path differs from that of the media chosen.
        for (const TLinhaRemessa &l : Modelo->Linhas)
            if (l.Origem == pArquivo || l.Remessa.Arquivo == pArquivo)
                throw TavirError(QStringLiteral("Essa remessa já foi selecionada."));
        if (QFileInfo(pArquivo).suffix().toUpper() == QLatin1String("RUX")) {
            // Each media in a private folder of its own, kept until its row is read or the form closes.
            TDM *d = dm();
            if (!d)
                throw TavirError(QStringLiteral("Banco de dados não disponível."));
            pastaRux = std::make_unique<QTemporaryDir>(AppPaths::privateScratchDir() + QStringLiteral("/rux-XXXXXX"));
            if (!pastaRux->isValid())
                throw EInOutError(QStringLiteral("Não foi possível criar a pasta de trabalho da mídia."));
            // Unpacked below the private folder, which the unpacking's emptying leaves as it is.
            d->ExtrairCapsulaTAVIR(pArquivo, pastaRux->filePath(QStringLiteral("midia")), capsula, true);
            entrega = QStringLiteral("RUX");
        }
        TColecaoForms *colecao = Configuracoes() ? Configuracoes()->ColecaoForms() : nullptr;
        TLinhaRemessa linha;
        linha.Remessa = LeRemessaCapsula(capsula, entrega, colecao ? colecao->DMFiltro() : nullptr);
        linha.Origem = pArquivo;
        // For a media this is the same path that its QTemporaryDir reports; the reading loop finds
        // the folder to delete by comparing the two.
        linha.DirTemp = pastaRux ? pastaRux->path() : pDirTemp;
        fEntrega = entrega;
        Modelo->acrescenta(std::move(linha));
        // Moved to the form after the row is stored, so the unpacked capsule stays on disk until
        // it is read.
        if (pastaRux)
            fPastasRux.push_back(std::move(pastaRux));
    } catch (const std::exception &e) {
        const auto *t = dynamic_cast<const TavirError *>(&e);
        // Gives all failures of the load, including the duplicate check above, the same heading
        // followed by the original message.
        throw TavirError(QStringLiteral("Erro na abertura do arquivo.\r\nMensagem: ") + (t ? t->message() : QString::fromLocal8Bit(e.what())));
    }
}

void TFrmLerArquivoTAVIR::tvwArquivosSelecionadoHeaderClick()
{
    for (TLinhaRemessa &l : Modelo->Linhas)
        l.Selecionado = fSelecionarTodos;
    Modelo->GlifoMarcado = fSelecionarTodos;
    Modelo->mudouTudo();
    // Holds the value that the next header click will apply, so clicks alternate between ticking
    // and clearing the whole list. Ticks set one by one do not change it.
    fSelecionarTodos = !fSelecionarTodos;
}

void TFrmLerArquivoTAVIR::ApagaDiretoriosTemp()
{
    for (TLinhaRemessa &l : Modelo->Linhas)
        l.DirTemp.clear();
    // Destroying the QTemporaryDir objects deletes their folders. The paths in the rows are
    // cleared first so that no row names a folder that is gone.
    fPastasRux.clear();
}

void TFrmLerArquivoTAVIR::closeEvent(QCloseEvent *e)
{
    // The reading loop pumps events, so a close request can arrive while it is still using the
    // form and its rows; it is refused until the run ends.
    if (fEmExecucao) {
        e->ignore();
        return;
    }
    TFrmGenFormMan::closeEvent(e);
    ApagaDiretoriosTemp();
}

void TFrmLerArquivoTAVIR::ocupado(bool pOcupado)
{
    fEmExecucao = pOcupado;
    NavItemLer->setEnabled(!pOcupado);
    if (NavItemFechar)
        NavItemFechar->setEnabled(!pOcupado);
    // Disables the whole data page, and with it the file button, the ticks and the option groups.
    // The reading loop depends on this, since it keeps references into Linhas while events are
    // processed.
    TshDados->setEnabled(!pOcupado);
}

// Answers a question of the capsule reader from the option group, and shows a dialog only under
// "Sempre perguntar.". The group also selects the kind of dialog: OK and cancel for replacing a
// movement, yes and no for the taxpayer's data.
bool TFrmLerArquivoTAVIR::pergunta(QButtonGroup *pGrupo, const QString &pTexto)
{
    switch (opcao(pGrupo)) {
    case 1:
        return true;
    case 2:
        return false;
    default:
        lblProcessando->setText(QStringLiteral("Aguardando resposta."));
        // The bar drops to 0 while the dialog waits. The step counter of the read is not reset, so
        // the next progress call takes the bar on from where it was.
        pbSituacao->setValue(0);
        if (pGrupo == grupoMovimento)
            return MessageBox(this, pTexto, QString(), TIconeMensagem::Aviso, TBotoesMensagem::OkCancelar) == TRespostaMensagem::Ok;
        return MessageBox(this, pTexto, QStringLiteral("Confirmação"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) ==
               TRespostaMensagem::Sim;
    }
}

void TFrmLerArquivoTAVIR::NavItemLerClick()
{
    if (fEmExecucao)
        return;
    TDM *d = dm();
    if (!d)
        throw TavirError(QStringLiteral("Banco de dados não disponível."));
    ocupado(true);
    const QDateTime inicio = QDateTime::currentDateTime();
    edtTempoInicio->setText(inicio.toString(QStringLiteral("hh:mm:ss")));
    edtTempoFim->clear();
    edtTempoGasto->clear();
    // A first pass clears the results of an earlier run from the ticked rows, so the grid shows
    // what is pending before the first read begins.
    for (std::size_t i = 0; i < Modelo->Linhas.size(); ++i) {
        TLinhaRemessa &l = Modelo->Linhas[i];
        if (!l.Selecionado)
            continue;
        l.FlgImportado = l.FlgErro = l.FlgInconsistencias = l.FlgCancelado = false;
        l.CodMovimento = -1;
        l.Status = QStringLiteral("Pronto para processar");
    }
    Modelo->mudouTudo();
    int lidos = 0, cancelados = 0, falhos = 0;
    for (std::size_t i = 0; i < Modelo->Linhas.size(); ++i) {
        const int n = int(i);
        // Making the row current scrolls the grid to it and, through the delegate, highlights it.
        tvwArquivos->setCurrentIndex(Modelo->index(n, TModeloRemessas::Status));
        // This reference lives across event processing and stays valid only while no row is added,
        // as growing the vector could move its elements.
        TLinhaRemessa &l = Modelo->Linhas[i];
        if (!l.Selecionado) {
            l.Status = QStringLiteral("Não selecionado");
            Modelo->mudou(n);
            continue;
        }
        if (l.FlgImportado)
            continue;
        l.Status = QStringLiteral("Processando...");
        Modelo->mudou(n);
        pbSituacao->setValue(0);
        bombeiaLer();
        TOpcoesLeituraCapsula o;
        o.Remessa = l.Remessa;
        o.Entrega = l.DirTemp.isEmpty() ? QStringLiteral("TAVIR") : QStringLiteral("RUX");
        o.PerguntaContribuinte = [&](const QString &p) { return pergunta(grupoContribuinte, p); };
        // The text offered by the reader is ignored and the warning below is shown in its place.
        o.PerguntaMovimento = [&](const QString &) {
            const QString aviso =
                QStringLiteral("A T E N Ç Ã O\r\rJá existe na base do ") + Sigla +
                QStringLiteral(" um movimento deste mesmo período para este\rContribuinte, o processo de  \"Importação\"  substitui as "
                               "informações  \rdeste  movimento,  caso  queira  resguardar  estas informações para \rposterior "
                               "recuperação cancele  a  \"Importação\",  faça  uma cópia de \rsegurança  do  movimento  em  questão  e  "
                               "retorne  para a função de \r\"Importação\".\r");
            return pergunta(grupoMovimento, aviso);
        };
        int passo = 0;
        o.Progresso = [&](const QString &t) {
            lblProcessando->setText(t);
            // Advances one step per message and stops at 14, so a read that reports 20 steps still
            // leaves the last position for its end.
            pbSituacao->setValue(qMin(14, ++passo));
            bombeiaLer();
        };
        o.CedeVez = &bombeiaLer;
        o.Agora = Agora();
        TResultadoLeituraCapsula r;
        try {
            r = TLeituraCapsula(*d).Executa(o);
        } catch (const std::exception &e) {
            const auto *t = dynamic_cast<const TavirError *>(&e);
            r.Erro = t ? t->message() : QString::fromLocal8Bit(e.what());
        }
        if (r.Lido) {
            l.FlgImportado = true;
            l.CodMovimento = r.Movimento;
            l.Status = QStringLiteral("Arquivo processado com sucesso");
            lblProcessando->setText(QStringLiteral("Arquivo processado."));
            ++lidos;
        } else if (r.Cancelado) {
            l.FlgCancelado = true;
            l.Status = QStringLiteral("Operação cancelada pelo usuário");
            lblProcessando->setText(l.Status);
            ++cancelados;
        } else {
            l.FlgErro = true;
            l.Status = r.Erro;
            lblProcessando->setText(QStringLiteral("Erro na gravação das informações."));
            ++falhos;
        }
        pbSituacao->setValue(15);
        // A media's folder goes once its row was read.
        if (!l.DirTemp.isEmpty()) {
            // Copied before the field is cleared, because the search below still needs the path to
            // find the folder's owner. Erasing that owner deletes the folder.
            const QString pasta = l.DirTemp;
            l.DirTemp.clear();
            std::erase_if(fPastasRux, [&](const std::unique_ptr<QTemporaryDir> &p) { return p->path() == pasta; });
        }
        Modelo->mudou(n);
        bombeiaLer();
    }
    const QDateTime fim = QDateTime::currentDateTime();
    edtTempoFim->setText(fim.toString(QStringLiteral("hh:mm:ss")));
    // Wall-clock time of the whole run, including the time spent waiting for answers in dialogs.
    edtTempoGasto->setText(tempo(inicio.msecsTo(fim)));
    // Released before the closing message, so the form is usable again as soon as that dialog is
    // dismissed.
    ocupado(false);
    // One cancelled or failed row is enough for the counted text and the warning icon: three read
    // and one cancelled give "3 arquivo(s) lido(s), 1 cancelado(s) e 0 com erro.". Rows that were
    // not ticked enter none of the counts.
    fMensagemFinal = cancelados == 0 && falhos == 0
                         ? QStringLiteral("Processo realizado com sucesso!")
                         : QStringLiteral("Processo concluído: %1 arquivo(s) lido(s), %2 cancelado(s) e %3 com erro.")
                               .arg(lidos)
                               .arg(cancelados)
                               .arg(falhos);
    MessageBox(this, fMensagemFinal, QString(), cancelados == 0 && falhos == 0 ? TIconeMensagem::Informacao : TIconeMensagem::Aviso);
}

} // namespace tavir
