// The conclusion window of the open period: the states written, the notice, the three stages of
// the run (generation, signing and media, recording) and the export's critiques.

#include "webservices/ui/frm_assinatura.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "forms/framework/msg_espera.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/processes/sinal_encerramento.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/mostra_acao.h"
#include "reading/arquivo_gerado.h"
#include "webservices/ui/conclusao_periodo.h"
#include "webservices/ui/frm_transmissao.h"
#include "webservices/ui/parametros_assinatura.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIdentityProxyModel>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The literals hold accented text in UTF-8, so they are decoded explicitly.
QString faTxt(const char *p)
{
    return QString::fromUtf8(p);
}

//! The states grid: "Reassinar" as a check box on CHECKASSINAR ("S"/"N"); the own state's row
//! cannot be unticked.
class TModeloUFAssinatura : public QIdentityProxyModel
{
public:
    // Keeps the source typed as well as setting it as the source model, because fieldAt() and
    // setCurrentRow() are needed later. The list must be the data set the source shows, since
    // setData() edits it directly.
    TModeloUFAssinatura(TDataSetTableModel *pFonte, TClientDataSet &pLista, QObject *pPai)
        : QIdentityProxyModel(pPai), m_fonte(pFonte), m_lista(pLista)
    {
        setSourceModel(pFonte);
    }

    // Looks at the column alone. An identity proxy keeps the source's column numbers, and moving a
    // header section changes only the visual order, so the test still holds after "Reassinar" is
    // moved to the front.
    bool ehReassinar(const QModelIndex &pIndice) const
    {
        const TField *f = m_fonte->fieldAt(pIndice.column());
        return f && f->FieldName().compare(QLatin1String("CHECKASSINAR"), Qt::CaseInsensitive) == 0;
    }

    QVariant data(const QModelIndex &pIndice, int pPapel) const override
    {
        if (ehReassinar(pIndice)) {
            // Asks the base class, not this override, which returns nothing for the display role
            // of this column. Anything other than "S", including an empty value, counts as
            // unticked.
            const bool marcado = QIdentityProxyModel::data(pIndice, Qt::DisplayRole).toString().trimmed() == QLatin1String("S");
            if (pPapel == Qt::CheckStateRole)
                return marcado ? Qt::Checked : Qt::Unchecked;
            // Suppresses the raw "S" or "N", leaving the check box alone in the cell.
            if (pPapel == Qt::DisplayRole || pPapel == Qt::EditRole)
                return QVariant();
        }
        return QIdentityProxyModel::data(pIndice, pPapel);
    }

    Qt::ItemFlags flags(const QModelIndex &pIndice) const override
    {
        if (ehReassinar(pIndice))
            return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable;
        // All other columns lose the editable flag, whatever the source model allows.
        return QIdentityProxyModel::flags(pIndice) & ~Qt::ItemIsEditable;
    }

    // Writes the tick to the data set. setCurrentRow() is tested last, so the cursor moves only
    // for a real tick; it has to move, because FieldByName() works on the current record and would
    // otherwise change another state's row.
    bool setData(const QModelIndex &pIndice, const QVariant &pValor, int pPapel) override
    {
        if (!ehReassinar(pIndice) || pPapel != Qt::CheckStateRole || !m_fonte->setCurrentRow(pIndice.row()))
            return false;
        const bool marcar = pValor.toInt() == Qt::Checked;
        // The own state is always signed: unticking it is undone at once.
        const bool origem = m_lista.FieldByName(QStringLiteral("UFORIGEM")).AsString().trimmed() == QLatin1String("S");
        m_lista.Edit();
        // Unticking a row whose UFORIGEM is "S" gives marcar false and origem true, so "S" is
        // written back; on another row the same click writes "N".
        m_lista.FieldByName(QStringLiteral("CHECKASSINAR")).setAsString(marcar || origem ? QStringLiteral("S") : QStringLiteral("N"));
        m_lista.Post();
        // Sent even when the value ends up unchanged, so the view redraws the box from the stored
        // value.
        emit dataChanged(pIndice, pIndice, {Qt::CheckStateRole});
        return true;
    }

private:
    TDataSetTableModel *m_fonte;
    TClientDataSet &m_lista;
};

} // namespace

bool TFrmAssinatura::registroEhDoIndice(const QString &pIdRegistro)
{
    // The qualification is needed: inside the class the plain name finds this member, which would
    // call itself without end.
    return tavir::registroEhDoIndice(pIdRegistro);
}

// Returns a reference to one shared slot, so assigning to the result installs the callback for all
// instances. It is empty until then, and callers test it first.
std::function<void()> &TFrmAssinatura::AtualizaJanelaPrincipal()
{
    static std::function<void()> f;
    return f;
}

// Same shared slot pattern, here for the text that announces the signing time.
std::function<void(const QString &)> &TFrmAssinatura::BarraStatusAssinatura()
{
    static std::function<void(const QString &)> f;
    return f;
}

// Builds the page in display order, then hides the inherited editing items and wires the run's
// callbacks. m_conclusao must exist before the callbacks are set, hence its place in the
// initialiser list.
TFrmAssinatura::TFrmAssinatura(TDM &pDM, TDMConsultasPesquisa &pConsultas, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), m_dm(pDM), m_consultas(pConsultas),
      m_conclusao(std::make_unique<TConclusaoPeriodo>(pDM, pConsultas))
{
    setObjectName(QStringLiteral("FrmAssinatura"));
    setWindowTitle(faTxt("Geração de Arquivo ZET"));
    // An existing layout on the page is reused through an unchecked cast, so it has to be a
    // QBoxLayout.
    auto *l = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);

    const auto acao = [this](const char *nome, const QString &texto, const QKeySequence &atalho) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        if (!atalho.isEmpty())
            a->setShortcut(atalho);
        return a;
    };
    NavItemIniciarProcessamento = acao("NavItemIniciarProcessamento", faTxt("&Iniciar processamento"), QKeySequence(Qt::ALT | Qt::Key_I));
    NavItemImprimirCriticas = acao("NavItemImprimirCriticasTrans", faTxt("Imprimir &Críticas"), QKeySequence(Qt::ALT | Qt::Key_C));
    NavItemExportarExcel = acao("NavItemExportarExcelTrans", faTxt("E&xportar Excel"), {});
    NavItemExportarCSVCriticas = acao("NavItemExportarCSVTrans", faTxt("Ex&portar CSV"), QKeySequence(Qt::ALT | Qt::Key_P));
    connect(NavItemIniciarProcessamento, &QAction::triggered, this, [this] { NavItemIniciarProcessamentoClick(); });
    // The critique items hand over to the export's list.
    connect(NavItemImprimirCriticas, &QAction::triggered, this, [this] {
        // Without an export form there is no list to hand over to, and the click does nothing.
        if (TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico())
            f->NavItemImprimirCriticasClick(NavItemImprimirCriticas);
    });
    connect(NavItemExportarExcel, &QAction::triggered, this, [] {
        if (TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico())
            f->NavItemExportarExcellClick();
    });
    connect(NavItemExportarCSVCriticas, &QAction::triggered, this, [] {
        if (TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico())
            f->NavItemExportarCSVClick();
    });
    // Opened as menu entry 17 the group reads "Assinatura".
    auto *grupo = new QGroupBox(faTxt("Assinatura"), this);
    grupo->setObjectName(QStringLiteral("GrpAssinatura"));
    auto *barra = new QHBoxLayout(grupo);
    for (QAction *a : {NavItemIniciarProcessamento, NavItemImprimirCriticas, NavItemExportarExcel, NavItemExportarCSVCriticas}) {
        auto *b = new QToolButton(grupo);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        barra->addWidget(b);
    }
    barra->addStretch(1);
    // Index 1 puts the group after the first item of the window's layout; if that layout is not a
    // box layout, the group goes on the data page.
    if (auto *raiz = qobject_cast<QBoxLayout *>(layout()))
        raiz->insertWidget(1, grupo);
    else
        l->addWidget(grupo);

    // The document.
    Documento = std::make_unique<TQuadroDocumento>(TshDados);
    l->addWidget(Documento->grupo);

    // The states.
    grdUF = new QTableView(TshDados);
    grdUF->setObjectName(QStringLiteral("grdUF"));
    grdUF->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdUF->setSelectionMode(QAbstractItemView::SingleSelection);
    grdUF->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The data source is bound before the models are built on it; both models are children of the
    // grid and go with it.
    m_dtsUF.setDataSet(&m_consultas.cdsMovimentoSubstituto);
    auto *fonte = new TDataSetTableModel(&m_dtsUF, grdUF);
    grdUF->setModel(new TModeloUFAssinatura(fonte, m_consultas.cdsMovimentoSubstituto, grdUF));
    grdUF->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grdUF->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(grdUF, 1);

    // The notice, the export's progress, the stages and the media's folder.
    lblAviso = new QLabel(TshDados);
    lblAviso->setObjectName(QStringLiteral("lblAviso"));
    lblAviso->setWordWrap(true);
    l->addWidget(lblAviso);
    GrpGeracao = new QGroupBox(TshDados);
    GrpGeracao->setObjectName(QStringLiteral("GrpGeracao"));
    new QVBoxLayout(GrpGeracao);
    l->addWidget(GrpGeracao);
    // The row index is the stage number passed to estagio(), so the count here, the range test
    // there and the loop in escondeEstagios() must agree.
    for (int i = 0; i < 3; ++i) {
        auto *linha = new QHBoxLayout;
        imgEstagioOk[i] = new QLabel(TshDados);
        imgEstagioOk[i]->setObjectName(QStringLiteral("imgEstagioOk%1").arg(i));
        imgEstagioOk[i]->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
        imgEstagioErro[i] = new QLabel(TshDados);
        imgEstagioErro[i]->setObjectName(QStringLiteral("imgEstagioErro%1").arg(i));
        imgEstagioErro[i]->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
        lblEstagio[i] = new QLabel(TshDados);
        lblEstagio[i]->setObjectName(QStringLiteral("lblEstagio%1").arg(i));
        linha->addWidget(imgEstagioOk[i]);
        linha->addWidget(imgEstagioErro[i]);
        linha->addWidget(lblEstagio[i], 1);
        l->addLayout(linha);
    }
    lblMidia = new QLabel(TshDados);
    lblMidia->setObjectName(QStringLiteral("lblMidia"));
    l->addWidget(lblMidia);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    l->addWidget(StatusBar);
    escondeEstagios();
    lblMidia->hide();

    // Only the own group: no editing, no search page.
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavPrimeiro, NavAnterior, NavProximo, NavUltimo,
                       NavItemExportarExcell, NavItemExportarCSV})
        mostraAcao(a, false);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setTabText(PgcPage->indexOf(TshDados), faTxt("Dados"));
    // The validation tab may be absent, which is why its uses in this window are guarded.
    if (Edicao.TshErrosValidacao)
        PgcPage->setTabText(PgcPage->indexOf(Edicao.TshErrosValidacao), faTxt("Erros Validação"));
    connect(PgcPage, &QTabWidget::currentChanged, this, [this] { atualizaItens(); });

    // Copied again when a run starts, because the member can change after construction.
    m_conclusao->SiglaSistema = SiglaSistema;
    m_conclusao->GrupoGeracao = GrpGeracao;
    m_conclusao->AbaErros = Edicao.TshErrosValidacao;
    // The lambdas capture this without a guard; the form owns m_conclusao.
    m_conclusao->OnEstagio = [this](int e, bool ok, const QString &t) { estagio(e, ok, t); };
    m_conclusao->OnStatus = [this](const QString &t) { status(t); };
    m_conclusao->OnEspera = [](const QString &t) { TfrmMsgEsperaContextoValidacao::ShowMsgEspera(t); };
    // Called once the opening questions are passed, so refusing them leaves the last run's
    // indicators in view. What it disables is enabled again after executa() returns, not here.
    m_conclusao->OnInicio = [this] {
        NavItemIniciarProcessamento->setEnabled(false);
        NavItemFechar->setEnabled(false);
        if (Edicao.TshErrosValidacao)
            PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
        PgcPage->setCurrentWidget(TshDados);
        escondeEstagios();
    };

    // A one-field, in-memory data set without rows gives the base form something to be linked to,
    // as this window edits no table of its own.
    m_semTabela.FieldDefs().Add(QStringLiteral("MOVIMENTO"), TFieldType::ftInteger);
    m_semTabela.CreateDataSet();
    ligaDataSet(&m_semTabela);
}

// The body runs before the members and the base class's widgets are destroyed, so the export is
// released while its progress group still exists, and the grid's source lets go of the list first.
TFrmAssinatura::~TFrmAssinatura()
{
    liberaExportacao();
    m_dtsUF.setDataSet(nullptr);
}

// Takes over lifetime only. m_consultas is a reference bound in the constructor and is not changed
// here, so the object passed has to be the one the constructor received.
void TFrmAssinatura::adotaConsultas(std::unique_ptr<TDMConsultasPesquisa> pConsultas)
{
    m_consultasProprias = std::move(pConsultas);
}

void TFrmAssinatura::liberaExportacao()
{
    if (m_conclusao)
        m_conclusao->liberaExportacao();
}

void TFrmAssinatura::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    // Runs on each show event, not just the first, so the list and labels are read again whenever
    // the window comes back.
    FormShow();
}

void TFrmAssinatura::closeEvent(QCloseEvent *e)
{
    // Events are still processed during a run, so a close request can arrive in the middle of
    // executa(); it is refused until the run ends.
    if (m_executando) {
        e->ignore();
        return;
    }
    TFrmGenFormManEdit::closeEvent(e);
    // The export's work of a failed run goes with the window.
    if (e->isAccepted())
        liberaExportacao();
}

// Opens the substitute states of the open period and sets which columns show. It starts by closing
// the list, because it is called again on later shows and the parameters must take effect.
void TFrmAssinatura::abreLista()
{
    TClientDataSet &lista = m_consultas.cdsMovimentoSubstituto;
    lista.Close();
    // Every parameter receives the period's number, so the query cannot have a parameter with
    // another meaning.
    for (int i = 0; i < lista.Params().Count(); ++i)
        lista.Params().Items(i).setValue(FbValue(m_dm.MovimentoAberto()));
    lista.Open();
    // With no substitute states the list is left closed and the column setup is skipped.
    if (lista.RecordCount() == 0) {
        lista.Close();
        return;
    }
    // "Reassinar" and the two times only when a substitute state was already delivered.
    const bool transmitida = TFrmTransmissao::ExisteUfSubJahTransmitida(m_dm);
    for (int i = 0; i < lista.FieldCount(); ++i) {
        TField &c = lista.Fields(i);
        const QString n = c.FieldName().toUpper();
        if (n == QLatin1String("CHECKASSINAR")) {
            c.setDisplayLabel(faTxt("Reassinar"));
            c.setVisible(transmitida);
        } else if (n == QLatin1String("T121_UF")) {
            c.setDisplayLabel(faTxt("UF"));
        } else if (n == QLatin1String("T121_IE_ST")) {
            c.setDisplayLabel(faTxt("IE"));
        } else if (n == QLatin1String("DATAHORA_GERACAO")) {
            c.setDisplayLabel(faTxt("Data Geração"));
            c.setVisible(transmitida);
        } else if (n == QLatin1String("DATAHORA_TRANSMISSAO")) {
            c.setDisplayLabel(faTxt("Data Transmissão"));
            c.setVisible(transmitida);
        } else {
            // Hiding affects display only: UFORIGEM stays out of the grid, yet setData() still
            // reads it by name.
            c.setVisible(false);
        }
    }
    // The grid takes the columns as now shown.
    m_dtsUF.setDataSet(nullptr);
    m_dtsUF.setDataSet(&lista);
    // "Reassinar" leads.
    QHeaderView *cabecalho = grdUF->horizontalHeader();
    // The column is found by its label; if none carries it, nothing moves. moveSection() takes
    // visual positions, hence the conversion from the logical index.
    for (int c = 0; c < grdUF->model()->columnCount(); ++c)
        if (grdUF->model()->headerData(c, Qt::Horizontal).toString() == faTxt("Reassinar"))
            cabecalho->moveSection(cabecalho->visualIndex(c), 0);
    lista.First();
}

void TFrmAssinatura::preencheRotulos()
{
    const TRotulosDocumento r = rotulosDocumento(m_dm);
    Documento->preenche(r);
    PeriodoMidia = r.PeriodoMidia;
}

void TFrmAssinatura::FormShow()
{
    abreLista();
    preencheRotulos();
    const TClientDataSet &transmissoes = m_dm.cdsTraM;
    // Active() is tested first, so IsEmpty() is asked only of an open data set.
    lblAviso->setText(textoAvisoConclusao(SiglaSistema, transmissoes.Active() && !transmissoes.IsEmpty()));
    // After a failed export the tab stays, so its critiques remain reachable when the window is
    // shown again.
    if (Edicao.TshErrosValidacao && !m_conclusao->ExportacaoFalhou())
        PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
    PgcPage->setCurrentWidget(TshDados);
    atualizaItens();
    // The document's labels are read only: shown as such, not greyed with the edit controls.
    for (auto *g : TshDados->findChildren<QGroupBox *>())
        g->setEnabled(true);
}

// Gives 0 when there is no export form, which atualizaItens() treats like an empty list.
int TFrmAssinatura::QtdCriticas() const
{
    const TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico();
    return f ? int(f->dmCriticas().size()) : 0;
}

// The critique items need three things at once: the validation tab in front, a failed export and
// at least one critique. With 3 critiques but "Dados" in front they stay hidden and the start item
// shows; switching tabs reverses that.
void TFrmAssinatura::atualizaItens()
{
    const bool naAba = Edicao.TshErrosValidacao && PgcPage->currentWidget() == Edicao.TshErrosValidacao;
    const bool temCriticas = naAba && m_conclusao->ExportacaoFalhou() && QtdCriticas() > 0;
    for (QAction *a : {NavItemImprimirCriticas, NavItemExportarExcel, NavItemExportarCSVCriticas}) {
        mostraAcao(a, temCriticas);
        a->setEnabled(temCriticas);
    }
    mostraAcao(NavItemIniciarProcessamento, PgcPage->currentWidget() == TshDados);
}

void TFrmAssinatura::escondeEstagios()
{
    for (int i = 0; i < 3; ++i)
        for (QWidget *w : {static_cast<QWidget *>(imgEstagioOk[i]), static_cast<QWidget *>(imgEstagioErro[i]),
                           static_cast<QWidget *>(lblEstagio[i])})
            w->hide();
}

void TFrmAssinatura::status(const QString &pTexto)
{
    StatusBar->showMessage(pTexto);
    // executa() holds the UI thread, so without this the message would not be painted. User input
    // is left out, so clicks are not handled in the middle of a stage.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Shows a stage's result and remembers why the run failed. It also serves the exception handler of
// the start action, so it may be called after the run has already reported a failure.
void TFrmAssinatura::estagio(int pEstagio, bool pOk, const QString &pTexto)
{
    if (pEstagio < 0 || pEstagio > 2)
        return;
    // The first failure is kept. If signing reports stage 1 and an exception then adds stage 2,
    // the final box still speaks of a document not signed.
    if (!pOk && m_estagioFalho < 0) {
        m_estagioFalho = pEstagio;
        m_motivoFalha = pTexto;
    }
    status(pTexto);
    lblEstagio[pEstagio]->setText(pTexto);
    lblEstagio[pEstagio]->show();
    imgEstagioOk[pEstagio]->setVisible(pOk);
    imgEstagioErro[pEstagio]->setVisible(!pOk);
    lblEstagio[pEstagio]->raise();
    // The media are built: where they are.
    if (pEstagio == 1 && pOk && SiglaSistema == QLatin1String("TAVIR")) {
        lblMidia->setText(faTxt("Os arquivos ") + SiglaSistema + faTxt(" são gravados em: ") + m_dm.Pastas().dados +
                          QStringLiteral("/MidiaTAVIR"));
        lblMidia->show();
    }
    // A failed export lists its critiques.
    if (pEstagio == 0 && !pOk && m_conclusao->ExportacaoFalhou() && Edicao.TshErrosValidacao) {
        PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), true);
        PgcPage->setCurrentWidget(Edicao.TshErrosValidacao);
    }
    // Called explicitly because currentChanged is not emitted when the tab was already in front,
    // while the number of critiques may have changed.
    atualizaItens();
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

void TFrmAssinatura::NavItemIniciarProcessamentoClick()
{
    // A second trigger while a run is in progress is dropped.
    if (m_executando)
        return;
    m_executando = true;
    m_concluiu = false;
    // -1 means no failure noted yet; estagio() stores a stage only while this is negative, so it
    // must be reset for each run.
    m_estagioFalho = -1;
    m_motivoFalha.clear();
    // The ticks must not change while the run is using them.
    grdUF->setEnabled(false);
    m_conclusao->SiglaSistema = SiglaSistema;
    try {
        // A request to end waits for the run to stop between its stages.
        const TTrabalhoEmCurso trabalho;
        m_concluiu = m_conclusao->executa();
    } catch (const std::exception &e) {
        // The run's own cleanup has removed its files; the message is the stage's.
        estagio(2, false, mensagemDe(e));
    }
    // An unsigned run leaves AssinadoEm() empty, and then nothing is announced.
    if (m_concluiu && !m_conclusao->AssinadoEm().isEmpty() && BarraStatusAssinatura())
        BarraStatusAssinatura()(faTxt("Assinado: ") + m_conclusao->AssinadoEm());
    // The main window follows the period's state on every path.
    if (AtualizaJanelaPrincipal())
        AtualizaJanelaPrincipal()();
    // Done unconditionally, since a run can end before OnInicio disabled anything as well as
    // after.
    NavItemFechar->setEnabled(true);
    grdUF->setEnabled(true);
    NavItemIniciarProcessamento->setEnabled(true);
    // The run's cleanup leaves its own wait message up, so it is hidden here, before any message
    // box opens.
    TfrmMsgEsperaContextoValidacao::HideMsgEspera();
    // Must come before close() below: closeEvent() ignores the request while this is true.
    m_executando = false;
    // The program is ending: no box to hold it up.
    if (encerramentoPedido())
        return;
    // A run that did not end is said as such, with its reason, once.
    if (m_concluiu) {
        MessageBox(this, faTxt("Processo finalizado!"), QString(), TIconeMensagem::Informacao);
        close();
        return;
    }
    // Only stage 1 counts as a signing failure; 0, 2 and -1 all give the "not generated" wording.
    const bool assinatura = m_estagioFalho == 1;
    QString motivo = m_motivoFalha.trimmed();
    // Covers runs that end without a stage notice, such as the stored checksum failure, where
    // m_estagioFalho is still -1.
    if (motivo.isEmpty())
        motivo = faTxt("O processo não foi concluído.");
    MessageBox(this,
               (assinatura ? faTxt("O documento não foi assinado.") : faTxt("O documento não foi gerado.")) +
                   QStringLiteral("\r\r") + motivo,
               assinatura ? faTxt("Documento não assinado") : faTxt("Documento não gerado"), TIconeMensagem::Aviso);
}

} // namespace tavir
