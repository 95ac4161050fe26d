/*
 * Runs the screen for a period's ICMS obligations: the header values sit in a locked group, and
 * the obligation rows are shown in tabs, one per obligation type. The tabs share one dataset of
 * the data module, so changing tab swaps its filter, the dialog settings and the code lists. The
 * first show fetches that dataset and hooks its events, and the first paint runs the automatic
 * calculations. When a row changes, the hook reads the rows of every tab, rewrites the header
 * totals and then recomputes VL_22. The tab's position picks its type, so tab order and type table
 * must agree.
 */
#include "forms/entry/frm_icms_apuracao_man_obrig.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/field.h"
#include "platform/dataset/sql_connection.h"
#include "platform/ui/dialogos.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTreeView>
#include <QVBoxLayout>

#include <algorithm>

namespace tavir {

using namespace apuracao;

namespace {

const QString kObrigacoes = QStringLiteral("cdsICMSObrigacaoRecolher");
const QString kObPeriodoApuracao = QStringLiteral("cdsIcmsPeriodoApuracao");
const QString kObListaObrigacoes = QStringLiteral("mdtObrigacaoRecolher");
const QString kObListaReceitas = QStringLiteral("mdtDVCodigoReceita");
const QString kObListaUF = QStringLiteral("mdtUF");

// The columns of an obligation grid.
const QList<TColunaGrade> kColunasObrigacao = {
    {QStringLiteral("T387_COD_OR"), QStringLiteral("Obrigação")},
    {QStringLiteral("T387_UF_OR"), QStringLiteral("UF")},
    {QStringLiteral("T387_PER_REF"), QStringLiteral("Período de referência")},
    {QStringLiteral("T387_COD_REC"), QStringLiteral("Código de receita")},
    {QStringLiteral("T387_VL_ICMS_REC"), QStringLiteral("Valor")},
    {QStringLiteral("T387_DT_VCTO"), QStringLiteral("Vencimento")},
    {QStringLiteral("T387_IND_PROC"), QStringLiteral("Origem do processo")},
    {QStringLiteral("T387_NUM_PROC"), QStringLiteral("Processo")},
    {QStringLiteral("T387_DESCR_PROC"), QStringLiteral("Descrição do processo")},
    {QStringLiteral("T387_COD_INF_OBS"), QStringLiteral("Observação")},
};

//! Every shown column of a grouped grid at least as wide as its caption and its values.
void larguras(TGradeFilhoAgrupada &pGrade)
{
    QTreeView &a = *pGrade.Arvore;
    for (int c = 0; c < a.header()->count(); ++c)
        if (!a.isColumnHidden(c)) {
            // The width before resizing is kept because resizeColumnToContents may shrink the
            // column. With 100 before, 80 for the contents and 120 for the caption, the column
            // ends at 120. Hidden columns are skipped.
            const int antes = a.columnWidth(c);
            a.resizeColumnToContents(c);
            a.setColumnWidth(c, std::max({antes, a.columnWidth(c), a.header()->sectionSizeHint(c)}));
        }
}

void erro(QWidget *pPai, const QString &pTexto)
{
    MessageBox(pPai, pTexto, tituloPadrao(TIconeMensagem::Erro), TIconeMensagem::Erro, TBotoesMensagem::Ok);
}

} // namespace

TfrmICMSApuracaoManObrig::TfrmICMSApuracaoManObrig(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmICMSApuracaoManObrig"));
    setWindowTitle(QStringLiteral("Obrigações do ICMS"));
    resize(980, 680);
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    grpObrigacoes = new QGroupBox(QStringLiteral("Obrigações do ICMS a Recolher"), TshDados);
    grpObrigacoes->setObjectName(QStringLiteral("grpObrigacoes"));
    caixa->addWidget(grpObrigacoes);
    // The order here is the order on screen, four editors to a row: VL_20 is the fifth entry (n =
    // 4), so it goes to row 1, column 0, and VL_99 (n = 7) to row 1, column 3.
    const struct
    {
        int campo;
        const char *rotulo;
    } campos[] = {{16, "ICMS normal"},
                  {17, "ICMS-ST recolh. (entr.)"},
                  {18, "ICMS-AT recolh. (entr.)"},
                  {19, "ICMS-ST recolh. (saídas/DV)"},
                  {20, "ICMS recolh. (import.)"},
                  {21, "ICMS recolh. (outras)"},
                  {22, "ICMS total para DV"},
                  {99, "ICMS-ST para UFs"}};
    int n = 0;
    for (const auto &c : campos) {
        const QString nome = c.campo == 99 ? QStringLiteral("dbeVL_99") : QStringLiteral("dbeVL_%1").arg(c.campo);
        TDBEdit *e = entrada::editor(grpObrigacoes, &DtsGenerico, entrada::TPosicao{n / 4, n % 4}, QString::fromUtf8(c.rotulo), nome,
                                     campoApuracaoICMS(c.campo));
        ++n;
        // 99 is a field number far past the others, so its editor has its own pointer and is not
        // used as an index into dbeVL.
        if (c.campo == 99)
            dbeVL_99 = e;
        else
            dbeVL[size_t(c.campo)] = e;
    }
    // Disabling the group blocks typing in all the editors inside it; their values change through
    // gravaCabecalho instead.
    grpObrigacoes->setEnabled(false);
    auto *pnl = new QWidget(TshDados);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    caixa->addWidget(pnl, 1);
    // These are the lists restringe filters tab by tab; the destructor hands them back through
    // restauraListas.
    Padrao.registraLista(kObListaObrigacoes);
    Padrao.registraLista(kObListaReceitas);
    Padrao.registraLista(kObListaUF);
    for (size_t i = 0; i < 7; ++i) {
        // Clicks already connected to this form are dropped first. Otherwise one click could run
        // an earlier handler as well as the ones connected below, which check the obligation type
        // before passing the click on to Itens.
        for (QPushButton *b : {Itens.BtnNovo[i], Itens.BtnAlterar[i], Itens.BtnExcluir[i]})
            disconnect(b, &QPushButton::clicked, this, nullptr);
        connect(Itens.BtnNovo[i], &QPushButton::clicked, this, [this] { BtnNovo01Click(); });
        connect(Itens.BtnAlterar[i], &QPushButton::clicked, this, [this] { BtnAlterar01Click(); });
        connect(Itens.BtnExcluir[i], &QPushButton::clicked, this, [this] { BtnExcluir01Click(); });
    }
    connect(Itens.PgcFilhos, &QTabWidget::currentChanged, this, [this] { PgcFilhosChange(); });
}

TfrmICMSApuracaoManObrig::~TfrmICMSApuracaoManObrig()
{
    // The borrowed handler captures this form, while the dataset comes from the data module, so it
    // must be given back before the form is gone. closeEvent does the same for a form that is
    // closed but not yet destroyed.
    devolveEventos();
    Padrao.restauraListas();
}

int TfrmICMSApuracaoManObrig::tipoAtivo() const
{
    // The result doubles as index into the type table, the item buttons and the data sources.
    // QTabWidget gives -1 when it has no tab, and callers must test for that before indexing.
    const int i = Itens.PgcFilhos->currentIndex();
    return i >= 0 && i < 7 ? i : -1;
}

TDataSet *TfrmICMSApuracaoManObrig::obrigacoes() const { return dataSetDoModulo(kObrigacoes); }

TDataSet *TfrmICMSApuracaoManObrig::periodoApuracao() const { return dataSetDoModulo(kObPeriodoApuracao); }

void TfrmICMSApuracaoManObrig::instalaEventos()
{
    m_eventos.empresta(m_obrigacoes, [this] { depoisDeGravar(); });
}

void TfrmICMSApuracaoManObrig::devolveEventos() { m_eventos.devolve(); }

void TfrmICMSApuracaoManObrig::showEvent(QShowEvent *e)
{
    // The dataset pointer is still null until the first show, so it serves as the first-time mark.
    // The dataset and its events are set up before the base class handles the show; title, filter
    // and grids follow after it.
    const bool primeira = !m_obrigacoes;
    if (primeira) {
        TListaOR::getInstance().carregaLista(Padrao.dm(), Configuracoes() && int(Configuracoes()->IDFormularioAux) == 278);
        m_obrigacoes = obrigacoes();
        instalaEventos();
        if (TDataSet *p = periodoApuracao()) {
            p->Close();
            p->Open();
        }
    }
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira)
        return;
    QString titulo;
    if (TConfigForm *cfg = Configuracoes(); cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->ObterCaminhoMenu)
        titulo = cfg->ColecaoForms()->ObterCaminhoMenu(257);
    if (lblTitulo)
        lblTitulo->setText(TPadraoLancamento::tituloNoCaminho(titulo, QStringLiteral("Obrigações do ICMS")));
    // The tab's filter and data sources must be in place before the grids are built, since
    // larguras measures the columns at that point.
    PgcFilhosChange();
    criaGradesAgrupadas();
    // The tabs without groups list the same columns, codes with their meaning.
    for (size_t i = GrdItens.size(); i < 7; ++i)
        Padrao.colunasComSignificado(Itens.DbgTableItensView[i], TPadraoLancamento::colunasObrigacoesICMS());
    expandeGrades();
}

void TfrmICMSApuracaoManObrig::criaGradesAgrupadas()
{
    if (GrdItens[0])
        return;
    // The group rows read "Obrigação: 800 - ..." from the whole obligation list, whatever the tab
    // lets the dialog offer of it.
    const auto texto = TPadraoLancamento::textoDaLista(Padrao.lista(kObListaObrigacoes), QStringLiteral("CODIGONUMERICO"),
                                                       QStringLiteral("DESCRICAO"));
    for (size_t i = 0; i < GrdItens.size(); ++i) {
        auto *g = new TGradeFilhoAgrupada(Itens, int(i), {QStringLiteral("T387_COD_OR")}, kColunasObrigacao);
        g->somaCampos({QStringLiteral("T387_VL_ICMS_REC")});
        // A code with no description in the list, or an invalid value, keeps its plain text, so no
        // group row ends in a dangling dash.
        g->setLookupCampo(QStringLiteral("T387_COD_OR"), [texto](const QVariant &pValor, const QString &pTexto) {
            const QString d = pValor.isValid() ? texto(pValor) : QString();
            return d.isEmpty() ? pTexto : pTexto.trimmed() + QStringLiteral(" - ") + d;
        });
        // Grouping again (a row saved, another tab's filter) collapses the groups: shown expanded,
        // each column as wide as its caption and its values.
        connect(g->Modelo, &TModeloAgrupado::reconstruido, g, [g] {
            g->expandeTudo();
            larguras(*g);
        });
        larguras(*g);
        GrdItens[i] = g;
    }
}

void TfrmICMSApuracaoManObrig::expandeGrades()
{
    // This runs at each paint, so a grid that is already fully expanded is left alone.
    for (TGradeFilhoAgrupada *g : GrdItens)
        if (g && !g->tudoExpandido())
            g->expandeTudo();
}

void TfrmICMSApuracaoManObrig::paintEvent(QPaintEvent *e)
{
    if (m_primPaint) {
        // The mark is cleared before the calculations, so that a paint arriving while they run
        // does not start them a second time.
        m_primPaint = false;
        if (!TPadraoLancamento::calculosAutomaticosOk(Configuracoes())) {
            m_falhou = true;
            // The close is queued so that the window is not closed from inside its own paint
            // event; it happens once control is back in the event loop.
            QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
        } else {
            TPadraoLancamento::reabreDepoisDosCalculos(*this);
        }
    }
    TFrmGenFormManEditOBS::paintEvent(e);
    expandeGrades();
    TravaCabecalho();
    botoesDosTipos();
}

void TfrmICMSApuracaoManObrig::closeEvent(QCloseEvent *e)
{
    devolveEventos();
    TFrmGenFormManEditOBS::closeEvent(e);
}

void TfrmICMSApuracaoManObrig::TravaCabecalho()
{
    // Called after the base class's edit, cancel and confirm handlers and at each paint, so these
    // actions go off again if anything has enabled them in between.
    for (QAction *a : {NavItemNovo, NavItemExcluir, NavItemPesquisar})
        if (a && a->isEnabled())
            a->setEnabled(false);
}

void TfrmICMSApuracaoManObrig::botoesDosTipos()
{
    // "ICMS normal" takes one row; "ICMS-ST p/ o Estado" offers no button at all.
    const int tipo = tipoAtivo();
    // IsEmpty sees the rows left by the active tab's filter, so it tells whether this type already
    // has its row. The button follows that only while confirming is possible.
    if (tipo == 0 && NavItemConfirmar->isEnabled() && m_obrigacoes && m_obrigacoes->Active()) {
        const bool vazia = m_obrigacoes->IsEmpty();
        if (Itens.BtnNovo[0]->isEnabled() != vazia)
            Itens.BtnNovo[0]->setEnabled(vazia);
    }
    // isHidden reads the button's own flag. isVisible would also be false for a button on a tab
    // that is not in front, and could not tell the two cases apart.
    for (QPushButton *b : {Itens.BtnNovo[3], Itens.BtnAlterar[3], Itens.BtnExcluir[3]})
        if (!b->isHidden())
            b->setVisible(false);
}

void TfrmICMSApuracaoManObrig::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    botoesDosTipos();
}

// Keeps the rows whose code is in pCodigos or, with pExceto, those whose code is not. With {"DV"}
// and pExceto true, "DV" is dropped and "SP" stays; with false only "DV" stays. An empty pCodigos
// without pExceto lifts the restriction and leaves the whole list.
void TfrmICMSApuracaoManObrig::restringe(const QString &pLista, const QString &pCampo, const QStringList &pCodigos, bool pExceto)
{
    TMemData *l = Padrao.lista(pLista);
    if (!l || !l->Active())
        return;
    // The previous tab's restriction goes first, or the scan below would miss rows it hides. For
    // the same reason the new filter is switched on only after the scan has collected the record
    // ids.
    l->LimparFiltroProgramado();
    if (pCodigos.isEmpty() && !pExceto)
        return;
    l->setProgramado(true);
    l->DisableControls();
    for (l->First(); !l->Eof(); l->Next())
        if (pCodigos.contains(l->FieldByName(pCampo).AsString()) != pExceto)
            l->AdicionaRegistro(l->RecIdCorrente());
    l->setFiltered(true);
    l->First();
    l->EnableControls();
}

void TfrmICMSApuracaoManObrig::PgcFilhosChange()
{
    TConfigDialogoObrigacao &cfg = TConfigDialogoObrigacao::instancia();
    // The dialog settings are one shared instance, so the limit left by another tab must be
    // cleared; only tab 1 sets it again below.
    cfg.LimitarValor = false;
    TDataSet *ds = m_obrigacoes ? m_obrigacoes : obrigacoes();
    const int tipo = tipoAtivo();
    if (!ds || tipo < 0)
        return;
    const TTipoObrigacao &t = tiposObrigacaoICMS()[size_t(tipo)];
    for (int i = 0; i < 7 && i < Itens.PgcFilhos->count(); ++i) {
        if (Itens.PgcFilhos->tabText(i).isEmpty())
            Itens.PgcFilhos->setTabText(i, tiposObrigacaoICMS()[size_t(i)].Titulo);
        // Each tab has its own data source, but all point to the same dataset; the filter set
        // further down decides which rows show.
        if (Itens.dtsItem[size_t(i)].DataSet() != ds)
            Itens.dtsItem[size_t(i)].setDataSet(ds);
    }
    cfg.Tipo = tipo;
    cfg.TituloGrupo = t.Titulo;
    cfg.Titulo = tipo == 6 ? t.Titulo : (lblTitulo ? lblTitulo->text() : QString()) + QStringLiteral(" \\ ") + t.Titulo;
    QStringList obrigacoes;
    for (int c : t.Obrigacoes)
        obrigacoes << QString::number(c);
    restringe(kObListaObrigacoes, QStringLiteral("CODIGONUMERICO"), obrigacoes);
    restringe(kObListaReceitas, QStringLiteral("CODIGOALFA"), t.Receitas);
    restringe(kObListaUF, QStringLiteral("CODIGOALFA"), {QStringLiteral("DV")}, t.UFsSemDV);
    if (tipo == 1) {
        cfg.LimitarValor = true;
        // The ceiling is the header's VL_17; an empty VL_17 counts as a ceiling of zero, not as no
        // ceiling.
        cfg.ValorMaximo = leCabecalho().VL[17].value_or(0);
    }
    ds->setFilter(t.Filtro);
    ds->setFiltered(true);
    // Comes last because the button states depend on whether the newly filtered dataset is empty.
    dtsGenericoStateChange();
}

TApuracaoICMS TfrmICMSApuracaoManObrig::leCabecalho() const
{
    TDataSet *ds = DataSetEditado();
    return ds ? leApuracaoICMS(*ds) : TApuracaoICMS{};
}

void TfrmICMSApuracaoManObrig::gravaCabecalho(const TApuracaoICMS &pAp)
{
    if (TDataSet *ds = DataSetEditado())
        gravaApuracaoICMS(*ds, pAp);
}

void TfrmICMSApuracaoManObrig::AtualizaObrigacoes()
{
    TDataSet *ds = m_obrigacoes;
    TConfigForm *cfg = Configuracoes();
    // Nothing is recalculated when the movement is blocked or the header is not in edit or insert,
    // as there would be no open record to take the totals.
    const bool bloqueado = cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
    TDataSet *cab = DataSetEditado();
    if (!ds || !ds->Active() || bloqueado || !cab ||
        (cab->State() != TDataSetState::dsEdit && cab->State() != TDataSetState::dsInsert))
        return;
    QList<TLinhaObrigacao> linhas;
    // The totals need the rows of all types, so the tab's filter is lifted during the scan.
    // Controls are disabled to keep the grids from following the cursor, and the filter returns
    // before the cursor does. The bookmark is tested because its row may no longer be reachable.
    const TBookmark marca = ds->GetBookmark();
    ds->DisableControls();
    ds->setFiltered(false);
    for (ds->First(); !ds->Eof(); ds->Next())
        linhas.append({ds->FieldByName(QStringLiteral("T387_COD_OR")).AsInteger(), ds->FieldByName(QStringLiteral("T387_COD_REC")).AsString(),
                       centavosDoCampo(ds->FieldByName(QStringLiteral("T387_VL_ICMS_REC"))),
                       ds->FieldByName(QStringLiteral("T387_UF_OR")).AsString()});
    ds->setFiltered(true);
    if (ds->BookmarkValid(marca))
        ds->GotoBookmark(marca);
    ds->EnableControls();
    // The header is read whole, changed in memory and written back, so values that
    // atualizaObrigacoes leaves alone keep what they had.
    TApuracaoICMS ap = leCabecalho();
    atualizaObrigacoes(ap, linhas);
    gravaCabecalho(ap);
}

void TfrmICMSApuracaoManObrig::RecalculaVL22()
{
    TApuracaoICMS ap = leCabecalho();
    recalculaVL22(ap);
    gravaCabecalho(ap);
}

void TfrmICMSApuracaoManObrig::depoisDeGravar()
{
    // The order matters: this writes the totals taken from the rows, and RecalculaVL22 at the end
    // reads the header afresh and builds on them. While the obligation dataset is still in edit or
    // insert, the later steps are skipped.
    AtualizaObrigacoes();
    if (!m_obrigacoes || m_obrigacoes->State() != TDataSetState::dsBrowse)
        return;
    if (m_obrigacoes->IsEmpty()) {
        TApuracaoICMS ap = leCabecalho();
        ap.VL[21].reset();
        gravaCabecalho(ap);
    }
    RecalculaVL22();
}

void TfrmICMSApuracaoManObrig::BtnAlterar01Click()
{
    TDataSet *ds = m_obrigacoes;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    const int tipo = tipoAtivo();
    // The last argument tells the rule check whether the row is to be deleted (true) or changed
    // (false); a refusal shows its message and leaves the row untouched.
    if (const auto r = recusaItemObrigacao(tipo, ds->FieldByName(QStringLiteral("T387_COD_OR")).AsInteger(), false)) {
        erro(this, r->Mensagem);
        return;
    }
    if (tipo == 5) {
        QStringList c;
        for (int o : obrigacoesOutrasEditaveis())
            c << QString::number(o);
        // Tab 5 lists more obligations than its dialog may offer, so the list is narrowed to the
        // editable ones while the dialog is used. PgcFilhosChange afterwards puts back the tab's
        // own list.
        restringe(kObListaObrigacoes, QStringLiteral("CODIGONUMERICO"), c);
    }
    Itens.BtnAlterar01Click(Itens.BtnAlterar[size_t(tipo)]);
    if (tipo == 5)
        PgcFilhosChange();
}

void TfrmICMSApuracaoManObrig::BtnExcluir01Click()
{
    TDataSet *ds = m_obrigacoes;
    if (!ds || !ds->Active() || ds->IsEmpty())
        return;
    if (const auto r = recusaItemObrigacao(tipoAtivo(), ds->FieldByName(QStringLiteral("T387_COD_OR")).AsInteger(), true)) {
        erro(this, r->Mensagem);
        return;
    }
    Itens.BtnExcluir01Click();
    // Deleting the row of tab 0 leaves it empty, and its new-row button has to come back on.
    botoesDosTipos();
}

void TfrmICMSApuracaoManObrig::BtnNovo01Click()
{
    const int tipo = tipoAtivo();
    if (tipo < 0)
        return;
    TDataSet *ds = m_obrigacoes;
    // The code of the current row goes into the decision on a new one; 0 stands for having no row
    // to look at.
    const int atual = ds && ds->Active() && !ds->IsEmpty() ? ds->FieldByName(QStringLiteral("T387_COD_OR")).AsInteger() : 0;
    const TNovaObrigacao n = novaObrigacao(tipo, atual, leCabecalho());
    if (n.Recusa) {
        // Excecao only chooses between an error box and an information box; either way no row is
        // created.
        if (n.Recusa->Excecao)
            erro(this, n.Recusa->Mensagem);
        else
            MessageBox(this, n.Recusa->Mensagem, tituloPadrao(TIconeMensagem::Informacao), TIconeMensagem::Informacao, TBotoesMensagem::Ok);
        return;
    }
    TConfigDialogoObrigacao &cfg = TConfigDialogoObrigacao::instancia();
    cfg.ValorMaximo = n.ValorMaximo;
    // The ceiling is stored for every type, but it is switched on here for tab 1 alone; on the
    // other tabs LimitarValor keeps the false set by PgcFilhosChange.
    if (tipo == 1)
        cfg.LimitarValor = n.LimitarValor;
    if (tipo == 5) {
        QStringList c;
        for (int o : obrigacoesOutrasEditaveis())
            c << QString::number(o);
        restringe(kObListaObrigacoes, QStringLiteral("CODIGONUMERICO"), c);
    }
    Itens.BtnNovo01Click(Itens.BtnNovo[size_t(tipo)]);
    if (tipo == 5)
        PgcFilhosChange();
}

void TfrmICMSApuracaoManObrig::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    // closeEvent gives the handler back and showEvent installs it on the first show only, so a
    // form that was closed and shown again gets it back here, before any row can be changed.
    instalaEventos();
    TravaCabecalho();
    // The period row goes into edit together with the header because ConfirmaRegistro hands both
    // over to be written. A row that is not in browse state is left as it is.
    if (TDataSet *p = periodoApuracao(); p && p->Active() && p->State() == TDataSetState::dsBrowse)
        p->Edit();
}

void TfrmICMSApuracaoManObrig::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    TravaCabecalho();
    // Undoes the edit opened on the period row by NavItemAlterarClick, so that cancelling the
    // header leaves no half-open record behind.
    if (TDataSet *p = periodoApuracao(); p && (p->State() == TDataSetState::dsEdit || p->State() == TDataSetState::dsInsert))
        p->Cancel();
}

void TfrmICMSApuracaoManObrig::NavItemConfirmarClick()
{
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    TravaCabecalho();
}

bool TfrmICMSApuracaoManObrig::ConfirmaRegistro()
{
    // The header, the period-apuração row, the incentive marks and the calculation flag are one
    // write: a refused step leaves the database as it was and the form in edit.
    return Padrao.confirmaApuracao(periodoApuracao(), [this] { return TFrmGenFormManEditOBS::ConfirmaRegistro(); });
}

} // namespace tavir
