// The delivery window of the open period: the states' list with their statuses, the checks before
// a run, the update check, the transmission and the receipts.

#include "webservices/ui/frm_transmissao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_consultas_pesquisa.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/framework/msg_espera.h"
#include "generation/ui/frm_gerar_arq_txt.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/paths/app_paths.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/mostra_acao.h"
#include "webservices/configuracao_uf.h"
#include "webservices/transmissao.h"
#include "webservices/transmissao_rux.h"
#include "webservices/ui/frm_atualizar_tavir.h"
#include "webservices/ui/frm_identificacao_contribuinte.h"

#include <QApplication>
#include <QTimer>
#include <QDir>
#include <QFile>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QStatusBar>
#include <QStyle>
#include <QTabWidget>
#include <QTableView>
#include <QToolButton>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The literals hold accented Portuguese text as UTF-8 bytes. Read as Latin-1, a two-byte letter
// such as "ã" would show as two wrong characters.
QString ftTxt(const char *p)
{
    return QString::fromUtf8(p);
}

// The table is built on the first call and kept. Blanks around the code are dropped, so " 2 "
// gives "Retificador"; an unknown or empty code gives an empty text and so a blank label.
QString ftFinalidade(const QString &pCodigo)
{
    static const QHash<QString, QString> kTextos = {
        {QStringLiteral("0"), ftTxt("Original")},
        {QStringLiteral("1"), ftTxt("Substituto")},
        {QStringLiteral("2"), ftTxt("Retificador")},
        {QStringLiteral("6"), ftTxt("Requerido por intimação específica (original)")},
        {QStringLiteral("7"), ftTxt("Requerido por intimação específica (substituto)")},
        {QStringLiteral("8"), ftTxt("Requerido por ato publicado no Diário Oficial (original)")},
        {QStringLiteral("9"), ftTxt("Requerido por ato publicado no Diário Oficial (substituto)")},
    };
    return kTextos.value(pCodigo.trimmed());
}

// Note the sense of the indicator: "0" means that there is data and "1" that there is none. Other
// values, the empty one included, give an empty text.
QString ftConteudo(const QString &pIndicador)
{
    if (pIndicador.trimmed() == QLatin1String("0"))
        return ftTxt("Com dados informados");
    if (pIndicador.trimmed() == QLatin1String("1"))
        return ftTxt("Sem dados informados");
    return QString();
}

// Drops punctuation and blanks and keeps the order of the rest: "12.345-6/A" becomes "123456A".
QString ftApenasLetrasEDigitos(const QString &pTexto)
{
    QString s;
    for (QChar c : pTexto)
        if (c.isLetterOrNumber())
            s += c;
    return s;
}

} // namespace

// One function for all windows of this class, returned by reference so that the caller can assign
// it. While it is empty, verificaAtualizacaoPadrao uses a default TServicosAtualizacao.
std::function<TServicosAtualizacao()> &TFrmTransmissao::ServicosAtualizacao()
{
    static std::function<TServicosAtualizacao()> f;
    return f;
}

// Shared by all windows and set from outside by assigning to the returned reference. While it is
// empty, a run ends without printing a receipt.
std::function<void()> &TFrmTransmissao::ImprimirRecibo()
{
    static std::function<void()> f;
    return f;
}

// pTransmitida counts only for "T" and "W"; "N" gives the same text either way. Another code gives
// an empty text, which escreveSituacoesIniciais takes as "leave the row as it is". For example, "
// w " with false gives "Pendente!".
QString TFrmTransmissao::situacaoInicial(const QString &pMecanismo, bool pTransmitida)
{
    const QString m = pMecanismo.trimmed().toUpper();
    if (m == QLatin1String("T"))
        return pTransmitida ? ftTxt("Já transmitida via RUX.") : ftTxt("Será enviada via RUX!");
    if (m == QLatin1String("N"))
        return ftTxt("Esta UF dispensou apresentação da DeSTDA");
    if (m == QLatin1String("W"))
        return pTransmitida ? ftTxt("Já transmitida!") : ftTxt("Pendente!");
    return QString();
}

// Only builds the window; the rows and labels are filled by FormShow each time the window is
// shown. The form works on pDM and pConsultas for its whole life, so both must outlive it, or
// pConsultas be handed over through adotaConsultas.
TFrmTransmissao::TFrmTransmissao(TDM &pDM, TDMConsultasPesquisa &pConsultas, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), m_dm(pDM), m_consultas(pConsultas)
{
    setObjectName(QStringLiteral("FrmTransmissao"));
    setWindowTitle(ftTxt("Geração de Arquivo TAVIR"));
    // A widget takes only one layout, so one already on the page is reused. The cast is not
    // checked at run time: that layout must be a QBoxLayout, because the grid is added below with
    // a stretch factor.
    auto *l = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);

    // The navigation group "Transmissão".
    const auto acao = [this](const char *nome, const QString &texto, const QKeySequence &atalho) {
        auto *a = new QAction(texto, this);
        a->setObjectName(QLatin1String(nome));
        if (!atalho.isEmpty())
            a->setShortcut(atalho);
        return a;
    };
    NavItemIniciarProcessamento = acao("NavItemIniciarProcessamento", ftTxt("&Iniciar processamento"), QKeySequence(Qt::ALT | Qt::Key_I));
    NavItemImprimirCriticas = acao("NavItemImprimirCriticasTrans", ftTxt("Imprimir &Críticas"), QKeySequence(Qt::ALT | Qt::Key_C));
    NavItemExportarExcel = acao("NavItemExportarExcelTrans", ftTxt("E&xportar Excel"), {});
    NavItemExportarCSVCriticas = acao("NavItemExportarCSVTrans", ftTxt("Ex&portar CSV"), QKeySequence(Qt::ALT | Qt::Key_P));
    connect(NavItemIniciarProcessamento, &QAction::triggered, this, [this] { NavItemIniciarProcessamentoClick(); });
    // The critique items hand over to the export's critique list, when an export left one.
    QtdCriticas = [] {
        const TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico();
        return f ? int(f->dmCriticas().size()) : 0;
    };
    ImprimirCriticas = [](QObject *pSender) {
        if (TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico())
            f->NavItemImprimirCriticasClick(pSender);
    };
    ExportarCriticasExcel = [](QObject *) {
        if (TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico())
            f->NavItemExportarExcellClick();
    };
    ExportarCriticasCSV = [](QObject *) {
        if (TFrmGerarArqTXT *f = TFrmGerarArqTXT::FormAutomatico())
            f->NavItemExportarCSVClick();
    };
    // The handler reads the member at the moment of the click, so a function assigned after
    // construction is the one used, and an empty one makes the click do nothing.
    connect(NavItemImprimirCriticas, &QAction::triggered, this, [this] {
        if (ImprimirCriticas)
            ImprimirCriticas(NavItemImprimirCriticas);
    });
    connect(NavItemExportarExcel, &QAction::triggered, this, [this] {
        if (ExportarCriticasExcel)
            ExportarCriticasExcel(NavItemExportarExcel);
    });
    connect(NavItemExportarCSVCriticas, &QAction::triggered, this, [this] {
        if (ExportarCriticasCSV)
            ExportarCriticasCSV(NavItemExportarCSVCriticas);
    });
    auto *grupo = new QGroupBox(ftTxt("Transmissão"), TshDados);
    grupo->setObjectName(QStringLiteral("GrpTransmissao"));
    auto *barra = new QHBoxLayout(grupo);
    for (QAction *a : {NavItemIniciarProcessamento, NavItemImprimirCriticas, NavItemExportarExcel, NavItemExportarCSVCriticas}) {
        auto *b = new QToolButton(grupo);
        b->setDefaultAction(a);
        b->setToolButtonStyle(Qt::ToolButtonTextOnly);
        barra->addWidget(b);
    }
    barra->addStretch(1);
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
    // The model reads through the data source and not from the data set itself. This lets FormShow
    // detach and reattach cdsTransmissao to have the columns taken anew.
    m_dtsTransmissao.setDataSet(&m_consultas.cdsTransmissao);
    m_modelo = new TDataSetTableModel(&m_dtsTransmissao, grdUF);
    grdUF->setModel(m_modelo);
    grdUF->horizontalHeader()->setSectionResizeMode(QHeaderView::ResizeToContents);
    grdUF->horizontalHeader()->setStretchLastSection(true);
    l->addWidget(grdUF, 1);

    // The stage, the media's folder and the status bar.
    auto *estagio = new QHBoxLayout;
    imgEstagioOk = new QLabel(TshDados);
    imgEstagioOk->setObjectName(QStringLiteral("imgEstagioOk"));
    imgEstagioOk->setPixmap(style()->standardIcon(QStyle::SP_DialogApplyButton).pixmap(16, 16));
    imgEstagioErro = new QLabel(TshDados);
    imgEstagioErro->setObjectName(QStringLiteral("imgEstagioErro"));
    imgEstagioErro->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxCritical).pixmap(16, 16));
    lblEstagio = new QLabel(ftTxt("Transmissão realizada com sucesso."), TshDados);
    lblEstagio->setObjectName(QStringLiteral("lblEstagio"));
    estagio->addWidget(imgEstagioOk);
    estagio->addWidget(imgEstagioErro);
    estagio->addWidget(lblEstagio);
    estagio->addStretch(1);
    l->addLayout(estagio);
    lblMidia = new QLabel(TshDados);
    lblMidia->setObjectName(QStringLiteral("lblMidia"));
    l->addWidget(lblMidia);
    StatusBar = new QStatusBar(this);
    StatusBar->setObjectName(QStringLiteral("StatusBar"));
    StatusBar->setSizeGripEnabled(false);
    l->addWidget(StatusBar);
    for (QWidget *w : {static_cast<QWidget *>(imgEstagioOk), static_cast<QWidget *>(imgEstagioErro), static_cast<QWidget *>(lblEstagio)})
        w->hide();

    // Only the own group: no editing, no search page.
    for (QToolButton *g : {GrpEdicao, GrpOrdemFiltro})
        if (g) {
            g->setChecked(false);
            g->hide();
        }
    // These actions come from the base form and are only hidden. NavItemFechar is left out on
    // purpose of use: it is the way out of the window, and a run disables it until limpeza.
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar, NavItemCancelar, NavItemRefresh, NavItemPesquisar,
                       NavItemSelecionar, NavItemRetornar, NavItemCopiarChave, NavPrimeiro, NavAnterior, NavProximo, NavUltimo,
                       NavItemExportarExcell, NavItemExportarCSV})
        mostraAcao(a, false);
    PgcPage->setTabVisible(PgcPage->indexOf(TshPesquisa), false);
    PgcPage->setTabText(PgcPage->indexOf(TshDados), ftTxt("Dados"));
    // The critique items depend on which page is in front, so each change of page decides again
    // whether they show.
    connect(PgcPage, &QTabWidget::currentChanged, this, [this] { atualizaItensCriticas(); });

    // The data set handed to ligaDataSet is an empty one in memory, not cdsTransmissao, which the
    // grid reads through m_dtsTransmissao. The field has to be defined before CreateDataSet, which
    // builds the structure from the definitions.
    m_semTabela.FieldDefs().Add(QStringLiteral("MOVIMENTO"), TFieldType::ftInteger);
    m_semTabela.CreateDataSet();
    ligaDataSet(&m_semTabela);
}

TFrmTransmissao::~TFrmTransmissao() = default;

// Takes ownership only. The form goes on using the object given to the constructor, so pConsultas
// has to be that same object for its lifetime to be secured here.
void TFrmTransmissao::adotaConsultas(std::unique_ptr<TDMConsultasPesquisa> pConsultas)
{
    m_consultasProprias = std::move(pConsultas);
}

// A state whose configuration cannot be obtained is not an error for this window: the TavirError
// becomes a null pointer, which callers must test. Exceptions of other types pass through.
std::unique_ptr<TConfiguracaoUF> TFrmTransmissao::configuracao(const QString &pUF) const
{
    try {
        return TConfiguracaoUF::ObterConfiguracaoUf(pUF.trimmed());
    } catch (const TavirError &) {
        return nullptr;
    }
}

// FormShow runs at each show event, so the list is reopened and the starting statuses are written
// again each time. Whatever FormShow depends on, such as m_pelaValidacao, must be set before
// show().
void TFrmTransmissao::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    FormShow();
}

// The walk begins at the current record and does not rewind first, so the caller must have called
// First(); otherwise the rows above are skipped. Rows without a configuration or without a text
// for their mechanism keep their SITUACAO. The list is left on its first row.
void TFrmTransmissao::escreveSituacoesIniciais()
{
    TClientDataSet &lista = m_consultas.cdsTransmissao;
    if (!lista.Active())
        return;
    for (; !lista.Eof(); lista.Next()) {
        const QString uf = lista.FieldByName(QStringLiteral("UF")).AsString().trimmed();
        const std::unique_ptr<TConfiguracaoUF> config = configuracao(uf);
        if (!config)
            continue;
        const QString mecanismo = config->MecanismoTransmissao.trimmed().toUpper();
        bool transmitida = false;
        // Only "T" and "W" have a text that depends on an earlier delivery, so the database is
        // asked for these two alone.
        if (mecanismo == QLatin1String("T") || mecanismo == QLatin1String("W")) {
            // The order of the tests matters: a missing column gives a null pointer, and a null
            // code means that nothing was generated for the state. Both count as not transmitted,
            // so a "W" row without a code shows "Pendente!".
            const TField *g = lista.FindField(QStringLiteral("CODIGO_GERACAO"));
            transmitida = g && !g->IsNull() && TTransmissao::VerificaCapsulaTransmitida(m_dm, g->AsInteger());
        }
        const QString situacao = situacaoInicial(mecanismo, transmitida);
        if (situacao.isEmpty())
            continue;
        lista.Edit();
        lista.FieldByName(QStringLiteral("SITUACAO")).setAsString(situacao);
        lista.Post();
    }
    lista.First();
}

// Puts the same status and note on all rows, replacing what each had, and leaves the list on its
// first row. The start item is enabled again even when the list is closed, so that the user can
// try again; NavItemFechar is left to limpeza.
void TFrmTransmissao::marcaTodas(const QString &pSituacao, const QString &pObservacao)
{
    TClientDataSet &lista = m_consultas.cdsTransmissao;
    if (lista.Active()) {
        for (lista.First(); !lista.Eof(); lista.Next()) {
            lista.Edit();
            lista.FieldByName(QStringLiteral("SITUACAO")).setAsString(pSituacao);
            lista.FieldByName(QStringLiteral("OBSERVACAO")).setAsString(pObservacao);
            lista.Post();
        }
        lista.First();
    }
    NavItemIniciarProcessamento->setEnabled(true);
}

// The widgets belong to pPai through Qt's parent chain and this struct only keeps plain pointers
// to them. They must not be used once pPai has been destroyed.
TQuadroDocumento::TQuadroDocumento(QWidget *pPai)
{
    grupo = new QGroupBox(ftTxt("Documento"), pPai);
    grupo->setObjectName(QStringLiteral("GrpDocumento"));
    auto *f = new QFormLayout(grupo);
    // Adds one caption and value row and returns the value label. pCaption is given only for the
    // CNPJ row, whose caption has to change to "CPF/MF :" when the taxpayer has no CNPJ.
    const auto rotulo = [&](const char *nome, const QString &titulo, QLabel **pCaption = nullptr) {
        auto *v = new QLabel(grupo);
        v->setObjectName(QLatin1String(nome));
        auto *c = new QLabel(titulo, grupo);
        if (pCaption)
            *pCaption = c;
        f->addRow(c, v);
        return v;
    };
    lblNomeEmpresa = rotulo("lblNomeEmpresa", ftTxt("Nome Empresarial :"));
    lblCNPJ = rotulo("lblCNPJ", ftTxt("CNPJ/MF :"), &lblCaptionCNPJ);
    lblIE = rotulo("lblIE", ftTxt("Inscrição Estadual :"));
    lblPeriodo = rotulo("lblPeriodo", ftTxt("Período Fiscal :"));
    lblDocumentos = rotulo("lblDocumentos", ftTxt("Documentos :"));
    lblFinalidade = rotulo("lblFinalidade", ftTxt("Finalidade do documento :"));
    lblConteudo = rotulo("lblConteudo", ftTxt("Conteúdo do documento :"));
    lblUF = rotulo("lblUF", ftTxt("UF:"));
}

// Can be const because only the texts of the labels change, not the pointers to them. The caption
// beside the CNPJ is replaced too, so r must carry it along with the number.
void TQuadroDocumento::preenche(const TRotulosDocumento &r) const
{
    lblNomeEmpresa->setText(r.NomeEmpresa);
    lblCaptionCNPJ->setText(r.CaptionCNPJ);
    lblCNPJ->setText(r.CNPJ);
    lblIE->setText(r.IE);
    lblUF->setText(r.UF);
    lblPeriodo->setText(r.Periodo);
    lblDocumentos->setText(r.Documentos);
    lblFinalidade->setText(r.Finalidade);
    lblConteudo->setText(r.Conteudo);
}

// Reads the texts for the open period without touching a widget, so the result can fill any
// document box. The left join keeps the period's row when it has no identification, so the period,
// purpose and content are still filled while the company's texts stay empty.
TRotulosDocumento rotulosDocumento(TDM &pDM)
{
    TRotulosDocumento r;
    r.Documentos = ftTxt("DeSTDA");
    trabalho::TComando cmd(pDM.sqlCon);
    cmd.linhas(QStringLiteral("select i.T101_NOME_EMPR, i.T101_CNPJ, i.T101_CPF, i.T101_IE, i.T101_UF, m.DATA_INICIAL, "
                              "m.DOCUMENTO_SUBSTITUTO, m.COMMOVIMENTO from MOVIMENTO m left join T101_IDENTIFICACAO i "
                              "on i.T000_MOVIMENTO = m.MOVIMENTO where m.MOVIMENTO = :M"),
               {{"M", FbValue(pDM.MovimentoAberto())}}, [&r](const TDataSet &ds) {
                   const auto v = [&ds](const char *c) { return ds.FieldByName(QLatin1String(c)).AsString().trimmed(); };
                   r.NomeEmpresa = v("T101_NOME_EMPR");
                   const QString cnpj = v("T101_CNPJ");
                   // The caption and the number are chosen by the same test, so they cannot
                   // disagree: with an empty T101_CNPJ the box shows "CPF/MF :" and the T101_CPF
                   // value.
                   r.CaptionCNPJ = cnpj.isEmpty() ? ftTxt("CPF/MF :") : ftTxt("CNPJ/MF :");
                   r.CNPJ = cnpj.isEmpty() ? v("T101_CPF") : cnpj;
                   r.IE = v("T101_IE");
                   r.UF = v("T101_UF");
                   const TField &inicio = ds.FieldByName(QStringLiteral("DATA_INICIAL"));
                   // A null date leaves both texts empty. A period starting on 1 March 2024 gives
                   // "03/2024" for the label and "202403" for PeriodoMidia.
                   if (!inicio.IsNull()) {
                       r.Periodo = inicio.Value().toDate().toString(QStringLiteral("MM/yyyy"));
                       r.PeriodoMidia = inicio.Value().toDate().toString(QStringLiteral("yyyyMM"));
                   }
                   r.Finalidade = ftFinalidade(v("DOCUMENTO_SUBSTITUTO"));
                   r.Conteudo = ftConteudo(v("COMMOVIMENTO"));
               });
    return r;
}

void TFrmTransmissao::preencheRotulos()
{
    const TRotulosDocumento r = rotulosDocumento(m_dm);
    Documento->preenche(r);
}

// Reloads the list and puts the window in its starting state. The statuses and the columns'
// visibility and titles are set while the list is open and before it is attached again, so the
// grid picks them all up.
void TFrmTransmissao::FormShow()
{
    // 1
    TClientDataSet &lista = m_consultas.cdsTransmissao;
    lista.Close();
    // Every parameter of the list's query receives the open period, whatever its name. A parameter
    // with another meaning added to that query would need its own handling here.
    for (int i = 0; i < lista.Params().Count(); ++i)
        lista.Params().Items(i).setValue(FbValue(m_dm.MovimentoAberto()));
    lista.Open();
    lista.First();
    escreveSituacoesIniciais();
    for (const char *oculta : {"ORDEM", "UFORIGEM", "LOGIN_UF", "SENHA_UF", "CONTRIBUINTE"})
        if (TField *c = lista.FindField(QLatin1String(oculta)))
            c->setVisible(false);
    // Only these four columns stay visible. A column added to the query is hidden by the last
    // branch until it is given a title here.
    for (int i = 0; i < lista.FieldCount(); ++i) {
        TField &c = lista.Fields(i);
        const QString n = c.FieldName().toUpper();
        if (n == QLatin1String("UF"))
            c.setDisplayLabel(ftTxt("UF"));
        else if (n == QLatin1String("IE_ST"))
            c.setDisplayLabel(ftTxt("IE"));
        else if (n == QLatin1String("SITUACAO"))
            c.setDisplayLabel(ftTxt("Situação"));
        else if (n == QLatin1String("OBSERVACAO"))
            c.setDisplayLabel(ftTxt("Observação"));
        else
            c.setVisible(false);
    }
    // The grid takes the columns as now shown.
    m_dtsTransmissao.setDataSet(nullptr);
    m_dtsTransmissao.setDataSet(&lista);
    // 2
    PgcPage->setCurrentWidget(TshDados);
    // In the mode started by transmitirArquivoValidado the labels and the origin state's
    // configuration were set before the window was shown; reading them here would overwrite them.
    if (!m_pelaValidacao) {
        m_configOrigem.reset();
        QString ufOrigem;
        // The origin state is the row with "S" in UFORIGEM. The loop does not stop at the first
        // match, so with two such rows the last would count; with none, m_configOrigem stays null.
        for (lista.First(); !lista.Eof(); lista.Next())
            if (lista.FieldByName(QStringLiteral("UFORIGEM")).AsString().trimmed() == QLatin1String("S"))
                ufOrigem = lista.FieldByName(QStringLiteral("UF")).AsString().trimmed();
        lista.First();
        if (!ufOrigem.isEmpty())
            m_configOrigem = configuracao(ufOrigem);
        preencheRotulos();
        // With the origin state as the only row and the declaration waived there ("N"), nothing is
        // left to deliver. With two or more rows the item stays enabled, because another state may
        // still need the delivery.
        if (lista.RecordCount() == 1 && m_configOrigem && m_configOrigem->MecanismoTransmissao.trimmed().toUpper() == QLatin1String("N"))
            NavItemIniciarProcessamento->setEnabled(false);
    }
    // 3
    lblMidia->hide();
    // Needed besides the signal: the tab widget reports a page change only when the page really
    // changes, and TshDados may already have been in front.
    atualizaItensCriticas();
    // The document's labels are read only: shown as such, not greyed with the edit controls.
    for (auto *g : TshDados->findChildren<QGroupBox *>())
        g->setEnabled(true);
}

// The items show only while the page of validation errors is in front and there is at least one
// critique. The tests go from left to right, so QtdCriticas is called only on that page and only
// when set. Disabling the actions also stops their shortcuts, such as Alt+C, from firing.
void TFrmTransmissao::atualizaItensCriticas()
{
    const bool naAba = Edicao.TshErrosValidacao && PgcPage->currentWidget() == Edicao.TshErrosValidacao;
    const bool temCriticas = naAba && QtdCriticas && QtdCriticas() > 0;
    for (QAction *a : {NavItemImprimirCriticas, NavItemExportarExcel, NavItemExportarCSVCriticas}) {
        mostraAcao(a, temCriticas);
        a->setEnabled(temCriticas);
    }
}

// The run works in the window's own thread, so the events are processed once for the text to be
// painted. User input is held back, so that a click or key cannot start something else in the
// middle of a run.
void TFrmTransmissao::status(const QString &pTexto)
{
    StatusBar->showMessage(pTexto);
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// The check used when VerificaAtualizacao is not set. Besides the returned value it leaves two
// answers in members: whether the program must close for the update and whether the user was
// already told of a failure. The caller reads both right after.
bool TFrmTransmissao::verificaAtualizacaoPadrao()
{
    // The first pair of parentheses fetches the shared function and the second calls it; an empty
    // one must not be called, hence the test.
    TFrmAtualizarTAVIR frm(this, ServicosAtualizacao() ? ServicosAtualizacao()() : TServicosAtualizacao{});
    frm.exec();
    EncerrarPrograma = frm.EncerrarPrograma();
    // The window says itself that the check failed.
    m_falhaAtualizacaoAvisada = !frm.Atualizou;
    return frm.Atualizou;
}

// How the whole program is ended for an update, set from outside. While it is empty, only this
// window is closed.
std::function<void()> &TFrmTransmissao::EncerraPrograma()
{
    static std::function<void()> f;
    return f;
}

// Ends each run, whether it went through, stopped at a check or failed, so it must not count on
// any of the files being there.
void TFrmTransmissao::limpeza()
{
    // 11
    QString pasta = m_dm.PathDados;
    // An empty path is kept empty and then skips the removal below; with a slash added it would
    // point at the root folder. "/dados" becomes "/dados/", giving "/dados/Remessa.ind".
    if (!pasta.isEmpty() && !pasta.endsWith(QLatin1Char('/')))
        pasta += QLatin1Char('/');
    for (const char *arquivo : {"Remessa.ind", "Remessa.Log", "Remessa.Zip", "Remessa.Ctl", "Assinatura.p7b"}) {
        const QString a = pasta + QLatin1String(arquivo);
        if (!pasta.isEmpty() && QFile::exists(a))
            QFile::remove(a);
    }
    status(ftTxt("Processo finalizado."));
    NavItemFechar->setEnabled(true);
}

// Runs the delivery from start to end: local checks, update check, transmission, then the question
// of a receipt. The checks on the period's data report through marcaTodas in the list itself,
// while the update check and the end of the run use windows. The period is read once at the start
// and used in all steps.
void TFrmTransmissao::NavItemIniciarProcessamentoClick()
{
    const int movimento = m_dm.MovimentoAberto();
    // Only noted inside the block; the printing waits until the clean-up is done.
    bool imprimeRecibo = false;
    // 1
    NavItemIniciarProcessamento->setEnabled(false);
    // Keeps the user from closing the window with this item while the run is using it. limpeza
    // enables it again.
    NavItemFechar->setEnabled(false);
    lblMidia->hide();
    for (QWidget *w : {static_cast<QWidget *>(imgEstagioOk), static_cast<QWidget *>(imgEstagioErro), static_cast<QWidget *>(lblEstagio)})
        w->hide();
    Documento->lblIE->setText(ftApenasLetrasEDigitos(Documento->lblIE->text()));
    status(ftTxt("Iniciando processamento."));
    // The steps sit in a lambda called on the spot, so that a return in any of them leaves only
    // the steps and limpeza below still runs.
    [&] {
        try {
            // 2
            if (!m_dm.VerificaCheckReg(true)) {
                marcaTodas(ftTxt("Erro de transmissão!"),
                           ftTxt("Os dados desta declaração estão corrompidos, entre em contato com o Administrador do sistema."));
                return;
            }
            // 3
            TClientDataSet &periodos = m_dm.cdsMovimento;
            if (!periodos.Active())
                periodos.Open();
            if (!periodos.Locate(QStringLiteral("MOVIMENTO"), FbValue(movimento)))
                marcaTodas(ftTxt("Erro de transmissão!"), ftTxt("Erro localizando o movimento."));
            // 4
            trabalho::TComando cmd(m_dm.sqlCon);
            // Set only when an identification row is read. The number is tested together with its
            // state, so both columns are needed.
            bool ieFake = false;
            cmd.linhas(QStringLiteral("select T101_IE, T101_UF from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"),
                       {{"M", FbValue(movimento)}}, [&ieFake](const TDataSet &ds) {
                           ieFake = TDM::IEFake(ds.FieldByName(QStringLiteral("T101_IE")).AsString().trimmed(),
                                                ds.FieldByName(QStringLiteral("T101_UF")).AsString().trimmed());
                       });
            if (ieFake) {
                marcaTodas(ftTxt("Erro de transmissão!"), ftTxt("Inscrição de Treinamento/Teste não permite transmissão."));
                return;
            }
            // 5, 6
            if (!cmd.existe(QStringLiteral("select 1 from GERACAO where MOVIMENTO = :M"), {{"M", FbValue(movimento)}}))
                marcaTodas(ftTxt("Erro de transmissão!"), ftTxt("Não foi possível localizar os dados de geração."));
            // The period's main generation is the one with 0 as its parent code. Without it the
            // run stops here, before the update check and the transmission.
            if (!cmd.existe(QStringLiteral("select 1 from GERACAO where MOVIMENTO = :M and CODIGO_GERACAO_PAI = 0"),
                            {{"M", FbValue(movimento)}})) {
                marcaTodas(ftTxt("Erro de transmissão!"), ftTxt("Erro localizando dados da geração."));
                return;
            }
            // 7
            status(ftTxt("Atualizando Sistema..."));
            // Both members keep their values between runs. An old true in EncerrarPrograma would
            // close the window after a check that did not ask for it.
            EncerrarPrograma = false;
            m_falhaAtualizacaoAvisada = false;
            const bool atualizou = VerificaAtualizacao ? VerificaAtualizacao() : verificaAtualizacaoPadrao();
            if (EncerrarPrograma) {
                // The updater waits for this program to end: no failure to report.
                status(ftTxt("Atualizando o TAVIR: o programa será fechado."));
                // Left to the event loop so that this block returns before the window closes. With
                // the window as context, the call is dropped if the window is destroyed first.
                QTimer::singleShot(0, this, [this] {
                    close();
                    if (EncerraPrograma())
                        EncerraPrograma()();
                });
                return;
            }
            if (!atualizou) {
                // The standard update window has already told the user of its failure. The message
                // is for a check supplied through VerificaAtualizacao, which leaves the flag
                // false.
                if (!m_falhaAtualizacaoAvisada)
                    MessageBox(this, ftTxt("Não foi possível verificar a atualização do TAVIR!"), QString(), TIconeMensagem::Erro);
                status(ftTxt("Não foi possível verificar a atualização do TAVIR!"));
                NavItemIniciarProcessamento->setEnabled(true);
                return;
            }
            // 8
            TTransmissao transmissao(m_dm, m_consultas);
            TTransmissaoRUX rux(m_dm, m_consultas);
            // transmissao gets a plain pointer to rux. Both are locals of this block, so the
            // pointer holds for the whole call to RealizarTransmissao.
            transmissao.TransmissaoRUX = &rux;
            transmissao.OnStatus = [this](const QString &t) { status(t); };
            // A function set in the member InformaLogin replaces the dialog. It must fill the two
            // texts and follow the dialog's results: 1 for "Ok" and 2 for "Cancelar".
            transmissao.OnInformaLogin = [this](QString &login, QString &senha, const QString &uf) {
                return InformaLogin ? InformaLogin(login, senha, uf) : TFrmIdentificacaoContribuinte::InformaLogin(login, senha, uf, this);
            };
            transmissao.OnMensagemEspera = [](bool mostrar, const QString &t) {
                if (mostrar)
                    TfrmMsgEsperaContextoValidacao::ShowMsgEspera(t);
                else
                    TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            };
            // Each way out from here has to hide this window again: the normal end, the inner
            // handler and the two outer handlers all do so.
            TfrmMsgEsperaContextoValidacao::ShowMsgEspera(ftTxt("Iniciando processamento..."));
            try {
                // A TavirError is caught right here and not by step 10, whose marcaTodas would put
                // one message on all the rows and wipe out what the transmission wrote for each
                // state. Other standard exceptions go on to the outer handler.
                transmissao.RealizarTransmissao(movimento);
            } catch (const TavirError &) {
                // The origin state's row carries the failure.
                NavItemIniciarProcessamento->setEnabled(true);
                TfrmMsgEsperaContextoValidacao::HideMsgEspera();
                return;
            }
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            status(ftTxt("Processo finalizado."));
            MessageBox(this, ftTxt("Processo finalizado."), QString(), TIconeMensagem::Informacao);
            NavItemIniciarProcessamento->setEnabled(true);
            // 9
            lblMidia->setText(ftTxt("Os arquivos TAVIR são gravados em: ") + AppPaths::userDataDir() + ftTxt("/MidiaTAVIR"));
            lblMidia->show();
            // Counts the deliveries recorded for any generation of the period, not the outcome of
            // this run alone, so one recorded earlier also leads to a receipt. A count of 0 or a
            // null leaves imprimeRecibo false.
            const FbValue cont = cmd.valor(QStringLiteral("select count(*) as cont from geracao g, transmissao t where g.movimento "
                                                          "=:codMovimento and g.codigo_geracao = t.codigo_geracao "),
                                           {{"codMovimento", FbValue(movimento)}});
            if (!cont.isNull() && cont.toInt64() > 0) {
                status(ftTxt("Imprimindo recibo..."));
                imprimeRecibo = true;
            }
        } catch (const TavirError &e) {
            // 10
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            TClientDataSet &lista = m_consultas.cdsTransmissao;
            if (lista.Active()) {
                // The rewind is needed because escreveSituacoesIniciais starts at the current
                // record, and the failed step may have left the list on another row.
                lista.First();
                escreveSituacoesIniciais();
            }
            marcaTodas(ftTxt("Erro de transmissão!"), e.message());
        } catch (const std::exception &e) {
            TfrmMsgEsperaContextoValidacao::HideMsgEspera();
            TClientDataSet &lista = m_consultas.cdsTransmissao;
            if (lista.Active()) {
                lista.First();
                escreveSituacoesIniciais();
            }
            // what() gives plain bytes with no declared encoding; they are read in the system's
            // local one, unlike the UTF-8 literals of this window.
            marcaTodas(ftTxt("Erro de transmissão!"), QString::fromLocal8Bit(e.what()));
        }
    }();
    limpeza();
    // Comes last, when the temporary files are gone and the window can be closed again. Nothing is
    // printed when no function was set.
    if (imprimeRecibo && ImprimirRecibo())
        ImprimirRecibo()();
}

// Tells whether a substitute registration of the open period is in a state with a recorded
// delivery for that period. It counts registrations, not deliveries: with registrations in SP and
// RJ and two deliveries for SP the count is 1. The one :Movimento value serves both places in the
// query.
bool TFrmTransmissao::ExisteUfSubJahTransmitida(TDM &pDM)
{
    trabalho::TComando cmd(pDM.sqlCon);
    const FbValue qtd =
        cmd.valor(QStringLiteral("SELECT COUNT(*) AS QTD FROM T121_INSCRICOESSUBSTITUTAS WHERE T000_MOVIMENTO = :Movimento   AND T121_UF IN "
                                 "    (SELECT G.UF      FROM GERACAO G INNER JOIN TRANSMISSAO T        ON G.CODIGO_GERACAO = "
                                 "T.CODIGO_GERACAO      where G.MOVIMENTO = :Movimento ) "),
                  {{"Movimento", FbValue(pDM.MovimentoAberto())}});
    return !qtd.isNull() && qtd.toInt64() > 0;
}

// Shows the window for a file already validated and returns when it is closed. True means that the
// window was shown, not that anything was delivered; false means that one of the two global data
// modules is missing. The unnamed parameters are ignored.
bool TFrmTransmissao::transmitirArquivoValidado(TArquivosGerados *pArquivosGerados, const QString &pUF, const QString &pCNPJ,
                                                const QString &pIE, const QString &pPeriodo, const QString &pNomeEmpresa,
                                                const QString &, const QString &, const QString &, const QString &,
                                                const QString &, const QString &, const QString &)
{
    if (!DM || !DMConsultasPesquisa)
        return false;
    TFrmTransmissao frm(*DM, *DMConsultasPesquisa);
    // Must be set before show(), which leads to FormShow; with false there, the labels filled
    // below would be replaced by those read from the database.
    frm.m_pelaValidacao = true;
    frm.m_arquivosGerados = pArquivosGerados;
    frm.m_configOrigem = frm.configuracao(pUF);
    frm.Documento->lblCNPJ->setText(pCNPJ);
    frm.Documento->lblIE->setText(pIE);
    // Shown as the normal mode shows it, MM/YYYY; a period given as YYYYMM is turned round.
    const QString periodo = pPeriodo.trimmed();
    // "202403" becomes "03/2024": the two characters from position 4, a slash, then the first
    // four. The test for a slash protects a text such as "3/2024", which also has six characters
    // but is already in order.
    frm.Documento->lblPeriodo->setText(periodo.size() == 6 && !periodo.contains(QLatin1Char('/')) ? periodo.mid(4, 2) + QLatin1Char('/') + periodo.left(4)
                                                                                                   : periodo);
    frm.Documento->lblNomeEmpresa->setText(pNomeEmpresa);
    frm.Documento->lblUF->setText(pUF);
    frm.Documento->lblDocumentos->setText(ftTxt("DeSTDA"));
    trabalho::TComando cmd(DM->sqlCon);
    cmd.linhas(QStringLiteral("select DOCUMENTO_SUBSTITUTO, COMMOVIMENTO from MOVIMENTO where MOVIMENTO = :M"),
               {{"M", FbValue(DM->MovimentoAberto())}}, [&frm](const TDataSet &ds) {
                   frm.Documento->lblFinalidade->setText(ftFinalidade(ds.FieldByName(QStringLiteral("DOCUMENTO_SUBSTITUTO")).AsString()));
                   frm.Documento->lblConteudo->setText(ftConteudo(ds.FieldByName(QStringLiteral("COMMOVIMENTO")).AsString()));
               });
    // Qt applies a change of modality only to a window that is not yet visible, so this comes
    // before show().
    frm.setWindowModality(Qt::ApplicationModal);
    frm.show();
    // Stands in for a dialog's exec(): the window lives on this function's stack, so the function
    // must not return while it is open. WaitForMoreEvents sleeps until something happens instead
    // of spinning.
    while (frm.isVisible())
        QApplication::processEvents(QEventLoop::WaitForMoreEvents);
    frm.m_arquivosGerados = nullptr;
    return true;
}

} // namespace tavir
