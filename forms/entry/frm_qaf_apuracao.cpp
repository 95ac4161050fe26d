/*
 * Edits the boxes of one benefit group of a sub-apuração, the group depending on the menu code, or
 * under menu 199 shows balances and totals without editing. The first show swaps the apuração
 * query and binds the datasets; the first paint runs the automatic calculations and reads the
 * results again. Starting an edit hooks the fields' OnChange, and the hooks feed a group object
 * that works out the dependent boxes and writes them back. Saving checks the group and writes the
 * rows in one transaction. Hooks, filters and query are borrowed from shared datasets and have to
 * be given back.
 */
#include "forms/entry/frm_qaf_apuracao.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "forms/entry/calculos/calculos_quadros.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/entry/frm_qaf_apuracao_filhos.h"
#include "forms/framework/colecao_forms.h"
#include "layout/contexto_zet.h"
#include "periods/matriz_obrigatoriedade.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_connection.h"
#include "platform/errors/errors.h"
#include "platform/firebird/fb_value.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

namespace tavir {

using namespace caldrim;

// These names find the datasets in the data module, and four of them also tag the groups:
// recalculaCampo and saiCaixa compare their argument with kG1, kG3, kG4 and kFaixas to choose the
// rule.
const QString TfrmQAFApuracao::kApuracao = QStringLiteral("cdsQafApuracao");
const QString TfrmQAFApuracao::kQAF = QStringLiteral("cdsQAF");
const QString TfrmQAFApuracao::kG1 = QStringLiteral("cdsQafApuracaoCaldrimIndCP");
const QString TfrmQAFApuracao::kG3 = QStringLiteral("cdsQafApuracaoCaldrimImpDECP");
const QString TfrmQAFApuracao::kFaixas = QStringLiteral("cdsQafApuracaoCaldrimImpFA");
const QString TfrmQAFApuracao::kG4 = QStringLiteral("cdsQafApuracaoCaldrimCD");
const QString TfrmQAFApuracao::kConsolidaCFOP = QStringLiteral("cdsQafApuracaoConsolidaCFOP");
const QString TfrmQAFApuracao::kTotais = QStringLiteral("cdsQafApuracaoTotalEntSaida");
const QString TfrmQAFApuracao::kSaldo = QStringLiteral("cdsQAFApuracaoSaldo");
const QString TfrmQAFApuracao::kAjuste = QStringLiteral("cdsQAFApuracaoAjuste");

namespace {

// The box number follows the prefix, as in T819_G1_07. G3 and its bands differ only in the table
// number, T821 against T822, which keeps numeroCampo from taking one for the other.
const QString kPrefixoG1 = QStringLiteral("T819_G1_");
const QString kPrefixoG3 = QStringLiteral("T821_G3_");
const QString kPrefixoFaixa = QStringLiteral("T822_G3_");
const QString kPrefixoG4 = QStringLiteral("T823_G4_");

//! The columns the user types or corrects, per menu code (the others stay read-only).
const QList<int> kEditaveisG1{2, 3, 4, 6, 7, 9};
// Boxes 8 and 9 cannot be typed in, yet MarcarGruposAlterados counts a calculated change in them
// as a change of the group.
const QList<int> kEditaveisG3{1, 2, 3, 5, 6, 7};
const QList<int> kEditaveisG4{1, 2, 3, 4, 5, 6, 8, 9, 12};

//! The child tabs (from 0) of the catalogue: the CFOP consolidation, the entries, the balances,
//! the groups G1, G2 (never shown), G3 and G4, and the exits.
constexpr int kAbaConsolidaCFOP = 0, kAbaEntradas = 1, kAbaSaldos = 2, kAbaG1 = 3, kAbaG3 = 5, kAbaG4 = 6, kAbaSaidas = 8;

// The order matters: tab index plus 1 is the band number in T822_IND_FX, so the first caption is
// band 1 and the last is band 4.
const char *const kCaptionsFaixas[] = {" Até 7% ", " Acima de 7% e até 12% ", " Acima de 12% e até 17% ", " Acima de 17% "};

const QString kMsgRecalcular = QStringLiteral(
    "Esta operação irá substituir todos os valores inseridos manualmente nesta GIAF. Deseja continuar com o recalculo?");

// Accepts null and answers false for it, so callers can pass a dataset that was not found.
bool emEdicao(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

//! The benefit kind whose apurações the menu code edits; 0 for the view of all.
int tipoBeneficio(int pMenu)
{
    // The result fills the :ind_bf parameter of the query swapped in by showEvent, which happens
    // just for the three codes listed here.
    switch (pMenu) {
    case 82: return 1;
    case 283: return 3;
    case 284: return 4;
    default: return 0;
    }
}

//! The column number of a group field ("T819_G1_07" is 7); 0 for another field.
int numeroCampo(const QString &pNome, const QString &pPrefixo)
{
    if (!pNome.startsWith(pPrefixo, Qt::CaseInsensitive))
        return 0;
    // A suffix that is not a number also gives 0, which callers read as "not a box"; T819_IND_ALT
    // already fails at the prefix.
    bool ok = false;
    const int n = pNome.mid(pPrefixo.size()).toInt(&ok);
    return ok ? n : 0;
}

} // namespace

// Makes the controls of every group whatever the menu code, and leaves the groups hidden. The
// first showEvent, which reads the code, shows the one that applies.
TfrmQAFApuracao::TfrmQAFApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_dm(pDM)
{
    setObjectName(QStringLiteral("frmQAFApuracao"));
    setWindowTitle(QStringLiteral("Apuracao Incentivada"));
    resize(1000, 720);
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    lblMensagem = new QLabel(TshDados);
    lblMensagem->setObjectName(QStringLiteral("lblMensagem"));
    lblMensagem->setWordWrap(true);
    lblMensagem->setAlignment(Qt::AlignCenter);
    caixa->addWidget(lblMensagem);
    // The sub-apurações on the left of the message; under the menu-199 view, the balances of the
    // sub-apuração with their adjustments; the child tabs below, the groups inside their tabs.
    pnlMensagem = new QWidget(TshDados);
    pnlMensagem->setObjectName(QStringLiteral("pnlMensagem"));
    auto *topo = new QHBoxLayout(pnlMensagem);
    topo->setContentsMargins(0, 0, 0, 0);
    // The label was first added to the page's own layout; it leaves that layout and changes parent
    // before it joins the row beside the grid.
    caixa->removeWidget(lblMensagem);
    lblMensagem->setParent(pnlMensagem);
    grdApuracao = new QTableView(pnlMensagem);
    grdApuracao->setObjectName(QStringLiteral("grdApuracao"));
    grdApuracao->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdApuracao->setSelectionBehavior(QAbstractItemView::SelectRows);
    grdApuracao->setSelectionMode(QAbstractItemView::SingleSelection);
    // The grid is the model's parent, so the two are destroyed together.
    grdApuracao->setModel(new TDataSetTableModel(&DtsGenerico, grdApuracao));
    grdApuracao->setFixedWidth(300);
    topo->addWidget(grdApuracao);
    topo->addWidget(lblMensagem, 1);
    caixa->addWidget(pnlMensagem);
    grpSaldos = new QGroupBox(QStringLiteral("Saldos da sub-apuração"), TshDados);
    grpSaldos->setObjectName(QStringLiteral("grpSaldos"));
    grpSaldos->setVisible(false);
    auto *ls = new QHBoxLayout(grpSaldos);
    // Makes a read-only grid whose model it owns. The page is the first parent: two of the grids
    // move into grpSaldos below, and the CFOP grid stays hidden until PgcFilhosPageChanging puts
    // it into a tab.
    const auto gradeVisao = [&](const char *pNome, TDataSource *pFonte) {
        auto *v = new QTableView(TshDados);
        v->setObjectName(QLatin1String(pNome));
        v->setEditTriggers(QAbstractItemView::NoEditTriggers);
        v->setSelectionBehavior(QAbstractItemView::SelectRows);
        v->setModel(new TDataSetTableModel(pFonte, v));
        return v;
    };
    grdSaldo = gradeVisao("grdSaldo", &dtsSaldo);
    grdAjuste = gradeVisao("grdAjuste", &dtsAjuste);
    grdConsolidaCFOP = gradeVisao("grdConsolidaCFOP", &dtsConsolidaCFOP);
    grdConsolidaCFOP->setVisible(false);
    grdSaldo->setParent(grpSaldos);
    grdAjuste->setParent(grpSaldos);
    ls->addWidget(grdSaldo, 3);
    ls->addWidget(grdAjuste, 1);
    grpSaldos->setMaximumHeight(150);
    caixa->addWidget(grpSaldos);
    // Must come before the groups are made, because grupo reaches for the tab pages and their
    // layouts in Itens.
    entrada::painelFilhos(TshDados);
    // Each group in its child tab, above the tab's grid.
    const auto grupo = [&](const char *pNome, const QString &pTitulo, int pAba) {
        QWidget *aba = Itens.TshItem[size_t(pAba)];
        auto *g = new QGroupBox(pTitulo, aba);
        g->setObjectName(QLatin1String(pNome));
        g->setVisible(false);
        static_cast<QBoxLayout *>(aba->layout())->insertWidget(0, g);
        return g;
    };
    grp8570 = grupo("grp8570", QStringLiteral("Caldrim Indústria (Crédito Presumido)"), kAbaG1);
    grp8580 = grupo("grp8580", QStringLiteral("Caldrim Importação (Diferimento na Entrada e Crédito Presumido na Saída Subsequente)"), kAbaG3);
    grp8590 = grupo("grp8590", QStringLiteral("Caldrim Central de Distribuição (Entradas/Saídas)"), kAbaG4);
    const auto ed = [&](QGroupBox *g, TDataSource *fonte, const QString &prefixo, int n, int l, int c, const char *rotulo) {
        const QString campo = nomeColuna(prefixo, n);
        TDBEdit *e = entrada::editor(g, fonte, entrada::TPosicao{l, c}, QString::fromUtf8(rotulo), QStringLiteral("ed") + campo, campo);
        // Room for a whole amount ("999.999.999,99").
        e->setMinimumWidth(120);
        return e;
    };
    // Three boxes to a row: box 5 lands in row 4 / 3 = 1, column 4 % 3 = 1. Index 0 stays unused
    // so that edG1[n] is the editor of column n, which ModoEdicao relies on when it looks box
    // numbers up.
    for (int i = 1; i <= 11; ++i)
        edG1[size_t(i)] = ed(grp8570, &dtsG1, kPrefixoG1, i, (i - 1) / 3, (i - 1) % 3, qaf::kRotulosG1[i]);
    for (int i = 1; i <= 9; ++i)
        edG3[size_t(i)] = ed(grp8580, &dtsG3, kPrefixoG3, i, (i - 1) / 3, (i - 1) % 3, qaf::kRotulosG3[i]);
    grp8585 = new QGroupBox(QStringLiteral("Saídas Internas por Faixa de Alíquota"), grp8580);
    grp8585->setObjectName(QStringLiteral("grp8585"));
    // The nine boxes of G3 fill rows 0 to 2, so row 3 is the first free one. Adding a tenth box
    // would run into the bands.
    entrada::grade(grp8580)->addWidget(grp8585, 3, 0, 1, 6);
    pgc8585 = new QTabWidget(grp8585);
    pgc8585->setObjectName(QStringLiteral("pgc8585"));
    // The tab pages are empty. One set of three editors below them serves the four bands, and
    // changing the tab moves the dataset's filter instead of the controls.
    for (const char *c : kCaptionsFaixas)
        pgc8585->addTab(new QWidget(pgc8585), QString::fromUtf8(c));
    auto *lf = new QVBoxLayout(grp8585);
    lf->addWidget(pgc8585);
    auto *painelFaixa = new QWidget(grp8585);
    lf->addWidget(painelFaixa);
    // Indexes 0 to 2 stand for columns 10 to 12, so edFaixa[1], connected below, is T822_G3_11.
    for (int i = 0; i < 3; ++i)
        edFaixa[size_t(i)] = entrada::editor(painelFaixa, &dtsFaixa, entrada::TPosicao{0, i}, QString::fromUtf8(qaf::kRotulosFaixa[i]),
                                             QStringLiteral("edT822_G3_%1").arg(10 + i), nomeColuna(kPrefixoFaixa, 10 + i));
    for (TDBEdit *e : edFaixa)
        e->setMinimumWidth(120);
    // Connected after the tabs exist: adding the first tab to a QTabWidget already emits
    // currentChanged, which would otherwise run the handler during construction.
    connect(pgc8585, &QTabWidget::currentChanged, this, [this](int i) { pgc8585PageChanging(i); });
    // The menu code is tested when the signal arrives, not here, since the form is still being
    // built. Outside the view the tabs need no filter by direction.
    connect(Itens.PgcFilhos, &QTabWidget::currentChanged, this, [this](int i) {
        if (MenuCodigo() == 199)
            PgcFilhosPageChanging(i);
    });
    // The empty first text keeps index and box number equal. Boxes 13 and 14 are built as well and
    // then hidden by showEvent.
    const char *const rotulosG4[] = {"",
                                     "Entradas - Percentual de Incentivo",
                                     "Entradas - Não Incent. Prod. Incent.",
                                     "Entradas - Incent. Prod. Incent.",
                                     "Saídas - Percentual de Incentivo",
                                     "Saídas - Não Incent. Prod. Incent.",
                                     "Saídas - Incent. Prod. Incent.",
                                     "ICMS antes Deduções",
                                     "Crédito Presumido Entradas Incent. Prod. Incent.",
                                     "Crédito Presumido Saídas Incent. Prod. Incent.",
                                     "Total Incentivos ",
                                     "Saldo Devedor ICMS após Deduções",
                                     "Índice",
                                     "Valor Frete CIF",
                                     "Valor Frete FOB "};
    for (int i = 1; i <= 14; ++i)
        edG4[size_t(i)] = ed(grp8590, &dtsG4, kPrefixoG4, i, (i - 1) / 3, (i - 1) % 3, rotulosG4[i]);
    // Leaving these boxes runs their own rules.
    connect(edG1[3], &QLineEdit::editingFinished, this, [this] { saiCaixa(kG1, 3); });
    connect(edG3[6], &QLineEdit::editingFinished, this, [this] { saiCaixa(kG3, 6); });
    connect(edFaixa[1], &QLineEdit::editingFinished, this, [this] { saiCaixa(kFaixas, 11); });

    NavItemRecalcular = new QAction(QStringLiteral("Recalcula&r"), this);
    NavItemRecalcular->setObjectName(QStringLiteral("NavItemRecalcular"));
    NavItemRecalcular->setEnabled(false);
    addAction(NavItemRecalcular);
    // The action joins the toolbars that already carry NavItemAlterar, so the base's bar need not
    // be known by name.
    for (QObject *o : NavItemAlterar->associatedObjects())
        if (auto *barra = qobject_cast<QToolBar *>(o))
            barra->addAction(NavItemRecalcular);
    connect(NavItemRecalcular, &QAction::triggered, this, [this] {
        // Qt does not support exceptions leaving a slot, so the project's own errors end here in a
        // message.
        try {
            NavItemRecalcularClick();
        } catch (const TavirError &e) {
            MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        }
    });
}

// The hooks capture this form, so they must be off before it goes, or a later change of a field
// would call into a destroyed object. restauraConsulta does nothing if closeEvent has already put
// the query back.
TfrmQAFApuracao::~TfrmQAFApuracao()
{
    LigarRecalculo(false);
    restauraConsulta();
}

// The auxiliary identifier wins when it is above zero; without a configuration the code is 0,
// which matches no group and not the view either.
int TfrmQAFApuracao::MenuCodigo() const
{
    const TConfigForm *cfg = Configuracoes();
    if (!cfg)
        return 0;
    return int(cfg->IDFormularioAux > 0 ? cfg->IDFormularioAux : cfg->IDFormulario);
}

TDataSet *TfrmQAFApuracao::dataSetGrupo(const QString &pNome) const { return dataSetDoModulo(pNome); }

// Null for menu 199 and unknown codes, which atualizaAlterar takes as nothing to edit.
TDataSet *TfrmQAFApuracao::grupoEditado() const
{
    switch (MenuCodigo()) {
    case 82: return dataSetGrupo(kG1);
    case 283: return dataSetGrupo(kG3);
    case 284: return dataSetGrupo(kG4);
    default: return nullptr;
    }
}

void TfrmQAFApuracao::habilitaRecalcular()
{
    const TConfigForm *cfg = Configuracoes();
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    // flgNaoEh8545 is true for the menu codes 82, 283 and 284, so the view under 199 never gets
    // this button.
    NavItemRecalcular->setEnabled(flgNaoEh8545 && !bloqueado);
}

void TfrmQAFApuracao::atualizaAlterar()
{
    // Scrolling also calls this, and during an edit it must not switch the button back on.
    if (flgEmAlteracao)
        return;
    TDataSet *g = grupoEditado();
    NavItemAlterar->setEnabled(flgNaoEh8545 && g && g->Active() && !g->IsEmpty());
}

void TfrmQAFApuracao::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    if (primeira) {
        m_mostrado = true;
        const int menu = MenuCodigo();
        flgNaoEh8545 = menu == 82 || menu == 283 || menu == 284;
        if (TDataSet *qaf = dataSetGrupo(kQAF)) {
            if (!qaf->Active())
                qaf->Open();
            if (!qaf->IsEmpty()) {
                // The parent row's key is kept for the swapped query and again for the parameters
                // of the original one in restauraConsulta. Without a row here the period falls
                // back to the open one below and the sequence keeps its earlier value.
                movimento = qaf->FieldByName(QStringLiteral("T000_MOVIMENTO")).AsInteger();
                sequencial = qaf->FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger();
            }
        }
        if (movimento == 0)
            movimento = m_dm.MovimentoAberto();
        // The apuração dataset lists only the sub-apurações of the menu code's benefit kind while
        // the form is open; its own query comes back on every close.
        auto *ap = dynamic_cast<TClientDataSet *>(dataSetGrupo(kApuracao));
        if (flgNaoEh8545 && ap) {
            // Closed before its text is replaced. The old text is stored and the flag set first,
            // so restauraConsulta can undo the swap even if opening the new query fails.
            ap->Close();
            sql_QafApuracao = ap->CommandText();
            m_consultaTrocada = true;
            ap->setCommandText(QStringLiteral(
                "select a.T000_MOVIMENTO, a.T001_SEQUENCIAL, a.T002_1_INCREMENTO, a.T815_COD_BF_ICMS, a.T815_IND_AP, a.T815_IND_ESP "
                "from T815_QAFAPURACAO a "
                "join T831_QAFBENEFICIOFISCAL bf on bf.T000_MOVIMENTO = a.T000_MOVIMENTO and bf.T001_SEQUENCIAL = a.T001_SEQUENCIAL "
                "join T832_QAFSUBAPURACAOBENEFICIO sa on sa.T000_MOVIMENTO = a.T000_MOVIMENTO and sa.T001_SEQUENCIAL = a.T001_SEQUENCIAL "
                "and sa.T002_1_INCREMENTO = bf.T002_1_INCREMENTO and sa.T832_IND_AP = a.T815_IND_AP "
                "where a.T000_MOVIMENTO = :t000_movimento and a.T001_SEQUENCIAL = :t001_sequencial and bf.T831_IND_BF = :ind_bf"));
            ap->ParamByName(QStringLiteral("t000_movimento")).setAsInteger(movimento);
            ap->ParamByName(QStringLiteral("t001_sequencial")).setAsInteger(sequencial);
            ap->ParamByName(QStringLiteral("ind_bf")).setAsInteger(tipoBeneficio(menu));
            ap->Open();
        }
        dtsG1.setDataSet(dataSetGrupo(kG1));
        dtsG3.setDataSet(dataSetGrupo(kG3));
        dtsG4.setDataSet(dataSetGrupo(kG4));
        dtsFaixa.setDataSet(faixas());
        for (TDataSet *d : {dataSetGrupo(kG1), dataSetGrupo(kG3), dataSetGrupo(kG4), faixas()})
            if (d && !d->Active())
                d->Open();
        grp8570->setVisible(menu == 82);
        grp8580->setVisible(menu == 283);
        grp8590->setVisible(menu == 284);
        // The freight is never shown here.
        for (int i : {13, 14})
            edG4[size_t(i)]->setVisible(false);
        if (TDataSet *f = faixas(); f && menu == 283) {
            // Set directly because the tab is usually at index 0 already, and setCurrentIndex then
            // emits no signal to run pgc8585PageChanging. Filter and tab must agree: index 0 is
            // band 1.
            f->setFilter(QStringLiteral("T822_IND_FX = 1"));
            f->setFiltered(true);
            pgc8585->setCurrentIndex(0);
        }
        if (menu == 199) {
            dtsSaldo.setDataSet(dataSetGrupo(kSaldo));
            dtsAjuste.setDataSet(dataSetGrupo(kAjuste));
            dtsConsolidaCFOP.setDataSet(dataSetGrupo(kConsolidaCFOP));
            // Closed and opened again so the view starts from rows read now, not from those an
            // earlier use left loaded.
            for (TDataSet *d : {dataSetGrupo(kSaldo), dataSetGrupo(kAjuste), dataSetGrupo(kConsolidaCFOP), dataSetGrupo(kTotais)})
                if (d) {
                    d->Close();
                    d->Open();
                }
            grpSaldos->setVisible(true);
        }
        ajustaPainelMensagem(menu);
        if (menu == 199)
            lblMensagem->setText(QStringLiteral(
                "<b><font color=\"red\">Atenção!</font></b><br>Nas sub-apurações só constam os valores oriundos dos documentos fiscais "
                "modelos 01 e 55, e não constam os créditos do “ICMS-ST entrada” e do “ICMS-ST fonte”, bem como os valores das "
                "deduções. Estes valores aparecerão na apuração completa."));
    }
    TFrmGenFormManEditOBS::showEvent(e);
    if (primeira) {
        // After the base's showEvent, so that nothing it enables stays on: sub-apurações are not
        // added, deleted or searched from here.
        for (QAction *a : {NavItemNovo, NavItemExcluir, NavItemPesquisar})
            if (a)
                a->setEnabled(false);
        arrumaAbas();
        ModoEdicao(false);
        habilitaRecalcular();
    }
}

// The width is for the sub-apuração grid and the height for the whole message panel. Examples: a
// 768-pixel screen under menu 82 gives 400 by 138, a 900-pixel one gives 300 by 165, and a
// 1080-pixel one under menu 199 gives 300 by 220.
QSize TfrmQAFApuracao::tamanhoPainelMensagem(int pMenu, int pAlturaTela)
{
    // The message panel and the sub-apurações beside it give room to the groups on small screens.
    if (pAlturaTela <= 768)
        return {400, pMenu == 199 ? 120 : 138};
    if (pAlturaTela <= 900)
        return {300, pMenu == 199 ? 192 : 165};
    return {300, pMenu == 199 ? 220 : 165};
}

void TfrmQAFApuracao::ajustaPainelMensagem(int pMenu)
{
    const QScreen *tela = screen() ? screen() : QGuiApplication::primaryScreen();
    // With no screen to ask, a height of 1080 stands in, which selects the largest sizes.
    const QSize t = tamanhoPainelMensagem(pMenu, tela ? tela->geometry().height() : 1080);
    pnlMensagem->setFixedHeight(t.height());
    grdApuracao->setFixedWidth(t.width());
}

void TfrmQAFApuracao::paintEvent(QPaintEvent *e)
{
    if (m_primPaint) {
        // Cleared before the calculations, because a message they show can cause another paint,
        // which must not start them again.
        m_primPaint = false;
        if (!executaCalculos(false)) {
            flgErroCalculo = true;
            // Queued so that the close runs from the event loop after this paint has finished, not
            // in the middle of it.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        } else {
            // The datasets were just read again, so whether there is a row to edit is worked out
            // anew.
            ModoEdicao(false);
        }
    }
    TFrmGenFormManEditOBS::paintEvent(e);
    for (QAction *a : {NavItemNovo, NavItemExcluir, NavItemPesquisar})
        if (a && a->isEnabled())
            a->setEnabled(false);
}

// Answers true when there is no form collection or no calculation assigned, so the form also opens
// without them. pForca picks the forced variant used by NavItemRecalcularClick. After a failure
// nothing is read again.
bool TfrmQAFApuracao::executaCalculos(bool pForca)
{
    const TConfigForm *cfg = Configuracoes();
    TColecaoForms *c = cfg ? cfg->ColecaoForms() : nullptr;
    if (!c)
        return true;
    const auto &f = pForca ? c->ExecutaCalculosAutomaticosForcados : c->ExecutaCalculosAutomaticos;
    const bool ok = !f || f();
    // What the calculations wrote is read again, the groups and the view's tables alike (their
    // filters stay).
    for (TDataSet *d : {dataSetGrupo(kG1), dataSetGrupo(kG3), dataSetGrupo(kG4), faixas(), dataSetGrupo(kConsolidaCFOP),
                        dataSetGrupo(kTotais), dataSetGrupo(kSaldo), dataSetGrupo(kAjuste)})
        if (d && ok && d->Active()) {
            d->Close();
            d->Open();
        }
    return ok;
}

// Runs from closeEvent and from the destructor, and the flag lets it act once per swap. The
// dataset is left closed with the original text, its parameters set to the key that showEvent
// found.
void TfrmQAFApuracao::restauraConsulta()
{
    if (!m_consultaTrocada)
        return;
    m_consultaTrocada = false;
    // Put back after failed calculations too: another entry of the same dataset lists every kind.
    if (auto *ap = dynamic_cast<TClientDataSet *>(dataSetGrupo(kApuracao))) {
        ap->Close();
        ap->setCommandText(sql_QafApuracao);
        if (TParam *p = ap->Params().FindParam(QStringLiteral("t000_movimento")))
            p->setAsInteger(movimento);
        if (TParam *p = ap->Params().FindParam(QStringLiteral("t001_sequencial")))
            p->setAsInteger(sequencial);
    }
}

void TfrmQAFApuracao::closeEvent(QCloseEvent *e)
{
    LigarRecalculo(false);
    // An edit still going is dropped without asking, and before the filters and the query are
    // given back, since those steps need the datasets out of edit.
    if (flgEmAlteracao)
        cancela();
    if (MenuCodigo() == 199)
        for (const QString *nome : {&kConsolidaCFOP, &kTotais})
            if (TDataSet *ds = dataSetGrupo(*nome))
                ds->setFilter(QString());
    if (TDataSet *f = faixas()) {
        // Without the band filter; the dataset's own filter on its parent row stays.
        f->setFilter(QString());
    }
    restauraConsulta();
    if (TDataSet *qaf = dataSetGrupo(kQAF); qaf && qaf->Active())
        qaf->Close();
    TFrmGenFormManEditOBS::closeEvent(e);
}

// Another sub-apuração may have no row in the edited group, so the edit button is reconsidered on
// each move.
void TfrmQAFApuracao::cdsGenericoAfterScroll(TDataSet &DataSet)
{
    TFrmGenFormManEditOBS::cdsGenericoAfterScroll(DataSet);
    atualizaAlterar();
}

void TfrmQAFApuracao::ModoEdicao(bool pLigado)
{
    // Set first: atualizaAlterar, called below when the mode goes off, returns at once while this
    // flag is true.
    flgEmAlteracao = pLigado;
    NavItemConfirmar->setEnabled(pLigado);
    NavItemCancelar->setEnabled(pLigado);
    NavItemRefresh->setEnabled(!pLigado);
    // The sub-apuração is chosen outside an edit.
    grdApuracao->setEnabled(!pLigado);
    if (pLigado)
        NavItemAlterar->setEnabled(false);
    else
        atualizaAlterar();
    const int menu = MenuCodigo();
    // A box opens for typing when the mode is on, the group belongs to the menu code and its
    // number is listed. Under menu 82, box 3 of G1 opens while box 5 stays read-only. The count
    // starts at 1 because index 0 is unused.
    const auto pinta = [&](auto &editores, const QList<int> &editaveis, bool doMenu) {
        for (size_t i = 1; i < editores.size(); ++i) {
            TDBEdit *e = editores[i];
            if (!e)
                continue;
            const bool edita = pLigado && doMenu && editaveis.contains(int(i));
            e->setReadOnly(!edita);
            e->setStyleSheet(edita ? QStringLiteral("background-color: palette(base);") : QStringLiteral("background-color: palette(button);"));
        }
    };
    pinta(edG1, kEditaveisG1, menu == 82);
    pinta(edG3, kEditaveisG3, menu == 283);
    pinta(edG4, kEditaveisG4, menu == 284);
    // The three band boxes have no list of their own: they open and close together with G3.
    for (TDBEdit *e : edFaixa) {
        e->setReadOnly(!(pLigado && menu == 283));
        e->setStyleSheet(pLigado && menu == 283 ? QStringLiteral("background-color: palette(base);")
                                                : QStringLiteral("background-color: palette(button);"));
    }
}

// Puts the recalculation on the fields' OnChange or takes it off. Asking for the present state
// does nothing, which keeps a hook from being wrapped in a second one and the original handler
// from being lost.
void TfrmQAFApuracao::LigarRecalculo(bool pLigado)
{
    if (pLigado == m_ligado)
        return;
    m_ligado = pLigado;
    if (!pLigado) {
        for (auto &[campo, anterior] : m_emprestados)
            campo->OnChange = anterior;
        m_emprestados.clear();
        return;
    }
    const auto liga = [&](TDataSet *ds, const QString &grupo) {
        if (!ds)
            return;
        for (int i = 0; i < ds->FieldCount(); ++i) {
            TField *f = &ds->Fields(i);
            // The former handler is kept twice: in the map, to be put back when the hooks go, and
            // inside the new handler, which runs it first and recalculates afterwards.
            m_emprestados.emplace(f, f->OnChange);
            f->OnChange = [this, grupo, anterior = f->OnChange](TField &c) {
                if (anterior)
                    anterior(c);
                recalculaCampo(grupo, c);
            };
        }
    };
    liga(dataSetGrupo(kG1), kG1);
    liga(dataSetGrupo(kG3), kG3);
    liga(faixas(), kFaixas);
    liga(dataSetGrupo(kG4), kG4);
}

// Writes back the boxes the group object reports as written. With m_gravando on, recalculaCampo
// returns at once, so changed names have to be noted here.
void TfrmQAFApuracao::aplicaEscritas(TDataSet &pDs, const QString &pPrefixo, TGrupoCaldrim &pGrupo)
{
    // The chain ran whole on the group's values: its writes go to the row without running it again.
    m_gravando = true;
    for (int n : pGrupo.Escritas())
        if (TField *f = pDs.FindField(nomeColuna(pPrefixo, n))) {
            quadros::gravaValor4(*f, pGrupo.valor(n));
            // Stored in upper case, the form in which MarcarGruposAlterados looks for them.
            m_modificados[pDs.Name()].append(f->FieldName().toUpper());
        }
    m_gravando = false;
}

// Reached from the hooks on any change of a group field. It ignores the form's own writes and
// changes outside an edit, notes the field as modified, then runs the rule of the group.
void TfrmQAFApuracao::recalculaCampo(const QString &pGrupo, TField &pCampo)
{
    if (m_gravando || !flgEmAlteracao)
        return;
    TDataSet *ds = dataSetGrupo(pGrupo);
    if (!ds || !emEdicao(ds))
        return;
    m_modificados[ds->Name()].append(pCampo.FieldName().toUpper());
    const QString nome = pCampo.FieldName();
    if (pGrupo == kG1) {
        const int n = numeroCampo(nome, kPrefixoG1);
        if (!n)
            return;
        // The row is read whole, the chain starts from the box that changed, and just the boxes it
        // wrote go back to the row.
        TGrupoG1 g;
        leGrupo(*ds, kPrefixoG1, g);
        g.altera(n);
        aplicaEscritas(*ds, kPrefixoG1, g);
    } else if (pGrupo == kG4) {
        const int n = numeroCampo(nome, kPrefixoG4);
        if (!n)
            return;
        TGrupoG4 g;
        leGrupo(*ds, kPrefixoG4, g);
        g.altera(n);
        aplicaEscritas(*ds, kPrefixoG4, g);
    } else if (pGrupo == kG3 || pGrupo == kFaixas) {
        TDataSet *g3 = dataSetGrupo(kG3);
        if (pGrupo == kFaixas) {
            // Any change in a band counts, even in a column without a rule, and later makes salva
            // mark the group as altered.
            flg8585 = true;
            TDataSet *fx = faixas();
            const QString n = nome.toUpper();
            if (fx && emEdicao(g3) && (n == u"T822_G3_10" || n == u"T822_G3_12"))
                if (TField *alt = fx->FindField(QStringLiteral("T822_IND_ALT")); alt && alt->AsString() != u"S")
                    alt->setAsString(QStringLiteral("S"));
            if (n != u"T822_G3_12")
                return;
        } else if (numeroCampo(nome, kPrefixoG3) != 7 && numeroCampo(nome, kPrefixoG3) != 8) {
            return;
        }
        // The walk below posts and edits band rows, whose changes could come back here, so a run
        // already going is not started twice.
        if (!g3 || !emEdicao(g3) || flgSomandoNetos)
            return;
        flgSomandoNetos = true;
        // Clears the flag on leaving the block, also when a post throws; otherwise the balance
        // would stay off for the rest of the edit.
        struct Volta
        {
            bool &f;
            ~Volta() { f = false; }
        } volta{flgSomandoNetos};
        TGrupoG3 g;
        leGrupo(*g3, kPrefixoG3, g);
        // The band credits of every band row.
        if (TDataSet *fx = faixas()) {
            // The screen shows one band, but the balance needs them all. The typed band is posted
            // first, so that the walk reads its new credit, and the filter is kept to be put back.
            const QString filtro = fx->Filter();
            if (emEdicao(fx))
                fx->Post();
            // Every band of the G3 row: the band filter goes, the filter on the parent row stays.
            fx->setFilter(QString());
            for (fx->First(); !fx->Eof(); fx->Next()) {
                const int faixa = fx->FieldByName(QStringLiteral("T822_IND_FX")).AsInteger();
                if (faixa >= 1 && faixa <= 4)
                    g.define(TGrupoG3::campoFaixa(faixa, 12), quadros::valor4(fx->FieldByName(QStringLiteral("T822_G3_12"))));
            }
            // Back to the band on screen, and into edit again because the walk had to post it; the
            // user can go on typing.
            fx->setFilter(filtro);
            fx->First();
            if (flgEmAlteracao && !fx->IsEmpty())
                fx->Edit();
        }
        g.aplicaSaldo();
        aplicaEscritas(*g3, kPrefixoG3, g);
    }
}

// Runs the rules that belong to leaving a box, as opposed to those that run on each change.
// Outside an edit, or with the dataset not being edited, leaving a box has no effect.
void TfrmQAFApuracao::saiCaixa(const QString &pGrupo, int pCampo)
{
    if (!flgEmAlteracao)
        return;
    if (pGrupo == kG1) {
        TDataSet *ds = dataSetGrupo(kG1);
        if (!emEdicao(ds))
            return;
        TGrupoG1 g;
        leGrupo(*ds, kPrefixoG1, g);
        g.saiG1_03();
        // Goes through aplicaEscritas and so past the hooks: the G1 chain has already run inside
        // the group object.
        aplicaEscritas(*ds, kPrefixoG1, g);
    } else if (pGrupo == kG3 && pCampo == 6) {
        TDataSet *ds = dataSetGrupo(kG3);
        if (!emEdicao(ds))
            return;
        TGrupoG3 g;
        leGrupo(*ds, kPrefixoG3, g);
        g.saiG3_06();
        // G3_07 is watched: its change runs the balance through the field's handler.
        if (g.Escritas().contains(7))
            quadros::gravaValor4(ds->FieldByName(nomeColuna(kPrefixoG3, 7)), g.valor(7));
    } else if (pGrupo == kFaixas) {
        TDataSet *fx = faixas();
        if (!emEdicao(fx))
            return;
        const int faixa = fx->FieldByName(QStringLiteral("T822_IND_FX")).AsInteger();
        // Only box 11 of the band on screen is handed over. Box 12 is then written through its
        // hooked field, so recalculaCampo goes on to the balance of G3.
        TGrupoG3 g;
        g.define(TGrupoG3::campoFaixa(faixa, 11), quadros::valor4(fx->FieldByName(QStringLiteral("T822_G3_11"))));
        g.saiG3_11(faixa);
        quadros::gravaValor4(fx->FieldByName(QStringLiteral("T822_G3_12")), g.valor(TGrupoG3::campoFaixa(faixa, 12)));
    }
}

// Splits the view by direction: CFOP 1102 falls under entries and 5102 under exits, and an
// indicator of 40 still counts as an entry while 41 is an exit. Other tabs leave the filters as
// they are.
void TfrmQAFApuracao::PgcFilhosPageChanging(int pNova)
{
    if (pNova != kAbaEntradas && pNova != kAbaSaidas)
        return;
    const bool entradas = pNova == kAbaEntradas;
    const std::pair<const QString *, QString> filtros[] = {
        {&kConsolidaCFOP, entradas ? QStringLiteral("T816_CFOP < 5000") : QStringLiteral("T816_CFOP >= 5000")},
        {&kTotais, entradas ? QStringLiteral("T817_IND_INC <= 40") : QStringLiteral("T817_IND_INC > 40")}};
    for (const auto &[nome, filtro] : filtros)
        if (TDataSet *ds = dataSetGrupo(*nome)) {
            if (!ds->Active())
                ds->Open();
            // Together with the dataset's own filter on its parent row.
            ds->setFilter(filtro);
            ds->setFiltered(true);
            ds->First();
        }
    // The consolidation by CFOP of the direction shown, above its totals.
    static_cast<QBoxLayout *>(Itens.TshItem[size_t(pNova)]->layout())->insertWidget(0, grdConsolidaCFOP, 1);
    // One grid serves both directions: inserting it into this tab's layout takes it out of the
    // other tab. It has been hidden since the constructor made it.
    grdConsolidaCFOP->setVisible(true);
}

void TfrmQAFApuracao::arrumaAbas()
{
    const int menu = MenuCodigo();
    QTabWidget *pgc = Itens.PgcFilhos;
    qaf::mostraColunas(grdApuracao, {{"T815_COD_BF_ICMS", "Benefício"}, {"T815_IND_AP", "Sub-apuração"}});
    grdApuracao->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    // The edited group's boxes stand in for its grid and the grid's buttons.
    const int aba = menu == 82 ? kAbaG1 : menu == 283 ? kAbaG3 : menu == 284 ? kAbaG4 : -1;
    if (aba >= 0) {
        const size_t i = size_t(aba);
        for (QWidget *w : std::initializer_list<QWidget *>{Itens.DbgTableItensView[i], Itens.BtnNovo[i], Itens.BtnAlterar[i],
                                                           Itens.BtnExcluir[i], Itens.BtnDetalha[i]})
            w->setVisible(false);
        static_cast<QBoxLayout *>(Itens.TshItem[i]->layout())->addStretch(1);
        // The tab is chosen only when it is on show, because a hidden tab cannot serve as the
        // current page.
        if (pgc->isTabVisible(aba))
            pgc->setCurrentIndex(aba);
    }
    if (menu != 199)
        return;
    // The view: the balances stand above the tabs, the consolidation by CFOP goes with each direction.
    for (int i : {kAbaConsolidaCFOP, kAbaSaldos})
        pgc->setTabVisible(i, false);
    qaf::mostraColunas(grdConsolidaCFOP, qaf::lista(qaf::kColunasConsolidaCFOP));
    for (int i : {kAbaEntradas, kAbaSaidas})
        qaf::mostraColunas(Itens.DbgTableItensView[size_t(i)], qaf::lista(qaf::kColunasTotais));
    qaf::mostraColunas(grdSaldo, qaf::lista(qaf::kColunasSaldo));
    qaf::mostraColunas(grdAjuste, qaf::lista(qaf::kColunasAjuste));
    if (!pgc->isTabVisible(pgc->currentIndex()) || (pgc->currentIndex() != kAbaEntradas && pgc->currentIndex() != kAbaSaidas))
        pgc->setCurrentIndex(kAbaEntradas);
    // Called directly because setCurrentIndex emits nothing when the index does not change. If it
    // did change, the same filters are simply set a second time.
    PgcFilhosPageChanging(pgc->currentIndex());
}

// Makes sure the band on screen has a row to type into. It relies on the band filter being set, so
// that an empty dataset means an empty band: tab 2 without rows gets one with T822_IND_FX = 3.
void TfrmQAFApuracao::GarantirLinhaFaixa(int pAba)
{
    TDataSet *fx = faixas();
    if (!fx || MenuCodigo() != 283)
        return;
    if (fx->IsEmpty()) {
        // The hooks are off while the row is made, so that creating it does not count as a change
        // by the user. They return to their former state, which is still off when
        // NavItemAlterarClick calls this.
        const bool ligado = m_ligado;
        LigarRecalculo(false);
        fx->Append();
        fx->FieldByName(QStringLiteral("T822_IND_FX")).setAsInteger(pAba + 1);
        fx->Post();
        LigarRecalculo(ligado);
    }
    for (TDBEdit *e : edFaixa)
        e->setEnabled(!fx->IsEmpty());
}

void TfrmQAFApuracao::pgc8585PageChanging(int pNova)
{
    TDataSet *fx = faixas();
    if (!fx || pNova < 0)
        return;
    // Posted before the filter moves, so that what was typed stays with the band being left.
    if (emEdicao(fx))
        fx->Post();
    fx->setFilter(QStringLiteral("T822_IND_FX = %1").arg(pNova + 1));
    fx->setFiltered(true);
    // During an edit the new band must have a row and be in edit too, or its boxes could not take
    // typing.
    if (flgEmAlteracao) {
        GarantirLinhaFaixa(pNova);
        if (!fx->IsEmpty())
            fx->Edit();
    }
}

// The order matters: the mode and the empty list of changes come first, then the band row, then
// the datasets go into edit. The hooks go on last, so none of this preparation is recorded as a
// change.
void TfrmQAFApuracao::NavItemAlterarClick()
{
    if (VerificaMovimentoBloqueado())
        return;
    ModoEdicao(true);
    m_modificados.clear();
    flg8585 = false;
    NavItemRecalcular->setEnabled(false);
    if (TDataSet *ap = DataSetEditado(); ap && !ap->IsEmpty() && !emEdicao(ap))
        ap->Edit();
    GarantirLinhaFaixa(pgc8585->currentIndex());
    for (TDataSet *d : {dataSetGrupo(kG1), dataSetGrupo(kG3), dataSetGrupo(kG4)})
        if (d && !d->IsEmpty() && !emEdicao(d))
            d->Edit();
    // A band is edited only along with its G3 row, since its credit feeds that row's balance.
    if (TDataSet *fx = faixas(); fx && emEdicao(dataSetGrupo(kG3)) && !fx->IsEmpty() && !emEdicao(fx))
        fx->Edit();
    LigarRecalculo(true);
}

// Checks exist for G1 under menu 82 and for G4 under menu 284. Under 283 the list stays empty and
// the answer is true. With findings, the answer is whatever mostraCriticas returns, and false
// stops the save.
bool TfrmQAFApuracao::ValidaRegistroEmEdicao()
{
    Edicao.ReabreCriticas();
    std::vector<TCritica> criticas;
    if (MenuCodigo() == 82) {
        if (TDataSet *ds = dataSetGrupo(kG1); ds && !ds->IsEmpty()) {
            TGrupoG1 g;
            leGrupo(*ds, kPrefixoG1, g);
            criticas = criticasG1(g);
        }
    } else if (MenuCodigo() == 284) {
        if (TDataSet *ds = dataSetGrupo(kG4); ds && !ds->IsEmpty()) {
            TGrupoG4 g;
            leGrupo(*ds, kPrefixoG4, g);
            criticas = criticasG4(g);
        }
    }
    for (const TCritica &c : criticas)
        AdicionaCritica(c.first, c.second);
    if (criticas.empty())
        return true;
    return Edicao.mostraCriticas(kMsgPreenchimentoIncorreto);
}

bool TfrmQAFApuracao::CarregaCriticas()
{
    // The layout's rules are not run for this form: only its own checks are listed.
    return true;
}

// Works out which group gets its altered mark in salva, from the field names noted during the
// edit. At most one flag is true, as each asks for a different menu code.
void TfrmQAFApuracao::MarcarGruposAlterados()
{
    const auto algum = [&](const QString &pDs, const QString &pPrefixo, const QList<int> &pCampos) {
        TDataSet *ds = dataSetGrupo(pDs);
        if (!ds)
            return false;
        const QStringList &m = m_modificados[ds->Name()];
        for (int n : pCampos)
            if (m.contains(nomeColuna(pPrefixo, n).toUpper()))
                return true;
        return false;
    };
    const int menu = MenuCodigo();
    flg8570 = menu == 82 && algum(kG1, kPrefixoG1, kEditaveisG1);
    flg8590 = menu == 284 && algum(kG4, kPrefixoG4, kEditaveisG4);
    // A change in a band is enough to mark G3, even when none of its own boxes was written.
    flg8580 = menu == 283 && (flg8585 || algum(kG3, kPrefixoG3, {1, 2, 3, 5, 6, 7, 8, 9}));
}

// Returns false when the checks refuse the values, with nothing written and the edit still open. A
// failed write throws, after devolveGravados has ended the edit.
bool TfrmQAFApuracao::salva()
{
    TDataSet *g1 = dataSetGrupo(kG1), *g3 = dataSetGrupo(kG3), *g4 = dataSetGrupo(kG4), *fx = faixas(), *ap = DataSetEditado();
    TDataSet *qaf = dataSetGrupo(kQAF);
    // The rules applied while saving are those of the monthly form, whatever the period declares.
    struct Obrigatoriedade
    {
        // The destructor puts the period's own value back on every way out, including the early
        // return and an exception. Without a context there is nothing to change or restore.
        TContextoZET *ctx;
        QChar anterior;
        ~Obrigatoriedade()
        {
            if (ctx)
                ctx->DadosAplicacao().Obrigatoriedade = anterior;
        }
    } obrigatoriedade{m_dm.Contexto(), m_dm.Contexto() ? m_dm.Contexto()->DadosAplicacao().Obrigatoriedade : QChar()};
    if (obrigatoriedade.ctx)
        obrigatoriedade.ctx->DadosAplicacao().Obrigatoriedade =
            TMatrizObrigatoriedade::ConverteObrigatoriedadeToString(TObrigatoriedadeValidacao::ovGIAM).front();
    if (qaf && !qaf->Active())
        qaf->Open();
    if (!ValidaRegistroEmEdicao())
        return false;
    MarcarGruposAlterados();
    const auto marca = [](TDataSet *ds, const char *pCampo) {
        if (!ds || ds->IsEmpty())
            return;
        if (!emEdicao(ds))
            ds->Edit();
        ds->FieldByName(QLatin1String(pCampo)).setAsString(QStringLiteral("S"));
    };
    TSQLConnection &con = m_dm.sqlCon;
    // One transaction for the bands, the groups, the apuração and the QAF row.
    const bool propria = !con.InTransaction();
    if (propria)
        con.StartTransaction();
    // A write the data module refuses after a post is noted, not raised: it ends the save here.
    const auto confere = [&] {
        if (m_dm.UpdateErrorRecord().hasError())
            throw EDatabaseError(m_dm.UpdateErrorRecord().MessageError);
    };
    const auto posta = [&](TDataSet *ds) {
        if (!ds || !emEdicao(ds))
            return;
        // Cleared first, so that an error noted by an earlier post is not taken for one of this
        // post.
        m_dm.UpdateErrorRecord().Clear();
        ds->Post();
        confere();
    };
    try {
        if (qaf && !qaf->IsEmpty() && !emEdicao(qaf))
            qaf->Edit();
        if (fx && flg8585 && MenuCodigo() == 283) {
            if (emEdicao(fx))
                fx->Post();
            // Locate has to see the other bands, which the filter for the band on screen would
            // hide. The confirm handler sets that filter again after the save.
            fx->setFilter(QString());
            // Bands 2 to 4 are appended when missing, while band 1 is only marked if it is there.
            for (int faixa = 2; faixa <= 4; ++faixa)
                if (!fx->Locate(QStringLiteral("T822_IND_FX"), FbValue(faixa))) {
                    fx->Append();
                    fx->FieldByName(QStringLiteral("T822_IND_FX")).setAsInteger(faixa);
                    fx->FieldByName(QStringLiteral("T822_IND_ALT")).setAsString(QStringLiteral("S"));
                    posta(fx);
                }
            if (fx->Locate(QStringLiteral("T822_IND_FX"), FbValue(1))) {
                fx->Edit();
                fx->FieldByName(QStringLiteral("T822_IND_ALT")).setAsString(QStringLiteral("S"));
                posta(fx);
            }
        }
        if (fx && MenuCodigo() == 283) {
            // Bands left without any value go, also the one the edit made on screen and left empty.
            if (emEdicao(fx))
                fx->Post();
            fx->setFilter(QString());
            for (fx->First(); !fx->Eof();) {
                bool vazia = true;
                for (const char *c : {"T822_G3_10", "T822_G3_11", "T822_G3_12"})
                    vazia = vazia && fx->FieldByName(QLatin1String(c)).IsNull();
                if (vazia) {
                    m_dm.UpdateErrorRecord().Clear();
                    // No Next after a deletion: the following row moves into the place of the
                    // deleted one, and stepping on would skip it.
                    fx->Delete();
                    confere();
                }
                else
                    fx->Next();
            }
        }
        if (flg8570)
            marca(g1, "T819_IND_ALT");
        if (flg8580)
            marca(g3, "T821_IND_ALT");
        if (flg8590)
            marca(g4, "T823_IND_ALT");
        // The posts run from the groups up to the apuração and the QAF row, and the first one
        // refused throws and leaves the rest unposted.
        for (TDataSet *d : {g3, g4, g1, ap, qaf})
            posta(d);
        // ApplyUpdates(0) tolerates no error and returns how many it met, so any count above zero
        // becomes an exception and leads to the rollback. Datasets without pending changes are
        // passed over.
        for (TDataSet *d : {fx, g3, g4, g1, ap, qaf})
            if (auto *c = dynamic_cast<TClientDataSet *>(d); c && c->Active() && c->ChangeCount() > 0 && c->ApplyUpdates(0) > 0)
                throw EDatabaseError(QStringLiteral("Erro ao salvar a apuração incentivada."));
        if (propria)
            con.Commit();
    } catch (...) {
        if (propria && con.InTransaction())
            con.Rollback();
        // The posts wrote their rows as they went: the database keeps none of them now, and the
        // datasets must not go on showing them as saved.
        devolveGravados();
        throw;
    }
    flg8585 = false;
    if (TContextoAplicacao *c = m_dm.ContextoAplicacao())
        c->DadosMovimento().setExecutaCalculoAutomatico(QLatin1Char('S'));
    return true;
}

// Brings the datasets back to what the database holds after a failed save and ends the edit. The
// hooks go first, so that cancelling does not set off calculations.
void TfrmQAFApuracao::devolveGravados()
{
    TDataSet *ap = DataSetEditado();
    TDataSet *qaf = dataSetGrupo(kQAF);
    // The current sub-apuração is noted before anything is closed, since reopening would otherwise
    // leave the form on the first row.
    const FbValue linha = ap && ap->Active() && !ap->IsEmpty() ? ap->FieldByName(QStringLiteral("T002_1_INCREMENTO")).Value() : FbValue();
    LigarRecalculo(false);
    for (TDataSet *d : {faixas(), dataSetGrupo(kG1), dataSetGrupo(kG3), dataSetGrupo(kG4), ap, qaf})
        if (auto *c = dynamic_cast<TClientDataSet *>(d); c && c->Active()) {
            // Cancel drops the row being edited, and CancelUpdates then drops the rows already
            // posted to the dataset but still pending.
            if (emEdicao(c))
                c->Cancel();
            c->CancelUpdates();
        }
    // What the database holds, read again, on the same sub-apuração.
    for (TDataSet *d : {qaf, ap})
        if (d && d->Active()) {
            d->Close();
            d->Open();
        }
    if (ap && !linha.isNull())
        ap->Locate(QStringLiteral("T002_1_INCREMENTO"), linha);
    // The groups are reopened after the parent is back on its row, so that they are read for that
    // sub-apuração.
    for (TDataSet *d : {dataSetGrupo(kG1), dataSetGrupo(kG3), dataSetGrupo(kG4), faixas()})
        if (d && d->Active()) {
            d->Close();
            d->Open();
        }
    if (TDataSet *fx = faixas(); fx && MenuCodigo() == 283) {
        fx->setFilter(QStringLiteral("T822_IND_FX = %1").arg(pgc8585->currentIndex() + 1));
        fx->setFiltered(true);
    }
    flg8585 = false;
    m_modificados.clear();
    ModoEdicao(false);
    habilitaRecalcular();
}

void TfrmQAFApuracao::NavItemConfirmarClick()
{
    // Off during the save: the altered marks and band rows it writes are not the user's changes
    // and must not start the calculations.
    LigarRecalculo(false);
    bool ok = false;
    try {
        ok = salva();
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Erro ao salvar registro de ") + QApplication::applicationDisplayName() + QStringLiteral(" !\r\n") +
                             e.message(),
                   QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
    if (!ok) {
        // A refused check leaves the edit going; a failed write has ended it.
        if (flgEmAlteracao)
            LigarRecalculo(true);
        return;
    }
    if (TDataSet *fx = faixas(); fx && MenuCodigo() == 283) {
        // salva lifts the band filter, so it is set again from the tab shown: index 1 gives band
        // 2.
        fx->setFilter(QStringLiteral("T822_IND_FX = %1").arg(pgc8585->currentIndex() + 1));
        fx->setFiltered(true);
    }
    ModoEdicao(false);
    habilitaRecalcular();
}

// Shared by the cancel button, the close and the recalculation. It drops the open edits and the
// pending changes and, unlike devolveGravados, reads nothing again.
void TfrmQAFApuracao::cancela()
{
    LigarRecalculo(false);
    for (TDataSet *d : {faixas(), dataSetGrupo(kG1), dataSetGrupo(kG3), dataSetGrupo(kG4), DataSetEditado(), dataSetGrupo(kQAF)})
        if (auto *c = dynamic_cast<TClientDataSet *>(d); c && c->Active()) {
            if (emEdicao(c))
                c->Cancel();
            c->CancelUpdates();
        }
    flg8585 = false;
    m_modificados.clear();
    ModoEdicao(false);
    habilitaRecalcular();
}

void TfrmQAFApuracao::NavItemCancelarClick()
{
    cancela();
    // The findings belonged to the edit just dropped, so their tab goes with it.
    PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
}

void TfrmQAFApuracao::NavItemRecalcularClick()
{
    if (MessageBox(this, kMsgRecalcular, QStringLiteral("Recalcular"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) !=
        TRespostaMensagem::Sim)
        return;
    // A false answer stops here, with the edit and the values on screen untouched.
    if (!m_dm.AjustaTabelasCaldrimCA(MenuCodigo()))
        return;
    // The datasets have to be out of edit before executaCalculos closes and reopens them. The last
    // call then settles the buttons on the rows just read.
    cancela();
    executaCalculos(true);
    ModoEdicao(false);
}

} // namespace tavir
