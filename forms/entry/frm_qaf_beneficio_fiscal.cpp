/*
 * Edits the fiscal benefits of the open period, one benefit kind per tab, with their
 * sub-apurações, and writes a confirmed edit in one transaction. The tab chosen filters the
 * benefit dataset, and the benefit's row decides which sub-apurações are listed. Typing and
 * removals wait in the datasets and in Remocoes until ConfirmaRegistro posts the benefit and the
 * quadro, applies the items and carries out the removals; a cancel drops them. Creating the form
 * may add the period's QAF row and settles whether it is read-only. Closing it may reclassify the
 * items' indicators.
 */
#include "forms/entry/frm_qaf_beneficio_fiscal.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "documents/reclassifica_indicadores.h"
#include "documents/ui/frm_reclassifica_indicadores_giaf.h"
#include "forms/entry/calculos/calculos_caldrim.h"
#include "forms/entry/frm_qaf_sub_apuracao_beneficio.h"
#include "forms/entry/padrao_lancamento.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "periods/gravacao_p.h"
#include "periods/operacoes_movimento.h"
#include "platform/dataset/data_set.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_connection.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCloseEvent>
#include <QPointer>
#include <QPushButton>
#include <QSpacerItem>
#include <QTabBar>
#include <QHeaderView>
#include <QTabWidget>
#include <QTableView>

namespace tavir {

using namespace beneficios;

namespace {

const QString kDsSubApuracoes = QStringLiteral("CdsQAFSubApuracaoBeneficio");
const QString kDsItensBeneficio = QStringLiteral("CdsQAFItemIncentivado");
// The benefit code of each tab, by position, in step with kTitulosBeneficio: tab 0 is code 1, tab
// 1 is code 3 and tab 2 is code 4. Change the two arrays together, and keep kAbaCriticas equal to
// their length, since the loop over the kinds' tabs ends there.
const int kTiposBeneficio[] = {1, 3, 4};
//! The tab of the critiques among the benefit kinds' tabs, and the height of those tabs above the
//! child panel.
constexpr int kAbaCriticas = 3;
constexpr int kAlturaBeneficios = 200;
const char *const kTitulosBeneficio[] = {"Indústria (crédito presumido)", "Importação (diferimento e crédito presumido)",
                                "Central de distribuição (entradas e saídas)"};

// The form created last. As a QPointer it turns null by itself when the form is destroyed.
QPointer<TfrmQAFBeneficioFiscal> g_aberto;

bool beneficioEmEdicao(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

} // namespace

TfrmQAFBeneficioFiscal::TfrmQAFBeneficioFiscal(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_dm(pDM)
{
    setObjectName(QStringLiteral("frmQAFBeneficioFiscal"));
    setWindowTitle(QStringLiteral("Benefícios Fiscais"));
    resize(980, 680);
    // The benefit kinds' tabs over the benefit's fields, the critiques of a refused save as one
    // more tab among them, and the benefit's child tabs below.
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    pnlBeneficios = new QWidget(TshDados);
    pnlBeneficios->setObjectName(QStringLiteral("pnlBeneficios"));
    auto *lb = new QVBoxLayout(pnlBeneficios);
    lb->setContentsMargins(0, 0, 0, 0);
    pgcBeneficios = new QTabBar(pnlBeneficios);
    pgcBeneficios->setObjectName(QStringLiteral("PgcBeneficiosFiscais"));
    for (const char *t : kTitulosBeneficio)
        pgcBeneficios->addTab(QString::fromUtf8(t));
    pgcBeneficios->addTab(QStringLiteral("Erros Validação"));
    pgcBeneficios->setTabVisible(kAbaCriticas, false);
    lb->addWidget(pgcBeneficios);
    campos = new QWidget(pnlBeneficios);
    campos->setObjectName(QStringLiteral("pnlCamposBeneficio"));
    lb->addWidget(campos);
    TshErrosBeneficio = new QTableView(pnlBeneficios);
    TshErrosBeneficio->setObjectName(QStringLiteral("TshErrosBeneficio"));
    TshErrosBeneficio->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TshErrosBeneficio->setSelectionBehavior(QAbstractItemView::SelectRows);
    TshErrosBeneficio->horizontalHeader()->setStretchLastSection(true);
    TshErrosBeneficio->setModel(new TDataSetTableModel(&Edicao.dsCriticas, TshErrosBeneficio));
    // The field and the message, as the form's own critique list shows them.
    for (int c : {0, 2, 4})
        TshErrosBeneficio->setColumnHidden(c, true);
    TshErrosBeneficio->hide();
    lb->addWidget(TshErrosBeneficio, 1);
    // The fields stay under the tabs; the room left goes below them.
    m_folga = new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding);
    lb->addItem(m_folga);
    caixa->insertWidget(0, pnlBeneficios);
    const struct
    {
        const char *campo, *rotulo;
    } editores[] = {{"T831_DE_BF", "Decr. Caldrim"},
                    {"T831_DT_BF", "Data do decreto"},
                    {"T831_IND_NAT", "Natureza do incentivo"},
                    {"T831_IND_ICMS_MIN", "ICMS mínimo"}};
    int i = 0;
    // Two editors to a row: T831_IND_NAT has i = 2 and gets position {1, 0}.
    for (const auto &e : editores) {
        entrada::editor(campos, &DtsGenerico, entrada::TPosicao{i / 2, i % 2}, QString::fromUtf8(e.rotulo),
                        QStringLiteral("ed") + QLatin1String(e.campo), QLatin1String(e.campo));
        ++i;
    }
    pnlFilhos = new QWidget(TshDados);
    pnlFilhos->setObjectName(QStringLiteral("pnlFilhos"));
    caixa->insertWidget(1, pnlFilhos, 1);
    // Arranged by hand, because the tab signal is connected only afterwards. Connected earlier, it
    // would fire on the first addTab, before the panels it arranges exist.
    arrumaAba(0);
    connect(pgcBeneficios, &QTabBar::currentChanged, this, [this](int pAba) { PgcBeneficiosFiscaisPageChanging(pAba); });
    // The first child's two buttons lose the handlers tied to this form, so that a click passes
    // through the checks on codes and pending removals.
    disconnect(Itens.BtnNovo[0], &QPushButton::clicked, this, nullptr);
    disconnect(Itens.BtnExcluir[0], &QPushButton::clicked, this, nullptr);
    connect(Itens.BtnNovo[0], &QPushButton::clicked, this, [this] { BtnNovo01Click(); });
    connect(Itens.BtnExcluir[0], &QPushButton::clicked, this, [this] { BtnExcluir01Click(); });
    criaQAFDoPeriodo();
    g_aberto = this;
}

TfrmQAFBeneficioFiscal *TfrmQAFBeneficioFiscal::aberto() { return g_aberto.data(); }

// Reads the open period, finds the profile for its dates and takes that profile's benefit code.
// The code helps decide m_somenteLeitura, and a code of 0 also creates the period's T811_QAF row
// when there is none. Without an open period or a connection nothing is done, and a TavirError is
// shown without stopping the form from opening.
void TfrmQAFBeneficioFiscal::criaQAFDoPeriodo()
{
    const int m = m_dm.MovimentoAberto();
    if (m <= 0 || !m_dm.sqlCon.Connected())
        return;
    try {
        trabalho::TComando cmd(m_dm.sqlCon);
        int contribuinte = 0, indQaf = 0;
        QString comMovimento, obrigatoriedade, textoIndQaf;
        bool achou = false;
        cmd.linhas(QStringLiteral("select CONTRIBUINTE, IND_QAF, COMMOVIMENTO, OBRIGATORIEDADE from MOVIMENTO where MOVIMENTO = :M"),
                   {{"M", FbValue(m)}}, [&](const TDataSet &d) {
                       achou = true;
                       contribuinte = d.FieldByName(QStringLiteral("CONTRIBUINTE")).AsInteger();
                       indQaf = d.FieldByName(QStringLiteral("IND_QAF")).AsInteger();
                       textoIndQaf = d.FieldByName(QStringLiteral("IND_QAF")).IsNull() ? QString() : d.FieldByName(QStringLiteral("IND_QAF")).AsString();
                       comMovimento = d.FieldByName(QStringLiteral("COMMOVIMENTO")).AsString();
                       obrigatoriedade = d.FieldByName(QStringLiteral("OBRIGATORIEDADE")).AsString();
                   });
        if (!achou)
            return;
        // The period's dates as the identification gives them, moved to the profile's.
        QDate ini, fim;
        cmd.linhas(QStringLiteral("select T101_DT_INI, T101_DT_FIN from T101_IDENTIFICACAO where T000_MOVIMENTO = :M"), {{"M", FbValue(m)}},
                   [&](const TDataSet &d) {
                       const TField &di = d.FieldByName(QStringLiteral("T101_DT_INI")), &df = d.FieldByName(QStringLiteral("T101_DT_FIN"));
                       ini = di.IsNull() ? QDate() : di.Value().toDate();
                       fim = df.IsNull() ? QDate() : df.Value().toDate();
                   });
        // The profile is looked up with adjusted copies; IncluirQAF gets the dates as they were
        // read.
        QDate iniPerfil = ini, fimPerfil = fim;
        TDM::AjustaDataPerfil(iniPerfil, fimPerfil);
        std::optional<int> codBf;
        if (iniPerfil.isValid() && fimPerfil.isValid())
            cmd.linhas(QStringLiteral("select COD_BF_ICMS from PERFIL where CONTRIBUINTE = :C and DATA_INICIAL = :I and DATA_FINAL = :F "
                                      "order by CODIGO_PERFIL"),
                       {{"C", FbValue(contribuinte)}, {"I", FbValue(iniPerfil)}, {"F", FbValue(fimPerfil)}}, [&](const TDataSet &d) {
                           // The first profile by CODIGO_PERFIL counts and later rows are ignored.
                           // A null code becomes -1, so it is not mistaken for 0 and creates no
                           // row; with no profile at all codBf stays empty and the form is not
                           // read-only.
                           if (!codBf)
                               codBf = d.FieldByName(QStringLiteral("COD_BF_ICMS")).IsNull() ? -1
                                                                                              : d.FieldByName(QStringLiteral("COD_BF_ICMS")).AsInteger();
                       });
        m_somenteLeitura = codBf && beneficiosSomenteLeitura(*codBf, indQaf, comMovimento, obrigatoriedade);
        if (codBf && *codBf == 0 &&
            !cmd.existe(QStringLiteral("select T000_MOVIMENTO from T811_QAF where T000_MOVIMENTO = :M"), {{"M", FbValue(m)}})) {
            trabalho::TTransacao transacao(m_dm.sqlCon);
            internal::Gravacao g(m_dm.sqlCon.currentTransaction(), {});
            TOperacoesMovimento(m_dm).IncluirQAF(g, m, ini, fim, textoIndQaf);
            transacao.confirma();
        }
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    }
    if (TDataSet *q = dataSetDoModulo(QStringLiteral("cdsQAF")); q && q->Active()) {
        q->Close();
        q->Open();
    }
}

// It only disables, so it must run after the code that enables buttons, as the tab change, the
// state change and the show do.
void TfrmQAFBeneficioFiscal::aplicaSomenteLeitura()
{
    if (!m_somenteLeitura)
        return;
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemConfirmar})
        a->setEnabled(false);
    Itens.BtnNovo[0]->setEnabled(false);
    Itens.BtnExcluir[0]->setEnabled(false);
}

void TfrmQAFBeneficioFiscal::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    // While a benefit is edited the other kinds wait.
    const bool edicao = beneficioEmEdicao(DataSetEditado());
    // The loop stops before the critiques tab, which it leaves alone. With m_abaTipo at 1 during
    // an edit, tabs 0 and 2 are disabled and tab 1 stays on.
    for (int i = 0; i < kAbaCriticas; ++i)
        pgcBeneficios->setTabEnabled(i, !edicao || i == m_abaTipo);
    aplicaSomenteLeitura();
}

// Runs before the base handler puts the benefit in edit. An empty quadro, or one already in edit,
// is left as it is.
void TfrmQAFBeneficioFiscal::editaQuadro()
{
    // The quadro holds the whole registry: what the benefit's screens post waits in it until the
    // benefit is confirmed, and goes with a cancel.
    if (TDataSet *q = dataSetDoModulo(QStringLiteral("cdsQAF")); q && q->Active() && !q->IsEmpty() && !beneficioEmEdicao(q))
        q->Edit();
}

// Undoes editaQuadro when the base handler did not start an edit; otherwise the quadro would stay
// in edit with no benefit to confirm or cancel.
void TfrmQAFBeneficioFiscal::largaQuadroSemEdicao()
{
    if (TDataSet *q = dataSetDoModulo(QStringLiteral("cdsQAF")); beneficioEmEdicao(q) && !beneficioEmEdicao(DataSetEditado()))
        q->Cancel();
}

void TfrmQAFBeneficioFiscal::NavItemNovoClick()
{
    if (m_somenteLeitura)
        return;
    editaQuadro();
    TFrmGenFormManEditOBS::NavItemNovoClick();
    largaQuadroSemEdicao();
    TDataSet *b = DataSetEditado();
    const TConfigForm *cfg = Configuracoes();
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    // The kind comes from the tab, because no editor built here shows T831_IND_BF, and
    // ValidaRegistroEmEdicao checks whether it is null.
    if (b && b->State() == TDataSetState::dsInsert && !bloqueado)
        b->FieldByName(QStringLiteral("T831_IND_BF")).setAsInteger(TipoAtivo());
}

void TfrmQAFBeneficioFiscal::NavItemAlterarClick()
{
    if (m_somenteLeitura)
        return;
    editaQuadro();
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    largaQuadroSemEdicao();
    const TConfigForm *cfg = Configuracoes();
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    if (beneficioEmEdicao(DataSetEditado()) && !bloqueado)
        MessageBox(this, kMsgModificacaoBeneficios, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    atualizaExcluir();
}

// Unlike the removal of a single sub-apuração, this writes at once, so it is refused while the
// benefit is in edit.
void TfrmQAFBeneficioFiscal::NavItemExcluirClick()
{
    if (m_somenteLeitura || VerificaMovimentoBloqueado())
        return;
    TDataSet *b = DataSetEditado();
    if (!b || !b->Active() || b->IsEmpty() || beneficioEmEdicao(b))
        return;
    if (const auto atual = subApuracaoAtual(); atual && lancamentoComSubApuracao(m_dm.sqlCon, m_dm.MovimentoAberto(), atual->second))
        MessageBox(this, kMsgLancamentoComItem, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    if (MessageBox(this, QStringLiteral("Deseja excluir este registro?"), QStringLiteral("Confirmar exclusão"), TIconeMensagem::Pergunta,
                   TBotoesMensagem::SimNao) != TRespostaMensagem::Sim)
        return;
    try {
        // The benefit and its children go in one transaction, their items back to sub-apuração 1.
        excluiBeneficio(m_dm.sqlCon, m_dm.MovimentoAberto(), b->FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger(),
                        b->FieldByName(QStringLiteral("T002_1_INCREMENTO")).AsInteger());
    } catch (const TavirError &e) {
        MessageBox(this, e.message(), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return;
    }
    // A removal still pending here would otherwise be carried out by the next confirm.
    Remocoes.cancela();
    if (m_dm.ContextoAplicacao())
        m_dm.ContextoAplicacao()->DadosMovimento().setExecutaReclassificacao(QLatin1Char('S'));
    // The delete went through the connection, so the open datasets hold the old rows until they
    // are read again.
    for (const QString &n : {QStringLiteral("cdsQAFBeneficioFiscal"), kDsSubApuracoes, QStringLiteral("CdsQAFAjusteBeneficio"), kDsItensBeneficio})
        if (TDataSet *d = dataSetDoModulo(n); d && d->Active()) {
            d->Close();
            d->Open();
        }
    PgcBeneficiosFiscaisPageChanging(pgcBeneficios->currentIndex());
}

void TfrmQAFBeneficioFiscal::NavItemConfirmarClick()
{
    if (m_somenteLeitura)
        return;
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
}

// Two rounds of checks: the framework's, then the benefit's own, which depends on whether
// T831_IND_ICMS_MIN and T831_IND_BF are null and is reached only if the first passes. Either
// failure opens the critiques tab and refuses the save.
bool TfrmQAFBeneficioFiscal::ValidaRegistroEmEdicao()
{
    if (!TFrmGenFormManEditOBS::ValidaRegistroEmEdicao()) {
        mostraCriticas();
        return false;
    }
    TDataSet *b = DataSetEditado();
    if (!b)
        return true;
    const QList<std::pair<QString, QString>> criticas = criticasBeneficio(
        b->FieldByName(QStringLiteral("T831_IND_ICMS_MIN")).IsNull(), b->FieldByName(QStringLiteral("T831_IND_BF")).IsNull());
    if (criticas.isEmpty())
        return true;
    for (const auto &[campo, mensagem] : criticas)
        AdicionaCritica(campo, mensagem);
    MessageBox(this, caldrim::kMsgPreenchimentoIncorreto, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    mostraCriticas();
    return false;
}

// The filter handler captures this form but sits on a dataset of the data module, which could go
// on calling it after the form is gone, so it is taken off here too. g_aberto is cleared only if a
// newer form has not replaced it.
TfrmQAFBeneficioFiscal::~TfrmQAFBeneficioFiscal()
{
    if (g_aberto == this)
        g_aberto = nullptr;
    ligaFiltro(false);
}

int TfrmQAFBeneficioFiscal::TipoAtivo() const
{
    // m_abaTipo keeps the kind's tab even while the critiques show, because
    // PgcBeneficiosFiscaisPageChanging returns before storing index 3, which would lie outside the
    // array.
    return kTiposBeneficio[m_abaTipo];
}

TDataSet *TfrmQAFBeneficioFiscal::subApuracoes() const { return dataSetDoModulo(kDsSubApuracoes); }

std::optional<std::pair<TChaveSubApuracao, int>> TfrmQAFBeneficioFiscal::subApuracaoAtual() const
{
    TDataSet *s = subApuracoes();
    if (!s || !s->Active() || s->IsEmpty())
        return std::nullopt;
    const auto v = [&](const char *c) { return s->FieldByName(QLatin1String(c)).AsInteger(); };
    return std::pair{TChaveSubApuracao{v("T000_MOVIMENTO"), v("T001_SEQUENCIAL"), v("T002_1_INCREMENTO"), v("T002_2_INCREMENTO")},
                     v("T832_IND_AP")};
}

// Puts the form's filter over the data module's and takes it off again. Asking for the state it
// already has does nothing, which matters: a second switch-on would save the form's own handler as
// the previous one, and the handler would then call itself without end.
void TfrmQAFBeneficioFiscal::ligaFiltro(bool pLigado)
{
    TDataSet *s = subApuracoes();
    if (!s || pLigado == m_filtroLigado)
        return;
    m_filtroLigado = pLigado;
    if (!pLigado) {
        s->OnFilterRecord = m_filtroAnterior;
        s->setFilter(QString());
        return;
    }
    // The list hides the marks of older edits and the sub-apurações removed in this one, on top
    // of the data module's own filter on the benefit's row.
    m_filtroAnterior = s->OnFilterRecord;
    s->OnFilterRecord = [this](TDataSet &ds, bool &aceita) {
        // The module's handler decides first and its refusal is final, so the form's conditions
        // can only narrow the list.
        aceita = true;
        if (m_filtroAnterior)
            m_filtroAnterior(ds, aceita);
        if (!aceita)
            return;
        const auto v = [&](const char *c) { return ds.FieldByName(QLatin1String(c)).AsInteger(); };
        // A row shows when its code is at most kMaiorCodigoEscolhido and its four-part key is not
        // among the pending removals. A removed row is thus hidden while it is still in the
        // dataset.
        aceita = v("T832_IND_AP") <= kMaiorCodigoEscolhido &&
                 !Remocoes.removida({v("T000_MOVIMENTO"), v("T001_SEQUENCIAL"), v("T002_1_INCREMENTO"), v("T002_2_INCREMENTO")});
    };
    s->setFiltered(true);
}

// Must follow a change to Remocoes: the dataset cannot know that its handler would now answer
// otherwise. The cursor goes to the first row left, so the delete button is worked out again for
// it.
void TfrmQAFBeneficioFiscal::releSubApuracoes()
{
    TDataSet *s = subApuracoes();
    if (!s)
        return;
    // The filter runs again over the rows as they are.
    s->setFiltered(false);
    s->setFiltered(true);
    s->First();
    atualizaExcluir();
}

void TfrmQAFBeneficioFiscal::atualizaExcluir()
{
    const auto atual = subApuracaoAtual();
    // Sub-apuração 1 holds the items that are not incentivised: it is never removed.
    Itens.BtnExcluir[0]->setEnabled(atual && podeRemover(atual->second) && beneficioEmEdicao(DataSetEditado()));
}

void TfrmQAFBeneficioFiscal::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    m_mostrado = true;
    if (primeira)
        if (TDataSet *q = dataSetDoModulo(QStringLiteral("cdsQAF")); q && !q->Active())
            q->Open();
    TFrmGenFormManEditOBS::showEvent(e);
    if (primeira) {
        ligaFiltro(true);
        PgcBeneficiosFiscaisPageChanging(pgcBeneficios->currentIndex());
    }
    aplicaSomenteLeitura();
}

void TfrmQAFBeneficioFiscal::closeEvent(QCloseEvent *e)
{
    Remocoes.cancela();
    ligaFiltro(false);
    if (TDataSet *b = DataSetEditado()) {
        b->setFilter(QString());
    }
    TFrmGenFormManEditOBS::closeEvent(e);
    // A refused close ends here: the reset of the offered codes and the reclassification wait for
    // a close that goes through.
    if (!e->isAccepted())
        return;
    TfrmQAFSubApuracaoBeneficio::CodigosOferecidos().reset();
    // The items' indicators follow the registry as it now stands.
    const TConfigForm *cfg = Configuracoes();
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    // Critiques can show in the benefit's own tab or on the framework's page; either one holds
    // back the reclassification.
    const bool criticas = CriticasVisiveis() || PgcPage->isTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao));
    if (!bloqueado && !criticas && m_dm.ContextoAplicacao() &&
        m_dm.ContextoAplicacao()->DadosMovimento().ExecutaReclassificacao() == u'S') {
        documents::ReclassificaIndAp = true;
        documents::ReclassificaIndEsp = true;
        TFrmReclassificaIndicadoresGIAF::ReclassificaIndicadoresGIAF(m_dm, parentWidget());
    }
}

void TfrmQAFBeneficioFiscal::arrumaAba(int pAba)
{
    const bool criticas = pAba == kAbaCriticas;
    campos->setVisible(!criticas);
    TshErrosBeneficio->setVisible(criticas);
    pnlFilhos->setVisible(!criticas);
    // A spacer already in a layout needs the layout invalidated after changeSize for the change to
    // take effect. With the critiques showing it stops expanding, and the list gets the room.
    m_folga->changeSize(0, 0, QSizePolicy::Minimum, criticas ? QSizePolicy::Minimum : QSizePolicy::Expanding);
    if (pnlBeneficios->layout())
        pnlBeneficios->layout()->invalidate();
    // setFixedHeight sets both limits to 200, so both must be lifted before the critiques can fill
    // the page.
    if (criticas) {
        pnlBeneficios->setMinimumHeight(0);
        pnlBeneficios->setMaximumHeight(QWIDGETSIZE_MAX);
    } else
        pnlBeneficios->setFixedHeight(kAlturaBeneficios);
}

void TfrmQAFBeneficioFiscal::mostraCriticas()
{
    // The critiques show among the benefit's tabs, not on a page of their own.
    PgcPage->setTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao), false);
    PgcPage->setCurrentWidget(TshDados);
    // The tab is made visible and enabled before it is selected. Selecting it fires
    // PgcBeneficiosFiscaisPageChanging, which swaps the fields for the list and leaves the filter
    // alone.
    pgcBeneficios->setTabVisible(kAbaCriticas, true);
    pgcBeneficios->setTabEnabled(kAbaCriticas, true);
    pgcBeneficios->setCurrentIndex(kAbaCriticas);
}

// Goes back to the kind's tab before hiding the critiques, since hiding the current tab would let
// the tab bar pick another. arrumaAba runs again for the case where the index did not change and
// no signal came.
void TfrmQAFBeneficioFiscal::escondeCriticas()
{
    if (pgcBeneficios->currentIndex() == kAbaCriticas)
        pgcBeneficios->setCurrentIndex(m_abaTipo);
    pgcBeneficios->setTabVisible(kAbaCriticas, false);
    arrumaAba(pgcBeneficios->currentIndex());
}

bool TfrmQAFBeneficioFiscal::CriticasVisiveis() const { return pgcBeneficios->isTabVisible(kAbaCriticas); }

void TfrmQAFBeneficioFiscal::PgcBeneficiosFiscaisPageChanging(int pNova)
{
    if (pNova < 0)
        return;
    arrumaAba(pNova);
    // The critiques of a refused save keep the benefit as it was filtered.
    if (pNova == kAbaCriticas)
        return;
    m_abaTipo = pNova;
    TDataSet *b = DataSetEditado();
    // During an edit the filter must not change, since it could take the row being edited out of
    // view; the tab is already remembered.
    if (!b || beneficioEmEdicao(b))
        return;
    // For tab 1 the filter reads T831_IND_BF = 3. The cursor goes to the first benefit before the
    // sub-apurações are filtered again, because their list depends on the benefit's row.
    b->setFilter(QStringLiteral("T831_IND_BF = %1").arg(kTiposBeneficio[pNova]));
    b->setFiltered(true);
    b->First();
    NavItemNovo->setEnabled(true);
    NavItemAlterar->setEnabled(!b->IsEmpty());
    NavItemExcluir->setEnabled(!b->IsEmpty());
    releSubApuracoes();
    // Last, because the lines above enable the actions even for a read-only period.
    aplicaSomenteLeitura();
}

// Collects the codes already taken in the open period, from which codigosOferecidos works out the
// choice for the next sub-apuração. The filter is off during the walk, so the sub-apurações of the
// other benefits count too. A code pending removal is free again: with 1, 2 and 3 present and 2
// removed in this edit, usados holds 1 and 3.
void TfrmQAFBeneficioFiscal::restringeCodigos()
{
    TDataSet *s = subApuracoes();
    if (!s)
        return;
    QList<int> usados;
    const TBookmark marca = s->GetBookmark();
    s->setFiltered(false);
    for (s->First(); !s->Eof(); s->Next()) {
        const auto v = [&](const char *c) { return s->FieldByName(QLatin1String(c)).AsInteger(); };
        if (v("T000_MOVIMENTO") == m_dm.MovimentoAberto() &&
            !Remocoes.removida({v("T000_MOVIMENTO"), v("T001_SEQUENCIAL"), v("T002_1_INCREMENTO"), v("T002_2_INCREMENTO")}))
            usados << v("T832_IND_AP");
    }
    s->setFiltered(true);
    // The old row may be hidden once the filter is back, so the bookmark is tested first.
    if (s->BookmarkValid(marca))
        s->GotoBookmark(marca);
    TfrmQAFSubApuracaoBeneficio::CodigosOferecidos() = codigosOferecidos(usados);
}

void TfrmQAFBeneficioFiscal::BtnNovo01Click()
{
    if (m_somenteLeitura)
        return;
    TDataSet *s = subApuracoes();
    if (TipoAtivo() == kTipoCentroDistribuicao && s && !aceitaNovaSubApuracao(TipoAtivo(), s->RecordCount())) {
        MessageBox(this, kMsgUmaSubApuracaoCD, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
        return;
    }
    restringeCodigos();
    Itens.BtnNovo01Click(Itens.BtnNovo[0]);
    // Only the sub-apuração typed now is offered those codes, whatever happened there.
    TfrmQAFSubApuracaoBeneficio::CodigosOferecidos().reset();
    releSubApuracoes();
}

// Repeats the tests that enable the button. The notice about existing entries comes before the
// question but does not stop the removal.
void TfrmQAFBeneficioFiscal::BtnExcluir01Click()
{
    if (m_somenteLeitura)
        return;
    const auto atual = subApuracaoAtual();
    if (!atual) {
        MessageBox(this, kMsgNadaParaExcluir, QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
        return;
    }
    if (!podeRemover(atual->second) || !beneficioEmEdicao(DataSetEditado()))
        return;
    if (lancamentoComSubApuracao(m_dm.sqlCon, m_dm.MovimentoAberto(), atual->second))
        MessageBox(this, kMsgLancamentoComItem, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
    if (MessageBox(this, kMsgExcluirItem, QStringLiteral("Confirmar exclusão"), TIconeMensagem::Pergunta, TBotoesMensagem::SimNao) !=
        TRespostaMensagem::Sim)
        return;
    // Nothing is written now: the confirm moves its items and deletes it.
    Remocoes.remove(atual->first, atual->second);
    releSubApuracoes();
}

void TfrmQAFBeneficioFiscal::descartaFilhos()
{
    // Sub-apurações typed, items moved or changed and adjustments of the edit are dropped.
    for (const QString &n : {kDsItensBeneficio, kDsSubApuracoes, QStringLiteral("CdsQAFAjusteBeneficio"), QStringLiteral("cdsQAFLancItem")})
        if (auto *d = dynamic_cast<TClientDataSet *>(dataSetDoModulo(n)); d && d->Active()) {
            // A row still in edit is cancelled first, then the changes already posted to the
            // dataset are undone; the cancel alone would leave those behind.
            if (d->State() == TDataSetState::dsEdit || d->State() == TDataSetState::dsInsert)
                d->Cancel();
            if (d->ChangeCount() > 0)
                d->CancelUpdates();
        }
}

void TfrmQAFBeneficioFiscal::devolveGravados()
{
    TDataSet *b = DataSetEditado();
    TDataSet *q = dataSetDoModulo(QStringLiteral("cdsQAF"));
    // The row's key is noted before the datasets are read again, so that the reload can return to
    // it; with no row it stays null and no search is made.
    const FbValue linha = b && b->Active() && !b->IsEmpty() ? b->FieldByName(QStringLiteral("T002_1_INCREMENTO")).Value() : FbValue();
    QList<TDataSet *> todos{q, b};
    for (const QString &n : {kDsSubApuracoes, kDsItensBeneficio, QStringLiteral("CdsQAFAjusteBeneficio"), QStringLiteral("cdsQAFLancItem")})
        todos << dataSetDoModulo(n);
    // The tavir:: is needed, because the method of the same name hides the free function.
    tavir::devolveGravados(todos, todos, [&](TDataSet &d) {
        if (&d == b && !linha.isNull())
            b->Locate(QStringLiteral("T002_1_INCREMENTO"), linha);
    });
    // The period's row took its calculation marks in the transaction that went back: read again,
    // or the next write of the row would not find it as cached.
    if (TContextoAplicacao *ctx = m_dm.ContextoAplicacao()) {
        TDadosMovimento &dados = ctx->DadosMovimento();
        m_dm.cdsMovimento.Close();
        dados.atualizaDados(dados.Movimento);
    }
    // These belong to the edit that failed. They go before releSubApuracoes, whose filter would
    // otherwise go on hiding rows the database still holds.
    Remocoes.cancela();
    TAlteracoesItens::instancia().limpa();
    RegulaBotoes(1);
    restauraFiltros();
    escondeCriticas();
    releSubApuracoes();
}

// The children, the removals and the quadro each wait in their own place, so each is dropped after
// the base cancel. The list is filtered again last, so that sub-apurações marked for removal come
// back.
void TfrmQAFBeneficioFiscal::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    descartaFilhos();
    Remocoes.cancela();
    if (TDataSet *q = dataSetDoModulo(QStringLiteral("cdsQAF")); beneficioEmEdicao(q))
        q->Cancel();
    escondeCriticas();
    releSubApuracoes();
}

// Writes the whole edit. It commits or rolls back only a transaction it opened itself; inside a
// caller's transaction both are left to the caller. Two flags tell the failures apart: ok false
// with gravou false means the benefit was refused and stays in edit, while ok false with gravou
// true means a later step failed after its rows were posted, so the screen must be read again.
bool TfrmQAFBeneficioFiscal::ConfirmaRegistro()
{
    TSQLConnection &con = m_dm.sqlCon;
    const bool propria = !con.InTransaction();
    if (propria)
        con.StartTransaction();
    bool ok = false;
    // Set once the benefit's rows were posted: each post wrote as it went.
    bool gravou = false;
    QString erro;
    const bool editava = beneficioEmEdicao(DataSetEditado());
    try {
        // Cleared before each post, so that an error left from earlier is not taken for this one.
        m_dm.UpdateErrorRecord().Clear();
        // A refused post wrote nothing of its tree: the benefit then stays in edit, to be corrected.
        ok = TFrmGenFormManEditOBS::ConfirmaRegistro() && !m_dm.UpdateErrorRecord().hasError();
        gravou = ok;
        // The quadro is posted after the benefit, and only if it is still in edit. Its refusal
        // sets ok to false with gravou already true.
        if (ok)
            if (TDataSet *q = dataSetDoModulo(QStringLiteral("cdsQAF")); beneficioEmEdicao(q)) {
                m_dm.UpdateErrorRecord().Clear();
                q->Post();
                ok = !m_dm.UpdateErrorRecord().hasError();
            }
        if (ok) {
            const int m = m_dm.MovimentoAberto();
            // Item changes are applied before the removals, which then find the items as the user
            // left them. ApplyUpdates returns the number of errors, so a result above 0 abandons
            // the save.
            if (auto *li = dynamic_cast<TClientDataSet *>(dataSetDoModulo(QStringLiteral("cdsQAFLancItem")));
                li && li->Active() && li->ChangeCount() > 0 && li->ApplyUpdates(0) > 0)
                throw TavirError(QStringLiteral("Não foi possível gravar os itens dos lançamentos incentivados."));
            Remocoes.confirma(con, m);
            // The items left in sub-apuração 1, those of a removed sub-apuração among them, are
            // not incentivised: they keep no percentage.
            esvaziaPercentualNaoIncentivados(con, m);
            // The loaded documents take the unit of the registry where their product has none.
            QApplication::setOverrideCursor(Qt::WaitCursor);
            // Restores the cursor when the block ends, also when a call below throws; otherwise
            // the wait cursor would stay.
            struct Cursor
            {
                ~Cursor() { QApplication::restoreOverrideCursor(); }
            } cursor;
            copiaUnidadesItensIncentivados(con, m);
            // The hand-typed values of the groups no longer follow the benefits.
            m_dm.DesbloquearGIAF(m, true);
            if (m_dm.ContextoAplicacao()) {
                TDadosMovimento &dados = m_dm.ContextoAplicacao()->DadosMovimento();
                dados.setExecutaCalculoAutomatico(QLatin1Char('S'));
                dados.setExecutaReclassificacao(QLatin1Char('S'));
            }
        }
        if (propria)
            ok ? con.Commit() : con.Rollback();
    } catch (const TavirError &e) {
        if (propria && con.InTransaction())
            con.Rollback();
        erro = e.message();
        ok = false;
    }
    // The removals have been carried out; kept, they would be repeated at the next confirm.
    if (ok)
        Remocoes.cancela();
    if (!ok && gravou) {
        // The posts wrote their rows and the rollback took them back: the screen shows what the
        // database holds, out of edit, and the removals of the edit are dropped with it.
        devolveGravados();
        // A refused post of the quadro throws nothing here, so erro is still empty and the message
        // comes from the error record.
        if (erro.isEmpty())
            erro = m_dm.UpdateErrorRecord().MessageError;
        MessageBox(this, erro.isEmpty() ? QStringLiteral("Não foi possível gravar o benefício.") : erro,
                   QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return false;
    }
    if (!erro.isEmpty())
        MessageBox(this, erro, QApplication::applicationDisplayName(), TIconeMensagem::Erro);
    // Nothing was written: the benefit stays in edit with what was typed, its children pending.
    if (!ok && editava && DataSetEditado() && !beneficioEmEdicao(DataSetEditado()))
        DataSetEditado()->Edit();
    if (!ok && PgcPage->isTabVisible(PgcPage->indexOf(Edicao.TshErrosValidacao)))
        mostraCriticas();
    if (ok)
        escondeCriticas();
    // The removals and the emptied percentages were written through the connection, past these
    // datasets, so they are read again.
    if (ok)
        for (const QString &n : {kDsSubApuracoes, kDsItensBeneficio})
            if (TDataSet *d = dataSetDoModulo(n); d && d->Active()) {
                d->Close();
                d->Open();
            }
    // Runs after success and refusal alike: the reopened rows, or the removals still pending, must
    // pass the filter again.
    releSubApuracoes();
    return ok;
}

} // namespace tavir
