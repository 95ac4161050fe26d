/*
 * Restores marked backup archives one after another in the UI thread, pumping the event loop so
 * that the window repaints and a stop can be pressed. A change of the path field, delayed by a
 * timer, or of the folder tree leads to ListarArquivos, which fills the grid's model.
 * MostrarIdentificacao reads one archive and leaves its version in versaoBkp and releaseBkp;
 * RestaurarArquivo takes them from there, so the two must run in that order for the same row, as
 * Comecar does. NavItemRestaurarBackupsClick frames the batch with the question callback, the busy
 * state and the summary. Because events are pumped in the middle of work, the signal handlers test
 * m_restaurando, m_listando and m_selecionandoTodos before acting.
 */
#include "maintenance/ui/frm_restaura_copia_seguranca.h"

#include "database/datamodules/dm.h"
#include "forms/framework/frm_gen_form.h"
#include "forms/framework/msg_espera.h"
#include "maintenance/copia_seguranca.h"
#include "platform/errors/errors.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/dialogos.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QButtonGroup>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QRadioButton>
#include <QStorageInfo>
#include <QTableView>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>

#include <algorithm>

#include <optional>

namespace tavir {

namespace {

// Decodes the literal as UTF-8, so that accented texts come out right whatever the system's
// locale.
QString t(const char *p) { return QString::fromUtf8(p); }

const QString kAguardando = QStringLiteral("Aguardando");
// Comecar compares row statuses with this text and statusSemErro holds its own copy of it, so a
// change of wording has to be made in both, or restored rows turn red.
const QString kRestaurado = QStringLiteral("Restaurado com sucesso");
const QString kRestaurando = QStringLiteral("Restaurando...");

// Punctuates a value that holds exactly 14 digits, ignoring what separates them: "12345678000195"
// becomes "12.345.678/0001-95". With another count of digits the text comes back as it was
// received, so an incomplete number is shown rather than lost.
QString cnpjMascarado(const QString &c)
{
    QString d;
    for (const QChar ch : c)
        if (ch.isDigit())
            d += ch;
    if (d.size() != 14)
        return c;
    return d.left(2) + QLatin1Char('.') + d.mid(2, 3) + QLatin1Char('.') + d.mid(5, 3) + QLatin1Char('/') + d.mid(8, 4) + QLatin1Char('-') +
           d.mid(12, 2);
}

// Formats milliseconds as hours, minutes and seconds, dropping the fraction: 3725000 ms is 3725 s,
// giving "01:02:05". Hours do not wrap at a day, so 90000 s gives "25:00:00".
QString decorrido(qint64 ms)
{
    const qint64 s = ms / 1000;
    return QStringLiteral("%1:%2:%3").arg(s / 3600, 2, 10, QLatin1Char('0')).arg((s / 60) % 60, 2, 10, QLatin1Char('0')).arg(s % 60, 2, 10, QLatin1Char('0'));
}

} // namespace

// --- The grid ----------------------------------------------------------------------------------

QVariant TModeloArquivosRestauracao::data(const QModelIndex &i, int role) const
{
    if (!i.isValid() || i.row() >= int(Linhas.size()))
        return {};
    const TArquivoRestauracao &l = Linhas[size_t(i.row())];
    if (role == Qt::CheckStateRole && i.column() == Selecionado)
        return l.Selecionado ? Qt::Checked : Qt::Unchecked;
    // The background depends on the row and not on the column, so a failed row is red across its
    // whole width. It is worked out from the status text at each painting; no separate error flag
    // is kept.
    if (role == Qt::BackgroundRole && !statusSemErro(l.Status))
        return QColor(255, 85, 85);
    if (role != Qt::DisplayRole)
        return {};
    switch (Coluna(i.column())) {
    case Selecionado: return {};
    case NomeArquivo: return QDir::toNativeSeparators(l.Arquivo);
    case Nome: return l.Nome;
    case Status: return l.Status;
    case DataHora: return l.DataHora.isValid() ? l.DataHora.toString(QStringLiteral("yyyy/MM/dd hh:mm")) : QString();
    case kQtdColunas: break;
    }
    return {};
}

QVariant TModeloArquivosRestauracao::headerData(int s, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // Indexed by Coluna, so the order and number of titles must follow the enum. The selection
    // column has an empty title, yet its header is clickable and marks or unmarks the rows.
    static const char *const titulos[] = {"", "Arquivo", "Nome do contribuinte", "Status", "Data / Hora"};
    return s >= 0 && s < kQtdColunas ? QString::fromUtf8(titulos[s]) : QVariant();
}

// Sorts the rows themselves inside a model reset, because every row may move. A reset drops the
// view's current row, so a caller that needs one must set it afterwards, as ListarArquivos does. A
// column other than the date or the name sorts by path.
void TModeloArquivosRestauracao::ordena(int pColuna, bool pDescendente)
{
    beginResetModel();
    std::stable_sort(Linhas.begin(), Linhas.end(), [&](const TArquivoRestauracao &a, const TArquivoRestauracao &b) {
        int c = 0;
        if (pColuna == DataHora)
            c = a.DataHora < b.DataHora ? -1 : b.DataHora < a.DataHora ? 1 : 0;
        else if (pColuna == Nome)
            c = QString::localeAwareCompare(a.Nome, b.Nome);
        else
            c = QString::localeAwareCompare(a.Arquivo, b.Arquivo);
        // Equal rows give false in both directions, as the sort requires; negating the ascending
        // test for the descending case would break that. Being stable, the sort leaves ties in
        // their previous order.
        return pDescendente ? c > 0 : c < 0;
    });
    endResetModel();
}

// The first list matches by prefix, so a final full stop or further text after the phrase is
// accepted; the second wants the exact text. Both are case-sensitive, which is why "Não
// selecionado" and "Não Selecionado" are listed apart. A new harmless status must be added here,
// or its row is drawn as a failure.
bool TModeloArquivosRestauracao::statusSemErro(const QString &pStatus)
{
    for (const char *p : {"Restaurado com sucesso", "Aguardando", "Operação cancelada pelo usuário", "Restaurando...", "Não selecionado"})
        if (pStatus.startsWith(QString::fromUtf8(p)))
            return true;
    for (const char *p : {"Ajustando cópia de segurança de versão antiga...", "Não Selecionado", "Operação abortada pelo usuário",
                          "Dados do contribuinte atualizados"})
        if (pStatus == QString::fromUtf8(p))
            return true;
    return false;
}

// --- The window --------------------------------------------------------------------------------

TFrmRestauraCopiaSeguranca::TFrmRestauraCopiaSeguranca(QWidget *pPai, TDMCopiaSeguranca *pCopia) : TFrmGenFormMan(pPai), m_copia(pCopia)
{
    setObjectName(t("FrmRestauraCopiaSeguranca"));
    setWindowTitle(t("Restaurar cópia de segurança"));
    auto *dados = new QVBoxLayout(TshDados);

    // The source: the mounted volumes and their folders, and the path field.
    grpOrigem = new QGroupBox(t(" Selecione a pasta aonde estão as cópias de segurança "), TshDados);
    auto *lo = new QHBoxLayout(grpOrigem);
    grpUnidade = new QGroupBox(t(" Unidade "), grpOrigem);
    grpUnidade->setObjectName(t("grpUnidade"));
    auto *lu = new QVBoxLayout(grpUnidade);
    dcbRestaurar = new QComboBox(grpUnidade);
    dcbRestaurar->setObjectName(t("dcbRestaurar"));
    lu->addWidget(dcbRestaurar);
    Pastas = new QFileSystemModel(this);
    Pastas->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    Pastas->setRootPath(QString());
    flbRestaurar = new QTreeView(grpUnidade);
    flbRestaurar->setObjectName(t("flbRestaurar"));
    flbRestaurar->setModel(Pastas);
    for (int c = 1; c < Pastas->columnCount(); ++c)
        flbRestaurar->hideColumn(c);
    flbRestaurar->setHeaderHidden(true);
    lu->addWidget(flbRestaurar, 1);
    lo->addWidget(grpUnidade, 1);

    auto *direita = new QVBoxLayout;
    auto *lArq = new QHBoxLayout;
    lArq->addWidget(new QLabel(t("Arquivo / pasta:"), grpOrigem));
    edtArquivo = new QLineEdit(grpOrigem);
    edtArquivo->setObjectName(t("edtArquivo"));
    lArq->addWidget(edtArquivo, 1);
    direita->addLayout(lArq);

    auto *grpIdent = new QGroupBox(t("Identificação"), grpOrigem);
    auto *li = new QFormLayout(grpIdent);
    const auto campo = [&](const char *nome, const char *rotulo) {
        auto *e = new QLineEdit(grpIdent);
        e->setObjectName(QLatin1String(nome));
        e->setReadOnly(true);
        li->addRow(t(rotulo), e);
        return e;
    };
    edtCNPJ = campo("edtCNPJ", "CNPJ/MF");
    edtContib = campo("edtContib", "Nome Empresarial");
    edtDataIni = campo("edtDataIni", "Data Inicial");
    edtInscEstadual = campo("edtInscEstadual", "Insc. Estadual");
    edtInscMun = campo("edtInscMun", "Insc. Municipal");
    edtDataFim = campo("edtDataFim", "Data Final");
    direita->addWidget(grpIdent);

    pnlOpcoes = new QWidget(grpOrigem);
    auto *lop = new QHBoxLayout(pnlOpcoes);
    lop->setContentsMargins(0, 0, 0, 0);
    // Gives the buttons the ids 0 to 2 in the order of the texts, and Comecar turns those ids into
    // flags: 1 is yes to all, 2 is no to all. Reordering the texts would change what a choice
    // does. The first, to ask each time, starts checked.
    const auto grupo = [&](const char *nome, const char *titulo) {
        auto *g = new QGroupBox(t(titulo), pnlOpcoes);
        g->setObjectName(QLatin1String(nome));
        auto *lg = new QVBoxLayout(g);
        auto *bg = new QButtonGroup(g);
        int id = 0;
        for (const char *item : {"Sempre perguntar.", "Sim para todos.", "Não para todos."}) {
            auto *r = new QRadioButton(t(item), g);
            bg->addButton(r, id++);
            lg->addWidget(r);
        }
        bg->button(0)->setChecked(true);
        lop->addWidget(g);
        return bg;
    };
    RgMovimento = grupo("RgMovimento", "Sobrescrever todos os movimentos?");
    RgContribuinte = grupo("RgContribuinte", "Atualizar dados dos contribuintes?");
    direita->addWidget(pnlOpcoes);
    ckExibirNomeContrib = new QCheckBox(t("Exibir nome do contribuinte na listagem."), grpOrigem);
    ckExibirNomeContrib->setObjectName(t("ckExibirNomeContrib"));
    direita->addWidget(ckExibirNomeContrib);
    lo->addLayout(direita, 2);
    dados->addWidget(grpOrigem);

    Modelo = new TModeloArquivosRestauracao(this);
    // The restore is offered once some archive is marked.
    const auto acao = [this] {
        // The action is null until the navigation is set up further down, hence the test. The busy
        // test keeps a model signal that arrives during a batch from enabling the button again
        // after ocupado disabled it.
        if (!m_restaurando && NavItemRestaurarBackups)
            NavItemRestaurarBackups->setEnabled(Modelo->algumMarcado());
    };
    connect(Modelo, &QAbstractItemModel::dataChanged, this, acao);
    connect(Modelo, &QAbstractItemModel::modelReset, this, acao);
    tvwArquivos = new QTableView(TshDados);
    tvwArquivos->setObjectName(t("tvwArquivos"));
    tvwArquivos->setModel(Modelo);
    tvwArquivos->setSelectionBehavior(QAbstractItemView::SelectRows);
    tvwArquivos->setSelectionMode(QAbstractItemView::SingleSelection);
    tvwArquivos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    tvwArquivos->setWordWrap(false);
    tvwArquivos->verticalHeader()->hide();
    tvwArquivos->horizontalHeader()->setSectionsClickable(true);
    tvwArquivos->horizontalHeader()->setSectionResizeMode(TModeloArquivosRestauracao::NomeArquivo, QHeaderView::Stretch);
    tvwArquivos->horizontalHeader()->setSectionResizeMode(TModeloArquivosRestauracao::DataHora, QHeaderView::ResizeToContents);
    tvwArquivos->setColumnWidth(TModeloArquivosRestauracao::Selecionado, 32);
    tvwArquivos->setColumnWidth(TModeloArquivosRestauracao::Status, 380);
    // Names stay hidden until asked for, since getting one means reading the archive.
    tvwArquivos->setColumnHidden(TModeloArquivosRestauracao::Nome, true);
    // Focused or selected rows: white on blue.
    QPalette pal = tvwArquivos->palette();
    pal.setColor(QPalette::Highlight, QColor(0, 0, 255));
    pal.setColor(QPalette::HighlightedText, Qt::white);
    tvwArquivos->setPalette(pal);
    tvwArquivos->installEventFilter(this);
    dados->addWidget(tvwArquivos, 1);

    auto *grpSituacao = new QGroupBox(t("Situação"), TshDados);
    auto *ls = new QVBoxLayout(grpSituacao);
    lblMensagem = new QLabel(t("Progresso de restauração"), grpSituacao);
    lblMensagem->setObjectName(t("lblMensagem"));
    Barra = new QProgressBar(grpSituacao);
    Barra->setObjectName(t("Barra"));
    Barra->setValue(0);
    cxProgressBar1 = new QProgressBar(grpSituacao);
    cxProgressBar1->setObjectName(t("cxProgressBar1"));
    cxProgressBar1->setValue(0);
    ls->addWidget(lblMensagem);
    ls->addWidget(Barra);
    ls->addWidget(cxProgressBar1);
    dados->addWidget(grpSituacao);

    // Both timers are single-shot and restart when started again, so a burst of changes is handled
    // once. Keys typed at 0, 300 and 500 ms cause one listing, at about 1100 ms; moving quickly
    // through the rows reads just the archive where the movement rests for 50 ms.
    TimerAtivarChange = new QTimer(this);
    TimerAtivarChange->setInterval(600);
    TimerAtivarChange->setSingleShot(true);
    TimerAtivarSelecionarBackup = new QTimer(this);
    TimerAtivarSelecionarBackup->setInterval(50);
    TimerAtivarSelecionarBackup->setSingleShot(true);

    // The restore's own items lead the navigation; "&Restaurar cópia(s)" takes the new item's place.
    NavItemRestaurarBackups = NavItemNovo;
    NavItemRestaurarBackups->setText(t("&Restaurar cópia(s)"));
    NavItemParar = NavItemExcluir;
    NavItemParar->setText(t("P&arar"));
    NavItemCarregarDados = NavItemRefresh;
    NavItemCarregarDados->setText(t("&CarregarDados"));
    for (QAction *a : {NavItemAlterar, NavItemConfirmar, NavItemCancelar, NavItemPesquisar, NavItemSelecionar, NavItemRetornar,
                       NavItemCopiarChave, NavItemExportarExcell, NavItemExportarCSV, NavPrimeiro, NavAnterior, NavProximo, NavUltimo,
                       NavItemCarregarDados}) {
        if (!a)
            continue;
        a->setVisible(false);
        // A tool button only greys out for an action that is not visible.
        for (QObject *o : a->associatedObjects())
            if (auto *b = qobject_cast<QToolButton *>(o))
                b->hide();
    }
    if (GrpOrdemFiltro)
        GrpOrdemFiltro->hide();
    if (PgcPage && TshPesquisa)
        PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    if (PgcPage)
        PgcPage->setCurrentWidget(TshDados);

    connect(edtArquivo, &QLineEdit::textChanged, this, [this] {
        if (!m_restaurando)
            TimerAtivarChange->start();
    });
    // The listing runs whether or not the path is a folder: a single archive is listed too, and a
    // path that does not exist empties the grid. The tree moves only for a folder, and does so
    // before the listing because mostraPasta clears m_listando when it ends.
    connect(TimerAtivarChange, &QTimer::timeout, this, [this] {
        const QString p = QDir::fromNativeSeparators(edtArquivo->text().trimmed());
        grpUnidade->setTitle(t(" Unidade "));
        grpUnidade->setEnabled(true);
        if (QFileInfo(p).isDir())
            mostraPasta(p);
        ListarArquivos();
    });
    connect(flbRestaurar->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex &i) {
        // m_listando is set while mostraPasta moves the tree by code; without this test that
        // movement would write the path field and list the folder a second time.
        if (m_restaurando || m_listando || !i.isValid())
            return;
        const QString p = Pastas->filePath(i);
        // With the field's signals blocked, setting its text does not start the 600 ms timer,
        // which would repeat the listing made just below.
        const QSignalBlocker b(edtArquivo);
        edtArquivo->setText(QDir::toNativeSeparators(p));
        TfrmMsgEsperaContextoValidacao::ShowMsgEspera(t("Atualizando listagem de arquivos..."));
        try {
            ListarArquivos();
        } catch (const TavirError &e) {
            MessageBox(this, t("Unidade Selecionada Indisponível para uso:\r\n") + e.message(), t("Erro"), TIconeMensagem::Erro);
        }
        TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    });
    connect(dcbRestaurar, &QComboBox::activated, this, [this](int i) {
        if (m_restaurando)
            return;
        const QString raiz = dcbRestaurar->itemData(i).toString();
        const QStorageInfo v(raiz);
        // A volume may have gone since the box was filled. The box then returns to the last volume
        // accepted, or to the first entry if that one is not in it. The activated signal comes
        // from the user's choice and not from setCurrentIndex, so going back does not run this
        // handler again.
        if (!v.isValid() || !v.isReady()) {
            MessageBox(this, t("Nenhum arquivo encontrado na unidade: ") + dcbRestaurar->itemText(i), t("Aviso"), TIconeMensagem::Aviso);
            const int anterior = dcbRestaurar->findData(m_ultimaUnidade);
            dcbRestaurar->setCurrentIndex(anterior < 0 ? 0 : anterior);
            return;
        }
        m_ultimaUnidade = raiz;
        mostraPasta(raiz);
    });
    connect(ckExibirNomeContrib, &QCheckBox::toggled, this, [this](bool ligado) {
        if (ligado) {
            TfrmMsgEsperaContextoValidacao::ShowMsgEspera(t("Atualizando listagem de arquivos..."));
            for (int i = 0; i < int(Modelo->Linhas.size()); ++i) {
                TArquivoRestauracao &l = Modelo->Linhas[size_t(i)];
                // Names are read on demand and once per row. The flag is set even when the result
                // is the text of a reading error, so switching the column off and on does not open
                // the same archives again.
                if (!l.NomeCarregado) {
                    l.Nome = ObterNomeContribuinte(l.Arquivo);
                    l.NomeCarregado = true;
                    Modelo->mudou(i);
                }
            }
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
        }
        tvwArquivos->setColumnHidden(TModeloArquivosRestauracao::Nome, !ligado);
    });
    connect(tvwArquivos->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) { tvwArquivosHeaderClick(s); });
    connect(tvwArquivos, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (i.column() == TModeloArquivosRestauracao::Selecionado && !m_restaurando && i.row() < int(Modelo->Linhas.size())) {
            Modelo->Linhas[size_t(i.row())].Selecionado = !Modelo->Linhas[size_t(i.row())].Selecionado;
            Modelo->mudou(i.row());
        }
    });
    connect(tvwArquivos->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!m_selecionandoTodos && !m_restaurando)
            TimerAtivarSelecionarBackup->start();
    });
    // The conditions are tested again because a batch may have begun during the 50 ms wait.
    // Showing another row then would replace the version fields that RestaurarArquivo is about to
    // use.
    connect(TimerAtivarSelecionarBackup, &QTimer::timeout, this, [this] {
        if (!m_restaurando && !m_selecionandoTodos)
            MostrarIdentificacao();
    });
}

TFrmRestauraCopiaSeguranca::~TFrmRestauraCopiaSeguranca()
{
    // The module may be shared and outlive the window, and these two callbacks capture the window,
    // so they must go with it. PreparaPastaMovimento may stay: the one set by copia() captures a
    // copy of the program's folder and nothing of the window.
    if (m_copia) {
        m_copia->OnAcompanhaBackup = nullptr;
        m_copia->Pergunta = nullptr;
    }
}

// Settles on a module once and keeps it: the one given to the constructor, else the program's
// instance, else one created here and owned by m_propria. Throws TavirError when one has to be
// created and there is no data module, so callers must expect it.
TDMCopiaSeguranca &TFrmRestauraCopiaSeguranca::copia()
{
    if (!m_copia)
        m_copia = TDMCopiaSeguranca::Instancia();
    if (!m_copia) {
        TDM *d = dm();
        if (!d)
            throw TavirError(t("O módulo de dados não está disponível."));
        m_propria = std::make_unique<TDMCopiaSeguranca>(*d);
        m_copia = m_propria.get();
    }
    // A callback already set by someone else is respected; one is supplied only where it is empty.
    if (!m_copia->PreparaPastaMovimento)
        if (TDM *d = dm())
            m_copia->PreparaPastaMovimento = [programa = d->Pastas().instalacao](const QString &pPasta) {
                CopiaCdsLimposMovimento(programa, pPasta, false);
            };
    return *m_copia;
}

// Opens the tree down to a folder without setting off the tree's own handler. For
// "/srv/dados/copias" it expands "/srv/dados", "/srv" and "/", then makes the folder current. A
// path unknown to the tree leaves it where it was. It ends with m_listando false, so it must not
// be called from within a listing.
void TFrmRestauraCopiaSeguranca::mostraPasta(const QString &pPasta)
{
    const QModelIndex i = Pastas->index(pPasta);
    if (!i.isValid())
        return;
    m_listando = true;
    for (QModelIndex p = i.parent(); p.isValid(); p = p.parent())
        flbRestaurar->expand(p);
    flbRestaurar->setCurrentIndex(i);
    flbRestaurar->scrollTo(i);
    m_listando = false;
}

void TFrmRestauraCopiaSeguranca::showEvent(QShowEvent *e)
{
    TFrmGenFormMan::showEvent(e);
    if (m_iniciado)
        return;
    // A window can be shown several times; the volumes and the starting folder are loaded at the
    // first only, so hiding and showing it again keeps what the user chose.
    m_iniciado = true;
    // The mounted volumes stand where the drives were.
    dcbRestaurar->clear();
    // The visible text may be a label followed by the path, so the bare root path goes into the
    // item's data, where the handler of the box looks for it.
    for (const QStorageInfo &v : QStorageInfo::mountedVolumes())
        if (v.isValid() && v.isReady())
            dcbRestaurar->addItem(v.displayName().isEmpty() ? v.rootPath() : v.displayName() + t(" (") + v.rootPath() + t(")"), v.rootPath());
    m_ultimaUnidade = QStringLiteral("/");
    NavItemRestaurarBackups->setVisible(true);
    NavItemRestaurarBackups->setEnabled(false);
    NavItemParar->setVisible(true);
    NavItemParar->setEnabled(false);
    TDM *d = dm();
    if (!d)
        return;
    try {
        copia().CriarCdsLimpos();
    } catch (const TavirError &erro) {
        MessageBox(this, erro.message(), t("Erro"), TIconeMensagem::Erro);
    }
    m_marcarTodos = true;
    // Setting the text starts the timer of the path field, so the first listing comes about 600 ms
    // later, without a direct call here.
    edtArquivo->setText(QDir::toNativeSeparators(TDMCopiaSeguranca::DiretorioCopias(*d)));
}

void TFrmRestauraCopiaSeguranca::closeEvent(QCloseEvent *e)
{
    // Comecar is still on the call stack during a batch and uses this window's members, so closing
    // is refused until it ends.
    if (m_restaurando) {
        e->ignore();
        return;
    }
    // The folder is kept for the next opening. Failing to save it is reported but does not stop
    // the window from closing.
    if (TDM *d = dm()) {
        try {
            TDMCopiaSeguranca::GravaDiretorioCopias(*d, edtArquivo->text());
        } catch (const TavirError &) {
            MessageBox(this, t("Erro ao tentar salvar o caminho padrão da restauração de cópias de segurança no arquivo de configuração"),
                       t("Erro"), TIconeMensagem::Erro);
        }
    }
    TFrmGenFormMan::closeEvent(e);
}

bool TFrmRestauraCopiaSeguranca::eventFilter(QObject *o, QEvent *e)
{
    // The space bar flips the mark of the current row. The key is consumed even with no current
    // row, so the table does not also give it a meaning of its own.
    if (o == tvwArquivos && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space && !m_selecionandoTodos &&
        !m_restaurando) {
        const QModelIndex atual = tvwArquivos->currentIndex();
        if (atual.isValid()) {
            Modelo->Linhas[size_t(atual.row())].Selecionado = !Modelo->Linhas[size_t(atual.row())].Selecionado;
            Modelo->mudou(atual.row());
        }
        return true;
    }
    // While restoring, the focus stays on the archive being restored.
    if (o == tvwArquivos && m_restaurando && (e->type() == QEvent::KeyPress || e->type() == QEvent::MouseButtonPress))
        return true;
    return TFrmGenFormMan::eventFilter(o, e);
}

void TFrmRestauraCopiaSeguranca::LimparLista()
{
    Modelo->troca({});
    limpaIdentificacao();
}

void TFrmRestauraCopiaSeguranca::limpaIdentificacao()
{
    for (QLineEdit *e : {edtCNPJ, edtContib, edtDataIni, edtInscEstadual, edtInscMun, edtDataFim})
        e->clear();
}

int TFrmRestauraCopiaSeguranca::ContarSelecionados() const
{
    return int(std::count_if(Modelo->Linhas.begin(), Modelo->Linhas.end(), [](const TArquivoRestauracao &l) { return l.Selecionado; }));
}

// Turns a failure into text, so one unreadable archive costs its own cell and the listing goes on
// to the next.
QString TFrmRestauraCopiaSeguranca::ObterNomeContribuinte(const QString &pArquivo)
{
    try {
        return copia().IdentificacaoDoArquivo(pArquivo).NomeEmpresarial;
    } catch (const TavirError &e) {
        return t("Erro na leitura no arquivo de cópia de segurança: Mensagem (") + e.message() + QLatin1Char(')');
    }
}

// Builds the rows aside and hands them to the model in one go. m_listando keeps
// MostrarIdentificacao and the tree's handler out meanwhile, and has to be false again before the
// identification is shown at the end. A path that is neither a file nor a folder gives an empty
// list.
void TFrmRestauraCopiaSeguranca::ListarArquivos()
{
    cxProgressBar1->setValue(0);
    const QString p = QDir::fromNativeSeparators(edtArquivo->text().trimmed());
    const QFileInfo info(p);
    m_listando = true;
    std::vector<TArquivoRestauracao> linhas;
    if (!p.isEmpty() && info.isFile()) {
        // One archive: its name ends in ".bkp", in any case.
        if (info.suffix().compare(t("bkp"), Qt::CaseInsensitive) == 0) {
            TArquivoRestauracao l;
            l.Arquivo = info.absoluteFilePath();
            // An archive named in full is taken as chosen and comes marked; those found in a
            // folder start unmarked.
            l.Selecionado = true;
            l.DataHora = info.lastModified();
            linhas.push_back(std::move(l));
        }
    } else if (!p.isEmpty() && info.isDir()) {
        // Name filters ignore case here, so "A.BKP" is found as well. The name order matters even
        // though a sort by date follows: that sort is stable, so archives with the same time
        // remain in order of name.
        const QFileInfoList arquivos = QDir(p).entryInfoList({t("*.bkp")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
        int n = 0;
        for (const QFileInfo &a : arquivos) {
            TArquivoRestauracao l;
            l.Arquivo = a.absoluteFilePath();
            l.DataHora = a.lastModified();
            if (ckExibirNomeContrib->isChecked()) {
                l.Nome = ObterNomeContribuinte(l.Arquivo);
                l.NomeCarregado = true;
            }
            linhas.push_back(std::move(l));
            // Reading names can be slow, so events are let through at every 50th archive: with 120
            // of them, after the 50th and the 100th.
            if (++n % 50 == 0)
                QApplication::processEvents();
        }
    }
    // Also clears the identification fields, so that an empty result does not leave the previous
    // archive's data on show.
    LimparLista();
    Modelo->troca(std::move(linhas));
    NavItemRestaurarBackups->setEnabled(Modelo->algumMarcado());
    m_marcarTodos = true;
    m_listando = false;
    if (info.isDir()) {
        // Puts the newest archive first and records the order as if the header had been clicked,
        // so the next click on the date turns it to ascending.
        m_colunaOrdem = -1;
        Modelo->ordena(TModeloArquivosRestauracao::DataHora, true);
        m_colunaOrdem = TModeloArquivosRestauracao::DataHora;
        m_descendente = true;
    }
    if (!Modelo->Linhas.empty()) {
        tvwArquivos->setCurrentIndex(Modelo->index(0, 0));
        MostrarIdentificacao();
    }
}

// Besides filling the fields, this sets the version that RestaurarArquivo will use, which makes it
// a required step of a restore and not just display. The version is cleared first and written only
// after a successful reading, so a failure cannot leave the version of another archive behind.
bool TFrmRestauraCopiaSeguranca::MostrarIdentificacao(int pLinha, QString *pErro)
{
    if (m_listando)
        return false;
    const int linha = pLinha >= 0 ? pLinha : tvwArquivos->currentIndex().row();
    // A row whose version cannot be read restores with no version, never the last one shown.
    versaoBkp = releaseBkp = VersaoBackup = -1;
    if (linha < 0 || linha >= int(Modelo->Linhas.size())) {
        limpaIdentificacao();
        return false;
    }
    const QString arquivo = Modelo->Linhas[size_t(linha)].Arquivo;
    if (!QFileInfo(arquivo).isFile()) {
        limpaIdentificacao();
        return false;
    }
    try {
        const TIdentificacaoCopia id = copia().IdentificacaoDoArquivo(arquivo);
        edtCNPJ->setText(cnpjMascarado(id.CNPJ));
        edtDataIni->setText(id.DataInicial.toString(t("dd/MM/yyyy")));
        edtDataFim->setText(id.DataFinal.toString(t("dd/MM/yyyy")));
        edtContib->setText(id.NomeEmpresarial);
        edtInscEstadual->setText(id.InscEstadual);
        edtInscMun->setText(id.InscMunicipal);
        versaoBkp = id.Versao;
        releaseBkp = id.Release;
        // Joins both parts in one comparable number: version 7, release 42 gives 7042. Releases
        // have to stay below 1000 for the order to hold.
        VersaoBackup = releaseBkp + versaoBkp * 1000;
        return true;
    } catch (const TavirError &e) {
        limpaIdentificacao();
        const QString texto = t("Erro na leitura do arquivo de cópia de segurança: \rMensagem (") + e.message() + QLatin1Char(')');
        if (pErro)
            *pErro = texto;
        else
            MessageBox(this, texto, t("Erro"), TIconeMensagem::Erro);
        return false;
    }
}

void TFrmRestauraCopiaSeguranca::tvwArquivosHeaderClick(int pColuna)
{
    if (m_restaurando)
        return;
    if (pColuna == TModeloArquivosRestauracao::Selecionado) {
        // The flag keeps the change of current row below from starting the identification timer;
        // it is started once by hand at the end instead.
        m_selecionandoTodos = true;
        for (TArquivoRestauracao &l : Modelo->Linhas)
            l.Selecionado = m_marcarTodos;
        // The next click does the opposite: after a listing, the first marks every row and the
        // second unmarks them.
        m_marcarTodos = !m_marcarTodos;
        if (!Modelo->Linhas.empty()) {
            // One signal covers the whole grid, where a signal per row would repaint and recount
            // the marks each time.
            emit Modelo->dataChanged(Modelo->index(0, 0), Modelo->index(int(Modelo->Linhas.size()) - 1, TModeloArquivosRestauracao::kQtdColunas - 1));
            tvwArquivos->setCurrentIndex(Modelo->index(0, 0));
        }
        m_selecionandoTodos = false;
        TimerAtivarSelecionarBackup->start();
        return;
    }
    // Outcomes have no order of their own; without this return the click would sort by path.
    if (pColuna == TModeloArquivosRestauracao::Status)
        return;
    // Each click of a header alternates, starting descending; another header starts over.
    m_descendente = pColuna == m_colunaOrdem ? !m_descendente : true;
    // Stored after the comparison, which needs the column sorted before. From a folder's date
    // order, descending, a click on the date gives ascending, and a click on the path after that
    // gives descending.
    m_colunaOrdem = pColuna;
    Modelo->ordena(pColuna, m_descendente);
}

// The restore runs in this same thread, so this callback is where the window gets to repaint and a
// click on "P&arar" gets through during an archive.
void TFrmRestauraCopiaSeguranca::acompanhaBackup(const QString &etapa, int min, int max, int progresso)
{
    if (Barra->minimum() != min || Barra->maximum() != max)
        Barra->setRange(min, max);
    lblMensagem->setText(etapa);
    Barra->setValue(progresso);
    QApplication::processEvents();
}

// The flag changes before the controls, since the handlers they may set off look at it. On the way
// back the restore is offered only if some row is still marked.
void TFrmRestauraCopiaSeguranca::ocupado(bool pOcupado)
{
    m_restaurando = pOcupado;
    NavItemParar->setEnabled(pOcupado);
    NavItemCarregarDados->setEnabled(!pOcupado);
    NavItemRestaurarBackups->setEnabled(!pOcupado && Modelo->algumMarcado());
    for (QWidget *w : {static_cast<QWidget *>(grpUnidade), static_cast<QWidget *>(edtArquivo), pnlOpcoes,
                       static_cast<QWidget *>(tvwArquivos)})
        w->setEnabled(!pOcupado);
}

void TFrmRestauraCopiaSeguranca::NavItemPararClick()
{
    // Disabled at once, so a second press has no effect. m_parar is what Comecar tests between
    // rows; parou carries the request to the data module. Both are lowered when the batch ends.
    NavItemParar->setEnabled(false);
    m_parar = true;
    if (TDM *d = dm())
        d->parou = true;
}

// Relies on the version left by MostrarIdentificacao for this same archive. The reason for a
// failure goes into m_ultimoStatus, which Comecar writes in the row.
int TFrmRestauraCopiaSeguranca::RestaurarArquivo(const QString &pArquivo, bool SobrescreverMovimento, bool AtualizarContribuinte,
                                                 bool NaoSobrescreverMovimento, bool NaoAtualizarContribuinte)
{
    TDMCopiaSeguranca &c = copia();
    c.OnAcompanhaBackup = [this](TDMCopiaSeguranca &, const QString &etapa, int min, int max, int progresso) {
        acompanhaBackup(etapa, min, max, progresso);
    };
    // Its destructor removes the progress callback on each way out, early returns and exceptions
    // included, so the module is not left calling into this window.
    struct Limpa
    {
        TDMCopiaSeguranca &c;
        ~Limpa() { c.OnAcompanhaBackup = nullptr; }
    } limpa{c};
    if (pArquivo.isEmpty()) {
        MessageBox(this, t("Selecione um arquivo de cópia de segurança para ser restaurado."), t("Aviso"), TIconeMensagem::Aviso);
        return 1;
    }
    if (!QFileInfo(pArquivo).isFile()) {
        m_ultimoStatus = t("Arquivo Não Encontrado.");
        return 1;
    }
    QString alvo;
    try {
        // May give back the path received or that of another file. Further down, the comparison of
        // the two paths decides whether the file is deleted, which is what keeps the user's own
        // archive from being removed.
        alvo = c.AjustaBackupVersaoAtual(versaoBkp, releaseBkp, pArquivo);
    } catch (const TavirError &e) {
        m_ultimoStatus = e.message();
        return 6;
    }
    // Stays 1 for a file of the wrong type. No status text is set in that case, so Comecar falls
    // back to "Falha na restauração".
    int codigo = 1;
    if (QFileInfo(alvo).suffix().toUpper() != QLatin1String("BKP")) {
        MessageBox(this, t("Tipo de Arquivo inválido."), t("Aviso"), TIconeMensagem::Aviso);
    } else {
        codigo = c.RestaurarCopia(alvo, m_ultimoStatus, SobrescreverMovimento, AtualizarContribuinte, NaoSobrescreverMovimento,
                                  NaoAtualizarContribuinte);
        lblMensagem->clear();
        Barra->setValue(Barra->minimum());
    }
    // The upgraded working copy served its purpose.
    if (alvo != pArquivo)
        QFile::remove(alvo);
    return codigo;
}

void TFrmRestauraCopiaSeguranca::Comecar()
{
    TDMCopiaSeguranca &c = copia();
    // At least 1, because a range of 0 to 0 makes the progress bar show an endless busy movement.
    cxProgressBar1->setRange(0, qMax(1, ContarSelecionados()));
    cxProgressBar1->setValue(0);
    for (int i = 0; i < int(Modelo->Linhas.size()); ++i) {
        if (!Modelo->Linhas[size_t(i)].Selecionado)
            continue;
        tvwArquivos->setCurrentIndex(Modelo->index(i, 0));
        Modelo->Linhas[size_t(i)].Status = kRestaurando;
        Modelo->mudou(i);
        QApplication::processEvents();
        // Cleared for each row, so that an outcome with no text of its own does not inherit the
        // previous archive's.
        m_ultimoStatus.clear();
        QString erro;
        // Stands when the identification fails, since RestaurarArquivo is then not called.
        int codigo = 6;
        // Each option group becomes a pair of flags: id 1 sets the first, id 2 the second, and id
        // 0 leaves both false, so neither answer is given in advance.
        if (MostrarIdentificacao(i, &erro))
            codigo = RestaurarArquivo(Modelo->Linhas[size_t(i)].Arquivo, RgMovimento->checkedId() == 1, RgContribuinte->checkedId() == 1,
                                      RgMovimento->checkedId() == 2, RgContribuinte->checkedId() == 2);
        else
            // Refused at admission: the refusal is the row's status.
            m_ultimoStatus = erro;
        QString &status = Modelo->Linhas[size_t(i)].Status;
        if (codigo == 0) {
            status = kRestaurado;
        } else if (codigo == 1) {
            status = m_ultimoStatus.isEmpty() ? t("Falha na restauração") : m_ultimoStatus;
            ++m_erros;
        } else {
            status = m_ultimoStatus;
            // A cancelled restore and an update of the taxpayer's data alone also end with a code
            // above 1, but are not failures. The texts are compared whole, final full stop
            // included, so rewording one would make it count as an error.
            if (status != kRestaurado && status != t("Operação cancelada pelo usuário.") && status != t("Dados do contribuinte atualizados"))
                ++m_erros;
        }
        Modelo->mudou(i);
        cxProgressBar1->setValue(cxProgressBar1->value() + 1);
        // Called once the row has its outcome and before the stop test, so a stop asked for inside
        // it takes effect at this very row.
        if (AoRestaurarArquivo)
            AoRestaurarArquivo(i);
        // The test comes after the row is finished: the archive under way gets its outcome, and
        // those after it keep the status they had.
        if (m_parar || encerramentoPedido())
            break;
        QApplication::processEvents();
    }
    c.Pergunta = nullptr;
}

void TFrmRestauraCopiaSeguranca::NavItemRestaurarBackupsClick()
{
    // Events are pumped during a batch, so a second request could arrive in the middle of the
    // first.
    if (m_restaurando)
        return;
    TDMCopiaSeguranca &c = copia();
    c.Pergunta = [this](const QString &p) {
        return MessageBox(this, p, p.startsWith(t("A T E N")) ? t("Atenção") : t("Confirmação"), TIconeMensagem::Pergunta,
                          TBotoesMensagem::SimNao) == TRespostaMensagem::Sim;
    };
    ocupado(true);
    m_erros = 0;
    m_parar = false;
    const QDateTime inicio = QDateTime::currentDateTime();
    // Held in an optional so that it can end before the closing box; left to the end of the
    // function, it would last until the user dismissed that box.
    std::optional<TTrabalhoEmCurso> trabalho(std::in_place);
    try {
        // A request to end waits for the running restore to stop at its next row and be undone.
        Comecar();
    } catch (const std::exception &e) {
        // An exception that escapes Comecar ends the batch and counts as one more error, so the
        // summary cannot claim success. The box is left out when the program is ending, as it
        // would hold up the exit.
        ++m_erros;
        if (!encerramentoPedido())
            MessageBox(this, mensagemDe(e), t("Erro"), TIconeMensagem::Erro);
    }
    const QDateTime fim = QDateTime::currentDateTime();
    const QString tempos = t("Início do processamento: ") + inicio.toString(t("dd/MM/yyyy hh:mm:ss")) + t("\r\n") +
                           t("Fim do processamento: ") + fim.toString(t("dd/MM/yyyy hh:mm:ss")) + t("\r\n") +
                           t("Tempo decorrido no processo: ") + decorrido(inicio.msecsTo(fim));
    // The wording depends on the errors and on whether the user stopped the batch, so it has to be
    // put together before m_parar is lowered below.
    if (m_erros == 0)
        m_resumo = (m_parar ? t("Processo de restauração de cópias de segurança finalizado, pelo usuário, sem erros!")
                            : t("Processo de restauração de cópias de segurança finalizado com sucesso.")) +
                   t("\r\n") + tempos;
    else
        m_resumo = (m_parar ? t("Processo de restauração de cópias de segurança finalizado, pelo usuário, com %1 erro(s)!")
                            : t("Processo de restauração de cópias de segurança finalizado com %1 erro(s)!"))
                       .arg(m_erros) +
                   t("\r\n") + tempos;
    // Comecar also clears this, but not when an exception cuts it short.
    c.Pergunta = nullptr;
    ocupado(false);
    m_parar = false;
    if (TDM *d = dm())
        d->parou = false;
    trabalho.reset();
    // The program is ending: no box to hold it up.
    if (encerramentoPedido())
        return;
    MessageBox(this, m_resumo, t("Informação"), TIconeMensagem::Informacao);
}

} // namespace tavir
