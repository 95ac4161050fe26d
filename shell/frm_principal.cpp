/*
 * Builds the program's main window and ties the ribbon, status bar, menu screens, catalogue of
 * forms and open period together. Clicks wired to MenuClick are turned into a menu code, and the
 * catalogue opens the entry of that code. The constructor lays out the widgets, sets the hooks
 * other forms call and registers the catalogue; the first show then closes periods left open and
 * reads the versions. A change of the open period comes back as a queued refresh that sets which
 * buttons are enabled and which are visible. The destructor clears the shared hooks that hold this
 * window.
 */
#include "shell/frm_principal.h"

#include "platform/ui/aviso_fechar.h"

#include "database/datamodules/dm.h"
#include "generation/ui/frm_prepara_automaticos.h"
#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "layout/tabela.h"
#include "database/datamodules/trabalho_sql.h"
#include "periods/menu_movimento.h"
#include "periods/operacoes_movimento.h"
#include "periods/ui/frm_atualizar_movimento.h"
#include "periods/ui/frm_identificacao.h"
#include "periods/ui/frm_movimento.h"
#include "platform/dataset/field.h"
#include "platform/firebird/fb_error.h"
#include "platform/format/numbers.h"
#include "platform/ui/app_key_event.h"
#include "platform/ui/aplicacao.h"
#include "platform/ui/barra_status.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editor_campo.h"
#include "platform/ui/ribbon.h"
#include "platform/ui/tela_em_construcao.h"
#include "rules/interface_registro.h"
#include "forms/entry/frm_inventario.h"
#include "forms/framework/colecao_forms.h"
#include "forms/framework/frm_gen_form_menu.h"
#include "forms/framework/msg_espera.h"
#include "shell/catalogo_formularios.h"
#include "database/datamodules/configuracao_uf.h"
#include "shell/frm_sobre.h"
#include "shell/frm_splash.h"
#include "shell/imagem_produto.h"
#include "util/ao_sair.h"
#include "util/ini_file.h"
#include "webservices/ui/frm_atualizar_tavir.h"
#include "webservices/ui/frm_assinatura.h"
#include "reading/ui/frm_validar_arquivo.h"
#include "webservices/ui/frm_transmissao.h"
#include "webservices/ui/frm_wizard_baixar_dados_cadastrais.h"
#include "periods/ui/frm_contribuinte.h"
#include "webservices/mensagens_webservice.h"
#include "platform/firebird/fb_statement.h"
#include "platform/firebird/fb_transaction.h"
#include "platform/dataset/sql_data_set.h"
#include "platform/outside/midia_rux.h"
#include "media/assinador.h"
#include "media/ui/frm_gerar_rux.h"
#include "media/ui/rpt_recibo.h"
#include "reports/books/ui/rpt_recibo_assinatura.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QPrintDialog>
#include <QPrinter>
#include <QScreen>
#include <QStyle>
#include <QTimer>
#include <QToolBar>
#include <QVBoxLayout>

#include <algorithm>
#include <initializer_list>

#ifndef TAVIR_SITE
#define TAVIR_SITE ""
#endif

namespace tavir {

namespace {

const QString kCRLF = QStringLiteral("\r\n");
const QColor kCorStatus(205, 231, 254);
// fecharMovimentosAbertos appends a where clause to this query, so it must end after the join,
// without a where or order by of its own. The left join keeps periods that have no inventory row,
// with the three T551 columns null; a period with several inventory rows appears several times.
constexpr char16_t kSqlMovimento[] =
    u"select m.*, i.T551_IND_DT, i.T551_DT_INV, i.T551_NUM_LCTO from MOVIMENTO m left join T551_INVENTARIO i On "
    u"(m.MOVIMENTO = i.T000_MOVIMENTO)";

// The menu screens put on top of other windows, and the shorter list made normal before a box.
const QStringList kTelasNoTopo = {
    QStringLiteral("frmMenuContribuintes"), QStringLiteral("frmMenuIdentificacao"), QStringLiteral("frmMenuTabelas"),
    QStringLiteral("frmMenuEscrituracao"), QStringLiteral("frmMenuEsc_Lancamentos_EA"),
    QStringLiteral("frmMenuEsc_Lancamentos_SP"), QStringLiteral("frmMenuAjustesApuracaoICMS"),
    QStringLiteral("frmMenuAjustesApuracaoIPI"), QStringLiteral("frmMenuEsc_InformacoesEconomicas"),
    QStringLiteral("frmMenuEsc_Resultados"), QStringLiteral("frmMenuImpressos"), QStringLiteral("frmAjustesResultado"),
    QStringLiteral("frmMenuRegistrosControle"), QStringLiteral("frmMenuRegistrosContabeis"),
    QStringLiteral("frmMenuInformacoesComplementares"), QStringLiteral("frmGuias"), QStringLiteral("frmMenuComTabelas"),
    QStringLiteral("frmMenuRelatorios"), QStringLiteral("frmMenuCriticas"), QStringLiteral("frmMenuDocumentoDigital"),
    QStringLiteral("frmMenuExtratos"), QStringLiteral("frmMenuCopiasSeguranca"), QStringLiteral("frmMenuAtualizar"),
    QStringLiteral("frmMenuConfigurarAplicativo"), QStringLiteral("frmMenuResultadosPeriodo"), QStringLiteral("frmMenuGIAF"),
    QStringLiteral("frmMenuCarregarArqTxt"), QStringLiteral("frmMenuCarregarArquivotxt"),
    QStringLiteral("frmMenuCarregarDocumentos"), QStringLiteral("frmMenuCarregarDocumentosSemProd"),
    QStringLiteral("frmMenuApuracaoICMS"), QStringLiteral("frmMenuApuracaoIPI")};
const QStringList kTelasNormais = {
    QStringLiteral("frmMenuContribuintes"), QStringLiteral("frmMenuEscrituracao"), QStringLiteral("frmMenuEsc_Lancamentos_EA"),
    QStringLiteral("frmMenuEsc_Lancamentos_SP"), QStringLiteral("frmMenuAjustesApuracaoICMS"),
    QStringLiteral("frmMenuAjustesApuracaoIPI"), QStringLiteral("frmMenuEsc_InformacoesEconomicas"),
    QStringLiteral("frmMenuEsc_Resultados"), QStringLiteral("frmMenuImpressos"), QStringLiteral("frmMenuGIAF"),
    QStringLiteral("frmMenuCarregarArqTxt"), QStringLiteral("frmMenuCarregarArquivotxt"),
    QStringLiteral("frmMenuCarregarDocumentos"), QStringLiteral("frmMenuCarregarDocumentosSemProd"),
    QStringLiteral("frmMenuApuracaoICMS"), QStringLiteral("frmMenuApuracaoIPI"), QStringLiteral("frmMenuCopiasSeguranca")};

// A code of a menu-screen list item that opens a parent entry with the item's code.
struct Redirecionamento
{
    std::initializer_list<int> itens;
    int entrada;
};
// Item 164 opens entry 19 with the auxiliary code 164, so the form still learns which item was
// chosen. The first row that holds the code decides. A code in no row opens the entry of its own
// number, except 70, which MenuClick sends to the printer dialog.
const Redirecionamento kRedirecionamentos[] = {
    {{19, 164, 212, 221, 223, 224}, 19},
    {{165, 219, 220, 226, 228, 230, 304}, 1},
    {{251, 253, 255, 256}, 232},
    {{257, 259, 261, 278}, 231},
};

// The forms dropped when a period closes, in this order.
constexpr int kFormsDoPeriodo[] = {204, 205, 206, 207, 209, 200, 210, 208, 236, 238, 239, 241, 242,
                                   243, 244, 245, 246, 247, 248, 249, 250, 264, 98, 93, 94};

// The buttons kept off the ribbon: name, caption, code.
struct BotaoFora
{
    const char16_t *nome;
    const char16_t *caption;
    double tag;
};
// These buttons have no group and stay hidden, but they still work: formMovimentoFechado clicks
// some of them by name, and AtualizarMenuPeloMovimento looks for its keys among them. A changed
// name must be changed in those places too.
constexpr BotaoFora kBotoesFora[] = {
    {u"btnEscrituracao", u"Entradas e aquisições", 207},
    {u"btnSaidaPrestacao", u"Saídas e prestações", 209},
    {u"btnApuracaoICMS", u"Apuração do ICMS", 98},
    {u"btnApuracaoIPI", u"Apuração do IPI", 93},
    {u"btnSaidasPrestacoes", u"Ajustes da apuração do ICMS", 200},
    {u"btnResultadosPeriodo", u"Resultados do período", 70},
    {u"btnInformacoesEconomicoFiscais", u"Informações econômico-fiscais", 208},
    {u"btnRegistrosControle", u"Registros de controle", 236},
    {u"btnObservacoes", u"Observações ", 237},
    {u"btnRegistrosContabeis", u"Registros contábeis", 238},
    {u"btnInformacoesComplementares", u"Informações complementares", 239},
    {u"btnTabelasProprias", u"Tabelas do contribuinte", 218},
    {u"btnImpressos", u"Tabelas do sistema", 0},
    {u"btnCarregarArqTXT", u"Arquivo texto", 124},
    {u"btnCarregarArqDoc", u"Documentos", 201},
    {u"btnCarregarArqDocProd", u"Documentos", 266},
    {u"btnAtualizarTabelas", u"Atualizar tabelas", 0},
    {u"btnCalculosAutomaticos", u"Atualizar &cálculos", 0},
    {u"btnTabelasOutrosOrgaos", u"Tabelas de outros órgãos", 0},
    {u"btninserirghcms", u"Inserir GI-ICMS", 287},
    {u"btnAdicionarArquivo", u"Adicionar arquivo", 264},
    {u"btnLivrosMapasGuias", u"Livros e mapas", 241},
    {u"btnGuias", u"Guias", 242},
    {u"btnTabelas", u"Tabelas", 243},
    {u"btnRelatorio", u"Relatórios", 244},
    {u"btnCriticasPreenchimento", u"Críticas", 245},
    {u"btnGerarRUX", u"Gerar &Midia RUX", 0},
};

// Buttons that stay hidden whatever the period admits.
const char *const kNuncaVisivel = "nuncaVisivel";

// The comparison is exact, so a fractional code does not match a whole one: a list with 19 holds
// 19 but not 19.1.
bool contem(std::initializer_list<int> lista, double c)
{
    for (int i : lista)
        if (double(i) == c)
            return true;
    return false;
}

// Finds the menu code by the sender's type: an action and a ribbon button carry it in Tag, a list
// item in IndiceEstado. Any other object may supply a dynamic property named Tag; without one the
// answer is 0, as it is for a null sender. qobject_cast accepts null, so the casts need no check
// before them.
double codigoDe(const QObject *Sender)
{
    if (const auto *a = qobject_cast<const TAcao *>(Sender))
        return a->Tag;
    if (const auto *b = qobject_cast<const TRibbonBotao *>(Sender))
        return b->Tag;
    if (const auto *i = qobject_cast<const TItemListaMenu *>(Sender))
        return i->IndiceEstado;
    return Sender ? Sender->property("Tag").toDouble() : 0;
}

} // namespace

// Takes over the given catalogue, or makes an empty one. pDM is kept by reference and the
// destructor still writes to it, so it must outlive the window. The order of the body matters:
// widgets and ribbon come first, then the hooks, and FormCreate near the end, because it selects a
// ribbon tab and registers the entries the buttons ask for.
TFrmPrincipal::TFrmPrincipal(TDM &pDM, std::unique_ptr<TColecaoForms> pCatalogo, QWidget *pPai)
    : QMainWindow(pPai), m_dm(pDM), m_catalogo(std::move(pCatalogo))
{
    setObjectName(QStringLiteral("FrmPrincipal"));
    if (!m_catalogo)
        m_catalogo = std::make_unique<TColecaoForms>();
    resize(1428, 746);
    setWindowTitle(QString::fromUtf16(kTituloAplicacao));
    AppKeyEvent = new TAppKeyEvent(this);
    AppKeyEvent->setObjectName(QStringLiteral("AppKeyEvent"));
    AppKeyEvent->Active = true;
    AppKeyEvent->PadDotToComma = false;
    // The signer's windows stay above the program's window that waits for it (the active form,
    // else this one), and the wait steps aside while they show.
    TdmAssinador::JanelaChamadora() = [this]() -> quintptr {
        // The answer is a native window id, given only under X11; 0 stands for no window
        // elsewhere.
        if (QGuiApplication::platformName() != QLatin1String("xcb"))
            return 0;
        QWidget *w = QApplication::activeModalWidget();
        // The wait window is no caller: when it is the active modal one, or the modal one is
        // missing or hidden, the main window stands in.
        if (!w || w == TfrmMsgEsperaContextoValidacao::Instancia() || !w->isVisible())
            w = this;
        return quintptr(w->window()->winId());
    };
    TdmAssinador::AoEsperarAssinador() = [](bool pEsperando) { TfrmMsgEsperaContextoValidacao::AfastaParaOutroPrograma(pEsperando); };
    m_avisoFechar = std::make_unique<TAvisoFecharComFormAberto>(this);

    auto *centro = new QWidget(this);
    auto *coluna = new QVBoxLayout(centro);
    coluna->setContentsMargins(0, 0, 0, 0);
    coluna->setSpacing(0);
    dxRibbon = new TRibbon(centro);
    coluna->addWidget(dxRibbon);
    pnlGenerico = new QWidget(centro);
    pnlGenerico->setObjectName(QStringLiteral("pnlGenerico"));
    pnlGenerico->setAutoFillBackground(true);
    QPalette branco = pnlGenerico->palette();
    branco.setColor(QPalette::Window, Qt::white);
    pnlGenerico->setPalette(branco);
    auto *generico = new QVBoxLayout(pnlGenerico);
    generico->setContentsMargins(0, 0, 0, 0);
    generico->setSpacing(0);
    pnlExibirMenu = new QWidget(pnlGenerico);
    pnlExibirMenu->setObjectName(QStringLiteral("pnlExibirMenu"));
    generico->addWidget(pnlExibirMenu, 1);
    auto *menu = new QVBoxLayout(pnlExibirMenu);
    menu->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the product image to the bottom; acoplaPainelMenu inserts the menu
    // screens at index 0, above both.
    menu->addStretch(1);
    Image1 = new QLabel(pnlExibirMenu);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setPixmap(imagemProduto(QSize(250, 197)));
    Image1->setFixedSize(250, 197);
    menu->addWidget(Image1, 0, Qt::AlignRight | Qt::AlignBottom);
    coluna->addWidget(pnlGenerico, 1);
    setCentralWidget(centro);

    // Panel 0 holds the open period's description, panel 1 the signature's state and panel 2 a
    // further text. The period form fills all three through the hook set in FormCreate.
    StatusBarPrincipal = new TBarraStatus(3, this);
    StatusBarPrincipal->setObjectName(QStringLiteral("StatusBarPrincipal"));
    StatusBarPrincipal->setCor(kCorStatus);
    setStatusBar(StatusBarPrincipal);
    connect(StatusBarPrincipal, &TBarraStatus::redimensionada, this, [this] { StatusBarPrincipalResize(); });

    TimerAplicarCor = new QTimer(this);
    TimerAplicarCor->setObjectName(QStringLiteral("TimerAplicarCor"));
    TimerAplicarCor->setInterval(500);
    connect(TimerAplicarCor, &QTimer::timeout, this, protegido(this, [this] { TimerAplicarCorTimer(); }));

    TAplicacao::setOnException([this](QObject *s, const std::exception &e) { ApplicationEvents1Exception(s, e); });
    AjustaFormDados() = [this] { return std::optional<TAreaFormDados>(AjustaForm(TTipoForm::tfFormDados)); };
    m_catalogo->ObterCaminhoMenu = [this](double id) { return obterCaminhoMenu(id); };
    // The entries that ask for it open only after the pending automatic calculations ran.
    if (!m_catalogo->ExecutaCalculosAutomaticos)
        m_catalogo->ExecutaCalculosAutomaticos = [this] { return TfrmPreparaAutomaticos::executaCalculosAutomaticos(m_dm, false, false, false); };
    if (!m_catalogo->ExecutaCalculosAutomaticosForcados)
        m_catalogo->ExecutaCalculosAutomaticosForcados = [this] { return TfrmPreparaAutomaticos::executaCalculosAutomaticos(m_dm, true, false, false); };
    // The inventory's items changed: its part of the calculations, forced.
    if (!TFrmInventario::CalculosInventario())
        TFrmInventario::CalculosInventario() = [](TDM &dm) { return TfrmPreparaAutomaticos::executaCalculosAutomaticos(dm, true, false, true); };
    // The ribbon goes first: constroiBotoesForaRibbon binds two of its buttons to actions that
    // constroiRibbon creates.
    constroiRibbon();
    constroiBotoesForaRibbon();
    // The transmission window's update check and its receipts after a delivery.
    TFrmTransmissao::ServicosAtualizacao() = [this] { return servicosAtualizacao(); };
    // The update check started from the transmission started the updater: the program closes.
    TFrmTransmissao::EncerraPrograma() = [this] { QTimer::singleShot(0, this, [this] { fecharSemPerguntas(); }); };
    // The receipt button is enabled before the click, because click does nothing on a disabled
    // button. From there the click takes the usual route through MenuClick with code 225.
    TFrmTransmissao::ImprimirRecibo() = [this] {
        if (auto *recibo = findChild<QToolButton *>(QStringLiteral("btnRecibo"))) {
            recibo->setEnabled(true);
            recibo->click();
        }
    };
    // A file the validation form validated goes to the transmission form on the user's word.
    TFrmValidarArquivo::TransmitirArquivoValidado() = &TFrmTransmissao::transmitirArquivoValidado;
    // The conclusion window: the buttons after a run and the signature's panel.
    TFrmAssinatura::AtualizaJanelaPrincipal() = [this] { atualizaFitaPeloMovimento(); };
    // An empty text hides the panel as well as clearing it.
    TFrmAssinatura::BarraStatusAssinatura() = [this](const QString &pTexto) {
        StatusBarPrincipal->setTexto(1, pTexto);
        StatusBarPrincipal->setVisivel(1, !pTexto.isEmpty());
    };
    // The ribbon follows every change of the open period, wherever it comes from; the refresh
    // runs on the window's thread, once for changes that come together.
    m_dm.AoMudarMovimentoAberto = [this, pendente = m_fitaPendente] {
        // exchange sets the flag and tells whether a refresh was already queued; if so, that
        // refresh covers this change too. Three changes before the event loop runs thus give one
        // refresh. Test and set are a single step, so two threads cannot both find the flag clear.
        if (pendente->exchange(true))
            return;
        QMetaObject::invokeMethod(
            this,
            [this, pendente] {
                // Cleared before the refresh and not after it, so a change that arrives while the
                // refresh runs queues another one and is not lost.
                pendente->store(false);
                try {
                    atualizaFitaPeloMovimento();
                } catch (const std::exception &e) {
                    TAplicacao::trataExcecao(this, e);
                }
            },
            Qt::QueuedConnection);
    };
    FormCreate();
    TimerAplicarCor->start();
}

TFrmPrincipal::~TFrmPrincipal()
{
    // These hooks live outside the window and most of them capture it; left in place, a later call
    // would reach a destroyed object. CalculosInventario is not cleared because its function
    // captures nothing. A new hook that captures the window and outlives it needs its counterpart
    // here.
    TdmAssinador::JanelaChamadora() = nullptr;
    TdmAssinador::AoEsperarAssinador() = nullptr;
    m_dm.AoMudarMovimentoAberto = nullptr;
    TAplicacao::setOnException(nullptr);
    AjustaFormDados() = nullptr;
    TfrmMovimento::BarraStatus() = nullptr;
    TfrmMovimento::JanelaPrincipal() = {};
    TfrmIdentificacao::BarraStatus() = nullptr;
    TFrmTransmissao::ServicosAtualizacao() = nullptr;
    TFrmTransmissao::ImprimirRecibo() = nullptr;
    TFrmTransmissao::EncerraPrograma() = nullptr;
    TFrmValidarArquivo::TransmitirArquivoValidado() = nullptr;
    TFrmAssinatura::AtualizaJanelaPrincipal() = nullptr;
    TFrmAssinatura::BarraStatusAssinatura() = nullptr;
}

// ---------------------------------------------------------------------------------------------
// The ribbon

TRibbonBotao *TFrmPrincipal::novoBotao(TRibbonGrupo *pGrupo, const QString &pNome, const QString &pCaption, double pTag,
                                       bool pGrande)
{
    // The window is the parent, so it owns the button whether or not a group shows it. A button
    // without a group is hidden but stays in m_botoes, where botao finds it by name and code can
    // click it.
    auto *b = new TRibbonBotao(pNome, pCaption, pTag, pGrande, this);
    b->setIcon(style()->standardIcon(QStyle::SP_FileIcon));
    if (pGrupo)
        pGrupo->adiciona(b);
    else
        b->hide();
    m_botoes.push_back(b);
    return b;
}

TAcao *TFrmPrincipal::novaAcao(const QString &pNome, const QString &pCaption, double pTag)
{
    auto *a = new TAcao(pNome, pCaption, pTag, this);
    m_acoes.push_back(a);
    return a;
}

void TFrmPrincipal::conectaMenu(TRibbonBotao *pBotao)
{
    connect(pBotao, &QToolButton::clicked, this, protegido(pBotao, [this, pBotao] { MenuClick(pBotao); }));
}

// Creates the tabs, groups, buttons and actions, with three kinds of wiring: menuBotao sends the
// click to MenuClick with the tag, a button with a handler of its own comes from novoBotao and is
// connected separately, and a button tied to an action goes through ligaBotaoAcao. The order of
// the tabs counts, because other methods select them by index: 0 is Iniciar and 1 is Editar.
void TFrmPrincipal::constroiRibbon()
{
    auto icone = [this](TRibbonBotao *b, QStyle::StandardPixmap p) { b->setIcon(style()->standardIcon(p)); };
    const auto menuBotao = [this](TRibbonGrupo *g, const char16_t *nome, const char16_t *caption, double tag) {
        TRibbonBotao *b = novoBotao(g, QString::fromUtf16(nome), QString::fromUtf16(caption), tag);
        conectaMenu(b);
        return b;
    };

    TRibbonAba *arquivo = dxRibbon->adicionaAba(QStringLiteral("tabArquivo"), QStringLiteral("Iniciar"), QStringLiteral("I"));
    TRibbonGrupo *bar1 = arquivo->adicionaGrupo(QStringLiteral("bPrincipalBar1"), QStringLiteral("Dados "));
    icone(menuBotao(bar1, u"btnContribuintes", u"&Cadastro de Contribuintes", 204), QStyle::SP_DirHomeIcon);
    TRibbonBotao *baixar = novoBotao(bar1, QStringLiteral("btnBaixarDadosCadastrais"), QStringLiteral("&Baixar dados cadastrais"), 0);
    icone(baixar, QStyle::SP_ArrowDown);
    connect(baixar, &QToolButton::clicked, this, protegido(baixar, [this] { btnBaixarDadosCadastraisClick(); }));
    TRibbonGrupo *acaoGrp = arquivo->adicionaGrupo(QStringLiteral("barAcao"), QStringLiteral("Escrituração"));
    icone(menuBotao(acaoGrp, u"btnNovaEscrituracao", u"&Novo Documento", 13), QStyle::SP_FileDialogNewFolder);
    icone(menuBotao(acaoGrp, u"btnAbrirFecharArquivo", u"&Abrir Documento", 15), QStyle::SP_DialogOpenButton);
    TRibbonBotao *importar = menuBotao(acaoGrp, u"btnImportarArquivos", u"&Importar arquivo", 14);
    importar->setHint(QStringLiteral("Importar Arquivo|Permite Selecionar um Arquivo para Importação"));
    icone(importar, QStyle::SP_FileDialogStart);
    TRibbonGrupo *bar2 = arquivo->adicionaGrupo(QStringLiteral("bPrincipalBar2"), QStringLiteral("Ler documento"));
    icone(menuBotao(bar2, u"btnLerArquivoZET", u"&Ler arquivo TAVIR", 274), QStyle::SP_FileDialogContentsView);

    TRibbonAba *editar = dxRibbon->adicionaAba(QStringLiteral("tabEditar"), QStringLiteral("Editar"), QStringLiteral("E"));
    TRibbonGrupo *bar3 = editar->adicionaGrupo(QStringLiteral("bPrincipalBar3"), QStringLiteral("Dados"));
    icone(menuBotao(bar3, u"btnIdentificacao", u"&Identificação do contribuinte", 217), QStyle::SP_FileDialogInfoView);
    TRibbonGrupo *lanc = editar->adicionaGrupo(QStringLiteral("BarLancamentos"), QStringLiteral("Lançamentos"));
    icone(menuBotao(lanc, u"btnSTDA", u"&DeSTDA", 303), QStyle::SP_FileDialogDetailedView);

    TRibbonAba *conclusao = dxRibbon->adicionaAba(QStringLiteral("tabConclusao"), QStringLiteral("Encerrar"), QStringLiteral("R"));
    TRibbonGrupo *barConclusao = conclusao->adicionaGrupo(QStringLiteral("barConclusao"), QStringLiteral("Conclusão"));
    // Made without a MenuClick connection, because ligaBotaoAcao below lets the click trigger
    // actAcoes_Assinar, which carries the same code 17; with both, one click would dispatch twice.
    TRibbonBotao *concluir = novoBotao(barConclusao, QStringLiteral("btnConcluir"), QStringLiteral("&Gerar Documento"), 17);
    icone(concluir, QStyle::SP_DialogSaveButton);
    icone(menuBotao(barConclusao, u"btnTransmitir", u"&Transmitir", 18), QStyle::SP_ArrowUp);
    icone(menuBotao(barConclusao, u"btnGerarGNRE", u"Gerar GN&RE", 254), QStyle::SP_FileDialogListView);

    TRibbonAba *impressos = dxRibbon->adicionaAba(QStringLiteral("tabImpressos"), QStringLiteral("Impressos"), QStringLiteral("P"));
    TRibbonGrupo *oficiais = impressos->adicionaGrupo(QStringLiteral("barOficiais"), QStringLiteral("Oficiais"));
    icone(menuBotao(oficiais, u"btnReciboAssinatura", u"Resumo da &Declaração", 305), QStyle::SP_FileDialogDetailedView);
    icone(menuBotao(oficiais, u"btnRecibo", u"&Recibo", 225), QStyle::SP_FileIcon);

    TRibbonAba *compl_ = dxRibbon->adicionaAba(QStringLiteral("Complementos"), QStringLiteral("Complementos"), QStringLiteral("C"));
    TRibbonGrupo *bar4 = compl_->adicionaGrupo(QStringLiteral("bPrincipalBar4"), QStringLiteral("Complementos operacionais"));
    icone(menuBotao(bar4, u"btnExportar", u"&Exportar arquivo texto", 125), QStyle::SP_DriveFDIcon);

    TRibbonAba *util = dxRibbon->adicionaAba(QStringLiteral("tabUtilitarios"), QStringLiteral("Utilitários"), QStringLiteral("U"));
    TRibbonGrupo *barUtil = util->adicionaGrupo(QStringLiteral("barUtilitarios"), QStringLiteral("Utilitários técnicos"));
    icone(menuBotao(barUtil, u"btnCopia", u"&Cópias de segurança", 248), QStyle::SP_DriveHDIcon);
    icone(menuBotao(barUtil, u"btnConfiguraAplicativo", u"Configurar &aplicativo", 250), QStyle::SP_ComputerIcon);
    TRibbonBotao *atualizar = novoBotao(barUtil, QStringLiteral("btnVerificarAtualizacao"), QStringLiteral("&Verificar atualização"), 0);
    icone(atualizar, QStyle::SP_BrowserReload);
    connect(atualizar, &QToolButton::clicked, this, protegido(atualizar, [this] { btnVerificarAtualizacaoClick(); }));

    TRibbonAba *ajuda = dxRibbon->adicionaAba(QStringLiteral("tabAjuda"), QStringLiteral("Ajuda"), QStringLiteral("A"));
    TRibbonGrupo *barAjuda = ajuda->adicionaGrupo(QStringLiteral("barAjuda"), QStringLiteral("Informações de apoio"));
    for (const char16_t *nome : {u"btnManual", u"BTNLeiautearquivo", u"BTNRegrasvalidacao"}) {
        const QString n = QString::fromUtf16(nome);
        const QString caption = n == QLatin1String("btnManual")           ? QStringLiteral("Manual do programa")
                                : n == QLatin1String("BTNLeiautearquivo") ? QStringLiteral("Leiaute do arquivo")
                                                                          : QStringLiteral("Regras de validação");
        TRibbonBotao *b = novoBotao(barAjuda, n, caption, 0);
        // The mark makes visibilidadeBotaoMenu pass the button over; hiding the link alone would
        // last only until a refresh found an admitted entry for its code.
        b->setProperty(kNuncaVisivel, true);
        b->setLinkVisivel(false);
    }
    TRibbonBotao *sobre = novoBotao(barAjuda, QStringLiteral("btnSobre"), QStringLiteral("&Sobre…"), 0);
    icone(sobre, QStyle::SP_MessageBoxInformation);
    TRibbonBotao *faq = menuBotao(barAjuda, u"btnFAQ", u"&FAQ", 290);
    faq->setHint(QStringLiteral("Perguntas e Respostas"));
    faq->setProperty(kNuncaVisivel, true);
    faq->setLinkVisivel(false);

    // Actions
    TAcao *contribuintes = novaAcao(QStringLiteral("actContribuinteCadastrados"), QStringLiteral("Contribuintes Cadastrados"), 1);
    TAcao *sair = novaAcao(QStringLiteral("actSair"), QStringLiteral("Sair"), 0);
    TAcao *abrir = novaAcao(QStringLiteral("actAcoes_AbrirMovimento"), QStringLiteral("&Abrir documento"), 15);
    abrir->setToolTip(QStringLiteral("Abrir documento"));
    TAcao *importarTxt = novaAcao(QStringLiteral("actAcoes_ImportarArquivo"), QStringLiteral("&Importar TXT"), 14);
    TAcao *novo = novaAcao(QStringLiteral("actAcao_Novo"), QStringLiteral("&Novo"), 13);
    novo->setToolTip(QStringLiteral("Novo Movimento"));
    novaAcao(QStringLiteral("actEdicao_Contribuinte"), QStringLiteral("Contribuintes"), 0);
    novaAcao(QStringLiteral("actEdicao_Escrituracao"), QStringLiteral("Escrituração"), 0);
    novaAcao(QStringLiteral("actEdicao_Impressao"), QStringLiteral("Impressos"), 0);
    TAcao *exportar = novaAcao(QStringLiteral("actComplExport_ExportarTxt"), QStringLiteral("&Exportar"), 222);
    TAcao *validar = novaAcao(QStringLiteral("actAcoes_Validar"), QStringLiteral("&Validar"), 16);
    TAcao *assinar = novaAcao(QStringLiteral("actAcoes_Assinar"), QStringLiteral("&Assinar"), 17);
    // Disabled before ligaBotaoAcao copies the state, so "Gerar Documento" starts disabled as well
    // and is enabled through the action.
    assinar->setEnabled(false);
    TAcao *actSobre = novaAcao(QStringLiteral("actSobre"), QStringLiteral("&Sobre"), 0);
    TAcao *migracao = novaAcao(QStringLiteral("actionMigracao"), QStringLiteral("Migração ZET1 - ZET 2012"), 216);
    TAcao *participante = novaAcao(QStringLiteral("actCadastroParticipante"), QStringLiteral("Cadastro de Participantes"), 20);
    TAcao *natureza = novaAcao(QStringLiteral("actNaturezaOp"), QStringLiteral("Natureza da operação/prestação"), 22);
    TAcao *resultados = novaAcao(QStringLiteral("actResultados"), QStringLiteral("Resultados"), 210);
    for (TAcao *a : {contribuintes, abrir, importarTxt, novo, exportar, validar, assinar, migracao, participante, natureza, resultados})
        connect(a, &QAction::triggered, this, protegido(a, [this, a] { MenuClick(a); }));
    connect(sair, &QAction::triggered, this, protegido(sair, [this] { actSairExecute(); }));
    connect(actSobre, &QAction::triggered, this, protegido(actSobre, [this] { actSobreExecute(); }));
    connect(sobre, &QToolButton::clicked, this, protegido(sobre, [this] { actSobreExecute(); }));
    // "Gerar Documento" runs the signing action.
    ligaBotaoAcao(concluir, assinar);

    // The application menu and the quick-access toolbar.
    QMenu *menu = dxRibbon->MenuAplicacao();
    QAction *abrirMenu = menu->addAction(QStringLiteral("&Abrir"));
    abrirMenu->setObjectName(QStringLiteral("btnAbrirMovimento"));
    abrirMenu->setToolTip(QStringLiteral("Abrir documento"));
    // A plain QAction carries no menu code, so the entry triggers the TAcao, whose code is 15.
    connect(abrirMenu, &QAction::triggered, abrir, &QAction::trigger);
    menu->addSeparator();
    QAction *sairMenu = menu->addAction(QStringLiteral("Sair"));
    sairMenu->setObjectName(QStringLiteral("qkbSair"));
    connect(sairMenu, &QAction::triggered, sair, &QAction::trigger);
    m_qkbVoltar = dxRibbon->AcessoRapido()->addAction(style()->standardIcon(QStyle::SP_ArrowBack), QStringLiteral("Voltar"));
    m_qkbVoltar->setObjectName(QStringLiteral("qkbVoltar"));
    connect(m_qkbVoltar, &QAction::triggered, this, protegido(this, [this] { qkbVoltarClick(); }));
    connect(dxRibbon, &TRibbon::abaMudou, this, protegido(dxRibbon, [this] { dxRibbonTabChanged(); }));

    // Disabled until a later refresh or handler enables them. The result of botao is used without
    // a test, so each name must belong to a button created above.
    for (const char16_t *n : {u"btnTransmitir", u"btnGerarGNRE", u"btnReciboAssinatura", u"btnRecibo", u"btnExportar"})
        botao(QString::fromUtf16(n))->setEnabled(false);
}

// Makes the button follow an action: a click triggers the action, and the action's enabled state
// is copied to the button now and at each change. The state therefore belongs to the action; one
// set directly on the button would be overwritten by the next change. Through the property "acao"
// AtualizarMenuPeloMovimento recognises such a button.
void TFrmPrincipal::ligaBotaoAcao(TRibbonBotao *pBotao, QAction *pAcao)
{
    pBotao->setProperty("acao", QVariant::fromValue<QObject *>(pAcao));
    pBotao->setEnabled(pAcao->isEnabled());
    connect(pBotao, &QToolButton::clicked, pAcao, &QAction::trigger);
    connect(pAcao, &QAction::changed, pBotao, [pBotao, pAcao] { pBotao->setEnabled(pAcao->isEnabled()); });
}

void TFrmPrincipal::constroiBotoesForaRibbon()
{
    for (const BotaoFora &f : kBotoesFora) {
        TRibbonBotao *b = novoBotao(nullptr, QString::fromUtf16(f.nome), QString::fromUtf16(f.caption), f.tag);
        if (b->objectName() == QLatin1String("btnGerarRUX"))
            connect(b, &QToolButton::clicked, this, protegido(b, [this] { btnGerarRUXClick(); }));
        else if (b->objectName() == QLatin1String("btnAtualizarTabelas"))
            connect(b, &QToolButton::clicked, this, protegido(b, [this, b] { btnAtualizarTabelasClick(b); }));
        else
            conectaMenu(b);
    }
    // This button and the next have code 0 because the action they trigger carries the real one:
    // 216 for the migration and 14 for the import.
    TRibbonBotao *migracao = novoBotao(nullptr, QStringLiteral("btnMigracao"), QStringLiteral("Migração ZET1 - ZET 2012"), 0);
    ligaBotaoAcao(migracao, acao(QStringLiteral("actionMigracao")));
    TRibbonBotao *importar = novoBotao(nullptr, QStringLiteral("btnImportarArquivo"), QStringLiteral("&Importar TXT"), 0, false);
    ligaBotaoAcao(importar, acao(QStringLiteral("actAcoes_ImportarArquivo")));
}

// Answers null for an unknown name; AtualizarMenuPeloMovimento relies on that to go on to the
// actions and the application menu.
TRibbonBotao *TFrmPrincipal::botao(const QString &pNome) const
{
    for (TRibbonBotao *b : m_botoes)
        if (b->objectName() == pNome)
            return b;
    return nullptr;
}

TAcao *TFrmPrincipal::acao(const QString &pNome) const
{
    for (TAcao *a : m_acoes)
        if (a->objectName() == pNome)
            return a;
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Creation, first show, closing

void TFrmPrincipal::FormCreate()
{
    // A default-constructed QLocale is Brazilian from here on, whatever the system's language, so
    // it writes 1234.5 as 1.234,5.
    QLocale::setDefault(QLocale(QLocale::Portuguese, QLocale::Brazil));
    // This hook has to be in place before registraCatalogo runs below: AddForm derives an entry's
    // obligations and profiles while the entry is being registered.
    m_catalogo->OnAddForm = [this](TColecaoForms &c, TConfigForm &e) { AddForm(c, e); };
    m_catalogo->OnFilterResgataForm = [this](const TConfigForm &f, TInterfaceRegistro &r, bool &m) { FiltroResgataForm(f, r, m); };
    m_catalogo->SetDM(&m_dm);
    m_catalogo->AcoplaMenu = [this](QWidget *p) { acoplaPainelMenu(p); };
    m_catalogo->MenuClick = [this](QObject *s) { MenuClick(s); };
    registraClassesForms(*m_catalogo);
    // The identification writes the open period's description when it is confirmed or imported.
    TfrmIdentificacao::BarraStatus() = [this](const QString &pPeriodo) { StatusBarPrincipal->setTexto(0, pPeriodo); };
    // The period form writes the open period's description and its signature's state here.
    TfrmMovimento::BarraStatus() = [this](const QString &pPeriodo, const QString &pAssinatura, const QString &pOutro) {
        StatusBarPrincipal->setTexto(0, pPeriodo);
        StatusBarPrincipal->setTexto(1, pAssinatura);
        StatusBarPrincipal->setVisivel(1, !pAssinatura.isEmpty());
        StatusBarPrincipal->setTexto(2, pOutro);
        StatusBarPrincipal->setVisivel(2, !pOutro.isEmpty());
    };
    // The period form's closing, the opened period's tab and the exit action are the window's.
    TfrmMovimento::JanelaPrincipal().FormFechado = [this](const QString &pConteudo) { formMovimentoFechado(pConteudo); };
    TfrmMovimento::JanelaPrincipal().PeriodoAberto = [this] {
        dxRibbon->setAbaAtiva(1);
        if (TRibbonBotao *copia = botao(QStringLiteral("btnCopia")))
            copia->setEnabled(false);
    };
    TfrmMovimento::JanelaPrincipal().Janela = [this]() -> QWidget * { return this; };
    TfrmMovimento::JanelaPrincipal().MostraSair = [this] {
        if (TAcao *sair = acao(QStringLiteral("actSair"))) {
            sair->setVisible(true);
            sair->setEnabled(true);
        }
    };
    TfrmMsgEsperaContextoValidacao::setDM(&m_dm);
    try {
        registraCatalogo(*m_catalogo, m_dm.Contexto());
    } catch (const std::exception &e) {
        // The entries registered after a failing one are missing; the program goes on.
        TAplicacao::trataExcecao(this, e);
    }
    dxRibbon->setAbaAtiva(0);
}

QString TFrmPrincipal::iniPrograma() const
{
    return m_dm.arquivoIni();
}

QSize TFrmPrincipal::tamanhoTela() const
{
    // Falls back to the primary screen and, without any screen, to 1024x768, a size that raises no
    // resolution warning in FormShow.
    const QScreen *s = screen() ? screen() : QGuiApplication::primaryScreen();
    return s ? s->size() : QSize(1024, 768);
}

void TFrmPrincipal::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (m_mostrada)
        return;
    // Set before FormShow, whose message boxes wait in an event loop of their own and could let
    // another show event in.
    m_mostrada = true;
    try {
        FormShow();
    } catch (const std::exception &e) {
        TAplicacao::trataExcecao(this, e);
    }
    emit primeiraExibicaoConcluida();
}

// Runs the start-up steps in an order they depend on: the ini file must exist before it is read,
// open periods are closed before the buttons are refreshed, and m_dm.ruf must be set before it
// enters the caption. A failure to read the state settings is reported here and ends the program
// once the event loop runs; other exceptions go up to showEvent and skip the remaining steps.
void TFrmPrincipal::FormShow()
{
    // 1
    setWindowTitle(QString::fromUtf16(kTituloAplicacao));
    StatusBarPrincipal->setVisivel(1, false);
    StatusBarPrincipal->setVisivel(2, false);
    // 2-3
    if (!QFileInfo::exists(iniPrograma()))
        m_dm.ConstroiArquivoIni();
    TIniFile ini(iniPrograma());
    const QString mensagemResolucao = ini.ReadString(QStringLiteral("Parametros"), QStringLiteral("MensagemResolucao"), QStringLiteral("S"));
    // Read now but used in the last step: "S" asks for ExecCATodosMovimentos, and the key goes
    // back to "N" only when that call answers true, so a run that failed is tried again at the
    // next start.
    const QString atualizarCalculos = ini.ReadString(QStringLiteral("Parametros"), QStringLiteral("AtualizarCalculos"), QStringLiteral("N"));
    // 4
    const QSize tela = tamanhoTela();
    // One side below the limit is enough: 1280x720 warns, 1366x768 does not. Answering no stores
    // "N", which silences the check at later starts; an absent key counts as "S".
    if (mensagemResolucao.toUpper() == QLatin1String("S") && (tela.width() < 1024 || tela.height() < 768)) {
        const QString texto = QStringLiteral("A resolução de vídeo deste computador é ") + QString::number(tela.width())
            + QLatin1Char('x') + QString::number(tela.height()) + QStringLiteral(" a qual difere da recomendável (1024x768).")
            + kCRLF + QStringLiteral(" Deseja que esta verificação continue sendo realizada?");
        if (MessageBox(this, texto, QStringLiteral("ATENÇÃO"), TIconeMensagem::Aviso, TBotoesMensagem::SimNao)
            == TRespostaMensagem::Nao)
            ini.WriteString(QStringLiteral("Parametros"), QStringLiteral("MensagemResolucao"), QStringLiteral("N"));
    }
    // 5
    fecharMovimentosAbertos();
    // 6
    delete frmSplash;
    frmSplash = nullptr;
    // 7
    try {
        m_dm.ruf = formataRuf(versaoConfiguracaoUF(m_dm.Pastas()));
    } catch (const std::exception &e) {
        MessageBox(this,
                   QStringLiteral("Erros ao resgatar valor do arquivo config_uf.ini.") + QLatin1Char('\r')
                       + QStringLiteral("Detalhamento técnico: ") + mensagemDaExcecao(e),
                   QStringLiteral("Erro"), TIconeMensagem::Erro);
        // The remaining steps still run; the program ends once the event loop runs.
        QTimer::singleShot(0, qApp, [] { QCoreApplication::exit(0); });
    }
    // 8
    setWindowTitle(textoCaption());
    // The maintenance forms' title chain starts with the window's caption.
    if (m_catalogo->ControleTitulos.isEmpty())
        m_catalogo->ControleTitulos << windowTitle();
    // 9
    atualizaFitaPeloMovimento();
    // 10
    if (atualizarCalculos == QLatin1String("S") && m_dm.ExecCATodosMovimentos())
        ini.WriteString(QStringLiteral("Parametros"), QStringLiteral("AtualizarCalculos"), QStringLiteral("N"));
}

// Puts a dot after the first character when the version has none: "205" becomes "2.05", while
// "2.05" comes back unchanged.
QString TFrmPrincipal::formataRuf(const QString &pVersao)
{
    if (pVersao.contains(QLatin1Char('.')))
        return pVersao;
    return pVersao.left(1) + QLatin1Char('.') + pVersao.mid(1);
}

// Joins product, file version, rules version and state settings version, ending for example in " -
// rgv 3 - ruf 2.05". Without a context the rules version is left empty. The title does not follow
// these values by itself; AtualizarRegras sets it again after loading new rules.
QString TFrmPrincipal::textoCaption() const
{
    const TContextoZET *ctx = m_dm.Contexto();
    return m_dm.FileInfo.ProductName() + QStringLiteral(" - ") + m_dm.FileInfo.FileVersion() + QStringLiteral(" - rgv ")
        + (ctx ? ctx->VersaoXML : QString()) + QStringLiteral(" - ruf ") + m_dm.ruf;
}

// Sets the periods still stored with status "A" to "F", such as those of a run that ended without
// closing them. It borrows cdsMovimento with a filtered query, saves the changed rows in a single
// ApplyUpdates and leaves the dataset open again on the standard query.
void TFrmPrincipal::fecharMovimentosAbertos()
{
    TClientDataSet &cds = m_dm.cdsMovimento;
    const QString padrao = QString::fromUtf16(kSqlMovimento);
    cds.Close();
    {
        // The standard query comes back whatever happens to the closing.
        AoSair volta([&cds, &padrao] {
            cds.Close();
            cds.setCommandText(padrao);
        });
        cds.setCommandText(padrao + QStringLiteral(" where m.status = :STATUS"));
        cds.ParamByName(QStringLiteral("STATUS")).setAsString(QStringLiteral("A"));
        cds.Open();
        // The rows are saved together below, not one by one as they are posted.
        TDataSet::TDataSetNotifyEvent afterPost = cds.AfterPost;
        cds.AfterPost = nullptr;
        // Guards run in reverse order of declaration: the handler is restored first, then the
        // dataset is closed and gets its standard query back, also when a row raises.
        AoSair devolve([&cds, afterPost] { cds.AfterPost = afterPost; });
        cds.First();
        while (!cds.Eof()) {
            cds.Edit();
            cds.FieldByName(QStringLiteral("STATUS")).setAsString(QStringLiteral("F"));
            cds.Post();
            cds.Next();
        }
        cds.ApplyUpdates(-1);
    }
    // Stands after the block because the guard has to restore the standard query before the
    // dataset is opened again.
    cds.Open();
}

// Applies the computed menu state to the window. Each key is looked for among the buttons, then
// the actions, then the application menu's entry, and is skipped if found nowhere. An empty
// caption or hint leaves the present text. The call is qualified because this method's own name
// hides the free function.
void TFrmPrincipal::AtualizarMenuPeloMovimento(bool pMovAberto)
{
    const TEstadoMenuMovimento estado = tavir::AtualizarMenuPeloMovimento(fatosMenuMovimento(m_dm, pMovAberto));
    QAction *menuAbrir = dxRibbon->MenuAplicacao()->findChild<QAction *>(QStringLiteral("btnAbrirMovimento"));
    for (auto it = estado.Botoes.cbegin(); it != estado.Botoes.cend(); ++it) {
        const TEstadoBotao &e = it.value();
        if (TRibbonBotao *b = botao(it.key())) {
            // For a button tied to an action the state goes to the action, which passes it on to
            // the button; setting the button alone would leave the action, and whatever else
            // triggers it, in the old state.
            if (auto *a = qobject_cast<QAction *>(b->property("acao").value<QObject *>()))
                a->setEnabled(e.Enabled);
            else
                b->setEnabled(e.Enabled);
            if (!e.Caption.isEmpty())
                b->setCaption(e.Caption);
            if (!e.Hint.isEmpty())
                b->setHint(e.Hint);
        } else if (TAcao *a = acao(it.key())) {
            a->setEnabled(e.Enabled);
        } else if (menuAbrir && it.key() == menuAbrir->objectName()) {
            menuAbrir->setEnabled(e.Enabled);
            if (!e.Caption.isEmpty())
                menuAbrir->setText(e.Caption);
            if (!e.Hint.isEmpty())
                menuAbrir->setToolTip(e.Hint);
        }
    }
}

// Sets the enabled state first and the visibility second; the two are independent, so a visible
// button may be disabled. A period counts as open when its number is above 0.
void TFrmPrincipal::atualizaFitaPeloMovimento()
{
    AtualizarMenuPeloMovimento(m_dm.MovimentoAberto() > 0);
    visibilidadeBotaoMenu();
}

void TFrmPrincipal::closeEvent(QCloseEvent *event)
{
    // An exception leaves the answer at false: if closing the open period fails, the window stays
    // open and the user can try again.
    bool pode = false;
    try {
        pode = FormCloseQuery();
    } catch (const std::exception &e) {
        TAplicacao::trataExcecao(this, e);
        pode = false;
    }
    if (pode)
        event->accept();
    else
        event->ignore();
}

// Closes without the exit question, as the updater needs. The flag lasts for this one close, so a
// later one by the user asks again. FormCloseQuery still closes the open period; if that raises,
// the window stays and the answer is false.
bool TFrmPrincipal::fecharSemPerguntas()
{
    m_semPerguntas = true;
    const bool fechou = close();
    m_semPerguntas = false;
    return fechou;
}

bool TFrmPrincipal::FormCloseQuery()
{
    // The menu screens leave the top first, otherwise they could cover the question.
    DesativarStayOnTopFormsMenu();
    if (!m_semPerguntas && !Pergunta(this, QStringLiteral("Tem certeza que deseja sair do TAVIR?"), QStringLiteral("Atenção"))) {
        AtivarStayOnTopFormsMenu();
        dxRibbon->setAbaAtiva(0);
        dxRibbon->setGruposVisiveis(true);
        return false;
    }
    if (m_dm.MovimentoAberto() > 0)
        TOperacoesMovimento(m_dm).FecharMovimento();
    return true;
}

void TFrmPrincipal::TimerAplicarCorTimer()
{
    // Stopped first, which makes the repeating timer fire once: the box below waits for an answer
    // in its own event loop, where the next timeout after 500 ms would ask again.
    TimerAplicarCor->stop();
    dxRibbon->AcessoRapido()->setVisible(false);
    dxRibbon->AcessoRapido()->setVisible(true);
    StatusBarPrincipal->setCor(kCorStatus);
    const QString produto = m_dm.FileInfo.ProductName();
    const QString texto = QStringLiteral("Deseja verificar se tem atualização de versão?") + kCRLF + QStringLiteral("Se a versão do ")
        + produto + QStringLiteral(" estiver desatualizada e você prosseguir, poderá não conseguir transmitir o seu documento.");
    if (MessageBox(this, texto, produto, TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) == TRespostaMensagem::Sim)
        btnVerificarAtualizacaoClick();
}

bool TFrmPrincipal::AtualizarRegras()
{
    TContextoZET *ctx = m_dm.Contexto();
    // Answers false without a context or when the load fails, and leaves the title alone. After a
    // load the title is set again because it contains the rules version.
    if (!ctx || !ctx->carregarContextoTxt(m_dm.DiretorioRegras))
        return false;
    setWindowTitle(textoCaption());
    return true;
}

// ---------------------------------------------------------------------------------------------
// The error handler

void TFrmPrincipal::ApplicationEvents1Exception(QObject *Sender, const std::exception &E)
{
    // Shows an exception to the user. An EDatabaseError whose text names a field, raised from an
    // editor bound to a field, is replaced by a message with the largest value allowed; the others
    // show their own text. The menu screens leave the top first, so that they do not cover the
    // box.
    DesativarStayOnTopFormsMenu();
    const QString mensagem = mensagemDaExcecao(E);
    const QString caption = QStringLiteral("Erro de preenchimento");
    // typeid compares the exact type: a class derived from EDatabaseError does not match and shows
    // its own text.
    if (typeid(E) == typeid(EDatabaseError)) {
        QString campo;
        static const QString inicio = QStringLiteral("campo '");
        if (mensagem.contains(QLatin1String("A faixa permitida is"))) {
            // Takes what stands between "campo '" and "'.": in "campo 'QTD'. A faixa permitida is
            // 1" the marks are at 0 and 10, so 3 characters from position 7 give QTD. If the
            // closing mark does not follow the opening one, the name stays empty and the original
            // message is shown.
            const qsizetype de = mensagem.indexOf(inicio);
            const qsizetype ate = mensagem.indexOf(QLatin1String("'."));
            if (de >= 0 && ate >= 0 && ate >= de + inicio.size())
                campo = mensagem.mid(de + inicio.size(), ate - de - inicio.size());
        } else if (mensagem.contains(QStringLiteral("não é um valor")) || mensagem.contains(QStringLiteral("não é um inteiro"))) {
            // Here the name ends the message, so everything after the opening quote except the
            // last character is taken: "não é um inteiro campo 'QTD'" gives QTD.
            const qsizetype de = mensagem.indexOf(inicio);
            if (de >= 0 && mensagem.size() - 1 > de + inicio.size())
                campo = mensagem.mid(de + inicio.size(), mensagem.size() - 1 - de - inicio.size());
        }
        const auto *editor = dynamic_cast<const TEditorCampo *>(Sender);
        const TField *field = editor ? editor->CampoVinculado() : nullptr;
        if (!campo.isEmpty() && field) {
            QString limite;
            // Only currency and float fields take the limit from the field itself, in its display
            // format; the other three types use fixed texts, such as 32767, the largest signed
            // 16-bit value.
            switch (field->DataType()) {
            case TFieldType::ftCurrency:
            case TFieldType::ftFloat:
                limite = format::formatFloat(field->DisplayFormat(), field->MaxValue().isNull() ? 0.0L
                                                                                                 : (long double)field->MaxValue().toDouble());
                break;
            case TFieldType::ftInteger:
                limite = QStringLiteral("999999999");
                break;
            case TFieldType::ftSmallint:
                limite = QStringLiteral("32767");
                break;
            case TFieldType::ftFMTBcd:
                limite = QStringLiteral("99.999.999.999,99");
                break;
            default:
                break;
            }
            MessageBox(this, campo + QStringLiteral(" permite o valor máximo de ") + limite, caption, TIconeMensagem::Erro);
            return;
        }
    }
    if (mensagem.contains(QStringLiteral("não é um inteiro válido")))
        MessageBox(this, mensagem, caption, TIconeMensagem::Erro);
    else
        MessageBox(this, mensagem, QStringLiteral("Erro"), TIconeMensagem::Erro);
}

// ---------------------------------------------------------------------------------------------
// Menu screens on top

void TFrmPrincipal::estadoStayOnTop(const QStringList &pNomes, bool pNoTopo)
{
    // Sets or clears the on-top flag of the windows with these object names. For each name only
    // the first window found is changed, and a screen that does not exist at the moment is passed
    // over.
    const QWidgetList janelas = QApplication::topLevelWidgets();
    for (const QString &nome : pNomes)
        for (QWidget *w : janelas)
            if (w->objectName() == nome) {
                // Qt hides a visible window when one of its flags changes, so the state is noted
                // first and the window shown again; a hidden one stays hidden.
                const bool visivel = w->isVisible();
                w->setWindowFlag(Qt::WindowStaysOnTopHint, pNoTopo);
                if (visivel)
                    w->show();
                break;
            }
}

void TFrmPrincipal::AtivarStayOnTopFormsMenu()
{
    estadoStayOnTop(kTelasNoTopo, true);
}

void TFrmPrincipal::DesativarStayOnTopFormsMenu()
{
    estadoStayOnTop(kTelasNormais, false);
}

// Shares the width among the panels in percent, with one set of shares for a 1024x768 screen and
// one for the rest. The integer division drops the last two digits: a width of 1428 gives 14, so
// the panels get 1120, 140 and 140.
void TFrmPrincipal::StatusBarPrincipalResize()
{
    const QSize tela = tamanhoTela();
    const bool padrao = tela == QSize(1024, 768);
    const int larguras[3] = {padrao ? 66 : 80, padrao ? 16 : 10, padrao ? 19 : 10};
    const int total = StatusBarPrincipal->width();
    for (int i = 0; i < 3; ++i)
        StatusBarPrincipal->setLargura(i, qRound(double(total / 100) * larguras[i]));
}

// ---------------------------------------------------------------------------------------------
// Dispatch

bool TFrmPrincipal::verificaContribuinte(double pCodigo)
{
    // Codes 13 and 15, new and open document, need at least one registered taxpayer; the others
    // pass untested. A closed taxpayer dataset is opened here and stays open.
    if (pCodigo != 13 && pCodigo != 15)
        return true;
    TClientDataSet &cds = m_dm.cdsContribuinte;
    if (!cds.Active())
        cds.Open();
    if (!cds.IsEmpty())
        return true;
    const QString verbo = pCodigo == 13 ? QStringLiteral("criar um novo Documento") : QStringLiteral("abrir a tela de Documento");
    MessageBox(this,
               QStringLiteral("Não é possível %1 por não existir contribuinte cadastrado no sistema.\rCadastre um contribuinte para depois %1.")
                   .arg(verbo),
               QStringLiteral("Aviso"), TIconeMensagem::Aviso);
    return false;
}

// Dispatches a click by the kind of sender, tested in this order: action, item of a menu list,
// large ribbon button, anything else. The code comes from codigoDe, and each branch but the last
// returns at once. Only the last one puts cdsMovimento back on the open period afterwards. List
// items skip the taxpayer check.
void TFrmPrincipal::MenuClick(QObject *Sender)
{
    const double c = codigoDe(Sender);
    const bool ehAcao = qobject_cast<TAcao *>(Sender) != nullptr;
    auto *botaoRibbon = qobject_cast<TRibbonBotao *>(Sender);
    // 1
    if ((ehAcao || botaoRibbon) && !verificaContribuinte(c))
        return;
    // 2
    if (ehAcao) {
        TClientDataSet &mov = m_dm.cdsMovimento;
        // While the action's form opens, moving through cdsMovimento must not call the
        // after-scroll handler. The guard installs a new handler that calls
        // cdsMovimentoAfterScroll, not a saved copy of the old one, and does so even if opening
        // raises.
        mov.AfterScroll = nullptr;
        AoSair religa([this, &mov] { mov.AfterScroll = [this](TDataSet &d) { m_dm.cdsMovimentoAfterScroll(d); }; });
        m_catalogo->AbrirForm(c, 0, Sender, this);
        return;
    }
    // 3
    if (qobject_cast<TItemListaMenu *>(Sender)) {
        for (const Redirecionamento &r : kRedirecionamentos)
            if (contem(r.itens, c)) {
                m_catalogo->AbrirForm(r.entrada, c, Sender, this);
                return;
            }
        // From a list item, code 70 means the printer set-up; from a button the same code opens
        // entry 70.
        if (c == 70) {
            btnConfigurarImpressoraClick();
            return;
        }
        m_catalogo->AbrirForm(c, 0, Sender, this);
        return;
    }
    // 4
    if (botaoRibbon && botaoRibbon->Grande()) {
        // Codes 225 and 305 are shown as reports built here and do not go through the catalogue.
        if (c == 225 || c == 305)
            exibeRecibos(c);
        else
            m_catalogo->AbrirForm(c, 0, Sender, this);
        return;
    }
    // 5
    m_catalogo->AbrirForm(c, 0, Sender, this);
    // The form may have moved or closed the dataset, so it is opened if need be and put back on
    // the open period's row.
    TClientDataSet &mov = m_dm.cdsMovimento;
    if (!mov.Active())
        mov.Open();
    mov.Locate(QStringLiteral("MOVIMENTO"), FbValue(m_dm.MovimentoAberto()));
}

// Shows the receipts or the declaration summaries of the open period, with one TItem of state and
// receipt for each GERACAO row, in the order of the generation codes. Without rows it tells the
// user and builds no report. The rows are copied into recibos, so the query can be closed before
// the report runs.
void TFrmPrincipal::exibeRecibos(double pCodigo)
{
    TSQLDataSet geracao(QStringLiteral("sqldsGeracaoRecibo"));
    geracao.setSQLConnection(&m_dm.sqlCon);
    geracao.setCommandText(
        QStringLiteral("select UF, RECIBO from GERACAO where MOVIMENTO = :MOVIMENTO order by CODIGO_GERACAO"));
    geracao.ParamByName(QStringLiteral("MOVIMENTO")).setAsInteger(m_dm.MovimentoAberto());
    geracao.Open();
    if (geracao.IsEmpty()) {
        MessageBox(this, QStringLiteral("Não foi possível localizar os dados do recibo."), QStringLiteral("Aviso"),
                   TIconeMensagem::Aviso);
        return;
    }
    std::vector<std::unique_ptr<TItem>> recibos;
    for (geracao.First(); !geracao.Eof(); geracao.Next())
        recibos.push_back(std::make_unique<TItem>(geracao.FieldByName(QStringLiteral("UF")).AsString(),
                                                  geracao.FieldByName(QStringLiteral("RECIBO")).AsString()));
    geracao.Close();
    if (m_dm.PathDados2.trimmed().isEmpty())
        m_dm.PathDados2 = m_dm.DefinirCaminhoDadosDoMovimento();
    TRelatorioComposto composto;
    // 305: the declaration summary of every generated document; 225: the delivery receipts.
    if (pCodigo == 305)
        TrptReciboAssinatura::ExibirRelatorioRecibo(composto, recibos, m_dm.PathDados, m_dm.PathDados2);
    else
        TrptRecibo::ExibirRelatorioRecibo(composto, recibos, m_dm.PathDados, m_dm.PathDados2);
}

void TFrmPrincipal::btnGerarRUXClick()
{
    if (!TBibliotecaMidiaRux::disponivel()) {
        MessageBox(this, TFrmGerarRUX::kMsgSemBiblioteca, QStringLiteral("Aviso"), TIconeMensagem::Aviso);
        return;
    }
    TFrmGerarRUX janela(m_dm, {}, this);
    executaModal(janela);
}

int TFrmPrincipal::executaModal(QDialog &pDialogo)
{
    return pDialogo.exec();
}

// Tests three conditions in turn, each with its own message: a period is open, it has not been
// generated for the taxpayer's own state, and preparaListaOrigem finds something to update. Only
// then does entry 263 open.
void TFrmPrincipal::btnAtualizarTabelasClick(QObject *Sender)
{
    const int movimento = m_dm.MovimentoAberto();
    if (movimento <= 0) {
        MessageBox(this, QStringLiteral("Para executar esta ação é necessário abrir uma escrituração."), QString(), TIconeMensagem::Informacao);
        return;
    }
    trabalho::TComando cmd(m_dm.sqlCon);
    // A GERACAO row blocks the update only when its UF equals the taxpayer's; a period generated
    // for another state alone passes.
    if (cmd.existe(QStringLiteral("select 1 from GERACAO g join MOVIMENTO m on m.MOVIMENTO = g.MOVIMENTO join CONTRIBUINTE c on "
                                  "c.CONTRIBUINTE = m.CONTRIBUINTE where g.MOVIMENTO = :M and g.UF = c.UF"),
                   {{"M", FbValue(movimento)}})) {
        MessageBox(this,
                   QStringLiteral("Este Movimento está bloqueado para edição, você está tentando fazer\ruma alteração em um Movimento que já foi "
                                  "Gerado e/ou Transmitido.\r\rO desbloqueio para alteração neste movimento irá apagar as\rinformações de Geração "
                                  "e/ou Transmissão do movimento carregado\rno programa TAVIR, no entanto os dados digitados ou importados\rneste "
                                  "movimento não serão apagados com o desbloqueio, e as\rinformações de Geração e/ou Transmissão do arquivo "
                                  "original\rda mídia TAVIR gerada anteriormente não serão afetadas.\r\rPara alterar este movimento deve fechar o "
                                  "mesmo,\rprocure o movimento que deseja alterar na aba \"Pesquisa\"\rlocalizada no seguinte caminho: \"Iniciar \\ "
                                  "Abrir Documento\",\rselecione o mesmo e na aba \"Dados\", identificar o botão \"Desbloquear movimento para "
                                  "alteração\"."),
                   QString(), TIconeMensagem::Aviso);
        return;
    }
    if (TfrmAtualizarMovimento::preparaListaOrigem(m_dm) > 0)
        m_catalogo->AbrirForm(263, 0, Sender, this);
    else
        MessageBox(this, QStringLiteral("Não existem dados para atualização."), QStringLiteral("Informação"), TIconeMensagem::Informacao);
}

void TFrmPrincipal::btnConfigurarImpressoraClick()
{
    QPrintDialog dialogo(&Impressora(), this);
    dialogo.setObjectName(QStringLiteral("ConfigImpressora"));
    executaModal(dialogo);
}

QPrinter &TFrmPrincipal::Impressora()
{
    // Created at the first use and then kept, so the choices made in the printer dialog are still
    // there for the next caller.
    if (!m_impressora)
        m_impressora = std::make_unique<QPrinter>();
    return *m_impressora;
}

namespace {

//! Runs a call once, right after the widget was first shown (its own show handling done).
class TAoMostrar : public QObject
{
public:
    TAoMostrar(QWidget *pAlvo, std::function<void()> pChamada) : QObject(pAlvo), m_chamada(std::move(pChamada))
    {
        pAlvo->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *pObjeto, QEvent *pEvento) override
    {
        // The filter runs before the target handles the event, so the call is queued with a zero
        // timer and comes after the show handling. Removing the filter first limits it to one run.
        // The callable is copied into the timer because this helper may be deleted earlier, and
        // with the target as context the call is dropped if the target is destroyed first.
        if (pEvento->type() == QEvent::Show) {
            pObjeto->removeEventFilter(this);
            QTimer::singleShot(0, pObjeto, [chamada = m_chamada] { chamada(); });
            deleteLater();
        }
        // False lets the event go on to the widget.
        return false;
    }

private:
    std::function<void()> m_chamada;
};

} // namespace

// Turns the downloaded XML into pairs of column and value for the taxpayer and the accountant.
// Texts are trimmed and blank ones left out, so a pair is present only where there is something to
// fill in.
TDadosCadastraisBaixados TFrmPrincipal::dadosBaixados(const QString &pRetornoXML, const QString &pUF)
{
    TRetornoObterDadosCadastraisXML retorno;
    // Set before the load, so the state passed in stands if the load leaves the field alone.
    retorno.Contribuinte->pUf = pUF;
    retorno.carregaXML(pRetornoXML);
    TDadosCadastraisBaixados d;
    const auto texto = [](std::vector<std::pair<QString, FbValue>> &pLista, const char *pColuna, const QString &pValor) {
        if (!pValor.trimmed().isEmpty())
            pLista.emplace_back(QLatin1String(pColuna), FbValue(pValor.trimmed()));
    };
    const TDadosCadastraisContribuinteXML &c = *retorno.Contribuinte;
    // The pointers lead into retorno and are used only inside the loop, while it is alive. The two
    // lists name some columns differently: the address goes to ENDE here and to ENDERECO for the
    // accountant.
    for (const auto &[coluna, valor] : std::initializer_list<std::pair<const char *, const QString *>>{
             {"NOME_EMPR", &c.pNomeEmpr}, {"FANTASIA", &c.pFantasia}, {"CNPJ", &c.pCnpj}, {"CPF", &c.pCpf}, {"UF", &c.pUf},
             {"IE", &c.pIe}, {"COD_MUN", &c.pCodMunIbge}, {"IM", &c.pIm}, {"SUFRAMA", &c.pSuframa}, {"PAIS", &c.pPais},
             {"NOME_RESP", &c.pNomeResp}, {"CPF_RESP", &c.pCpfResp}, {"CEP", &c.pCep}, {"ENDE", &c.pEnd}, {"NUM", &c.pNum},
             {"COMPL", &c.pCompl}, {"BAIRRO", &c.pBairro}, {"CEP_CP", &c.pCepCp}, {"CP", &c.pCp}, {"FONE", &c.pFone},
             {"FAX", &c.pFax}, {"EMAIL", &c.pEmail}})
        texto(d.Contribuinte, coluna, *valor);
    // A code of zero is treated as absent, like a blank text.
    if (c.pCodAssin != 0)
        d.Contribuinte.emplace_back(QStringLiteral("COD_ASSIN"), FbValue(c.pCodAssin));
    const TDadosCadastraisContabilistaXML &k = *retorno.Contabilista;
    for (const auto &[coluna, valor] : std::initializer_list<std::pair<const char *, const QString *>>{
             {"NOME", &k.pNome}, {"CNPJ", &k.pCnpj}, {"CPF", &k.pCpf}, {"CRC", &k.pCrc}, {"CEP", &k.pCep}, {"ENDERECO", &k.pEnd},
             {"NUM", &k.pNum}, {"COMPL", &k.pCompl}, {"BAIRRO", &k.pBairro}, {"UF", &k.pUf}, {"COD_MUN", &k.pCodMunIbge},
             {"CEP_CP", &k.pCepCp}, {"CP", &k.pCp}, {"FONE", &k.pFone}, {"FAX", &k.pFax}, {"EMAIL", &k.pEmail}})
        texto(d.Contador, coluna, *valor);
    return d;
}

void TFrmPrincipal::btnBaixarDadosCadastraisClick()
{
    TfrmWizardBaixarDadosCadastrais wizard(m_dm, this);
    executaModal(wizard);
    if (wizard.flgWizardCancelado || wizard.flgErroNaConsulta || wizard.retornoDadosCadastraisXML.isEmpty())
        return;
    const TDadosCadastraisBaixados dados = dadosBaixados(wizard.retornoDadosCadastraisXML, wizard.UFContribuinte);
    // The register opens modally: it takes the new taxpayer once it is shown.
    QObject *botao = findChild<QToolButton *>(QStringLiteral("btnContribuintes"));
    // Prepares the entry first, to get hold of the form before it is shown. If the entry or its
    // form is missing, or the form is of another class, nothing opens.
    TConfigForm *entrada = m_catalogo->PreparaAbrirForm(1, botao);
    if (!entrada || !entrada->Form)
        return;
    auto *cadastro = qobject_cast<TfrmContribuinte *>(entrada->Form.data());
    if (!cadastro)
        return;
    // Installed before AbrirForm, because that call returns only once the modal form is closed and
    // filling it in afterwards would come too late. The data is captured by value.
    auto *aoMostrar = new TAoMostrar(cadastro, [cadastro, dados] { cadastro->preencheDadosBaixados(dados); });
    Q_UNUSED(aoMostrar);
    m_catalogo->AbrirForm(1, 0, botao, this);
}

// Hands the update check its access to the program as a set of functions. They capture this
// window, so they must not be called after it is destroyed. They read at the time of the call, so
// a version asked for after an update is the new one.
TServicosAtualizacao TFrmPrincipal::servicosAtualizacao()
{
    TServicosAtualizacao servicos;
    servicos.consultaUFs = [this](const QString &pSql) {
        QStringList ufs;
        // The query runs in a transaction of its own, apart from the program's other work; the
        // first column of each row is taken without its padding.
        FbTransaction tr(m_dm.sqlCon.attachment(), FbTransaction::Scope::Autonomous);
        FbStatement st(tr, pSql);
        FbResultSet rs = st.openCursor(tr);
        while (rs.next())
            ufs << rs.asText(0).trimmed();
        return ufs;
    };
    servicos.arquivoIni = [this] { return m_dm.arquivoIni(); };
    servicos.constroiIni = [this] { m_dm.ConstroiArquivoIni(); };
    servicos.versaoRegras = [this] { return m_dm.Contexto() ? m_dm.Contexto()->VersaoXML : QString(); };
    servicos.versaoConfiguracao = [this] { return versaoConfiguracaoUF(m_dm.Pastas()); };
    servicos.defineVersaoConfiguracao = [this](const QString &pVersao) { m_dm.ruf = formataRuf(pVersao); };
    servicos.recarregaContexto = [this] {
        // An update puts the new file in the data folder, which is read first from now on.
        m_dm.DiretorioRegras =
            QFileInfo(m_dm.Pastas().leitura(QStringLiteral("RegrasValidacao/contexto.rgv"))).absolutePath() + QLatin1Char('/');
        return AtualizarRegras();
    };
    return servicos;
}

void TFrmPrincipal::btnVerificarAtualizacaoClick()
{
    TServicosAtualizacao servicos = servicosAtualizacao();
    TFrmAtualizarTAVIR frm(nullptr, std::move(servicos));
    executaModal(frm);
    // The updater waits for this program to end before it swaps it.
    if (frm.EncerrarPrograma())
        QTimer::singleShot(0, this, [this] { fecharSemPerguntas(); });
}

void TFrmPrincipal::actSobreExecute()
{
    TfrmSobre sobre(m_dm.FileInfo, m_dm.Contexto() ? m_dm.Contexto()->VersaoXML : QString(), m_dm.ruf,
                    QStringLiteral(TAVIR_SITE), this);
    executaModal(sobre);
}

void TFrmPrincipal::actSairExecute()
{
    close();
}

// ---------------------------------------------------------------------------------------------
// Menu panels

TAreaFormDados TFrmPrincipal::AjustaForm(TTipoForm tipoForm)
{
    // Measures, in screen coordinates, the space a data form may take: the panel below the ribbon,
    // less 10 pixels at the right. A panel that spans x from 0 to 1428 lets forms reach 1418. The
    // rectangle is also handed to setRetanguloFormDados, so the call has an effect beyond its
    // answer. Other form types get a default area and change nothing.
    TAreaFormDados area;
    if (tipoForm != TTipoForm::tfFormDados)
        return area;
    const QPoint topo = pnlGenerico->mapToGlobal(QPoint(0, 0));
    const QPoint base = pnlGenerico->mapToGlobal(QPoint(pnlGenerico->width(), pnlGenerico->height()));
    setRetanguloFormDados(topo.x(), topo.y(), base.x() - 10, base.y(), QPoint(base.x() - 10, base.y()), topo);
    area.Generico = QRect(topo, pnlGenerico->size());
    area.AlturaStatus = StatusBarPrincipal->height();
    if (const QWidget *menu = menuWidget(); menu && menu->isVisible())
        area.AlturaMenu = menu->height();
    return area;
}

QString TFrmPrincipal::obterCaminhoMenu(double idForm) const
{
    // The menu screens in the order the path is looked for ("frmMenuResultadosPeriodo" twice).
    static const char *const kTelas[] = {
        "frmMenuContribuintes", "frmMenuIdentificacao", "frmMenuResultadosPeriodo", "frmMenuTabelas", "frmMenuEscrituracao",
        "frmMenuEsc_InformacoesEconomicas", "frmMenuEsc_Lancamentos_EA", "frmMenuEsc_Lancamentos_SP",
        "frmMenuAjustesApuracaoICMS", "frmMenuAjustesApuracaoIPI", "frmMenuEsc_Resultados", "frmMenuImpressos",
        "frmAjustesResultado", "frmMenuRegistrosControle", "frmMenuObservacoes", "frmMenuRegistrosContabeis",
        "frmMenuInformacoesComplementares", "frmLivrosMapasApuracao", "frmGuias", "frmMenuComTabelas", "frmMenuRelatorios",
        "frmMenuCriticas", "frmMenuAtualizar", "frmMenuConfigurarAplicativo", "frmMenuResultadosPeriodo", "frmMenuExportar",
        "frmMenuGIAF", "frmMenuCarregarArqTxt", "frmMenuCarregarArquivotxt", "frmMenuCarregarDocumentos",
        "frmMenuCarregarDocumentosSemProd", "frmMenuApuracaoICMS", "frmMenuApuracaoIPI"};
    // The text after the last backslash or colon.
    const auto ultimaParte = [](const QString &pCaminho) {
        // Without a separator both searches give -1, so the start becomes 0 and the whole text is
        // returned.
        return pCaminho.mid(std::max(pCaminho.lastIndexOf(QLatin1Char('\\')), pCaminho.lastIndexOf(QLatin1Char(':'))) + 1);
    };
    const QWidgetList janelas = QApplication::topLevelWidgets();
    for (const char *nome : kTelas) {
        const QString nomeTela = QLatin1String(nome);
        const auto achada = std::find_if(janelas.cbegin(), janelas.cend(), [&nomeTela](const QWidget *w) {
            return w->objectName() == nomeTela && qobject_cast<const TfrmGenFormMenu *>(w);
        });
        if (achada == janelas.cend())
            continue;
        const auto *tela = static_cast<const TfrmGenFormMenu *>(*achada);
        for (size_t n = 0; n < tela->Listas.size(); ++n) {
            // Listas and NavBars run in parallel: the list at position n belongs to the group at
            // position n.
            const TListaMenu *lista = tela->Listas[n];
            for (int i = 0; i < lista->count(); ++i) {
                const TItemListaMenu *item = lista->item(i);
                if (item->IndiceEstado != idForm)
                    continue;
                QString caminho = dxRibbon->Aba() ? dxRibbon->Aba()->Caption().trimmed() : QString();
                const QString titulo = tela->lblTitulo->text().trimmed();
                if (caminho != titulo)
                    caminho += QLatin1Char('\\') + titulo;
                const QString grupo = tela->NavBars[n]->Caption().trimmed();
                if (ultimaParte(caminho) != grupo)
                    caminho += QLatin1Char('\\') + grupo;
                const QString rotulo = item->Caption.trimmed();
                // For these five codes the path ends at the group, without the item's own label.
                const bool semItem = idForm == 1 || idForm == 19 || idForm == 251 || idForm == 257 || idForm == 304;
                if (ultimaParte(caminho) != rotulo && !semItem)
                    caminho += QStringLiteral(" \\ ") + rotulo;
                return caminho;
            }
        }
    }
    return QString();
}

void TFrmPrincipal::acoplaPainelMenu(QWidget *pPainel)
{
    // A reused menu screen docks again on top.
    limpaPaineis();
    // A screen that is already docked leaves the list first, so it appears there once and the last
    // element is the one docked most recently.
    m_paineis.removeAll(QPointer<QWidget>(pPainel));
    pPainel->setParent(pnlExibirMenu);
    // Index 0 places the screen above the stretch and the image that the constructor put into this
    // layout.
    static_cast<QVBoxLayout *>(pnlExibirMenu->layout())->insertWidget(0, pPainel, 1);
    pPainel->show();
    m_paineis.append(pPainel);
    Image1->hide();
    m_qkbVoltar->setEnabled(true);
}

QList<QWidget *> TFrmPrincipal::PaineisMenu() const
{
    QList<QWidget *> out;
    for (const QPointer<QWidget> &p : m_paineis)
        if (p)
            out.append(p.data());
    return out;
}

void TFrmPrincipal::limpaPaineis()
{
    // A QPointer becomes null when its widget is destroyed, so removing the null ones drops the
    // screens that no longer exist.
    m_paineis.removeAll(QPointer<QWidget>());
}

// Takes the last docked screen off and shows the one before it, or the product image when none is
// left. Destroyed screens are dropped from the list first, so takeLast yields a live widget. A
// call with nothing docked only disables the button.
void TFrmPrincipal::qkbVoltarClick()
{
    limpaPaineis();
    if (m_paineis.isEmpty()) {
        m_qkbVoltar->setEnabled(false);
        return;
    }
    m_qkbVoltar->setEnabled(true);
    QWidget *topo = m_paineis.takeLast();
    // The screen stays alive for its next docking.
    pnlExibirMenu->layout()->removeWidget(topo);
    topo->hide();
    topo->setParent(nullptr);
    if (m_paineis.isEmpty())
        Image1->show();
    else
        m_paineis.last()->show();
}

void TFrmPrincipal::retiraPaineisMenu()
{
    while (!m_paineis.isEmpty())
        qkbVoltarClick();
}

void TFrmPrincipal::dxRibbonTabChanged()
{
    retiraPaineisMenu();
}

// ---------------------------------------------------------------------------------------------
// Periods and obligations

void TFrmPrincipal::visibilidadeBotaoMenu()
{
    // The letter D is assumed without an application context. Three passes build on each other:
    // the links by catalogue entry, then the exception for DeSTDA, and last the groups, which show
    // only if one of their buttons does.
    const QChar o = m_dm.ContextoAplicacao() ? obrigatoriedadeDaLetra(m_dm.ContextoAplicacao()->DadosMovimento().Obrigatoriedade)
                                             : QLatin1Char('D');
    for (TRibbonBotao *b : m_botoes) {
        const TConfigForm *e = m_catalogo->ResgataForm(b->Tag);
        if (!e || !b->Grupo() || b->property(kNuncaVisivel).toBool())
            continue;
        // An entry with "*" shows for every obligation; one with "BD" shows in a B or D period and
        // not in an F period.
        b->setLinkVisivel(e->admite(QLatin1Char('*')) || e->admite(o));
    }
    // Comes after the loop, which may have set this link by the catalogue. The flag that hides it
    // wins over the one that shows it.
    if (TRibbonBotao *stda = botao(QStringLiteral("btnSTDA"))) {
        if (m_semLancamentos)
            stda->setLinkVisivel(false);
        else if (m_stdaSempreVisivel)
            stda->setLinkVisivel(true);
    }
    QString ultima;
    for (TRibbonAba *aba : dxRibbon->Abas())
        for (TRibbonGrupo *g : aba->Grupos()) {
            // A group with the same caption as the one before it is passed over and keeps its
            // visibility.
            if (g->Caption() == ultima)
                continue;
            ultima = g->Caption();
            g->setVisible(g->algumVisivel() && !(m_semLancamentos && g->objectName() == QLatin1String("BarLancamentos")));
        }
}

void TFrmPrincipal::formMovimentoFechado(const QString &pConteudo)
{
    m_semLancamentos = pConteudo != QLatin1String("0");
    if (!m_semLancamentos) {
        const QChar o = m_dm.ContextoAplicacao() ? m_dm.ContextoAplicacao()->DadosMovimento().Obrigatoriedade : QChar();
        const auto clica = [this](const char *pNome) {
            if (TRibbonBotao *b = botao(QLatin1String(pNome)))
                b->click();
        };
        // The letter is used as stored, without conversion; with no context it is the null
        // character, which falls to the default branch.
        switch (o.unicode()) {
        case u'B': case u'D': case u'G': case u'I': clica("btnApuracaoICMS"); break;
        case u'F': case u'K': case u'M': case u'N': case u'O': case u'P': clica("btnRegistrosControle"); break;
        case u'E':
            if (TRibbonBotao *t = botao(QStringLiteral("btnTransmitir")))
                t->setEnabled(false);
            clica("btnInformacoesEconomicoFiscais");
            break;
        case u'S': m_stdaSempreVisivel = true; break;
        default: break;
        }
    }
    visibilidadeBotaoMenu();
}

// Keeps the letters A to S and X; any other character, lower case included, becomes D: M stays M,
// T gives D.
QChar TFrmPrincipal::obrigatoriedadeDaLetra(QChar pLetra)
{
    const char16_t c = pLetra.unicode();
    if ((c >= u'A' && c <= u'R') || c == u'S' || c == u'X')
        return pLetra;
    return QLatin1Char('D');
}

// Closes the period and resets what the window shows of it: status texts, admitted ids, period
// forms, buttons and docked screens. The reset runs whatever the operation answers, but an
// exception from the operation leaves the window as it was.
bool TFrmPrincipal::FecharMovimento()
{
    const bool fechou = TOperacoesMovimento(m_dm).FecharMovimento();
    for (int i = 0; i < 3; ++i)
        StatusBarPrincipal->setTexto(i, QString());
    StatusBarPrincipal->setVisivel(1, false);
    StatusBarPrincipal->setVisivel(2, false);
    m_catalogo->IdsFormulariosPerfil.clear();
    for (int f : kFormsDoPeriodo)
        m_catalogo->DestroiFormulario(f);
    atualizaFitaPeloMovimento();
    retiraPaineisMenu();
    return fechou;
}

// Derives an entry's obligations and taxpayer profiles from the layout of its first record, while
// the entry is being registered. Entries without records, or with C020 as the only one, keep the
// values they came with, and so do all entries when no context is loaded.
void TFrmPrincipal::AddForm(TColecaoForms &, TConfigForm &pConfigForm)
{
    if (pConfigForm.TiposRegistro.isEmpty() || pConfigForm.TiposRegistro.join(QLatin1Char(',')) == QLatin1String("C020"))
        return;
    TContextoZET *ctx = m_dm.Contexto();
    if (!ctx)
        return;
    const TRegistroZET *r = ctx->Registros().getById(pConfigForm.TiposRegistro.front(), false);
    // The obligation letters the layout gives the record, each converted.
    QString o;
    // Letters are converted and collected without repeats: "ATZ" becomes "AD", because T and Z
    // both turn into D.
    for (QChar letra : r->Obrigatoriedades) {
        const QChar c = obrigatoriedadeDaLetra(letra);
        if (!o.contains(c))
            o += c;
    }
    const QChar atual = m_dm.ContextoAplicacao() ? obrigatoriedadeDaLetra(m_dm.ContextoAplicacao()->DadosMovimento().Obrigatoriedade)
                                                 : QLatin1Char('D');
    // In a D period, which is also the assumption without an application context, a record given
    // for E but not for D is admitted too: "E" becomes "ED".
    if (atual == QLatin1Char('D') && o.contains(QLatin1Char('E')) && !o.contains(QLatin1Char('D')))
        o += QLatin1Char('D');
    pConfigForm.Obrigatoriedades = o;
    TPerfisContribuinte perfil;
    const auto marca = [&perfil](bool v, TPerfilContribuinte p) {
        if (v)
            perfil.inclui(p);
    };
    marca(r->Entrada_ICMS_P || r->Saida_ICMS_P, TPerfilContribuinte::pcICMS_Integral);
    marca(r->Entrada_ICMS_M || r->Saida_ICMS_M, TPerfilContribuinte::pcICMS_Intermediario);
    marca(r->Entrada_SN || r->Saida_SN, TPerfilContribuinte::pcSN);
    marca(r->Entrada_ISS || r->Saida_ISS, TPerfilContribuinte::pcISS);
    marca(r->DocD_E_1Via, TPerfilContribuinte::pc1aV_Ent);
    marca(r->DocD_S_1Via, TPerfilContribuinte::pc1aV_Sai);
    marca(r->DocD_E_Digitado, TPerfilContribuinte::pcCap_Ent);
    marca(r->DocD_S_Digitado, TPerfilContribuinte::pcCap_Sai);
    marca(r->DocD_E_Imagem, TPerfilContribuinte::pcImg_Ent);
    marca(r->DocD_S_Imagem, TPerfilContribuinte::pcImg_Sai);
    marca(r->DocD_E_2Via, TPerfilContribuinte::pc2aV_Ent);
    marca(r->DocD_S_2Via, TPerfilContribuinte::pc2aV_Sai);
    pConfigForm.Perfil = perfil;
}

// Adapts a record to the overload below: field values are fetched by name when asked for, and a
// field the record does not have reads as an empty text.
void TFrmPrincipal::FiltroResgataForm(const TConfigForm &pForm, TInterfaceRegistro &pInterfaceRegistro, bool &pMatch)
{
    FiltroResgataForm(
        pForm,
        [&pInterfaceRegistro](const QString &nome) {
            const TCampoZET *c = pInterfaceRegistro.FieldByName(nome);
            return c ? c->AsString() : QString();
        },
        pMatch);
}

namespace {

// Which entry edits a record: its operation, issuer and document models, and a further field.
struct FiltroEntrada
{
    std::initializer_list<int> ids;
    const char *oper;   // "" for any
    const char *emissor; // "" for any
    const char *modelos; // models separated by "|", "" for any
    const char *campo = "";
    const char *valor = "";
};

// Entry 171 takes records with operation 0, issuer 1 and model 55; entry 185 takes models 2D and
// 2E whatever the operation. An entry code must stand in one row only: the search stops at the
// first row that holds it, so a second one would never be read.
const FiltroEntrada kFiltros[] = {
    {{34, 292, 167, 293}, "0", "0", "01"},
    {{166, 294}, "0", "1", "01"},
    {{169, 295}, "0", "", "04"},
    {{170, 296}, "0", "0", "55"},
    {{171, 297}, "0", "1", "55"},
    {{35}, "0", "", "01|03"},
    {{168}, "0", "1", "01|04|05"},
    {{172}, "", "0", "55"},
    {{173}, "", "1", "55"},
    {{29}, "0", "", "29"},
    {{30}, "0", "", "06"},
    {{31}, "0", "", "28"},
    {{32}, "0", "", "21"},
    {{33}, "0", "", "22"},
    {{28}, "0", "", "07"},
    {{174}, "0", "", "10"},
    {{27}, "0", "", "27"},
    {{175}, "0", "0", "09"},
    {{176}, "0", "1", "09"},
    {{177}, "0", "0", "08"},
    {{178}, "0", "1", "08"},
    {{179}, "0", "", "11"},
    {{180}, "0", "", "26"},
    {{181}, "0", "", "57"},
    {{40, 298, 229}, "1", "", "01"},
    {{183, 299, 234}, "1", "", "55"},
    {{48}, "1", "", "01|03"},
    {{182}, "1", "", "01|04|05"},
    {{184}, "", "", "55"},
    {{41, 97}, "", "", "02"},
    {{47}, "", "", "2D"},
    {{49}, "", "", "3A"},
    {{185}, "", "", "2D|2E"},
    {{42}, "1", "", "29"},
    {{43}, "1", "", "06"},
    {{44}, "1", "", "28"},
    {{45}, "1", "", "21"},
    {{46}, "1", "", "22"},
    {{36}, "1", "", "18"},
    {{187}, "", "", "2E"},
    {{188}, "", "", "14"},
    {{189}, "", "", "16"},
    {{190}, "", "", "13"},
    {{191}, "", "", "15"},
    {{192}, "", "", "30"},
    {{38}, "1", "", "07"},
    {{37}, "1", "", "27"},
    {{110}, "", "", "", "IND_MOV", "1"},
    {{227}, "0", "", "01"},
    {{270}, "0", "", "01", "TEM_INCENTIVO", "S"},
    {{271}, "0", "", "55", "TEM_INCENTIVO", "S"},
    {{272}, "1", "", "01", "TEM_INCENTIVO", "S"},
    {{273}, "1", "", "55", "TEM_INCENTIVO", "S"},
    {{233}, "0", "", "55"},
    {{193}, "1", "", "10"},
    {{194}, "1", "", "09"},
    {{195}, "1", "", "08"},
    {{196}, "1", "", "11"},
    {{197}, "1", "", "26"},
    {{198}, "1", "", "57"},
    {{69}, "1", "", "57"},
};

} // namespace

// Decides whether an entry fits a record. The first row of kFiltros with the entry's code decides
// alone, and all its conditions must hold; an entry without a row leaves pMatch as the caller set
// it.
void TFrmPrincipal::FiltroResgataForm(const TConfigForm &pForm, const std::function<QString(const QString &)> &pCampo,
                                      bool &pMatch)
{
    for (const FiltroEntrada &f : kFiltros) {
        if (!contem(f.ids, pForm.IDFormulario))
            continue;
        // Entry 69 edits only the periods of obligation "M".
        if (pForm.IDFormulario == 69 && m_dm.ContextoAplicacao()
            && m_dm.ContextoAplicacao()->DadosMovimento().Obrigatoriedade != QLatin1Char('M')) {
            pMatch = false;
            return;
        }
        // An empty expected value matches anything, and the record's field is then not read at
        // all.
        const auto igual = [&pCampo](const char *campo, const char *valor) {
            return !*valor || pCampo(QLatin1String(campo)) == QLatin1String(valor);
        };
        bool ok = igual("IND_OPER", f.oper) && igual("IND_EMIT", f.emissor);
        // The list is split and its models compared whole: "01|04" admits "01" and "04", but not
        // "0" or "1".
        if (ok && *f.modelos)
            ok = QString::fromLatin1(f.modelos).split(QLatin1Char('|')).contains(pCampo(QStringLiteral("COD_MOD")));
        if (ok && *f.campo)
            ok = igual(f.campo, f.valor);
        pMatch = ok;
        return;
    }
}

} // namespace tavir
