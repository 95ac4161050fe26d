/*
 * Shows the fiscal periods of the database in a grid, lets the user mark some, and writes a backup
 * copy of each marked one into a chosen folder. The first show fills the grid through one query,
 * and the marks, statuses and colours then live in the model's rows. The copy loop runs on the
 * window's own thread and pumps events between steps, so the window still receives input during a
 * run. The busy flag m_emExecucao is what keeps that input from changing marks, starting a second
 * run or closing the window.
 */
#include "maintenance/ui/frm_copia_seguranca.h"

#include "database/datamodules/dm.h"
#include "maintenance/copia_seguranca.h"
#include "platform/errors/errors.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/firebird/fb_attachment.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/ui/colunas_grade.h"
#include "platform/ui/dialogos.h"

#include <QAction>
#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QCloseEvent>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QTableView>
#include <QTabWidget>
#include <QToolButton>

#include <optional>

namespace tavir {

namespace {

// These two texts are compared as well as shown. statusSemErro matches both as prefixes, and the
// copy loop compares the message of a failed copy with kCancelado to leave a cancellation out of
// the error count. A change of wording has to match whatever CriarCopia reports, or cancelled
// periods turn red and count as errors.
const QString kSucesso = QStringLiteral("Cópia de segurança realizada com sucesso");
const QString kCancelado = QStringLiteral("Operação cancelada pelo usuário");

// The code is trimmed before the comparison, so a space-padded "B " still gives "Apuração do ISS".
// A null or unlisted code gives an empty text, which leaves the cell blank instead of failing.
QString descricaoObrigatoriedade(const QString &c)
{
    static const std::pair<const char *, const char *> t[] = {
        {"A", "Documentos digitais"},
        {"B", "Apuração do ISS"},
        {"D", "Apuração do ICMS/IPI"},
        {"E", "Guia de Informação e Apuração ICMS"},
        {"G", "Operações do ISS no SN"},
        {"I", "Operações do ICMS/IPI no SN"},
        {"K", "Lançamentos contábeis"},
        {"L", "Movimentacao Financeira Mensal"},
        {"M", "Livro de controle - combustíveis"},
        {"N", "Livro de controle - veículos"},
        {"O", "Livro de controle - gráficas"},
        {"P", "Livro de controle - inventário"},
        {"S", "DeSTDA"},
    };
    for (const auto &[codigo, texto] : t)
        if (c.trimmed() == QLatin1String(codigo))
            return QString::fromUtf8(texto);
    return QString();
}

// Works like the lookup above: "1" gives "Substituto", while a code outside the table, such as
// "3", gives an empty text.
QString descricaoDocumentoSubstituto(const QString &c)
{
    static const std::pair<const char *, const char *> t[] = {
        {"0", "Original"},
        {"1", "Substituto"},
        {"2", "Retificador"},
        {"6", "Requerido por intimação específica (original)"},
        {"7", "Requerido por intimação específica (substituto)"},
        {"8", "Requerido por ato publicado no Diário Oficial (original)"},
        {"9", "Requerido por ato publicado no Diário Oficial (substituto)"},
    };
    for (const auto &[codigo, texto] : t)
        if (c.trimmed() == QLatin1String(codigo))
            return QString::fromUtf8(texto);
    return QString();
}

QString descricaoComMovimento(const QString &c)
{
    if (c.trimmed() == QLatin1String("0"))
        return QStringLiteral("Com dados informados");
    if (c.trimmed() == QLatin1String("1"))
        return QStringLiteral("Sem dados informados");
    return QString();
}

// Puts a slash after the first two characters of a six-character period, so "012024" becomes
// "01/2024". Text of another length is returned unchanged, so an odd value stays visible in the
// grid.
QString periodoMascarado(const QString &p)
{
    return p.size() == 6 ? p.left(2) + QLatin1Char('/') + p.mid(2) : p;
}

// An invalid date stands for "never happened" and gives an empty cell. abrePeriodos stores one for
// a null column.
QString momento(const QDateTime &d)
{
    return d.isValid() ? d.toString(QStringLiteral("dd/MM/yyyy HH:mm:ss")) : QString();
}

} // namespace

// --- The grid ----------------------------------------------------------------------------------

QVariant TModeloPeriodosCopia::data(const QModelIndex &i, int role) const
{
    // The row is checked against Linhas before the access below, so an index past the end yields
    // an empty value instead of reading outside the vector.
    if (!i.isValid() || i.row() >= int(Linhas.size()))
        return {};
    const TPeriodoCopia &l = Linhas[size_t(i.row())];
    // The mark column is drawn from the check state alone; its display text stays empty, so only
    // the box appears. The other columns return nothing for this role and get no box.
    if (role == Qt::CheckStateRole && i.column() == Marca)
        return l.Marca ? Qt::Checked : Qt::Unchecked;
    if (role == Qt::BackgroundRole)
        return fundo(i.row(), l.Stat);
    if (role != Qt::DisplayRole)
        return {};
    switch (Coluna(i.column())) {
    case Marca: return {};
    case PeriodoFiscal: return periodoMascarado(l.PeriodoFiscal);
    case Contribuinte: return l.NomeEmpresa;
    case CNPJ: return l.CNPJ;
    case CPF: return l.CPF;
    case IE: return l.IE;
    case Documento: return l.Obrigatoriedade;
    case Finalidade: return l.DocumentoSubstituto;
    case Conteudo: return l.ComMovimento;
    case Assinado: return momento(l.Assinatura);
    case Transmitido: return momento(l.Transmissao);
    case PossuiGuia: return l.PossuiGuia;
    case Status: return l.Stat;
    case kQtdColunas: break;
    }
    return {};
}

QVariant TModeloPeriodosCopia::headerData(int s, Qt::Orientation o, int role) const
{
    if (o != Qt::Horizontal || role != Qt::DisplayRole)
        return {};
    // The captions are found by column number, so they must keep the order of the Coluna enum. A
    // new column needs its caption at the same position here, because the bound below is
    // kQtdColunas and not the length of this array.
    static const char *const titulos[] = {"",          "Período Fiscal", "Contribuinte", "CNPJ",        "CPF",         "IE",
                                          "Documento", "Finalidade do Documento", "Conteúdo do Documento", "Assinado",
                                          "Transmitido", "Possui Guia", "Status"};
    return s >= 0 && s < kQtdColunas ? QString::fromUtf8(titulos[s]) : QVariant();
}

// Tells by its opening words whether a status is harmless. Prefixes are needed because a finished
// copy appends the file name: "Cópia de segurança realizada com sucesso em ..." still matches.
// Text that starts with none of them, the empty text included, counts as an error, so a new
// harmless status must be added to this list.
bool TModeloPeriodosCopia::statusSemErro(const QString &pStat)
{
    for (const QString &p : {kSucesso, QStringLiteral("Aguardando"), kCancelado, QStringLiteral("Restaurando..."),
                             QStringLiteral("Criando cópia..."), QStringLiteral("Não selecionado")})
        if (pStat.startsWith(p))
            return true;
    return false;
}

// Odd rows get the second shade of each pair, which stripes the grid. Row 0 is white and row 1
// pale yellow while the status is harmless; with an error they become the darker and the lighter
// red.
QColor TModeloPeriodosCopia::fundo(int pLinha, const QString &pStat)
{
    const bool amarelo = pLinha % 2 == 1;
    if (statusSemErro(pStat))
        return amarelo ? QColor(255, 255, 221) : QColor(Qt::white);
    return amarelo ? QColor(255, 117, 117) : QColor(255, 85, 85);
}

// --- The window --------------------------------------------------------------------------------

TFrmCopiaSeguranca::TFrmCopiaSeguranca(QWidget *pPai, TDMCopiaSeguranca *pCopia) : TFrmGenFormMan(pPai), m_copia(pCopia)
{
    // pCopia may be null; copia() then finds or builds the backup module when it is first needed.
    setObjectName(QStringLiteral("FrmCopiaSeguranca"));
    setWindowTitle(QStringLiteral("Cópia de Segurança"));
    auto *dados = new QVBoxLayout(TshDados);

    auto *linhaPasta = new QHBoxLayout;
    linhaPasta->addWidget(new QLabel(QStringLiteral("Diretório:"), TshDados));
    edtDiretorio = new QLineEdit(TshDados);
    edtDiretorio->setObjectName(QStringLiteral("edtDiretorio"));
    auto *btn = new QToolButton(TshDados);
    btn->setObjectName(QStringLiteral("btnDiretorio"));
    btn->setText(QStringLiteral("..."));
    connect(btn, &QToolButton::clicked, this, [this] {
        // An empty answer means that no folder was chosen or that no chooser is set, and the path
        // already in the field is kept.
        const QString p = EscolhePasta() ? EscolhePasta()(this, edtDiretorio->text()) : QString();
        if (!p.isEmpty())
            edtDiretorio->setText(QDir::toNativeSeparators(p));
    });
    linhaPasta->addWidget(edtDiretorio, 1);
    linhaPasta->addWidget(btn);
    dados->addLayout(linhaPasta);
    chkSobrescrever = new QCheckBox(QStringLiteral("Sobrescrever sempre a cópia de segurança, se existir:"), TshDados);
    chkSobrescrever->setObjectName(QStringLiteral("chkSobrescrever"));
    // Right-to-left layout puts the box after its caption, which is why the caption ends in a
    // colon.
    chkSobrescrever->setLayoutDirection(Qt::RightToLeft);
    dados->addWidget(chkSobrescrever, 0, Qt::AlignLeft);

    Modelo = new TModeloPeriodosCopia(this);
    // The copy is offered once some period is marked.
    const auto acao = [this] {
        // During a run the button belongs to ocupado(). Status changes also reach this handler,
        // and without the check they would enable the button again in the middle of the copy.
        if (!m_emExecucao && NavItemNovo)
            NavItemNovo->setEnabled(Modelo->algumMarcado());
    };
    connect(Modelo, &QAbstractItemModel::dataChanged, this, acao);
    connect(Modelo, &QAbstractItemModel::modelReset, this, acao);
    cxGridDBTableView1 = new QTableView(TshDados);
    cxGridDBTableView1->setObjectName(QStringLiteral("cxGridDBTableView1"));
    cxGridDBTableView1->setModel(Modelo);
    cxGridDBTableView1->setSelectionBehavior(QAbstractItemView::SelectRows);
    cxGridDBTableView1->setSelectionMode(QAbstractItemView::SingleSelection);
    cxGridDBTableView1->setEditTriggers(QAbstractItemView::NoEditTriggers);
    cxGridDBTableView1->setWordWrap(false);
    cxGridDBTableView1->horizontalHeader()->setSectionsClickable(true);
    // Each column as wide as its caption and values.
    ajustaColunasAoConteudo(*cxGridDBTableView1);
    // The filter lets the window see the space key before the grid does; eventFilter turns it into
    // a toggle of the current row's mark.
    cxGridDBTableView1->installEventFilter(this);
    connect(cxGridDBTableView1->horizontalHeader(), &QHeaderView::sectionClicked, this, [this](int s) {
        if (s == TModeloPeriodosCopia::Marca && !m_emExecucao)
            tvwArquivosSelecionadoHeaderClick();
    });
    connect(cxGridDBTableView1, &QTableView::clicked, this, [this](const QModelIndex &i) {
        if (i.column() == TModeloPeriodosCopia::Marca && !m_emExecucao)
            alternaMarca(i.row());
    });
    dados->addWidget(cxGridDBTableView1, 1);

    grpSituacao = new QGroupBox(QStringLiteral("Situação"), TshDados);
    grpSituacao->setObjectName(QStringLiteral("grpSituacao"));
    auto *ls = new QVBoxLayout(grpSituacao);
    Barra = new QProgressBar(grpSituacao);
    Barra->setObjectName(QStringLiteral("Barra"));
    Barra->setRange(0, 100);
    Barra->setValue(0);
    lblMensagem = new QLabel(grpSituacao);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    ls->addWidget(Barra);
    ls->addWidget(lblMensagem);
    dados->addWidget(grpSituacao);

    // Only "&Criar cópia" stays in the editing group; the order and filter group is hidden.
    NavItemNovo->setText(QStringLiteral("&Criar cópia"));
    for (QAction *a : {NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavItemExportarExcell, NavItemExportarCSV, NavPrimeiro,
                       NavAnterior, NavProximo, NavUltimo})
        if (a)
            a->setVisible(false);
    if (GrpOrdemFiltro)
        GrpOrdemFiltro->hide();
    if (PgcPage && TshPesquisa)
        PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    if (PgcPage)
        PgcPage->setCurrentWidget(TshDados);
}

TFrmCopiaSeguranca::~TFrmCopiaSeguranca()
{
    // The callback captures this window, and the backup module may outlive it when it was passed
    // in or is the shared instance. Clearing it keeps the module from calling into a destroyed
    // window.
    if (m_copia)
        m_copia->OnAcompanhaBackup = nullptr;
}

// Returns a reference to one function shared by all windows of this class, so a caller can replace
// the folder dialog by assigning to it. The default returns an empty text when the user cancels.
std::function<QString(QWidget *, const QString &)> &TFrmCopiaSeguranca::EscolhePasta()
{
    static std::function<QString(QWidget *, const QString &)> f = [](QWidget *pai, const QString &inicio) {
        return QFileDialog::getExistingDirectory(pai, QStringLiteral("Selecionar diretório"), inicio);
    };
    return f;
}

TDM *TFrmCopiaSeguranca::modulo() const { return dm(); }

// Picks the module in a fixed order: the one already held, then the shared instance, then a new
// one built on the data module. Only the last is owned by the window, through m_propria; m_copia
// is a plain pointer in all three cases. Throws TavirError when there is no data module to build
// on.
TDMCopiaSeguranca &TFrmCopiaSeguranca::copia()
{
    if (!m_copia)
        m_copia = TDMCopiaSeguranca::Instancia();
    if (!m_copia) {
        TDM *d = modulo();
        if (!d)
            throw TavirError(QStringLiteral("O módulo de dados não está disponível."));
        m_propria = std::make_unique<TDMCopiaSeguranca>(*d);
        m_copia = m_propria.get();
    }
    return *m_copia;
}

void TFrmCopiaSeguranca::showEvent(QShowEvent *e)
{
    TFrmGenFormMan::showEvent(e);
    if (m_iniciado)
        return;
    // Set before the work starts, so a failure below is reported once and not retried on the next
    // show. Later shows return early and keep the marks and statuses already in the grid.
    m_iniciado = true;
    NavItemNovo->setEnabled(Modelo->algumMarcado());
    NavItemNovo->setVisible(true);
    TDM *d = modulo();
    if (!d)
        return;
    // A failure here is only reported. The folder and the periods are still loaded afterwards.
    try {
        // The templates follow the current database and layout.
        copia().CriarCdsLimpos();
    } catch (const TavirError &erro) {
        MessageBox(this, erro.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
    QString pasta = TDMCopiaSeguranca::DiretorioCopias(*d);
    // A missing folder is created with its parents. If that fails, the user is warned and the data
    // folder is offered instead, so the field is not left pointing at a folder that does not
    // exist.
    if (!QFileInfo(pasta).isDir() && !QDir().mkpath(pasta)) {
        MessageBox(this,
                   QStringLiteral("Não foi possível criar o diretório de backup em:\r\n") + pasta + QStringLiteral("\r\n") +
                       QStringLiteral("Verifique se existe permissão para executar este procedimento."),
                   QStringLiteral("Aviso"), TIconeMensagem::Aviso);
        pasta = d->Pastas().dados;
    }
    edtDiretorio->setText(QDir::toNativeSeparators(pasta));
    try {
        abrePeriodos();
    } catch (const TavirError &erro) {
        MessageBox(this, erro.message(), QStringLiteral("Erro"), TIconeMensagem::Erro);
    }
}

void TFrmCopiaSeguranca::closeEvent(QCloseEvent *e)
{
    // The progress callback pumps events, so a close request can arrive while CriarCopia is still
    // on the stack. It is refused until the run is over.
    if (m_emExecucao) {
        e->ignore();
        return;
    }
    if (TDM *d = modulo()) {
        try {
            // The folder is remembered for the next time the window opens. Failing to save it is
            // reported but does not keep the window open.
            TDMCopiaSeguranca::GravaDiretorioCopias(*d, edtDiretorio->text());
        } catch (const TavirError &) {
            MessageBox(this,
                       QStringLiteral("Erro ao tentar salvar o caminho padrão da restauração de cópias de segurança no arquivo de "
                                      "configuração"),
                       QStringLiteral("Erro"), TIconeMensagem::Erro);
        }
    }
    TFrmGenFormMan::closeEvent(e);
}

bool TFrmCopiaSeguranca::eventFilter(QObject *o, QEvent *e)
{
    if (o == cxGridDBTableView1 && e->type() == QEvent::KeyPress && static_cast<QKeyEvent *>(e)->key() == Qt::Key_Space &&
        !m_emExecucao) {
        const QModelIndex atual = cxGridDBTableView1->currentIndex();
        if (atual.isValid())
            alternaMarca(atual.row());
        // The key is consumed even without a current row, so the grid never handles the space
        // itself. During a run the key goes to the base class and no mark changes.
        return true;
    }
    return TFrmGenFormMan::eventFilter(o, e);
}

void TFrmCopiaSeguranca::abrePeriodos()
{
    TDM *d = modulo();
    if (!d)
        return;
    // The list is read in a read-only transaction opened for this query alone and ended before the
    // grid is filled. Errors go up to showEvent, which reports them.
    FbTransactionOptions op;
    op.readOnly = true;
    FbTransaction tr(d->sqlCon.attachment(), FbTransaction::Scope::Autonomous, op);
    // The left join keeps periods that have no identification row; their company fields come back
    // null. The subqueries reduce all generations of a movement to the latest signature,
    // transmission and generation dates, so several generations do not repeat the period in the
    // grid. The columns are read below by position, so the select list and the indexes 0 to 12
    // must change together.
    FbStatement st(tr, QStringLiteral(
                           "select m.MOVIMENTO, m.PERIODO_FISCAL, i.T101_NOME_EMPR, i.T101_CNPJ, i.T101_CPF, i.T101_IE, "
                           "m.OBRIGATORIEDADE, m.DOCUMENTO_SUBSTITUTO, m.COMMOVIMENTO, m.POSSUI_INFO_GIAM, "
                           "(select max(a.DATAHORA_ASSINATURA) from GERACAO g join ASSINATURA a on a.CODIGO_GERACAO = g.CODIGO_GERACAO "
                           " where g.MOVIMENTO = m.MOVIMENTO), "
                           "(select max(t.DATAHORA_TRANSMISSAO) from GERACAO g join TRANSMISSAO t on t.CODIGO_GERACAO = g.CODIGO_GERACAO "
                           " where g.MOVIMENTO = m.MOVIMENTO), "
                           "(select max(g.DATAHORA_GERACAO) from GERACAO g where g.MOVIMENTO = m.MOVIMENTO) "
                           "from MOVIMENTO m left join T101_IDENTIFICACAO i on (m.MOVIMENTO = i.T000_MOVIMENTO) "
                           "order by m.MOVIMENTO"));
    FbResultSet rs = st.openCursor(tr);
    std::vector<TPeriodoCopia> linhas;
    while (rs.next()) {
        TPeriodoCopia l;
        l.Movimento = int(rs.value(0).toInt64());
        l.PeriodoFiscal = rs.value(1).toText().trimmed();
        l.NomeEmpresa = rs.value(2).toText();
        l.CNPJ = rs.value(3).toText();
        l.CPF = rs.value(4).toText();
        l.IE = rs.value(5).toText();
        l.Obrigatoriedade = descricaoObrigatoriedade(rs.value(6).toText());
        l.DocumentoSubstituto = descricaoDocumentoSubstituto(rs.value(7).toText());
        l.ComMovimento = descricaoComMovimento(rs.value(8).toText());
        l.PossuiGuia = rs.value(9).toText();
        l.Assinatura = rs.isNull(10) ? QDateTime() : rs.value(10).toDateTime();
        l.Transmissao = rs.isNull(11) ? QDateTime() : rs.value(11).toDateTime();
        l.Geracao = rs.isNull(12) ? QDateTime() : rs.value(12).toDateTime();
        linhas.push_back(std::move(l));
    }
    // The cursor is closed before the transaction it reads from is committed.
    rs.close();
    tr.commit();
    Modelo->troca(std::move(linhas));
    if (!Modelo->Linhas.empty())
        cxGridDBTableView1->setCurrentIndex(Modelo->index(0, 0));
}

void TFrmCopiaSeguranca::alternaMarca(int pLinha)
{
    if (pLinha < 0 || pLinha >= int(Modelo->Linhas.size()))
        return;
    Modelo->Linhas[size_t(pLinha)].Marca = !Modelo->Linhas[size_t(pLinha)].Marca;
    Modelo->mudou(pLinha);
}

void TFrmCopiaSeguranca::tvwArquivosSelecionadoHeaderClick()
{
    // The click sets every row to the remembered value and does not look at the single marks. If
    // m_marcarTodos is true, this click marks all rows and the next one clears them all, even if
    // the user changed some in between.
    for (TPeriodoCopia &l : Modelo->Linhas)
        l.Marca = m_marcarTodos;
    m_marcarTodos = !m_marcarTodos;
    // One signal covers the whole grid, from the first cell to the last. An empty model has no
    // such cells, so nothing is sent.
    if (!Modelo->Linhas.empty()) {
        emit Modelo->dataChanged(Modelo->index(0, 0), Modelo->index(int(Modelo->Linhas.size()) - 1, TModeloPeriodosCopia::kQtdColunas - 1));
        cxGridDBTableView1->setCurrentIndex(Modelo->index(0, 0));
    }
}

void TFrmCopiaSeguranca::acompanhaBackup(const QString &etapa, int min, int max, int progresso)
{
    // The range is set before the value because QProgressBar ignores a value outside its current
    // range. With a bar at 0 to 100, a step reporting 150 of 400 would otherwise not show.
    if (Barra->maximum() != max)
        Barra->setRange(min, max);
    lblMensagem->setText(etapa);
    Barra->setValue(progresso);
    grpSituacao->repaint();
    // Handles waiting input and painting, since the copy holds this thread. Handlers can therefore
    // run in the middle of a copy, and each one that changes marks or starts work has to test
    // m_emExecucao.
    QApplication::processEvents();
}

// Switches the window between idle and running. The flag is set first so that handlers triggered
// later already see the new state, and at the end of a run the copy button comes back only if some
// period is still marked.
void TFrmCopiaSeguranca::ocupado(bool pOcupado)
{
    m_emExecucao = pOcupado;
    NavItemNovo->setEnabled(!pOcupado && Modelo->algumMarcado());
    edtDiretorio->setEnabled(!pOcupado);
    chkSobrescrever->setEnabled(!pOcupado);
}

void TFrmCopiaSeguranca::NavItemNovoClick()
{
    // Stops a second run from starting inside the first, through the events pumped during a copy.
    if (m_emExecucao)
        return;
    const QString pasta = QDir::fromNativeSeparators(edtDiretorio->text().trimmed());
    if (pasta.isEmpty()) {
        MessageBox(this, QStringLiteral("Selecione um movimento para criar uma cópia de segurança."), QStringLiteral("Aviso"),
                   TIconeMensagem::Aviso);
        return;
    }
    if (!QFileInfo(pasta).isDir())
        return;
    if (Modelo->Linhas.empty()) {
        MessageBox(this, QStringLiteral("Não existe movimento para criar uma cópia de segurança."), QStringLiteral("Erro"),
                   TIconeMensagem::Erro);
        return;
    }
    TDMCopiaSeguranca &c = copia();
    // The question callback captures this window and is installed for this run only. It is removed
    // after the loop, on the error path as well.
    c.Pergunta = [this](const QString &p) {
        return MessageBox(this, p, QStringLiteral("Confirmação"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) ==
               TRespostaMensagem::Sim;
    };
    ocupado(true);
    int erros = 0;
    int atual = 0;
    // A request to end waits for the running copy to stop at its next table and leave nothing.
    std::optional<TTrabalhoEmCurso> trabalho(std::in_place);
    try {
        // A request to end the program is checked before each period, so no further copy starts
        // once it has come. atual is declared outside the try block so that the handler knows
        // which row failed.
        for (; atual < int(Modelo->Linhas.size()) && !encerramentoPedido(); ++atual) {
            // The reference stays valid while events are pumped because abrePeriodos, which
            // replaces the rows, runs only on the first show.
            TPeriodoCopia &l = Modelo->Linhas[size_t(atual)];
            cxGridDBTableView1->setCurrentIndex(Modelo->index(atual, 0));
            if (l.Marca) {
                c.OnAcompanhaBackup = [this](TDMCopiaSeguranca &, const QString &etapa, int min, int max, int progresso) {
                    acompanhaBackup(etapa, min, max, progresso);
                };
                l.Stat = QStringLiteral("Criando cópia...");
                Modelo->mudou(atual);
                QApplication::processEvents();
                QString nome, msg;
                // On success nome holds the file written and goes into the status; on failure msg
                // becomes the status, which also decides the row's colour.
                if (c.CriarCopia(l.Movimento, l.PeriodoFiscal, pasta, nome, msg, chkSobrescrever->isChecked())) {
                    l.Stat = kSucesso + QStringLiteral(" em ") + QDir::toNativeSeparators(nome);
                    // A finished copy shows finished: the bar stays full, not back at 0 %.
                    lblMensagem->setText(kSucesso + QLatin1Char('.'));
                    Barra->setValue(Barra->maximum());
                } else {
                    l.Stat = msg;
                    // A copy cancelled by the user is not an error, and the loop goes on to the
                    // next period. With three marked periods, one cancelled and one failed, the
                    // final count is 1.
                    if (msg != kCancelado)
                        ++erros;
                }
                c.OnAcompanhaBackup = nullptr;
            } else {
                // Unmarked rows are visited too, so a status left by an earlier run is replaced.
                l.Stat = QStringLiteral("Não selecionado");
            }
            Modelo->mudou(atual);
            QApplication::processEvents();
        }
    } catch (const std::exception &erro) {
        // An exception ends the whole run, unlike a false result from CriarCopia: later rows keep
        // their old status. TavirError carries its own message, while other exceptions give only
        // what(), read in the local encoding.
        const auto *t = dynamic_cast<const TavirError *>(&erro);
        // The error belongs to the row being worked on. The check covers an exception raised once
        // the index has passed the last row.
        if (atual < int(Modelo->Linhas.size())) {
            Modelo->Linhas[size_t(atual)].Stat =
                QStringLiteral("Erro ao criar a cópia de segurança:") + (t ? t->message() : QString::fromLocal8Bit(erro.what()));
            Modelo->mudou(atual);
        }
        ++erros;
    }
    // An exception skips the reset inside the loop, so the progress callback is cleared here as
    // well.
    c.OnAcompanhaBackup = nullptr;
    c.Pergunta = nullptr;
    ocupado(false);
    // The work marker is released before the closing message, so a box waiting for an answer does
    // not count as a running copy.
    trabalho.reset();
    // The program is ending: no box to hold it up.
    if (encerramentoPedido())
        return;
    if (erros == 0)
        MessageBox(this, QStringLiteral("Cópia(s) de segurança finalizado com sucesso."), QStringLiteral("Informação"),
                   TIconeMensagem::Informacao);
    else
        MessageBox(this, QStringLiteral("Processo de criação de cópias de segurança finalizado com %1 erro.").arg(erros),
                   QStringLiteral("Informação"), TIconeMensagem::Informacao);
}

} // namespace tavir
