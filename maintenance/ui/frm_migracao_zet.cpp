/*
 * Drives the migration of a ZET1 folder's taxpayers and periods from one window, and shows the
 * report of what could not be used. The window owns a TMigracaoZET, whose datasets feed two grids;
 * a grid holds a copy of the rows, so it must be read again whenever its dataset changes. Control
 * goes from loading to choosing a taxpayer and period to migrating, and choosing a row moves the
 * dataset's cursor to the matching record. The migration talks back through the callbacks in
 * Ambiente, which the constructor fills. It runs inside the click handler, so the screen stays
 * alive only through the progress callback, and ocupado blocks the other actions meanwhile.
 */
#include "maintenance/ui/frm_migracao_zet.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/layout_tables.h"
#include "layout/contexto_zet.h"
#include "maintenance/banco_temporario_migracao.h"
#include "periods/operacoes_movimento.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QCoreApplication>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextBrowser>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The literals hold accented Portuguese text in UTF-8. An "ã" is two bytes there and would become
// two wrong characters through fromLatin1, which is used below only for plain ASCII object names.
QString s(const char *p) { return QString::fromUtf8(p); }

// Builds one of the three time boxes. They are read-only because the Tempo callback alone writes
// them; until then they show zero time.
QLineEdit *caixaTempo(QWidget *pai, const char *nome)
{
    auto *e = new QLineEdit(s("00:00:00"), pai);
    e->setObjectName(QString::fromLatin1(nome));
    e->setReadOnly(true);
    e->setMaximumWidth(80);
    return e;
}

} // namespace

// --- the grids -------------------------------------------------------------------------------------

void TModeloListaZET1::le(TClientDataSet &pDados)
{
    // The reset brackets the whole rebuild, so that no view reads m_linhas half filled. It also
    // makes the attached selection model drop its current row without a signal, which is why
    // callers set the current row again afterwards. An inactive dataset leaves the grid empty.
    beginResetModel();
    m_linhas.clear();
    if (pDados.Active()) {
        for (pDados.First(); !pDados.Eof(); pDados.Next()) {
            QStringList l;
            for (const Coluna &c : Colunas) {
                const TField *f = pDados.FindField(c.campo);
                // A column whose field the dataset lacks gives an empty cell. The entry must still
                // be appended: data() finds cells by position, so skipping it would shift the
                // later columns one to the left.
                l.append(f ? f->AsString() : QString());
            }
            m_linhas.push_back(std::move(l));
        }
        // The loop ends past the last record. Going back to the first one leaves the dataset on
        // the record that grid row 0 shows.
        pDados.First();
    }
    endResetModel();
}

void TModeloListaZET1::limpa()
{
    beginResetModel();
    m_linhas.clear();
    endResetModel();
}

QVariant TModeloListaZET1::data(const QModelIndex &i, int role) const
{
    if (!i.isValid() || role != Qt::DisplayRole)
        return {};
    // QStringList::value gives an empty string for a column outside the row, whereas the row index
    // itself is not checked and must come from this model.
    return m_linhas[size_t(i.row())].value(i.column());
}

QVariant TModeloListaZET1::headerData(int sec, Qt::Orientation o, int role) const
{
    // Sections outside Colunas and other roles go to the base class, as does the vertical header,
    // which therefore shows Qt's own row numbers starting at 1.
    if (o == Qt::Horizontal && role == Qt::DisplayRole && sec >= 0 && sec < int(Colunas.size()))
        return Colunas[size_t(sec)].titulo;
    return QAbstractTableModel::headerData(sec, o, role);
}

// --- the report ------------------------------------------------------------------------------------

std::function<QString(QWidget *)> &TfrmInconsistenciasMigracao::EscolheArquivo()
{
    // The function object is static and returned by reference, so assigning to it replaces the
    // dialog for every report window of the process. The default one completes a name typed
    // without extension: "relatorio" becomes "relatorio.txt".
    static std::function<QString(QWidget *)> f = [](QWidget *pai) {
        QFileDialog d(pai, s("Salvar relatório de inconsistências"), QString(), s("Arquivos txt (*.txt)"));
        d.setAcceptMode(QFileDialog::AcceptSave);
        d.setDefaultSuffix(s("txt"));
        return d.exec() == QDialog::Accepted && !d.selectedFiles().isEmpty() ? d.selectedFiles().first() : QString();
    };
    return f;
}

TfrmInconsistenciasMigracao::TfrmInconsistenciasMigracao(QWidget *pPai, const QStringList &pLog, const QString &pArquivoLog,
                                                         const QString &pArquivoTexto, const QString &pVersao, bool pSomenteInventario)
    : QDialog(pPai), arqInconsistensia(pArquivoLog)
{
    setObjectName(s("frmInconsistenciasMigracao"));
    setWindowTitle(s("ZET2 - Relatório de Migração"));
    setFixedSize(681, 518);
    auto *l = new QVBoxLayout(this);
    // Creates a label and appends it to the layout at once, so the order of the calls is the order
    // on the screen; the memo is added between Label2 and Label3 for that reason.
    const auto rotulo = [this, l](const char *nome, const QString &texto) {
        auto *r = new QLabel(texto, this);
        r->setObjectName(QString::fromLatin1(nome));
        r->setWordWrap(true);
        l->addWidget(r);
        return r;
    };
    Label1 = rotulo("Label1", s("Foram encontradas algumas inconsistências durante o processo de migração de dados do ZET 2003 "
                                "para o ZET v") + pVersao + QLatin1Char('.'));
    Label2 = rotulo("Label2", s("Os lançamentos abaixo listados não puderam ser aproveitados pelos motivos expostos."));
    memo = new QPlainTextEdit(this);
    memo->setObjectName(s("memo"));
    memo->setReadOnly(true);
    memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    memo->setPlainText(pLog.join(QLatin1Char('\n')));
    l->addWidget(memo, 1);
    Label3 = rotulo("Label3", s("Foi gerado um arquivo com as inconsistências em \"") + pArquivoLog + QLatin1Char('"'));
    Label4 = rotulo("Label4", s("Os demais dados foram gravados em arquivo-texto na pasta \"") + pArquivoTexto + QLatin1Char('"'));
    // A file of the inventory alone (content 21) is no period the program imports.
    if (pSomenteInventario) {
        Label5 = rotulo("Label5", s("Este arquivo contém apenas o inventário (conteúdo 21) e não pode ser importado por este "
                                    "programa como um período."));
        Label6 = rotulo("Label6", s("Guarde-o como registro do inventário migrado e informe esse inventário (bloco H) no "
                                    "período a que ele pertence."));
    } else {
        Label5 = rotulo("Label5", s("Este arquivo está pronto para ser importado pelo ZET 2012."));
        Label6 = rotulo("Label6", s("Depois da importação complemente as informações requeridas para cada tipo de situação."));
    }
    auto *botoes = new QHBoxLayout;
    SalvarRelatorio = new QPushButton(s("&Salvar relatório"), this);
    SalvarRelatorio->setObjectName(s("SalvarRelatorio"));
    btnClose = new QPushButton(s("&Fechar"), this);
    btnClose->setObjectName(s("btnClose"));
    botoes->addStretch();
    botoes->addWidget(SalvarRelatorio);
    botoes->addWidget(btnClose);
    l->addLayout(botoes);
    connect(SalvarRelatorio, &QPushButton::clicked, this, &TfrmInconsistenciasMigracao::SalvarRelatorioClick);
    connect(btnClose, &QPushButton::clicked, this, &QDialog::close);
}

// Copies the log file already on disk, not the text of the memo. An emptied EscolheArquivo counts
// as a cancelled dialog.
void TfrmInconsistenciasMigracao::SalvarRelatorioClick()
{
    const QString destino = EscolheArquivo() ? EscolheArquivo()(this) : QString();
    // Choosing the log file itself must end here: the steps below would delete it first and then
    // have nothing left to copy.
    if (destino.isEmpty() || destino == arqInconsistensia)
        return;
    // QFile::copy never overwrites, so an existing target has to go first. If it cannot be
    // removed, the copy fails as well and the message below reports it.
    if (QFile::exists(destino))
        QFile::remove(destino);
    if (!QFile::copy(arqInconsistensia, destino))
        MessageBox(this, s("Não foi possível gravar o relatório em \"%1\".").arg(destino), QString(), TIconeMensagem::Erro);
}

// --- the window ------------------------------------------------------------------------------------

std::function<void(TfrmInconsistenciasMigracao &)> &TfrmMigracaoZET::MostraRelatorio()
{
    static std::function<void(TfrmInconsistenciasMigracao &)> f = [](TfrmInconsistenciasMigracao &d) { d.exec(); };
    return f;
}

TfrmMigracaoZET::TfrmMigracaoZET(QWidget *pPai, const TPastasPrograma *pPastas)
    : TFrmGenFormMan(pPai), m_pastas(pPastas ? *pPastas : TPastasPrograma::padrao())
{
    setObjectName(s("frmMigracaoZET"));
    setWindowTitle(s("Migração ZET1 - TAVIR"));
    // Stays empty when there is no data module or it has no context; TMigracaoZET is then built
    // without a function to create the model.
    std::function<void(const QString &)> criaModelo;
    if (DM && DM->Contexto()) {
        const TContextoZET *ctx = DM->Contexto();
        criaModelo = TBancoTemporarioMigracao::CriacaoDoModelo(*ctx);
    }
    m_migracao = std::make_unique<TMigracaoZET>(m_pastas, criaModelo);

    auto *geral = new QHBoxLayout(TshDados);
    HTMLStaticText1 = new QTextBrowser(TshDados);
    HTMLStaticText1->setObjectName(s("HTMLStaticText1"));
    HTMLStaticText1->setFrameShape(QFrame::Box);
    HTMLStaticText1->setMaximumWidth(220);
    HTMLStaticText1->setHtml(s("<h3>Atenção!</h3><p>A rotina de migração só estará ativa até 31/07/2016.</p>"
                               "<p>Solicite ao fornecedor do seu programa que passe a gerar os arquivos no formato do ZET II "
                               "(ZET 2012 e Prumo 2012) em lugar do formato do ZET 2003.</p>"));
    geral->addWidget(HTMLStaticText1);
    auto *direita = new QVBoxLayout;
    geral->addLayout(direita, 1);

    grbObrigatoriedade = new QGroupBox(s(" ZET1 (pasta dados) "), TshDados);
    grbObrigatoriedade->setObjectName(s("grbObrigatoriedade"));
    auto *lp = new QHBoxLayout(grbObrigatoriedade);
    edtDiretorio = new QLineEdit(grbObrigatoriedade);
    edtDiretorio->setObjectName(s("edtDiretorio"));
    auto *btn = new QPushButton(s("..."), grbObrigatoriedade);
    btn->setObjectName(s("btnDiretorio"));
    // A cancelled folder dialog returns an empty string, and the path already typed is kept.
    connect(btn, &QPushButton::clicked, this, [this] {
        const QString p = QFileDialog::getExistingDirectory(this, QString(), edtDiretorio->text());
        if (!p.isEmpty())
            edtDiretorio->setText(p);
    });
    lp->addWidget(edtDiretorio, 1);
    lp->addWidget(btn);
    direita->addWidget(grbObrigatoriedade);

    // Builds a single-selection, read-only table over a model. The widths can be set only after
    // setModel, since the header has no sections before it. The text for an empty list appears as
    // tooltip and help, not inside the grid.
    const auto grade = [this](QGroupBox *grupo, const char *nome, TModeloListaZET1 *modelo, const char *vazio) {
        auto *l = new QVBoxLayout(grupo);
        auto *g = new QTableView(grupo);
        g->setObjectName(QString::fromLatin1(nome));
        g->setModel(modelo);
        g->setSelectionBehavior(QAbstractItemView::SelectRows);
        g->setSelectionMode(QAbstractItemView::SingleSelection);
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setToolTip(s(vazio));
        g->setWhatsThis(s(vazio));
        for (int i = 0; i < int(modelo->Colunas.size()); ++i)
            g->setColumnWidth(i, modelo->Colunas[size_t(i)].largura);
        l->addWidget(g);
        return g;
    };
    gbContribuinte = new QGroupBox(s(" Contribuintes "), TshDados);
    gbContribuinte->setObjectName(s("gbContribuinte"));
    ModeloContribuintes = new TModeloListaZET1({{s("Insc_Estadual"), s("Inscrição Estadual"), 100},
                                                {s("CNPJ_MF"), s("CNPJ"), 100},
                                                {s("Nome_Contribuinte"), s("Contribuinte"), 300},
                                                {s("Municipio"), s("Municício"), 100}},
                                               this);
    dbgContribuintes = grade(gbContribuinte, "dbgContribuintes", ModeloContribuintes, "<Nenhum contribuinte para migrar>");
    direita->addWidget(gbContribuinte, 1);
    cxGroupBox1 = new QGroupBox(s(" Movimentos "), TshDados);
    cxGroupBox1->setObjectName(s("cxGroupBox1"));
    ModeloMovimentos = new TModeloListaZET1({{s("INSCRICAOESTADUAL"), s("Inscrição Estadual"), 120},
                                             {s("DATA_INICIAL"), s("Data Inicial"), 70},
                                             {s("DATA_FINAL"), s("Data Final"), 70},
                                             {s("Periodo_Fiscal"), s("Período Fiscal"), 100}},
                                            this);
    dbgMovimentos = grade(cxGroupBox1, "dbgMovimentos", ModeloMovimentos, "<Nenhum movimento encontrado>");
    direita->addWidget(cxGroupBox1, 1);
    // A view gets its selection model from setModel, so these connections must come after both
    // grade calls. With no current row the index is invalid and its row is -1, which both handlers
    // ignore.
    connect(dbgContribuintes->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { escolheContribuinte(i.row()); });
    connect(dbgMovimentos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &i) { escolheMovimento(i.row()); });

    Panel1 = new QWidget(TshDados);
    Panel1->setObjectName(s("Panel1"));
    auto *lb = new QHBoxLayout(Panel1);
    GrpSituacao = new QGroupBox(s("Situação"), Panel1);
    GrpSituacao->setObjectName(s("GrpSituacao"));
    auto *ls = new QVBoxLayout(GrpSituacao);
    lblMensagem = new QLabel(GrpSituacao);
    lblMensagem->setObjectName(s("lblMensagem"));
    Barra = new QProgressBar(GrpSituacao);
    Barra->setObjectName(s("Barra"));
    // A range of 0 to 1 at value 0 draws an empty bar; Qt would show a range of 0 to 0 as a moving
    // busy indicator.
    Barra->setRange(0, 1);
    Barra->setValue(0);
    ls->addWidget(lblMensagem);
    ls->addWidget(Barra);
    lb->addWidget(GrpSituacao, 1);
    GrpTempo = new QGroupBox(s("Tempo"), Panel1);
    GrpTempo->setObjectName(s("GrpTempo"));
    auto *lt = new QHBoxLayout(GrpTempo);
    edtTempoInicio = caixaTempo(GrpTempo, "edtTempoInicio");
    edtTempoFim = caixaTempo(GrpTempo, "edtTempoFim");
    edtTempoGasto = caixaTempo(GrpTempo, "edtTempoGasto");
    for (auto [rotulo, caixa] : {std::pair{"Inicio", edtTempoInicio}, std::pair{"Fim", edtTempoFim}, std::pair{"Gasto", edtTempoGasto}}) {
        lt->addWidget(new QLabel(s(rotulo), GrpTempo));
        lt->addWidget(caixa);
    }
    lb->addWidget(GrpTempo);
    direita->addWidget(Panel1);

    NavItemNovo->setText(s("&Carregar Dados"));
    NavItemAlterar->setText(s("&Migrar Dados"));
    NavItemExcluir->setText(s("&Limpar"));
    NavItemCancelar->setText(s("Cance&lar"));
    NavItemFechar->setText(s("&Fechar"));
    // Hides the generic window's actions that this one has no use for. An action may be null here,
    // hence the test.
    for (QAction *a : {NavItemConfirmar, NavItemRefresh, NavItemPesquisar, NavItemSelecionar, NavItemRetornar, NavItemCopiarChave,
                       NavItemExportarExcell, NavItemExportarCSV, NavPrimeiro, NavAnterior, NavProximo, NavUltimo})
        if (a)
            a->setVisible(false);
    if (GrpOrdemFiltro)
        GrpOrdemFiltro->hide();
    // Nothing is loaded yet, so there is nothing to migrate, clear or cancel; NavItemNovoClick and
    // regulaItens enable these later.
    NavItemAlterar->setEnabled(false);
    NavItemExcluir->setEnabled(false);
    NavItemCancelar->setEnabled(false);

    edtDiretorio->setText(m_migracao->DiretorioGravado());

    // From here on the migration's questions, messages and progress are tied to this window. The
    // callbacks capture this and write to its widgets, so they must not be called once the window
    // is gone.
    TAmbienteMigracao &amb = m_migracao->Ambiente;
    amb.Mensagem = [this](const QString &t) { MessageBox(this, t, s("Migração"), TIconeMensagem::Informacao); };
    amb.Pergunta = [this](const QString &t, const QString &titulo) { return Pergunta(this, t, titulo); };
    amb.EmiteAviso = [] { QApplication::beep(); };
    // Shows a three-button question with the caller's own captions. The answer is found by
    // comparing the clicked caption, not the button's position, so it holds in whatever order
    // buttons() lists them. The three captions must differ: if sim and nao were equal, both would
    // answer Sim. With no clicked button the answer is Cancelar.
    amb.MensagemEscolha = [this](const QString &t, const QString &sim, const QString &nao, const QString &cancelar) {
        TPedidoMensagem p;
        p.texto = t;
        p.titulo = s("Migração");
        p.icone = TIconeMensagem::Pergunta;
        p.botoes = TBotoesMensagem::SimNaoCancelar;
        std::unique_ptr<QMessageBox> caixa = criaMessageBox(this, p);
        const QStringList textos{sim, nao, cancelar};
        int n = 0;
        for (QAbstractButton *b : caixa->buttons())
            if (n < 3) {
                b->setText(textos[n++]);
                b->setFixedWidth(80);
            }
        caixa->setMinimumWidth(500);
        caixa->exec();
        QAbstractButton *clicado = caixa->clickedButton();
        const QString r = clicado ? clicado->text() : cancelar;
        return r == sim ? TEscolhaMigracao::Sim : r == nao ? TEscolhaMigracao::Nao : TEscolhaMigracao::Cancelar;
    };
    // Keeps the range at least 1 and the value inside it: pos 7 of max 5 shows 5, and pos 3 of max
    // 0 shows 1 of 1. Qt would otherwise ignore a value above the maximum.
    amb.Progresso = [this](const QString &t, int pos, int max) {
        lblMensagem->setText(t);
        Barra->setRange(0, std::max(max, 1));
        Barra->setValue(std::min(pos, std::max(max, 1)));
        // The migration holds the interface thread, so the window repaints and a click on Cancelar
        // is delivered only here. This is also why ocupado must have disabled the other actions:
        // their handlers could otherwise run in the middle of Migrar.
        QApplication::processEvents();
    };
    // An empty end time means no update of that box, which keeps what it showed before.
    amb.Tempo = [this](const QString &inicio, const QString &gasto, const QString &fim) {
        edtTempoInicio->setText(inicio);
        edtTempoGasto->setText(gasto);
        if (!fim.isEmpty())
            edtTempoFim->setText(fim);
    };
    // Answers -1 when there is no data module or application context to ask.
    amb.MovimentoAberto = [] {
        return DM && DM->ContextoAplicacao() ? DM->ContextoAplicacao()->DadosMovimento().Movimento : -1;
    };
    // Without a data module nothing can be closed, and the migration is told so by false.
    amb.FecharMovimento = [] {
        if (!DM)
            return false;
        TOperacoesMovimento op(*DM);
        return op.FecharMovimento();
    };
    // Both arguments are ignored; the export is done by the same TMigracaoZET that calls back.
    amb.Exportacao = [this](TSQLConnection &, int) { return m_migracao->ExportaPeriodo(); };
    amb.Relatorio = [this](const QStringList &log, const QString &arquivo) {
        // The report is saved; the program that is ending does not wait on its window.
        if (encerramentoPedido())
            return;
        const QString versao = DM ? DM->FileInfo.GetFileVersion() : QCoreApplication::applicationVersion();
        // The dialog lives on the stack, so frmInconsistenciasMigracao is valid only during
        // MostraRelatorio and is set back to null right after. A replacement for MostraRelatorio
        // must not keep the reference.
        TfrmInconsistenciasMigracao d(this, log, arquivo, m_migracao->ArquivoTextoGerado, versao, m_migracao->EstaMigrandoInventario);
        frmInconsistenciasMigracao = &d;
        MostraRelatorio()(d);
        frmInconsistenciasMigracao = nullptr;
    };
}

TfrmMigracaoZET::~TfrmMigracaoZET() = default;

TDataSet *TfrmMigracaoZET::dataSetDaEntrada(const TConfigForm &) { return semDados(); }

// Creates the stand-by dataset on the first call and returns the same one later. It gets a single
// ID column because the fields must be defined before CreateDataSet; the Active test keeps that
// column from being added twice. The window owns it, so callers must not delete it.
TDataSet *TfrmMigracaoZET::semDados()
{
    if (!m_semDados.Active()) {
        m_semDados.FieldDefs().Add(QStringLiteral("ID"), TFieldType::ftInteger);
        m_semDados.CreateDataSet();
    }
    return &m_semDados;
}

// Derives the actions' state from m_carregado and PodeLimpar, for a window at rest. With nothing
// loaded, only loading and closing are enabled.
void TfrmMigracaoZET::regulaItens()
{
    NavItemNovo->setEnabled(true);
    NavItemAlterar->setEnabled(m_carregado);
    NavItemExcluir->setEnabled(m_carregado && m_migracao->PodeLimpar());
    NavItemCancelar->setEnabled(false);
    NavItemFechar->setEnabled(true);
    for (QAction *a : {NavItemConfirmar, NavItemRefresh})
        a->setVisible(false);
}

void TfrmMigracaoZET::showEvent(QShowEvent *e)
{
    // The dataset must be bound before the base class handles the event. regulaItens comes after
    // it, so that this window's own action states are the ones that remain.
    if (!DataSetEditado())
        ligaDataSet(semDados());
    TFrmGenFormMan::showEvent(e);
    regulaItens();
    if (PgcPage && TshPesquisa)
        PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    if (PgcPage && TshDados)
        PgcPage->setCurrentWidget(TshDados);
}

// Whether clearing is possible is asked again with each reading of the periods, as the answer may
// change along with the lists.
void TfrmMigracaoZET::releMovimentos()
{
    ModeloMovimentos->le(m_migracao->cdsMovimentos);
    NavItemExcluir->setEnabled(m_migracao->PodeLimpar());
}

void TfrmMigracaoZET::NavItemNovoClick()
{
    // A failed or refused load leaves the grids, the actions and m_carregado as they were.
    if (!m_migracao->CarregaDados(edtDiretorio->text()))
        return;
    m_carregado = true;
    ModeloContribuintes->le(m_migracao->cdsContribuintes);
    // Must precede releMovimentos, which copies cdsMovimentos as this call leaves it.
    m_migracao->SegueContribuinte();
    releMovimentos();
    NavItemAlterar->setEnabled(true);
    // The reset in le left no current row. Setting row 0 fires currentRowChanged and so runs
    // escolheContribuinte(0); an empty list has no row to choose.
    if (ModeloContribuintes->rowCount() > 0)
        dbgContribuintes->setCurrentIndex(ModeloContribuintes->index(0, 0));
}

void TfrmMigracaoZET::escolheContribuinte(int pLinha)
{
    TClientDataSet &c = m_migracao->cdsContribuintes;
    if (!c.Active() || pLinha < 0 || pLinha >= c.RecordCount())
        return;
    // Grid rows count from 0 and records from 1, so row 0 is record 1. With 3 records, row 3 is
    // already turned away above. The match holds because le copied the records in dataset order.
    c.setRecNo(pLinha + 1);
    m_migracao->SegueContribuinte();
    releMovimentos();
}

// Moves only the dataset's cursor; no grid depends on the chosen period, so nothing is read again.
void TfrmMigracaoZET::escolheMovimento(int pLinha)
{
    TClientDataSet &m = m_migracao->cdsMovimentos;
    if (m.Active() && pLinha >= 0 && pLinha < m.RecordCount())
        m.setRecNo(pLinha + 1);
}

// Drops the loaded data and returns to the state before loading. The folder's path stays in its
// box, ready for another load.
void TfrmMigracaoZET::NavItemExcluirClick()
{
    m_migracao->Limpar();
    m_carregado = false;
    ModeloContribuintes->limpa();
    ModeloMovimentos->limpa();
    NavItemNovo->setEnabled(true);
    NavItemAlterar->setEnabled(false);
    NavItemExcluir->setEnabled(false);
    edtDiretorio->setEnabled(true);
}

// Runs nested inside Migrar, through the progress callback's processEvents. It only asks for the
// stop; the grids and actions are restored by NavItemAlterarClick once Migrar returns.
void TfrmMigracaoZET::NavItemCancelarClick()
{
    m_migracao->MensagemProcessamento = false;
    m_migracao->Cancelar();
}

// Calls must come in pairs, since Qt stacks override cursors: a second true without its false
// would leave the wait cursor on. With false it enables the four actions regardless of what is
// loaded, so regulaItens has to follow.
void TfrmMigracaoZET::ocupado(bool pOcupado)
{
    NavItemCancelar->setEnabled(pOcupado);
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemFechar})
        a->setEnabled(!pOcupado);
    for (QWidget *w : {static_cast<QWidget *>(dbgContribuintes), static_cast<QWidget *>(dbgMovimentos),
                       static_cast<QWidget *>(edtDiretorio)})
        w->setEnabled(!pOcupado);
    if (pOcupado)
        QApplication::setOverrideCursor(Qt::WaitCursor);
    else
        QApplication::restoreOverrideCursor();
}

void TfrmMigracaoZET::NavItemAlterarClick()
{
    if (!m_carregado)
        return;
    // Taken before the run, because reading the grid again below clears its current row. It is -1
    // when no taxpayer was chosen.
    const int linha = dbgContribuintes->currentIndex().row();
    ocupado(true);
    // Handed over anew before each run, so the migration works with the data module's present
    // values; without one it gets null pointers and an empty rules folder.
    m_migracao->mdtCFOP = DM ? DM->mdtCFOP : nullptr;
    m_migracao->mdtNCM = DM ? DM->mdtNCM : nullptr;
    m_migracao->Contexto = DM ? DM->Contexto() : nullptr;
    m_migracao->PastaRegras = DM ? DM->DiretorioRegras : QString();
    m_migracao->Migrar();
    ocupado(false);
    if (m_migracao->Interrompida())
        lblMensagem->setText(migracaoInterrompida());
    else
        lblMensagem->clear();
    Barra->setValue(0);
    // The grids follow the lists again, on the taxpayer that was migrated.
    ModeloContribuintes->le(m_migracao->cdsContribuintes);
    // Covers the case of no chosen row as well: the periods are brought in line with the
    // taxpayers' current record before they are read.
    m_migracao->SegueContribuinte();
    releMovimentos();
    if (linha >= 0 && linha < ModeloContribuintes->rowCount()) {
        dbgContribuintes->setCurrentIndex(ModeloContribuintes->index(linha, 0));
        // Called directly too, so that the record and its periods follow the row even if
        // setCurrentIndex raised no change of row.
        escolheContribuinte(linha);
    }
    // Last on purpose: it corrects the actions that ocupado(false) enabled without conditions,
    // such as clearing when PodeLimpar says no.
    regulaItens();
}

} // namespace tavir
