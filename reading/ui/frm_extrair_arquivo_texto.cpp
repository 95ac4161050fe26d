// The extract-record-file form over the media archives of the earlier system.

#include "reading/ui/frm_extrair_arquivo_texto.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "media/legacy/ger_midia.h"
#include "media/recibo_capsula.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "platform/ui/dialogos.h"
#include "platform/zip/zip_archive.h"
#include "reading/identificacao_arquivo.h"
#include "rules/file_csv.h"
#include "util/ini_file.h"
#include "util/secret_settings.h"
#include "util/text_routines.h"
#include "util/xml_routines.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDateTime>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QRegularExpression>
#include <QStorageInfo>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <cmath>

namespace tavir {

// The names under which extraiCapsula asks for the two passwords of the media: the outer one opens
// the capsule, the inner one the zip inside it. Only the names are kept in the code, and a capsule
// is not extracted while either setting is empty.
const char *const TFrmExtrairArquivoTexto::kSenhaExterna = "SenhaExternaMidiaAnterior";
const char *const TFrmExtrairArquivoTexto::kSenhaInterna = "SenhaInternaMidiaAnterior";

namespace {

// Where the two folders are kept in the ini file. showEvent reads them and closeEvent writes them
// back under the same section and keys, so changing a name here forgets the folders users have
// saved.
const QString kSecao = QStringLiteral("ExtrairArquivo");
const QString kChaveDados = QStringLiteral("DirDadosExtrairArquivoTexto");
const QString kChaveDestino = QStringLiteral("DirDestinoExtrairArquivoTexto");
const QString kIndice = QStringLiteral("INDICE.xml");
// The data role, on the file name cell of an archive, that holds the archive's index in m_matriz.
// The grid is sorted after it is filled, so the row number cannot serve as that index.
constexpr int kRegistro = Qt::UserRole + 1;

QString s(const char *t) { return QString::fromUtf8(t); }

// Finds the box layout that holds the widget directly, going down through nested layouts. The
// items that are widgets or spacers give a null layout, which the first test turns away. Null also
// comes back when the widget sits in a layout that is not a box.
QBoxLayout *layoutDe(QLayout *pLayout, QWidget *pWidget)
{
    if (!pLayout)
        return nullptr;
    if (pLayout->indexOf(pWidget) >= 0)
        return qobject_cast<QBoxLayout *>(pLayout);
    for (int i = 0; i < pLayout->count(); ++i)
        if (QBoxLayout *l = layoutDe(pLayout->itemAt(i)->layout(), pWidget))
            return l;
    return nullptr;
}

// The first bytes of a zip file: anything else is a capsule of the older compressed format.
bool ehZip(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // The second signature is that of a zip without entries, which starts with its closing record.
    // A file shorter than four bytes matches neither and counts as not a zip.
    const QByteArray inicio = f.read(4);
    return inicio == QByteArrayLiteral("PK\x03\x04") || inicio == QByteArrayLiteral("PK\x05\x06");
}

// "ddmmyyyy" as "dd/mm/yyyy"; other texts as they are.
QString dataMostrada(const QString &pData)
{
    if (pData.size() != 8)
        return pData;
    return pData.left(2) + QLatin1Char('/') + pData.mid(2, 2) + QLatin1Char('/') + pData.mid(4);
}

// The file stays inside its folder once its name is joined to it.
QString dentroDe(const QString &pPasta, const QString &pNome)
{
    const QString nome = TFrmExtrairArquivoTexto::nomeSeguro(pNome);
    if (nome.isEmpty() || nome != pNome)
        throw TavirError(s("Nome de arquivo recusado: \"") + pNome + QLatin1Char('"'));
    const QString pasta = QDir(pPasta).absolutePath();
    const QString caminho = QDir(pasta).absoluteFilePath(nome);
    if (QFileInfo(caminho).absolutePath() != pasta)
        throw TavirError(s("Nome de arquivo recusado: \"") + pNome + QLatin1Char('"'));
    return caminho;
}

// The bytes of a text without its last line, each line ended by CR LF.
QByteArray semUltimaLinha(const QByteArray &pTexto)
{
    QList<QByteArray> linhas = pTexto.split('\n');
    // A text that ends in a line break leaves an empty last piece. It goes first, or it would be
    // taken for the last line: "a\r\nb\r\nx\r\n" splits into a, b, x and an empty piece, and must
    // come out as "a\r\nb\r\n". An empty text stays empty.
    if (!linhas.isEmpty() && linhas.last().isEmpty())
        linhas.removeLast();
    if (!linhas.isEmpty())
        linhas.removeLast();
    QByteArray saida;
    for (QByteArray &l : linhas) {
        // The CR left by the split is cut before CR LF is added, so it is not doubled, and lines
        // that ended in LF alone come out with CR LF too.
        if (l.endsWith('\r'))
            l.chop(1);
        saida += l + "\r\n";
    }
    return saida;
}

// The progress column as a bar, 0 to 100 (empty until the extraction sets it).
class DelegadoProgresso : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter *p, const QStyleOptionViewItem &opt, const QModelIndex &index) const override
    {
        // An empty cell is drawn as an ordinary one. Once extraction writes a number, even "0",
        // the bar appears, so the text of the cell is what switches the drawing.
        const QVariant v = index.data(Qt::DisplayRole);
        if (!v.isValid() || v.toString().isEmpty()) {
            QStyledItemDelegate::paint(p, opt, index);
            return;
        }
        QStyleOptionProgressBar barra;
        barra.rect = opt.rect.adjusted(1, 1, -1, -1);
        barra.minimum = 0;
        barra.maximum = 100;
        barra.progress = v.toInt();
        barra.text = QString::number(barra.progress) + QLatin1Char('%');
        barra.textVisible = true;
        // The style learns from this flag that the bar lies sideways.
        barra.state = opt.state | QStyle::State_Horizontal;
        QApplication::style()->drawControl(QStyle::CE_ProgressBar, &barra, p);
    }
};

// The cells of the focused row: white on blue.
void pintaSelecao(QTableWidget *g)
{
    QPalette pal = g->palette();
    // The inactive group gets the colours as well, so the focused row stays blue when the keyboard
    // focus is in the other grid.
    for (QPalette::ColorGroup grupo : {QPalette::Active, QPalette::Inactive}) {
        pal.setColor(grupo, QPalette::Highlight, QColor(0, 0, 255));
        pal.setColor(grupo, QPalette::HighlightedText, QColor(255, 255, 255));
    }
    g->setPalette(pal);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setSelectionMode(QAbstractItemView::SingleSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Header glyphs: an unticked and a ticked check box.
QIcon glifo(QWidget *w, bool marcado)
{
    QPixmap pm(16, 16);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    QStyleOptionButton o;
    o.rect = QRect(0, 0, 16, 16);
    o.state = QStyle::State_Enabled | (marcado ? QStyle::State_On : QStyle::State_Off);
    w->style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &o, &p, w);
    return QIcon(pm);
}

} // namespace

//! Sets a mark for the life of a scope.
struct TFrmExtrairArquivoTexto::Guarda
{
    bool &marca;
    // The value from before is put back, not a plain false, so that guards on the same mark can be
    // nested. The destructor does it, which covers early returns and exceptions.
    bool antes;
    Guarda(bool &m, bool valor) : marca(m), antes(m) { marca = valor; }
    ~Guarda() { marca = antes; }
};

// The folder question goes through a replaceable function, so a caller can answer it without a
// dialog by assigning to the reference. The object is static and therefore shared by every
// instance of the form. An empty answer means cancelled, and both buttons then leave their field
// as it was.
std::function<QString(QWidget *, const QString &, const QString &)> &TFrmExtrairArquivoTexto::EscolhePasta()
{
    static std::function<QString(QWidget *, const QString &, const QString &)> f =
        [](QWidget *pai, const QString &titulo, const QString &inicio) {
            return QFileDialog::getExistingDirectory(pai, titulo, inicio);
        };
    return f;
}

// --- construction -----------------------------------------------------------------------------

TFrmExtrairArquivoTexto::TFrmExtrairArquivoTexto(TDM *pDM, QWidget *pPai) : TFrmGenFormMan(pPai), m_dm(pDM)
{
    setObjectName(s("FrmExtrairArquivoTexto"));
    setWindowTitle(s("Extrair Arquivo Texto"));
    ligaDataSet(&m_semDados);

    auto *dados = new QVBoxLayout(TshDados);

    auto *grbArquivo = new QGroupBox(s(" Selecione a pasta aonde estão os arquivos de remessa (.zip)"), TshDados);
    auto *la = new QHBoxLayout(grbArquivo);
    edtArquivo = new QLineEdit(grbArquivo);
    edtArquivo->setObjectName(s("edtArquivo"));
    la->addWidget(edtArquivo, 1);
    btnEscolherPasta = new QToolButton(grbArquivo);
    btnEscolherPasta->setObjectName(s("btnEscolherPasta"));
    btnEscolherPasta->setText(s("..."));
    la->addWidget(btnEscolherPasta);
    cbxRestaurarNome = new QCheckBox(s("Restaurar nome original da cápsula"), grbArquivo);
    cbxRestaurarNome->setObjectName(s("cbxRestaurarNome"));
    cbxRestaurarNome->setChecked(true);
    cbxExtrairConteudo = new QCheckBox(s("Extrair conteúdo da cápsula"), grbArquivo);
    cbxExtrairConteudo->setObjectName(s("cbxExtrairConteudo"));
    cbxExtrairConteudo->setChecked(true);
    la->addWidget(cbxRestaurarNome);
    la->addWidget(cbxExtrairConteudo);
    dados->addWidget(grbArquivo);

    // The folder chooser stands where the drive list and the folder tree were; the label tells
    // the storage of the folder listed.
    grbUnidade = new QGroupBox(s(" Unidade "), TshDados);
    grbUnidade->setObjectName(s("grbUnidade"));
    auto *lu = new QHBoxLayout(grbUnidade);
    lblUnidade = new QLabel(grbUnidade);
    lblUnidade->setObjectName(s("lblUnidade"));
    lu->addWidget(lblUnidade, 1);
    dados->addWidget(grbUnidade);

    auto *grbLista = new QGroupBox(s("Listagem de Arquivos"), TshDados);
    auto *ll = new QVBoxLayout(grbLista);
    tvwArquivos = new QTableWidget(0, caQtdColunas, grbLista);
    tvwArquivos->setObjectName(s("tvwArquivos"));
    tvwArquivos->setHorizontalHeaderLabels({QString(), s("Arquivo"), s("Nome do contribuinte"), s("Status"), s("Data / Hora")});
    // Hidden but kept, so that the column constants still match the labels, which are given by
    // position.
    tvwArquivos->setColumnHidden(caNome, true);
    tvwArquivos->horizontalHeader()->setSectionResizeMode(caNomeArquivo, QHeaderView::Stretch);
    for (int c : {int(caSituacao), int(caDataHora)})
        tvwArquivos->horizontalHeader()->setSectionResizeMode(c, QHeaderView::ResizeToContents);
    tvwArquivos->horizontalHeader()->setSectionsMovable(false);
    tvwArquivos->verticalHeader()->hide();
    pintaSelecao(tvwArquivos);
    ll->addWidget(tvwArquivos);
    dados->addWidget(grbLista, 1);

    tvwArquivosCap = new QTableWidget(0, ccQtdColunas, TshDados);
    tvwArquivosCap->setObjectName(s("tvwArquivosCap"));
    // The labels are set by position and must follow the order of the cc constants; a new column
    // needs its label at the same place.
    tvwArquivosCap->setHorizontalHeaderLabels(
        {QString(), s("Progresso"), s("Situação"), s("CNPJ/CPF"), s("UF"), s("Insc. Estadual"), s("Insc. Municipal"),
         s("Nome Empresarial"), s("Data Inicial"), s("Data Final "), s("Conteúdo do Arquivo"), s("Finalidade do Arquivo"),
         s("Sistema"), s("Versão"), s("Geração "), s("V. Regras"), s("Recibo"), s("Protocolo"), s("Transmissão"),
         s("DirTemp"), s("Arquivo"), s("HashArquivo")});
    // The hidden columns are the row's working data: the folder it was unpacked to, the full path
    // that extraiCapsula opens and the hash AddRemessa compares to find repeats.
    for (int c : {int(ccDirTemp), int(ccArquivo), int(ccHashArquivo)})
        tvwArquivosCap->setColumnHidden(c, true);
    tvwArquivosCap->verticalHeader()->hide();
    // The grid does not take ownership of a delegate given to a column; passing the grid as parent
    // is what frees it.
    tvwArquivosCap->setItemDelegateForColumn(ccStatus, new DelegadoProgresso(tvwArquivosCap));
    pintaSelecao(tvwArquivosCap);
    dados->addWidget(tvwArquivosCap, 1);

    auto *grbSituacao = new QGroupBox(s("Situação"), TshDados);
    auto *ls = new QVBoxLayout(grbSituacao);
    lblMensagem = new QLabel(s("Progresso total da extração"), grbSituacao);
    Barra = new QProgressBar(grbSituacao);
    Barra->setObjectName(s("Barra"));
    Barra->setValue(0);
    ls->addWidget(lblMensagem);
    ls->addWidget(Barra);
    dados->addWidget(grbSituacao);

    auto *grbDestino = new QGroupBox(s(" Selecione a pasta para onde os arquivos devem ser extraídos "), TshDados);
    auto *ld = new QHBoxLayout(grbDestino);
    cmbDestino = new QLineEdit(grbDestino);
    cmbDestino->setObjectName(s("cmbDestino"));
    ld->addWidget(cmbDestino, 1);
    btnEscolherDestino = new QToolButton(grbDestino);
    btnEscolherDestino->setObjectName(s("btnEscolherDestino"));
    btnEscolherDestino->setText(s("..."));
    ld->addWidget(btnEscolherDestino);
    dados->addWidget(grbDestino);

    // Both timers repeat, so their handlers stop them. This one waits for a pause in typing: each
    // change of the folder text starts the 600 ms again, and the listing runs once after the last
    // key. The 50 ms one does the same for the focus moving over the archives.
    TimerAtivarChange = new QTimer(this);
    TimerAtivarChange->setInterval(600);
    TimerAtivarSelecionarBackup = new QTimer(this);
    TimerAtivarSelecionarBackup->setInterval(50);

    // The action leads the navigation; the editing and search items have no use here.
    auto *GrpAcao = new QGroupBox(s("Ações"), this);
    auto *lg = new QVBoxLayout(GrpAcao);
    // Makes an action and, if it is visible, a button for it. The handler is wrapped because an
    // exception must not escape into Qt's event loop: a TavirError ends as a message box. Other
    // exception types are not caught here.
    const auto item = [this, lg, GrpAcao](const char *nome, const QString &texto, auto h, bool visivel) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        a->setVisible(visivel);
        connect(a, &QAction::triggered, this, [this, h] {
            try {
                h();
            } catch (const TavirError &e) {
                mostraErro(e.message());
            }
        });
        if (visivel) {
            auto *b = new QToolButton(GrpAcao);
            b->setDefaultAction(a);
            b->setToolButtonStyle(Qt::ToolButtonTextOnly);
            b->setMinimumWidth(140);
            lg->addWidget(b);
        }
        return a;
    };
    NavExtrair = item("NavExtrair", s("&Extrair"), [this] { NavExtrairClick(); }, true);
    NavItemCarregarDados = item("NavItemCarregarDados", s("&CarregarDados"), [this] { ListaArquivos(); }, false);
    NavItemRestaurarBackups = item("NavItemRestaurarBackups", s("&Restaurar cópia(s)"), [] {}, false);
    NavItemRestaurarBackups->setEnabled(false);
    NavItemParar = item("NavItemParar", s("P&arar"), [this] {
        NavItemParar->setEnabled(false);
        if (TDM *d = modulo())
            d->parou = true;
    }, false);
    NavItemParar->setEnabled(false);
    // The base form's layouts are nested, so the one that holds GrpEdicao is looked for, and the
    // new group goes in just before it.
    if (QBoxLayout *l = layoutDe(layout(), GrpEdicao))
        l->insertWidget(l->indexOf(GrpEdicao), GrpAcao);
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavItemExportarExcell, NavItemExportarCSV, NavPrimeiro,
                       NavAnterior, NavProximo, NavUltimo}) {
        a->setVisible(false);
        // A tool button only greys out for an action that is not visible.
        for (QObject *o : a->associatedObjects())
            if (auto *b = qobject_cast<QToolButton *>(o))
                b->hide();
    }
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setCurrentWidget(TshDados);

    // Handlers.
    connect(edtArquivo, &QLineEdit::textChanged, this, [this] { edtArquivoChange(); });
    connect(TimerAtivarChange, &QTimer::timeout, this, &TFrmExtrairArquivoTexto::TimerAtivarChangeTimer);
    connect(TimerAtivarSelecionarBackup, &QTimer::timeout, this, &TFrmExtrairArquivoTexto::TimerAtivarSelecionarBackupTimer);
    connect(btnEscolherPasta, &QToolButton::clicked, this, [this] {
        const QString pasta = EscolhePasta()(this, s("Pasta dos arquivos de remessa"), edtArquivo->text());
        if (!pasta.isEmpty())
            flbRestaurarChange(pasta);
    });
    connect(btnEscolherDestino, &QToolButton::clicked, this, [this] {
        const QString pasta = EscolhePasta()(this, s("Pasta de destino"), cmbDestino->text());
        if (!pasta.isEmpty())
            cmbDestino->setText(pasta);
    });
    // itemChanged reports the code's changes as well as the user's, and any column. m_programatico
    // filters out the first, and the column test leaves only the tick box, so writing progress or
    // status does not count as a selection.
    connect(tvwArquivos, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_programatico && it->column() == caSelecionado)
            arquivoMarcado(tvwArquivos, it->row(), it->column());
    });
    connect(tvwArquivosCap, &QTableWidget::itemChanged, this, [this](QTableWidgetItem *it) {
        if (!m_programatico && it->column() == ccSelecionado)
            arquivoMarcado(tvwArquivosCap, it->row(), it->column());
    });
    connect(tvwArquivos, &QTableWidget::currentCellChanged, this, [this](int, int, int, int) { focoArquivoMudou(); });
    // A click on the tick column's header ticks or unticks the whole list; on another column it
    // asks for a sort.
    connect(tvwArquivos->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (c == caSelecionado)
            tvwArquivosSelecionadoHeaderClick();
        else
            tvwArquivosHeaderClick(c);
    });
    connect(tvwArquivosCap->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int c) {
        if (c == ccSelecionado)
            tvwArquivosSelecionadoCapHeaderClick();
    });
    tvwArquivos->installEventFilter(this);
    tvwArquivosCap->installEventFilter(this);
    defineGlifo(tvwArquivos, 0);
    defineGlifo(tvwArquivosCap, 0);
}

// The child widgets are destroyed by the base class after this part of the object is gone.
// Stopping the timers and cutting the connections first keeps a late signal, such as a change of
// the current cell, from calling methods that use members already destroyed.
TFrmExtrairArquivoTexto::~TFrmExtrairArquivoTexto()
{
    TimerAtivarChange->stop();
    TimerAtivarSelecionarBackup->stop();
    QObject::disconnect(edtArquivo, nullptr, this, nullptr);
    QObject::disconnect(tvwArquivos, nullptr, this, nullptr);
}

// The module given to the constructor, or else the program's own. It can be null, so the callers
// test it.
TDM *TFrmExtrairArquivoTexto::modulo() const { return m_dm ? m_dm : dm(); }

QString TFrmExtrairArquivoTexto::arquivoIni() const
{
    if (TDM *d = modulo())
        return d->arquivoIni();
    return AppPaths::programDir() + QStringLiteral("/TAVIR.ini");
}

// Empty until the first archive is loaded and again after the form closes, since the folder is
// made on demand.
QString TFrmExtrairArquivoTexto::PastaTemporaria() const { return m_temporaria ? m_temporaria->path() : QString(); }

void TFrmExtrairArquivoTexto::mostraErro(const QString &pTexto)
{
    MessageBox(this, pTexto, s("Erro"), TIconeMensagem::Erro);
}

// --- show and close ---------------------------------------------------------------------------

void TFrmExtrairArquivoTexto::showEvent(QShowEvent *e)
{
    TFrmGenFormMan::showEvent(e);
    // Qt sends a show event each time the form appears; the folders and the listing are set up on
    // the first one alone.
    if (m_mostrado)
        return;
    m_mostrado = true;
    // The id of the form decides which capsules are read: 291 for zet, 282 for prumo, and 291 when
    // there is no configuration. With another id both marks stay false and AddRemessa refuses the
    // capsules it is given.
    const double entrada = Configuracoes() ? Configuracoes()->IDFormulario : 291;
    fLerArquivoZet = entrada == 291;
    fLerArquivoPrumo = entrada == 282;

    const QString ini = arquivoIni();
    const QString programa = QFileInfo(ini).absolutePath();
    QString pasta = programa + QStringLiteral("/Dados");
    QString destino = pasta;
    // Both folders start as "Dados" next to the ini file, and a failure to read the settings
    // leaves them at that. Only the source folder is checked for existence, with the program's
    // folder as the last resort; the destination is created by extraiCapsula when needed.
    try {
        if (!QFileInfo::exists(ini))
            if (TDM *d = modulo())
                d->ConstroiArquivoIni();
        TIniFile arq(ini);
        pasta = arq.ReadString(kSecao, kChaveDados, pasta);
        destino = arq.ReadString(kSecao, kChaveDestino, destino);
    } catch (const TavirError &) {
        // The defaults serve.
    }
    if (!QFileInfo(pasta).isDir())
        pasta = programa;
    {
        Guarda g(m_ocupado, true);
        edtArquivo->setText(pasta);
    }
    TimerAtivarChange->stop();
    cmbDestino->setText(destino);
    m_alternaArquivos = m_alternaCapsulas = true;
    defineGlifo(tvwArquivos, 0);
    NavItemRestaurarBackups->setEnabled(false);
    // flbRestaurarChange returns at once unless m_carregar is set, so this must come before the
    // first listing.
    m_carregar = true;
    flbRestaurarChange(pasta);
}

void TFrmExtrairArquivoTexto::closeEvent(QCloseEvent *e)
{
    // The folders are saved on the way out, except during a listing. If they cannot be written the
    // user is told and the close is refused, so the form stays open with its files.
    if (!m_ocupado) {
        try {
            const QString ini = arquivoIni();
            if (!QFileInfo::exists(ini))
                if (TDM *d = modulo())
                    d->ConstroiArquivoIni();
            TIniFile arq(ini);
            arq.WriteString(kSecao, kChaveDados, edtArquivo->text());
            arq.WriteString(kSecao, kChaveDestino, cmbDestino->text());
        } catch (const TavirError &) {
            mostraErro(s("Erro ao tentar salvar o caminho padrão da restauração de cópias de segurança no arquivo de "
                         "configuração"));
            e->ignore();
            return;
        }
    }
    TimerAtivarChange->stop();
    TimerAtivarSelecionarBackup->stop();
    TFrmGenFormMan::closeEvent(e);
    // The unpacked archives go with the form.
    if (e->isAccepted())
        m_temporaria.reset();
}

// --- the folder of the archives -----------------------------------------------------------------

void TFrmExtrairArquivoTexto::edtArquivoChange()
{
    if (!m_ocupado)
        TimerAtivarChange->start();
}

// Runs once typing has paused and sorts the path into three cases. A network path, one that starts
// with two slashes of either kind, is listed at once without asking for its storage. A path that
// is not a folder only changes the title, and the listing stays as it was. A local folder goes on
// to flbRestaurarChange.
void TFrmExtrairArquivoTexto::TimerAtivarChangeTimer()
{
    TimerAtivarChange->stop();
    const QString caminho = edtArquivo->text();
    if (caminho.startsWith(QStringLiteral("\\\\")) || caminho.startsWith(QStringLiteral("//"))) {
        grbUnidade->setTitle(s(" Caminho de Rede "));
        grbUnidade->setEnabled(false);
        {
            Guarda g(m_ocupado, true);
            ListaArquivos();
        }
        m_ocupado = false;
        m_carregar = true;
        return;
    }
    if (!QFileInfo(caminho).isDir()) {
        grbUnidade->setTitle(s(" Caminho Não Detectado "));
        grbUnidade->setEnabled(false);
        return;
    }
    grbUnidade->setTitle(s(" Unidade "));
    grbUnidade->setEnabled(true);
    flbRestaurarChange(caminho);
}

void TFrmExtrairArquivoTexto::flbRestaurarChange(const QString &pPasta)
{
    // The work below sets the text field and lets events run during long listings, and both can
    // lead back here; m_ocupado ends such a second call.
    if (!m_carregar || m_ocupado)
        return;
    // The storage of the folder: a medium that is not there says so and the listing stays.
    const QStorageInfo unidade(pPasta);
    if (!unidade.isValid() || !unidade.isReady() || unidade.bytesTotal() <= 0) {
        // The type of file system picks the message: the two used on optical discs ask for a disc,
        // the others say that nothing was found. The root may be empty for a missing medium, and
        // the folder itself is then named.
        const QString tipo = QString::fromLatin1(unidade.fileSystemType()).toLower();
        const bool optica = tipo == QLatin1String("iso9660") || tipo == QLatin1String("udf");
        const QString raiz = unidade.rootPath().isEmpty() ? pPasta : unidade.rootPath();
        MessageBox(this,
                   optica ? s("Não Há mídia de dados na unidade selecionada!\rInsira um CD/DVD na unidade ") + raiz
                          : s("Nenhum arquivo encontrado na unidade: ") + raiz,
                   s("Aviso"), TIconeMensagem::Aviso);
        return;
    }
    m_ocupado = true;
    TfrmMsgEsperaContextoValidacao::ShowMsgEspera(s("Atualizando listagem de arquivos..."));
    defineGlifo(tvwArquivos, 0);
    // The next click on either tick header will tick everything, whatever the last click in the
    // previous folder did.
    m_alternaArquivos = m_alternaCapsulas = true;
    try {
        edtArquivo->setText(pPasta);
        lblUnidade->setText(unidade.rootPath() + QStringLiteral("  (") + QString::fromLatin1(unidade.fileSystemType()) +
                            QLatin1Char(')'));
        if (!QFileInfo(pPasta).isReadable())
            throw TavirError(s("Sem permissão de leitura da pasta ") + pPasta);
        ListaArquivos();
        // Newest first. The dates are compared as text, which works because they are written year
        // first, as in 2024/03/01 09:30. Setting m_direcaoData makes the first click on that
        // header turn the order to ascending.
        ordena(caDataHora, true);
        m_direcaoData = true;
        m_direcaoNome = m_direcaoContribuinte = false;
        if (tvwArquivos->rowCount() > 0)
            tvwArquivos->setCurrentCell(0, caNomeArquivo);
    } catch (const TavirError &e) {
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
        mostraErro(s("Unidade Selecionada Indisponível para uso:\r\n") + e.message());
    }
    TimerAtivarChange->stop();
    TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    m_ocupado = false;
    m_carregar = true;
    // Loads the archive in focus right away. It has to come after m_ocupado is cleared and
    // m_carregar set, since the handler does nothing otherwise.
    TimerAtivarSelecionarBackupTimer();
}

void TFrmExtrairArquivoTexto::LimpaArquivos()
{
    Guarda g(m_programatico, true);
    tvwArquivos->setRowCount(0);
}

void TFrmExtrairArquivoTexto::LimpaCapsulas()
{
    Guarda g(m_programatico, true);
    tvwArquivosCap->setRowCount(0);
}

void TFrmExtrairArquivoTexto::ListaArquivos()
{
    const QString caminho = edtArquivo->text();
    const QFileInfo info(caminho);
    // Adds a row for an archive. The guard is needed because placing a cell with a tick would
    // otherwise be taken for a click by the user. The archive's index in m_matriz goes into the
    // file name cell, so it moves with the row when the grid is sorted.
    const auto novaLinha = [this](const QString &arquivo, bool marcado, const QString &data, int registro) {
        Guarda g(m_programatico, true);
        const int r = tvwArquivos->rowCount();
        tvwArquivos->insertRow(r);
        auto *c = new QTableWidgetItem;
        c->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        c->setCheckState(marcado ? Qt::Checked : Qt::Unchecked);
        tvwArquivos->setItem(r, caSelecionado, c);
        auto *n = new QTableWidgetItem(arquivo);
        n->setData(kRegistro, registro);
        tvwArquivos->setItem(r, caNomeArquivo, n);
        tvwArquivos->setItem(r, caNome, new QTableWidgetItem);
        tvwArquivos->setItem(r, caSituacao, new QTableWidgetItem(s("Aguardando")));
        tvwArquivos->setItem(r, caDataHora, new QTableWidgetItem(data));
    };

    if (info.isFile() && info.suffix() == QLatin1String("zip")) {
        LimpaArquivos();
        LimpaCapsulas();
        NavItemRestaurarBackups->setEnabled(true);
        // One archive with an empty list of marks; CarregaCapsulas sizes it when the archive is
        // loaded.
        m_matriz.assign(1, {});
        novaLinha(caminho, true, QString(), 0);
        tvwArquivos->setCurrentCell(0, caNomeArquivo);
        return;
    }
    QStringList zips;
    if (info.isDir()) {
        const QDir dir(caminho);
        for (const QFileInfo &f : dir.entryInfoList(QDir::Files, QDir::Name))
            if (f.suffix().compare(QLatin1String("zip"), Qt::CaseInsensitive) == 0)
                zips << f.fileName();
    }
    LimpaArquivos();
    LimpaCapsulas();
    m_matriz.clear();
    if (zips.isEmpty()) {
        NavItemRestaurarBackups->setEnabled(false);
        return;
    }
    NavItemRestaurarBackups->setEnabled(true);
    Guarda modo(m_modoListagem, true);
    int contados = 0;
    for (const QString &nome : zips) {
        const QString arquivo = QDir(caminho).filePath(nome);
        // Taken before the new list is added, so it is that list's index: the first archive gets
        // 0.
        const int registro = int(m_matriz.size());
        m_matriz.emplace_back();
        novaLinha(arquivo, false, QFileInfo(arquivo).lastModified().toString(QStringLiteral("yyyy/MM/dd hh:mm")), registro);
        // Sizing the archive's list reads its index alone; nothing is unpacked.
        const int n = contaCapsulasIndice(arquivo);
        // One mark more than there are capsules. The last one belongs to the column header, so an
        // archive of 3 capsules has marks 0 to 2 for them and mark 3 for the header. An archive
        // whose index cannot be read keeps an empty list until it is loaded.
        if (n >= 0)
            m_matriz.back().assign(std::size_t(n) + 1, false);
        // Every fiftieth archive the waiting events are handled, so that a large folder does not
        // freeze the window.
        if (++contados % 50 == 0)
            QCoreApplication::processEvents();
    }
    tvwArquivos->setCurrentCell(0, caNomeArquivo);
}

void TFrmExtrairArquivoTexto::carregaIndice(const QByteArray &pBytes, QDomDocument &pIndice)
{
    // The bytes are decoded as Windows-1252 here and parsed as text, so the encoding the XML names
    // for itself plays no part.
    const QString texto = text::fromWin1252(pBytes);
    // A document type could bring entities from outside: an index has none.
    if (texto.contains(QLatin1String("<!DOCTYPE"), Qt::CaseInsensitive) ||
        texto.contains(QLatin1String("<!ENTITY"), Qt::CaseInsensitive))
        throw TavirError(s("Índice da mídia recusado: declaração de tipo de documento."));
    QString erro;
    if (!pIndice.setContent(texto, &erro))
        throw TavirError(s("Índice da mídia inválido: ") + erro);
}

// Counts the child nodes of Arquivos, whatever their kind, and both the size of the mark list and
// the loop in CarregaCapsulas rest on this number.
int TFrmExtrairArquivoTexto::quantidadeIndice(const QDomDocument &pIndice)
{
    return int(localizaNoXML(s("Indice.Body.Arquivos"), pIndice).childNodes().count());
}

// Reads the index out of the zip without unpacking the rest. The result is -1 when there is no
// index or it cannot be read, as distinct from 0 for an index without capsules. Errors are
// swallowed so that one bad archive does not stop the listing of the folder; the user meets them
// when loading it.
int TFrmExtrairArquivoTexto::contaCapsulasIndice(const QString &pArquivo)
{
    try {
        zip::ZipReader z(pArquivo);
        for (const QString &nome : z.entryNames())
            if (nome.compare(kIndice, Qt::CaseInsensitive) == 0) {
                QDomDocument indice;
                carregaIndice(z.readEntry(nome), indice);
                return quantidadeIndice(indice);
            }
    } catch (const TavirError &) {
    }
    return -1;
}

// The common folder is made on the first load and kept in a local until it proves valid, so
// m_temporaria never holds a folder that failed. Below it each call makes one of its own: archive
// 3 as the seventh folder made gives arq3_7. Loading the same archive again gives a new number.
QString TFrmExtrairArquivoTexto::novaPastaArquivo(int pRegistro)
{
    if (!m_temporaria) {
        auto t = std::make_unique<QTemporaryDir>(AppPaths::privateScratchDir() + QStringLiteral("/extrair-XXXXXX"));
        if (!t->isValid())
            throw EInOutError(s("Não foi possível criar uma pasta temporária para os arquivos de remessa."));
        m_temporaria = std::move(t);
    }
    // A fresh folder per load: nothing of an earlier load or of another archive is mixed in.
    const QString pasta = m_temporaria->path() + QStringLiteral("/arq%1_%2").arg(pRegistro).arg(++m_pastasCriadas);
    if (!QDir().mkpath(pasta))
        throw EInOutError(s("Não foi possível criar a pasta ") + pasta);
    return pasta;
}

// --- loading an archive -------------------------------------------------------------------------

void TFrmExtrairArquivoTexto::TimerAtivarSelecionarBackupTimer()
{
    if (!m_carregar || m_ocupado || m_selecaoEmMassa)
        return; // the timer, when running, tries again
    const int linha = linhaArquivoFocada();
    tvwArquivosCap->setEnabled(false);
    try {
        if (linha >= 0)
            CarregaCapsulas(tvwArquivos->item(linha, caNomeArquivo)->text());
        if (tvwArquivosCap->rowCount() > 0)
            tvwArquivosCap->setCurrentCell(0, ccSituacao);
        tvwArquivosCap->setEnabled(true);
    } catch (const TavirError &) {
        // The grid stays disabled until a load succeeds.
    }
    TimerAtivarSelecionarBackup->stop();
}

// Restarting the timer on each move means that running down the list with the arrow keys unpacks
// only the archive where the focus comes to rest.
void TFrmExtrairArquivoTexto::focoArquivoMudou()
{
    if (m_selecaoEmMassa)
        return;
    TimerAtivarSelecionarBackup->stop();
    if (!m_ocupado)
        TimerAtivarSelecionarBackup->start();
}

// Unpacks an archive to a new folder, reads its index and adds a row for each capsule named there.
// The previous rows go first, even if nothing is loaded in their place. Ticks are not lost by
// this: they live in m_matriz and are put back as the rows are added.
void TFrmExtrairArquivoTexto::CarregaCapsulas(const QString &pArquivo)
{
    if (m_selecaoCapsulasEmMassa)
        return;
    LimpaCapsulas();
    if (pArquivo == s("Meu computador") || QFileInfo(pArquivo).suffix().toUpper() != QLatin1String("ZIP"))
        return;
    const int registro = registroFocado();
    QString pasta;
    try {
        // Every entry is checked before anything is written: names that leave the folder,
        // links, sizes, and names that meet once their folders are dropped.
        zip::ZipReader z(pArquivo);
        pasta = novaPastaArquivo(registro);
        z.extractTo(pasta);
    } catch (const TavirError &e) {
        // Whatever was unpacked before the failure is of no use and goes. The error is thrown on
        // so that the caller leaves the grid disabled.
        if (!pasta.isEmpty())
            QDir(pasta).removeRecursively();
        edtArquivo->setFocus();
        throw TavirError(s("Erro extraindo zip.\r\nMensagem: ") + e.message());
    }
    QString indice;
    for (const QString &nome : QDir(pasta).entryList(QDir::Files))
        if (nome.compare(kIndice, Qt::CaseInsensitive) == 0)
            indice = QDir(pasta).filePath(nome);
    // An archive without an index leaves an empty grid and no message; its files are removed.
    if (indice.isEmpty()) {
        QDir(pasta).removeRecursively();
        edtArquivo->setFocus();
        return;
    }
    try {
        QFile f(indice);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(s("Não foi possível ler ") + kIndice);
        QDomDocument doc;
        carregaIndice(f.readAll(), doc);
        f.close();
        const int n = quantidadeIndice(doc);
        std::vector<bool> *lista = registro >= 0 && registro < int(m_matriz.size()) ? &m_matriz[std::size_t(registro)] : nullptr;
        // Grows the marks to one per capsule plus the header's and does not shrink them, so ticks
        // set before, even before the first load, survive loading the archive again.
        const auto dimensiona = [&] {
            if (lista && int(lista->size()) < n + 1)
                lista->resize(std::size_t(n) + 1, false);
        };
        if (m_modoListagem) {
            dimensiona();
        } else {
            for (int i = 0; i < n; ++i) {
                const QString base = QStringLiteral("Indice.Body.Arquivos.Arquivo[%1].").arg(i);
                const QString tipo = obtemValorXML(base + QStringLiteral("Info.IndTipoArquivo[0]"), doc, 1);
                // The type is checked capsule by capsule: an unknown one ends the load at that
                // point, with the rows before it kept.
                if (tipo != QLatin1String("LA-ICMS") && tipo != QLatin1String("GI-ICMS") && tipo != QLatin1String("EXTRATO"))
                    throw TavirError(s("Mídia inválida para este processamento"));
                bool ok1 = false, ok2 = false;
                const int protocolo = obtemValorXML(base + QStringLiteral("Protocolo"), doc, 1).trimmed().toInt(&ok1);
                const int sequencial = obtemValorXML(base + QStringLiteral("Sequencial"), doc, 1).trimmed().toInt(&ok2);
                if (!ok1 || !ok2)
                    throw EConvertError(s("Protocolo ou sequencial do índice não é um número."));
                // Rebuilds the capsule's file name from three values of the index. With 20240301
                // as date, 57 as protocol and 2 as sequence it is 20240301_000057_0002. A protocol
                // that is not a number would give a wrong name, hence the test before.
                const QString nome = obtemValorXML(base + QStringLiteral("Data"), doc, 1) + QLatin1Char('_') +
                                     QStringLiteral("%1").arg(protocolo, 6, 10, QLatin1Char('0')) + QLatin1Char('_') +
                                     QStringLiteral("%1").arg(sequencial, 4, 10, QLatin1Char('0'));
                // The date part comes straight from the index, so the name is checked before it
                // becomes a path.
                const QString capsula = dentroDe(pasta, nome);
                if (!QFileInfo(capsula).isFile())
                    throw TavirError(s("Arquivo de remessa não encontrado"));
                // The unpacked file has no extension. The one added here tells AddRemessa that it
                // is a capsule to be read.
                const QString novo = capsula + (tipo == QLatin1String("EXTRATO") ? QStringLiteral(".prumo") : QStringLiteral(".zet"));
                if (!QFileInfo::exists(novo))
                    QFile::rename(capsula, novo);
                // Must come before AddRemessa, which looks up the new row's tick in this list.
                dimensiona();
                AddRemessa(novo, pasta);
            }
            // The last mark is the header's, so the header shows again what was last chosen for
            // all the capsules of this archive.
            const bool cabecalho = lista && !lista->empty() && lista->back();
            defineGlifo(tvwArquivosCap, cabecalho ? 1 : 0);
        }
        QFile::remove(indice);
    } catch (const TavirError &) {
        // The load ends here; the rows listed so far stay, and so do their files, so that
        // they can still be extracted.
        QFile::remove(indice);
        edtArquivo->setFocus();
    }
}

// Reads a capsule and adds its row. The values are collected first and the row is inserted at the
// very end, so a failure leaves no half-filled row. Errors go on to CarregaCapsulas with a heading
// before the message, and end the load there.
void TFrmExtrairArquivoTexto::AddRemessa(const QString &pArquivo, const QString &pDirTemp)
{
    try {
        for (int r = 0; r < tvwArquivosCap->rowCount(); ++r)
            if (tvwArquivosCap->item(r, ccArquivo)->text() == pArquivo)
                throw TavirError(s("Essa remessa já foi selecionada."));

        QString valores[ccQtdColunas];
        valores[ccDirTemp] = pDirTemp;
        valores[ccArquivo] = pArquivo;
        const QString ext = QFileInfo(pArquivo).suffix().toUpper();
        const bool capsulaLida = (fLerArquivoZet || fLerArquivoPrumo) && (ext == QLatin1String("ZET") || ext == QLatin1String("PRUMO"));
        if (capsulaLida && !ehZip(pArquivo)) {
            // Listed so that the user sees why it is not extracted.
            valores[ccSituacao] = QString::fromUtf8(midia::kMensagemFormatoAntigo);
        } else {
            if (!capsulaLida)
                throw TavirError(s("Arquivo de remessa não encontrado"));
            TDM *d = modulo();
            if (!d)
                throw TavirError(s("Módulo de dados indisponível."));
            QString serial, linha, hash;
            // Leaves the text REMESSA.TXT beside the capsule and hands back the receipt line and
            // the hash used below.
            d->ExtraiArquivoGermidia(pArquivo, serial, linha, false, hash);
            const QString texto = QFileInfo(pArquivo).absolutePath() + QStringLiteral("/REMESSA.TXT");
            // Removes the extracted text on every way out, exceptions included. It is declared
            // before the reader, so the reader is destroyed first and the file is no longer in use
            // when it is deleted.
            struct Apaga
            {
                QString arquivo;
                ~Apaga() { QFile::remove(arquivo); }
            } apaga{texto};
            // The same content can arrive under another name, which the comparison of paths above
            // does not catch.
            for (int r = 0; r < tvwArquivosCap->rowCount(); ++r)
                if (tvwArquivosCap->item(r, ccHashArquivo)->text() == hash)
                    throw TavirError(s("Essa remessa já foi selecionada."));
            valores[ccHashArquivo] = hash;

            TFileTextCSV leitor(texto, QLatin1Char('|'), 80);
            QString contados;
            bool primeira = true;
            while (!leitor.Eof()) {
                leitor.ReadLn();
                if (leitor.FieldCount() == 0 && leitor.Eof())
                    break;
                const QString reg = leitor.FieldValue(1);
                if (primeira) {
                    primeira = false;
                    if (reg != QLatin1String("0000") && leitor.FieldValue(2) != QLatin1String("LFPD"))
                        throw TavirError(s("Conteúdo desconhecido. Verifique arquivo informado."));
                }
                if (reg == QLatin1String("0000")) {
                    // Fields are counted from 1, the record's id. The CNPJ is field 6; when that
                    // is empty the CPF in field 19 takes its place.
                    valores[ccCNPJ_CPF] = leitor.FieldValue(6).isEmpty() ? leitor.FieldValue(19) : leitor.FieldValue(6);
                    valores[ccUF] = leitor.FieldValue(7);
                    valores[ccIE] = leitor.FieldValue(8);
                    valores[ccIM] = leitor.FieldValue(10);
                    valores[ccEmpresa] = leitor.FieldValue(5);
                    valores[ccDataInicial] = dataMostrada(leitor.FieldValue(3));
                    valores[ccDataFinal] = dataMostrada(leitor.FieldValue(4));
                    bool ok14 = false, ok15 = false;
                    const int finalidade = leitor.FieldValue(14).trimmed().toInt(&ok14);
                    const int conteudo = leitor.FieldValue(15).trimmed().toInt(&ok15);
                    if (!ok14 || !ok15)
                        throw EConvertError(s("Finalidade ou conteúdo do registro 0000 não é um número."));
                    valores[ccConteudo] = descricaoCombo(s("mdtConteudoArquivo"), QString::number(conteudo));
                    valores[ccFinalidade] = descricaoCombo(s("mdtFinalidade"), QString::number(finalidade));
                } else if (reg == QLatin1String("0030")) {
                    // The body is not looked at: on to the start of block 9, where the counts
                    // are. A jump to a fixed distance from the end could land past them.
                    if (leitor.Size() > 25000) {
                        const qint64 aqui = qint64(leitor.Offset()) + leitor.RegSize();
                        const qint64 bloco9 = TLeitorIdentificacao::inicioBloco9(texto, aqui);
                        if (bloco9 > aqui)
                            leitor.SeekReg(quint64(bloco9));
                    }
                } else if (reg == QLatin1String("9900")) {
                    // Four characters are added for each 9900, so the error can arise only before
                    // the first one that names a record.
                    contados += leitor.FieldValue(2).left(4);
                    if (contados.trimmed().isEmpty())
                        throw TavirError(s("Não foi possível identificar no arquivo o tipo de obrigatoriedade.\r\nVerifique se o "
                                           "arquivo está de acordo com o Ato Cotepe\r\ninclusive no que diz respeito ao BLOCO 9: "
                                           "CONTROLE E ENCERRAMENTO DO ARQUIVO DIGITAL"));
                } else if (reg == QLatin1String("9999")) {
                    break;
                }
            }
            // The columns on the software, the receipt and the transmission come from the receipt
            // line handed out with the capsule and not from its text.
            TReciboCapsulaTAVIR recibo;
            recibo.unserialize(linha);
            using C = TReciboCapsulaTAVIR;
            valores[ccSistema] = recibo.valor(C::Geracao_SOFTWARE);
            valores[ccVersao] = recibo.valor(C::Geracao_VERSAO_DO_SOFTWARE);
            valores[ccGeracao] = recibo.valor(C::Geracao_DATA) + QLatin1Char(' ') + recibo.valor(C::Geracao_HORA);
            valores[ccRegras] = recibo.valor(C::Geracao_VERSAO_DA_REGRA);
            valores[ccRecibo] = recibo.valor(C::Geracao_RECIBO);
            valores[ccProtocolo] = recibo.valor(C::Geracao_PROTOCOLO);
            valores[ccTransmissao] = recibo.valor(C::Transmissao_DATA) + QLatin1Char(' ') + recibo.valor(C::Transmissao_HORA);
        }

        Guarda g(m_programatico, true);
        const int r = tvwArquivosCap->rowCount();
        tvwArquivosCap->insertRow(r);
        auto *c = new QTableWidgetItem;
        c->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable);
        const std::vector<bool> *lista = listaFocada();
        // The row number doubles as the capsule's index in the marks. That holds because rows are
        // added in the order of the index and the first failure ends the load, so there are no
        // gaps. Ticks given to a whole folder before this archive was opened show up here.
        c->setCheckState(lista && r < int(lista->size()) && (*lista)[std::size_t(r)] ? Qt::Checked : Qt::Unchecked);
        tvwArquivosCap->setItem(r, ccSelecionado, c);
        // Starts at ccStatus because column 0 is the tick box placed above.
        for (int col = ccStatus; col < ccQtdColunas; ++col)
            tvwArquivosCap->setItem(r, col, new QTableWidgetItem(valores[col]));
    } catch (const TavirError &e) {
        throw TavirError(s("Erro na abertura do arquivo.\r\nMensagem: ") + e.message());
    }
}

// Looks up the text for a code in one of the combo lists. The lists may be missing at several
// levels, or closed, and the description is then empty. The list's position is saved and put back,
// so other users of it do not notice the search.
QString TFrmExtrairArquivoTexto::descricaoCombo(const QString &pLista, const QString &pCodigo) const
{
    TConfigForm *cfg = Configuracoes();
    TColecaoForms *colecao = cfg ? cfg->ColecaoForms() : nullptr;
    TDMCombos *combos = colecao ? colecao->DMFiltro() : nullptr;
    TMemData *lista = combos ? combos->Lista(pLista) : nullptr;
    if (!lista || !lista->Active())
        return {};
    const TBookmark marca = lista->GetBookmark();
    QString descricao;
    if (lista->Locate(s("CODIGONUMERICO"), FbValue(pCodigo.toInt())))
        descricao = lista->FieldByName(s("DESCRICAO")).AsString();
    lista->GotoBookmark(marca);
    return descricao;
}

// --- the selection matrix and the ticks ---------------------------------------------------------

int TFrmExtrairArquivoTexto::linhaArquivoFocada() const
{
    const int r = tvwArquivos->currentRow();
    return r >= 0 && r < tvwArquivos->rowCount() ? r : (tvwArquivos->rowCount() > 0 ? 0 : -1);
}

// Goes through the index stored in the cell, so it stays right after a sort. The result is -1 for
// an empty grid.
int TFrmExtrairArquivoTexto::registroFocado() const
{
    const int r = linhaArquivoFocada();
    return r < 0 ? -1 : tvwArquivos->item(r, caNomeArquivo)->data(kRegistro).toInt();
}

// The marks of the archive in focus, or null if there is none. The pointer leads into m_matriz, so
// it must not be kept across a new listing, which rebuilds the matrix.
std::vector<bool> *TFrmExtrairArquivoTexto::listaFocada()
{
    const int reg = registroFocado();
    return reg >= 0 && reg < int(m_matriz.size()) ? &m_matriz[std::size_t(reg)] : nullptr;
}

// The cast is harmless: the other version changes nothing, and the result here is const again.
const std::vector<bool> *TFrmExtrairArquivoTexto::listaFocada() const
{
    return const_cast<TFrmExtrairArquivoTexto *>(this)->listaFocada();
}

bool TFrmExtrairArquivoTexto::CapsulaSelecionada() const
{
    const std::vector<bool> *lista = listaFocada();
    const int c = tvwArquivosCap->currentRow();
    return lista && c >= 0 && c < int(lista->size()) && (*lista)[std::size_t(c)];
}

void TFrmExtrairArquivoTexto::MarcaCapsula(bool pValor)
{
    std::vector<bool> *lista = listaFocada();
    const int c = tvwArquivosCap->currentRow();
    if (lista && c >= 0 && c < int(lista->size()))
        (*lista)[std::size_t(c)] = pValor;
}

// With pTodos the marks of every archive are filled, those not yet unpacked included, as the
// listing has already sized them; otherwise just the focused archive's. The header's mark, the
// last in each list, is filled along with the rest.
void TFrmExtrairArquivoTexto::MarcaTodasCapsulas(bool pValor, bool pTodos)
{
    if (pTodos) {
        for (std::vector<bool> &lista : m_matriz)
            std::fill(lista.begin(), lista.end(), pValor);
    } else if (std::vector<bool> *lista = listaFocada()) {
        std::fill(lista->begin(), lista->end(), pValor);
    }
}

// Changes the tick on the screen alone; m_matriz is a separate step for the caller. The guard
// keeps the change from being handled as a click, which would lead back here.
void TFrmExtrairArquivoTexto::marcaLinha(QTableWidget *pGrade, int pLinha, bool pValor)
{
    Guarda g(m_programatico, true);
    if (QTableWidgetItem *it = pGrade->item(pLinha, 0))
        it->setCheckState(pValor ? Qt::Checked : Qt::Unchecked);
}

bool TFrmExtrairArquivoTexto::linhaMarcada(const QTableWidget *pGrade, int pLinha) const
{
    const QTableWidgetItem *it = pGrade->item(pLinha, 0);
    return it && it->checkState() == Qt::Checked;
}

// Remembers which picture the header shows, 1 for ticked, and draws it. The header item is created
// when the grid has none, as setIcon needs one.
void TFrmExtrairArquivoTexto::defineGlifo(QTableWidget *pGrade, int pImagem)
{
    (pGrade == tvwArquivos ? m_glifoArquivos : m_glifoCapsulas) = pImagem;
    QTableWidgetItem *h = pGrade->horizontalHeaderItem(0);
    if (!h) {
        h = new QTableWidgetItem;
        pGrade->setHorizontalHeaderItem(0, h);
    }
    h->setIcon(glifo(pGrade, pImagem == 1));
}

void TFrmExtrairArquivoTexto::arquivoMarcado(QTableWidget *pGrade, int pLinha, int pColuna)
{
    const bool valor = linhaMarcada(pGrade, pLinha);
    // The two handlers below work on the current row, so the row that was clicked must be made
    // current first. For an archive this also starts the timer that loads it, and the rows then
    // take their ticks from m_matriz.
    if (pGrade->currentRow() != pLinha)
        pGrade->setCurrentCell(pLinha, pColuna);
    if (pGrade == tvwArquivos)
        tvwArquivosSelecionadoPropertiesChange(valor);
    else
        tvwArquivosSelecionadoCapPropertiesChange(valor);
}

void TFrmExtrairArquivoTexto::tvwArquivosSelecionadoPropertiesChange(bool pValor)
{
    const int r = linhaArquivoFocada();
    if (r >= 0)
        marcaLinha(tvwArquivos, r, pValor);
    // The header click applies m_alternaCapsulas and then flips it. Setting it to the archive's
    // new value first makes the capsules follow: ticking an archive ticks all its capsules,
    // unticking it clears them.
    m_alternaCapsulas = pValor;
    tvwArquivosSelecionadoCapHeaderClick();
}

void TFrmExtrairArquivoTexto::tvwArquivosSelecionadoCapPropertiesChange(bool pValor)
{
    const int c = tvwArquivosCap->currentRow();
    if (c >= 0)
        marcaLinha(tvwArquivosCap, c, pValor);
    MarcaCapsula(pValor);
    // A ticked capsule needs its archive ticked, as extraction skips the others. The reverse is
    // left alone: an archive may stay ticked with no capsule chosen, and nothing is then taken
    // from it.
    const int r = linhaArquivoFocada();
    if (pValor && r >= 0)
        marcaLinha(tvwArquivos, r, true);
}

void TFrmExtrairArquivoTexto::tvwArquivosSelecionadoCapHeaderClick()
{
    // While this is set CarregaCapsulas returns at once, so the rows being ticked are not cleared
    // and built again halfway.
    Guarda g(m_selecaoCapsulasEmMassa, true);
    const bool valor = m_alternaCapsulas;
    defineGlifo(tvwArquivosCap, valor ? 1 : 0);
    for (int c = 0; c < tvwArquivosCap->rowCount(); ++c)
        marcaLinha(tvwArquivosCap, c, valor);
    MarcaTodasCapsulas(valor, false);
    const int r = linhaArquivoFocada();
    if (valor && r >= 0)
        marcaLinha(tvwArquivos, r, true);
    // The next click does the opposite.
    m_alternaCapsulas = !valor;
    if (tvwArquivosCap->rowCount() > 0)
        tvwArquivosCap->setCurrentCell(0, tvwArquivosCap->currentColumn() < 0 ? ccSituacao : tvwArquivosCap->currentColumn());
}

void TFrmExtrairArquivoTexto::tvwArquivosSelecionadoHeaderClick()
{
    if (m_ocupado)
        return;
    {
        // Ticking moves the current cell, and under this mark the moves load nothing. The archives
        // are therefore not unpacked one by one.
        Guarda g(m_selecaoEmMassa, true);
        const bool valor = m_alternaArquivos;
        if (valor) {
            // Ticks the capsules on the screen first. The header click flips m_alternaCapsulas, so
            // it is set here to be sure that the value applied is true.
            m_alternaCapsulas = true;
            tvwArquivosSelecionadoCapHeaderClick();
        }
        defineGlifo(tvwArquivos, valor ? 1 : 0);
        for (int r = 0; r < tvwArquivos->rowCount(); ++r)
            marcaLinha(tvwArquivos, r, valor);
        MarcaTodasCapsulas(valor, true);
        m_alternaArquivos = !valor;
        if (tvwArquivos->rowCount() > 0)
            tvwArquivos->setCurrentCell(0, caNomeArquivo);
    }
    // Outside the guard, because the handler does nothing while the mark is set. The load it
    // starts rebuilds the capsule rows from m_matriz, which also clears the ticks on the screen
    // after everything was unticked.
    TimerAtivarSelecionarBackup->start();
}

void TFrmExtrairArquivoTexto::ordena(int pColuna, bool pDescendente)
{
    Guarda g(m_programatico, true);
    const Qt::SortOrder ordem = pDescendente ? Qt::DescendingOrder : Qt::AscendingOrder;
    tvwArquivos->sortItems(pColuna, ordem);
    tvwArquivos->horizontalHeader()->setSortIndicatorShown(true);
    tvwArquivos->horizontalHeader()->setSortIndicator(pColuna, ordem);
}

// The direction kept for a column says whether its next click sorts ascending. After a listing the
// date's is true, so the first click gives the oldest first and the second the newest. The others
// start at false, so their first click sorts descending. Clicking one column resets the rest, and
// columns without a direction are ignored.
void TFrmExtrairArquivoTexto::tvwArquivosHeaderClick(int pColuna)
{
    if (m_ocupado)
        return;
    bool *direcao = pColuna == caNomeArquivo ? &m_direcaoNome
                    : pColuna == caNome      ? &m_direcaoContribuinte
                    : pColuna == caDataHora  ? &m_direcaoData
                                             : nullptr;
    if (!direcao)
        return;
    const bool ascendente = *direcao;
    const bool proxima = !ascendente;
    m_direcaoNome = m_direcaoContribuinte = m_direcaoData = false;
    *direcao = proxima;
    ordena(pColuna, !ascendente);
    if (tvwArquivos->rowCount() > 0)
        tvwArquivos->setCurrentCell(0, caNomeArquivo);
}

bool TFrmExtrairArquivoTexto::eventFilter(QObject *o, QEvent *e)
{
    // The space bar toggles the tick of the current row from whichever column has the focus.
    // marcaLinha keeps the change from being reported, so the handler is called directly. The key
    // is swallowed, or the grid could toggle the box a second time.
    if ((o == tvwArquivos || o == tvwArquivosCap) && e->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space) {
        auto *grade = static_cast<QTableWidget *>(o);
        const int r = grade->currentRow();
        if (r >= 0 && !(grade == tvwArquivos && m_selecaoEmMassa)) {
            const bool valor = !linhaMarcada(grade, r);
            marcaLinha(grade, r, valor);
            if (grade == tvwArquivos)
                tvwArquivosSelecionadoPropertiesChange(valor);
            else
                tvwArquivosSelecionadoCapPropertiesChange(valor);
        }
        return true;
    }
    return TFrmGenFormMan::eventFilter(o, e);
}

// --- extraction -------------------------------------------------------------------------------

QString TFrmExtrairArquivoTexto::nomeSeguro(const QString &pNome)
{
    if (pNome.contains(QLatin1Char('/')) || pNome.contains(QLatin1Char('\\')) || pNome.contains(QLatin1Char(':')))
        return {};
    QString nome = pNome;
    for (QChar &c : nome)
        if (!(c.unicode() < 128 && (c.isLetterOrNumber() || c == QLatin1Char('_') || c == QLatin1Char('.') || c == QLatin1Char('-'))))
            c = QLatin1Char('_');
    if (nome.isEmpty() || nome == QLatin1String(".") || nome == QLatin1String(".."))
        return {};
    return nome;
}

// One folder per state registration under the base, ending in a slash. The registration counts up
// to its first dot: 062.001 under /saida gives /saida/062/. When nothing is left the base itself
// is used, and one with a slash in it is refused.
QString TFrmExtrairArquivoTexto::MontaPastaDestino(const QString &pIE, const QString &pBase)
{
    QString pasta = pBase;
    if (!pasta.endsWith(QLatin1Char('/')) && !pasta.endsWith(QLatin1Char('\\')))
        pasta += QLatin1Char('/');
    const qsizetype ponto = pIE.indexOf(QLatin1Char('.'));
    const QString ie = ponto < 0 ? pIE : pIE.left(ponto);
    if (ie.isEmpty())
        return pasta;
    const QString nome = nomeSeguro(ie);
    if (nome.isEmpty())
        throw TavirError(s("Inscrição estadual recusada como nome de pasta: \"") + pIE + QLatin1Char('"'));
    return pasta + nome + QLatin1Char('/');
}

// Collects the texts whose name carries Ass_ anywhere, not only at the start; extraiCapsula takes
// the last line off these.
void TFrmExtrairArquivoTexto::ListaArquivosAssinados(const QString &pPasta, QStringList &pLista)
{
    for (const QString &nome : QDir(pPasta).entryList({QStringLiteral("*.txt")}, QDir::Files))
        if (nome.contains(QLatin1String("Ass_")))
            pLista << nome;
}

// A file that does not exist needs no question. For one that does, anything but a yes means no.
bool TFrmExtrairArquivoTexto::podeGravar(const QString &pCaminho)
{
    if (!QFileInfo::exists(pCaminho))
        return true;
    return MessageBox(this, s("O arquivo \"") + pCaminho + s("\" já existe. Deseja substituí-lo?"), s("Confirme"),
                      TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim;
}

// Extracts the capsule of one row. The files are prepared in a private folder, the destinations
// are collected, the questions about existing files are asked, and only then is anything copied.
// Failures are thrown for NavExtrairClick to write in the row.
void TFrmExtrairArquivoTexto::extraiCapsula(int pLinha)
{
    // Letting events run here is what makes the bar move, since the extraction blocks the window's
    // own thread.
    const auto progresso = [this, pLinha](int p) {
        tvwArquivosCap->item(pLinha, ccStatus)->setText(QString::number(p));
        QCoreApplication::processEvents();
    };
    const QString capsula = tvwArquivosCap->item(pLinha, ccArquivo)->text();
    if (!QFileInfo(capsula).isFile())
        throw TavirError(s("Arquivo de remessa não encontrado"));
    // Tested before the passwords, so that an older capsule gets the message about its format.
    if (!ehZip(capsula))
        throw TavirError(QString::fromUtf8(midia::kMensagemFormatoAntigo));
    const QString base = tiraEspacos(cmbDestino->text()).isEmpty() ? QFileInfo(capsula).absolutePath() : cmbDestino->text();
    const QString destino = MontaPastaDestino(tvwArquivosCap->item(pLinha, ccIE)->text(), base);
    if (!QDir().mkpath(destino))
        throw EInOutError(s("Não foi possível criar a pasta de destino ") + destino);
    const bool conteudo = cbxExtrairConteudo->isChecked();
    const bool restaura = cbxRestaurarNome->isChecked();

    progresso(25);
    const QString externa = secretSetting(QLatin1String(kSenhaExterna), QString());
    const QString interna = secretSetting(QLatin1String(kSenhaInterna), QString());
    if (externa.isEmpty() || interna.isEmpty())
        throw TavirError(s("As senhas das mídias do sistema anterior não estão configuradas."));
    // The media set is read into a private folder; only what the user asked for reaches the
    // destination.
    QTemporaryDir privado(AppPaths::privateScratchDir() + QStringLiteral("/capsula-XXXXXX"));
    if (!privado.isValid())
        throw EInOutError(s("Não foi possível criar uma pasta temporária para ler a cápsula."));
    midia::TGerMidia leitor;
    leitor.setVersaoControle(1);
    leitor.setDirDados(privado.path());
    leitor.Silent = true;
    // The reader leaves the inner zip closed; the part below opens it itself and takes just the
    // texts.
    leitor.Desempacota = false;
    leitor.PassGeral = externa;
    leitor.PassSist = interna;
    if (!leitor.Ler(capsula))
        throw TavirError(leitor.MensagemErro().isEmpty() ? s("Não foi possível ler a cápsula ") + capsula : leitor.MensagemErro());
    const QString ind = privado.path() + QStringLiteral("/Remessa.Ind");

    progresso(50);
    QStringList gravar; // pairs: source in the private folder, destination
    if (conteudo) {
        const QString textos = privado.path() + QStringLiteral("/textos");
        QDir().mkpath(textos);
        zip::ZipReader interno(privado.path() + QStringLiteral("/Remessa.Zip"));
        interno.setPassword(interna);
        interno.extractTo(textos, {QStringLiteral("*.txt")}, [](const QString &nome) { return nomeSeguro(nome); });
        // Only the texts of this capsule lose their signature line, never a file of the user's.
        QStringList assinados;
        ListaArquivosAssinados(textos, assinados);
        // The list of names is made once, before the loop, so removing and writing files inside it
        // does not disturb it.
        for (const QString &nome : QDir(textos).entryList(QDir::Files)) {
            const QString origem = textos + QLatin1Char('/') + nome;
            QString final = nome;
            if (assinados.contains(nome)) {
                // The name loses its mark together with the signature line: Ass_REMESSA.txt goes
                // out as REMESSA.txt.
                final.remove(QStringLiteral("Ass_"));
                QFile f(origem);
                if (!f.open(QIODevice::ReadOnly))
                    throw EInOutError(s("Não foi possível ler ") + nome);
                const QByteArray texto = semUltimaLinha(f.readAll());
                f.close();
                QFile::remove(origem);
                // Written with a dot before the name, so it cannot overwrite another text of the
                // folder that already has the name without the mark.
                QFile g(textos + QStringLiteral("/.") + final);
                if (!g.open(QIODevice::WriteOnly | QIODevice::Truncate) || g.write(texto) != texto.size())
                    throw EInOutError(s("Não foi possível gravar ") + final);
                g.close();
                gravar << g.fileName() << dentroDe(destino, final);
                continue;
            }
            gravar << origem << dentroDe(destino, final);
        }
        // The index goes out on its own only when the capsule itself is not copied.
        if (!restaura)
            gravar << ind << dentroDe(destino, QStringLiteral("Remessa.Ind"));
    }

    progresso(75);
    if (restaura) {
        QFile f(ind);
        if (!f.open(QIODevice::ReadOnly))
            throw EInOutError(s("Não foi possível ler o índice da cápsula."));
        const QString primeira = text::fromWin1252(f.readLine());
        // The original name is in columns 201 to 237 of the first line. Windows-1252 gives one
        // character per byte, so the positions hold after decoding. A shorter line gives an empty
        // name, which is refused below.
        const QString nome = primeira.mid(200, 37).trimmed();
        if (nome.isEmpty())
            throw TavirError(s("O índice da cápsula não traz o seu nome original."));
        gravar << capsula << dentroDe(destino, nome);
    }

    // All the questions come before the first copy, so a no leaves the destination's files as they
    // were, with none half replaced.
    for (qsizetype i = 0; i + 1 < gravar.size(); i += 2)
        if (!podeGravar(gravar.at(i + 1)))
            throw TavirError(s("Arquivo existente não substituído: ") + gravar.at(i + 1));
    for (qsizetype i = 0; i + 1 < gravar.size(); i += 2) {
        const QString &para = gravar.at(i + 1);
        // QFile::copy does not overwrite, so the old file, whose replacement was agreed to above,
        // has to go first.
        QFile::remove(para);
        if (!QFile::copy(gravar.at(i), para))
            throw EInOutError(s("Não foi possível gravar ") + para);
    }
    progresso(100);
}

// Runs through the ticked archives, loads each into the lower grid and extracts its ticked
// capsules. An error in a capsule is written in its row and the run goes on; one that escapes the
// inner handler ends the run with a message. The summary is shown in both cases.
void TFrmExtrairArquivoTexto::NavExtrairClick()
{
    if (!cbxRestaurarNome->isChecked() && !cbxExtrairConteudo->isChecked()) {
        mostraErro(s("Selecione alguma das opções de processamento."));
        cbxRestaurarNome->setFocus();
        return;
    }
    NavExtrair->setEnabled(false);
    int total = 0;
    // The last mark of a list is the header's and is not counted. Writing the test as i + 1 < size
    // also suits an empty list, where size() - 1 would wrap round to a huge number.
    for (const std::vector<bool> &lista : m_matriz)
        for (std::size_t i = 0; i + 1 < lista.size(); ++i)
            total += lista[i] ? 1 : 0;
    // A range of 0 to 0 would turn the bar into an endless busy display, so the maximum is at
    // least 1.
    Barra->setRange(0, std::max(total, 1));
    Barra->setValue(0);
    m_extraidas = m_falhas = 0;
    try {
        for (int r = 0; r < tvwArquivos->rowCount(); ++r) {
            if (!linhaMarcada(tvwArquivos, r))
                continue;
            tvwArquivos->setCurrentCell(r, caNomeArquivo);
            // Moving the focus may have started the timer. It is stopped and its handler called
            // directly, because the loop below needs the rows now and a later load would clear
            // them in the middle of the work.
            TimerAtivarSelecionarBackup->stop();
            TimerAtivarSelecionarBackupTimer();
            QCoreApplication::processEvents();
            // Fetched after the load, which may have been what gave the archive its marks.
            const std::vector<bool> *lista = listaFocada();
            for (int c = 0; c < tvwArquivosCap->rowCount(); ++c) {
                tvwArquivosCap->item(c, ccStatus)->setText(QStringLiteral("0"));
                // The conversion to int comes before the subtraction, so an empty list gives -1
                // and the capsule is skipped.
                if (!lista || c >= int(lista->size()) - 1 || !(*lista)[std::size_t(c)])
                    continue;
                try {
                    extraiCapsula(c);
                    tvwArquivosCap->item(c, ccSituacao)->setText(s("Extraída"));
                    ++m_extraidas;
                    Barra->setValue(Barra->value() + 1);
                } catch (const TavirError &e) {
                    tvwArquivosCap->item(c, ccSituacao)->setText(e.message());
                    ++m_falhas;
                }
                QCoreApplication::processEvents();
            }
        }
    } catch (const TavirError &e) {
        mostraErro(e.message());
    }
    MessageBox(this,
               s("Processo concluído.\r\nCápsulas extraídas: %1\r\nCápsulas não extraídas: %2").arg(m_extraidas).arg(m_falhas),
               s("Informação"), TIconeMensagem::Informacao);
    // Clicks made during the run are handled while the button is still disabled, so they do not
    // start another extraction.
    QCoreApplication::processEvents();
    NavExtrair->setEnabled(true);
}

} // namespace tavir
