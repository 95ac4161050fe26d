/*
 * Lists the XML files of a chosen path as tickable rows and hands them, with their ticks, to
 * TCargaNFe together with the database module. The path text, the folder tree and the drive list
 * are kept in step with one another, and a change in any of them ends in preencheLista, which
 * refills the rows. During a load the row number is the link between the window and the run, so
 * the list must not change until the run is over. The path is kept in an INI file between uses.
 */
#include "documents/ui/frm_ler_arquivo_nfe.h"

#include "database/datamodules/dm.h"
#include "documents/carga_nfe.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/msg_espera.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"
#include "util/ini_file.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QProgressBar>
#include <QStorageInfo>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QTreeWidget>

namespace tavir {

namespace {

// The section is shared by the remembered path and the size limit; renaming it or the key makes
// existing INI files fall back to the defaults.
const QString kSecao = QStringLiteral("AdicaoNFe");
const QString kChave = QStringLiteral("DirDadosNFe");

QString arquivoIni() { return AppPaths::userDataDir() + QStringLiteral("/TAVIR.ini"); }

} // namespace

// Reads back what closeEvent stored; with no stored value it gives the Dados folder under the user
// data directory.
QString TFrmLerArquivoNFe::caminhoPadrao()
{
    const TIniFile ini(arquivoIni());
    return ini.ReadString(kSecao, kChave, AppPaths::userDataDir() + QStringLiteral("/Dados"));
}

qint64 TFrmLerArquivoNFe::tamanhoMaximo()
{
    // Real notes are a few hundred KB: a larger file is refused before it is read.
    const TIniFile ini(arquivoIni());
    // The INI value is in megabytes and the limit in bytes, hence the shifts by 20: 5 becomes
    // 5242880. Zero or a negative number selects the built-in limit. The widening to qint64 comes
    // before the shift because 2048 MB would already overflow an int.
    const int mb = ini.ReadInteger(kSecao, QStringLiteral("TamanhoMaximoMB"), int(documents::TCargaNFe::kTamanhoMaximoPadrao >> 20));
    return mb > 0 ? qint64(mb) << 20 : documents::TCargaNFe::kTamanhoMaximoPadrao;
}

TFrmLerArquivoNFe::TFrmLerArquivoNFe(QWidget *pPai) : TFrmGenFormMan(pPai)
{
    setObjectName(QStringLiteral("FrmLerArquivoNFe"));
    setWindowTitle(QStringLiteral("Adicionar NFe"));
    auto *dados = new QVBoxLayout(TshDados);

    cmbSelecionarArquivos = new QComboBox(TshDados);
    cmbSelecionarArquivos->setObjectName(QStringLiteral("cmbSelecionarArquivos"));
    cmbSelecionarArquivos->setEditable(true);
    dados->addWidget(cmbSelecionarArquivos);

    TimerAtivarChange = new QTimer(this);
    TimerAtivarChange->setObjectName(QStringLiteral("TimerAtivarChange"));
    TimerAtivarChange->setSingleShot(true);
    TimerAtivarChange->setInterval(600);
    connect(TimerAtivarChange, &QTimer::timeout, this, &TFrmLerArquivoNFe::TimerAtivarChangeTimer);
    // Each change of the text restarts the single-shot timer, so the disk is read once typing has
    // paused for 600 ms, not at every key.
    connect(cmbSelecionarArquivos, &QComboBox::editTextChanged, this, [this] { TimerAtivarChange->start(); });

    auto *meio = new QHBoxLayout;
    grbUnidade = new QGroupBox(QStringLiteral(" Unidade "), TshDados);
    grbUnidade->setObjectName(QStringLiteral("grbUnidade"));
    auto *lu = new QVBoxLayout(grbUnidade);
    dcbRestaurar = new QComboBox(grbUnidade);
    dcbRestaurar->setObjectName(QStringLiteral("dcbRestaurar"));
    // The volumes are read once, here. The root path is stored as item data too, because
    // flbRestaurarChange finds a drive by it and dcbRestaurarChange reads it back.
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            dcbRestaurar->addItem(v.rootPath(), v.rootPath());
    lu->addWidget(dcbRestaurar);
    fPastas = new QFileSystemModel(this);
    fPastas->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    fPastas->setRootPath(QString());
    flbRestaurar = new QTreeView(grbUnidade);
    flbRestaurar->setObjectName(QStringLiteral("flbRestaurar"));
    flbRestaurar->setModel(fPastas);
    // Column 0 holds the folder name; the remaining columns of the file system model are hidden.
    for (int c = 1; c < fPastas->columnCount(); ++c)
        flbRestaurar->hideColumn(c);
    flbRestaurar->setHeaderHidden(true);
    lu->addWidget(flbRestaurar, 1);
    meio->addWidget(grbUnidade, 1);
    // The activated signal comes from a user's choice and not from setCurrentIndex, so the code
    // can move the drive list without entering dcbRestaurarChange again.
    connect(dcbRestaurar, &QComboBox::activated, this, &TFrmLerArquivoNFe::dcbRestaurarChange);
    // fNoTimer is set while TimerAtivarChangeTimer moves the tree itself; without this test the
    // same folder would be listed twice.
    connect(flbRestaurar->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        if (fNoTimer || !i.isValid())
            return;
        flbRestaurarChange(fPastas->filePath(i));
    });

    tvwArquivos = new QTreeWidget(TshDados);
    tvwArquivos->setObjectName(QStringLiteral("tvwArquivos"));
    tvwArquivos->setColumnCount(3);
    tvwArquivos->setHeaderLabels({QStringLiteral("[ X ]"), QStringLiteral("Arquivo"), QStringLiteral("Status")});
    tvwArquivos->setRootIsDecorated(false);
    // One line a file: the list of thousands repaints without measuring each row.
    tvwArquivos->setUniformRowHeights(true);
    tvwArquivos->header()->setSectionsClickable(true);
    // The header click works while the add action is enabled, so the ticks cannot be flipped this
    // way during a load, which keeps that action off.
    connect(tvwArquivos->header(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (s == 0 && NavItemAdicionar->isEnabled())
            tvwArquivosSelecionadoHeaderClick();
    });
    meio->addWidget(tvwArquivos, 2);
    dados->addLayout(meio, 1);

    pbSituacao = new QProgressBar(TshDados);
    pbSituacao->setRange(0, 100);
    pbSituacao->setValue(0);
    lblProcessando = new QLabel(TshDados);
    lblProcessando->setObjectName(QStringLiteral("lblProcessando"));
    dados->addWidget(pbSituacao);
    dados->addWidget(lblProcessando);

    // "&Adicionar" in the navigation; the editing and search items have no use here.
    NavItemAdicionar = NavItemNovo;
    NavItemAdicionar->setText(QStringLiteral("&Adicionar"));
    NavItemAdicionar->setObjectName(QStringLiteral("NavItemAdicionar"));
    // Connections the action already has to this form are dropped first, so a click runs
    // NavItemNovoClick through the handler below alone.
    NavItemAdicionar->disconnect(this);
    // NavItemNovoClick throws when there is no database and passes on errors of the load. A
    // TavirError is turned into a message here, before it can reach Qt's event loop.
    connect(NavItemAdicionar, &QAction::triggered, this, [this] {
        try {
            NavItemNovoClick();
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
        }
    });
    escondeItens();
    NavItemAdicionar->setEnabled(false);
}

// Runs in the constructor and again at every show. The pointers are tested because the list mixes
// actions and panels inherited from the base form.
void TFrmLerArquivoNFe::escondeItens()
{
    // Only "&Adicionar" and the close item: no editing, search or record navigation here.
    for (QAction *a : {NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavItemExportarExcell, NavItemExportarCSV, NavPrimeiro,
                       NavAnterior, NavProximo, NavUltimo})
        if (a)
            a->setVisible(false);
    // The navigation's buttons do not follow their actions' visibility by themselves.
    for (QToolButton *b : findChildren<QToolButton *>())
        if (QAction *a = b->defaultAction())
            b->setVisible(a->isVisible());
    if (GrpOrdemFiltro)
        GrpOrdemFiltro->hide();
    if (PgcPage && TshPesquisa)
        PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    if (PgcPage)
        PgcPage->setCurrentWidget(TshDados);
}

TFrmLerArquivoNFe::~TFrmLerArquivoNFe() = default;

void TFrmLerArquivoNFe::showEvent(QShowEvent *e)
{
    TFrmGenFormMan::showEvent(e);
    // Comes after the base handler, so that anything it makes visible is hidden again.
    escondeItens();
    NavItemAdicionar->setVisible(true);
    NavItemAdicionar->setEnabled(false);
    fSelecionarTodos = false;
    try {
        if (!QFileInfo::exists(arquivoIni())) {
            TIniFile ini(arquivoIni());
            ini.UpdateFile();
        }
        // Changing the text starts the timer, so the first listing comes 600 ms later through
        // TimerAtivarChangeTimer, and the add action stays off until rows exist.
        cmbSelecionarArquivos->setEditText(caminhoPadrao());
    } catch (const TavirError &erro) {
        MessageBox(this, erro.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

// The text is stored as it stands, whether or not the path exists. A TavirError while saving is
// reported but does not stop the window from closing.
void TFrmLerArquivoNFe::closeEvent(QCloseEvent *e)
{
    try {
        TIniFile ini(arquivoIni());
        ini.WriteString(kSecao, kChave, cmbSelecionarArquivos->currentText());
    } catch (const TavirError &) {
        MessageBox(this, QStringLiteral("Erro ao tentar salvar o caminho padrão da adição de NFe."), QStringLiteral("Erro"),
                   TIconeMensagem::Erro);
    }
    TFrmGenFormMan::closeEvent(e);
}

// Sorts the typed path into three cases: a network path, an existing local path, or anything else.
// The group box title tells the user which one applied.
void TFrmLerArquivoNFe::TimerAtivarChangeTimer()
{
    TimerAtivarChange->stop();
    fNoTimer = true;
    const QString caminho = cmbSelecionarArquivos->currentText();
    // A path starting with two slashes or two backslashes is listed directly, with the drive and
    // folder group switched off.
    if (caminho.startsWith(QStringLiteral("//")) || caminho.startsWith(QStringLiteral("\\\\"))) {
        grbUnidade->setTitle(QStringLiteral(" Caminho de Rede "));
        grbUnidade->setEnabled(false);
        preencheLista(caminho);
    } else if (!caminho.isEmpty() && QFileInfo::exists(caminho)) {
        grbUnidade->setTitle(QStringLiteral(" Unidade "));
        const QFileInfo info(caminho);
        // For a file the tree shows its parent folder while the list holds that file alone:
        // C:/notas/a.xml selects C:/notas and gives one row.
        const QModelIndex i = fPastas->index(info.isDir() ? info.absoluteFilePath() : info.absolutePath());
        flbRestaurar->setCurrentIndex(i);
        flbRestaurar->scrollTo(i);
        grbUnidade->setEnabled(true);
        if (info.isDir())
            flbRestaurarChange(info.absoluteFilePath());
        else
            preencheLista(caminho);
    } else {
        grbUnidade->setTitle(QStringLiteral(" Caminho Não Detectado "));
        grbUnidade->setEnabled(false);
        // A path that is neither file nor folder yields no rows, so this call empties the list and
        // disables the add action.
        preencheLista(caminho);
    }
    fNoTimer = false;
}

void TFrmLerArquivoNFe::preencheLista(const QString &pCaminho)
{
    tvwArquivos->clear();
    QStringList arquivos;
    const QFileInfo info(pCaminho);
    if (info.isFile()) {
        if (info.suffix().toUpper() == QLatin1String("XML"))
            arquivos << info.absoluteFilePath();
    } else if (info.isDir()) {
        // Subfolders are not searched. Name filters ignore case unless told otherwise, and a file
        // matching both patterns is still returned once.
        QDirIterator it(info.absoluteFilePath(), {QStringLiteral("*.xml"), QStringLiteral("*.XML")}, QDir::Files);
        while (it.hasNext())
            arquivos << it.next();
    }
    int n = 0;
    for (const QString &a : arquivos) {
        // Column 1 must keep the full path, since NavItemNovoClick passes it to the load as the
        // file to read. Rows start ticked, with the waiting status in column 2.
        auto *linha = new QTreeWidgetItem(tvwArquivos, {QString(), a, documents::kMsgAguardando});
        linha->setCheckState(0, Qt::Checked);
        if (++n % 50 == 0)
            QApplication::processEvents();
    }
    NavItemAdicionar->setEnabled(!arquivos.isEmpty());
    if (!arquivos.isEmpty())
        tvwArquivos->setCurrentItem(tvwArquivos->topLevelItem(0));
}

void TFrmLerArquivoNFe::flbRestaurarChange(const QString &pPasta)
{
    // A long listing keeps the wait window up, with the controls off, until the list is whole.
    for (QWidget *w : std::initializer_list<QWidget *>{tvwArquivos, grbUnidade, cmbSelecionarArquivos})
        w->setEnabled(false);
    NavItemAdicionar->setEnabled(false);
    TfrmMsgEsperaContextoValidacao::ShowMsgEspera(QStringLiteral("Atualizando listagem de arquivos..."));
    QString erro;
    {
        // Without the blocker the new text would start the timer and the folder would be listed a
        // second time.
        const QSignalBlocker bloqueio(cmbSelecionarArquivos);
        if (cmbSelecionarArquivos->currentText() != pPasta)
            cmbSelecionarArquivos->setEditText(pPasta);
    }
    const QStorageInfo unidade(pPasta);
    if (unidade.isValid()) {
        // findData gives -1 for a volume missing from the list; the drive shown and the fallback
        // index then stay as they were.
        const int d = dcbRestaurar->findData(unidade.rootPath());
        if (d >= 0) {
            dcbRestaurar->setCurrentIndex(d);
            fUltimaUnidade = d;
        }
    }
    const QFileInfo info(pPasta);
    if (info.isDir() && !info.isReadable()) {
        erro = QStringLiteral("Sem permissão de leitura na pasta %1").arg(pPasta);
        // The rows of the previous folder are removed, so they cannot be loaded under the new
        // path. The message waits until the wait window is gone.
        tvwArquivos->clear();
    } else {
        preencheLista(pPasta);
    }
    const bool comLinhas = tvwArquivos->topLevelItemCount() > 0;
    for (QWidget *w : std::initializer_list<QWidget *>{tvwArquivos, grbUnidade, cmbSelecionarArquivos})
        w->setEnabled(true);
    NavItemAdicionar->setEnabled(comLinhas);
    TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    if (!erro.isEmpty())
        MessageBox(this, QStringLiteral("Unidade Selecionada Indisponível para uso:\r\n") + erro, QStringLiteral("Erro"),
                   TIconeMensagem::Erro);
}

void TFrmLerArquivoNFe::dcbRestaurarChange(int pIndice)
{
    const QString raiz = dcbRestaurar->itemData(pIndice).toString();
    // The volume is queried afresh because its state may have changed since the list was filled. A
    // refused drive puts the selection back to fUltimaUnidade, the last one accepted.
    const QStorageInfo unidade(raiz);
    if (!unidade.isValid() || !unidade.isReady()) {
        MessageBox(this, QStringLiteral("Não Há mídia de dados na unidade selecionada!\rInsira um CD/DVD na unidade %1").arg(raiz),
                   QStringLiteral("Aviso"), TIconeMensagem::Aviso);
        dcbRestaurar->setCurrentIndex(fUltimaUnidade);
        return;
    }
    if (unidade.bytesTotal() <= 0) {
        MessageBox(this, QStringLiteral("Nenhum arquivo encontrado na unidade: %1").arg(raiz), QStringLiteral("Aviso"),
                   TIconeMensagem::Aviso);
        dcbRestaurar->setCurrentIndex(fUltimaUnidade);
        return;
    }
    fUltimaUnidade = pIndice;
    // Moving the tree raises its currentChanged signal, which calls flbRestaurarChange, so no
    // listing is started here.
    flbRestaurar->setCurrentIndex(fPastas->index(raiz));
}

// fSelecionarTodos holds what the next click will do. It starts false while the rows are ticked:
// the first click unticks them all and sets it to true, the second ticks them again.
void TFrmLerArquivoNFe::tvwArquivosSelecionadoHeaderClick()
{
    tvwArquivos->headerItem()->setText(0, fSelecionarTodos ? QStringLiteral("[ X ]") : QStringLiteral("[    ]"));
    for (int i = 0; i < tvwArquivos->topLevelItemCount(); ++i)
        tvwArquivos->topLevelItem(i)->setCheckState(0, fSelecionarTodos ? Qt::Checked : Qt::Unchecked);
    fSelecionarTodos = !fSelecionarTodos;
}

void TFrmLerArquivoNFe::NavItemNovoClick()
{
    // Checked before any control is switched off, so this throw leaves nothing to restore.
    TDM *d = dm();
    if (!d)
        throw TavirError(QStringLiteral("Banco de dados não disponível."));
    NavItemAdicionar->setEnabled(false);
    // While the run repaints, neither the path nor the folder may refill the list under it.
    const bool grupoAtivo = grbUnidade->isEnabled();
    grbUnidade->setEnabled(false);
    cmbSelecionarArquivos->setEnabled(false);
    TimerAtivarChange->stop();
    // Used on both the normal and the failing way out. The group returns to its earlier state,
    // since for a network path it was already disabled.
    const auto reativa = [&] {
        pbSituacao->setRange(0, 100);
        pbSituacao->setValue(0);
        lblProcessando->clear();
        grbUnidade->setEnabled(grupoAtivo);
        cmbSelecionarArquivos->setEnabled(true);
        NavItemAdicionar->setEnabled(true);
    };
    // Unticked rows are copied too, with their mark off, so that an index in linhas equals the row
    // number in the list.
    std::vector<documents::ArquivoCarga> linhas;
    for (int i = 0; i < tvwArquivos->topLevelItemCount(); ++i) {
        const QTreeWidgetItem *item = tvwArquivos->topLevelItem(i);
        linhas.push_back(documents::ArquivoCarga{item->text(1), item->checkState(0) == Qt::Checked});
    }
    pbSituacao->setRange(0, static_cast<int>(linhas.size()));
    TConfigForm *cfg = Configuracoes();
    documents::TCargaNFe carga(*d, cfg && cfg->ColecaoForms() ? cfg->ColecaoForms()->DMFiltro() : nullptr);
    carga.TamanhoMaximo = tamanhoMaximo();
    // The window repaints a few times a second, not at every step of every file.
    QElapsedTimer desdePintura;
    desdePintura.start();
    // A negative row number updates the text alone. Otherwise the bar moves to the row number plus
    // one, so with 4 files row 0 shows 1 and row 3 fills it.
    carga.OnProgresso = [&](int pLinha, const QString &pTexto) {
        lblProcessando->setText(pTexto);
        if (pLinha >= 0) {
            pbSituacao->setValue(pLinha + 1);
            if (QTreeWidgetItem *item = tvwArquivos->topLevelItem(pLinha))
                item->setText(2, linhas[static_cast<size_t>(pLinha)].situacao);
        }
        if (desdePintura.elapsed() >= 40) {
            QApplication::processEvents();
            desdePintura.restart();
        }
    };
    QString erroFinal;
    try {
        // Any exception restores the controls and travels on to the caller; the statuses reported
        // so far stay in the list.
        fMensagemFinal = carga.Executa(linhas, erroFinal);
    } catch (...) {
        reativa();
        throw;
    }
    // Copies the final status of every row once more, whatever the progress calls reported along
    // the way.
    for (size_t i = 0; i < linhas.size(); ++i)
        if (QTreeWidgetItem *item = tvwArquivos->topLevelItem(static_cast<int>(i)))
            item->setText(2, linhas[i].situacao);
    if (!erroFinal.isEmpty())
        MessageBox(this, erroFinal, QStringLiteral("Erro"), TIconeMensagem::Erro);
    MessageBox(this, fMensagemFinal, QStringLiteral("Aviso"), TIconeMensagem::Aviso);
    // Comes after the messages, so the controls stay off and the progress stays visible until the
    // user has closed them.
    reativa();
}

} // namespace tavir
