/*
 * Fills grids with one period's rows from the GIEF tables and hides columns or attaches lookups
 * according to the menu code the form was opened under. The constructors set up the window and its
 * tabs; the queries and grids come in carrega, which overrides the hook of the totals base class.
 * Some grids read queries owned by the form, opened on its connection and period, while others sit
 * on the form dataset, so a filter put on that dataset decides what they show. Tab handlers may
 * run before carrega and return early until their grids exist. At the end, registraFormsGIEF gives
 * the form collection a factory per concrete view.
 */
#include "forms/entry/frm_gief.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/dataset_routines.h"

#include <QAction>
#include <QBoxLayout>
#include <QTabWidget>

namespace tavir {

namespace {

// Shows or hides several columns of one grid. A null grid is skipped, so callers need not check
// whether it was built.
void mostra(TGradeAgrupada *pGrade, std::initializer_list<const char *> pCampos, bool pVisivel)
{
    if (pGrade)
        for (const char *c : pCampos)
            pGrade->mostraCampo(QLatin1String(c), pVisivel);
}

} // namespace

// --- Registered documents ------------------------------------------------------------------------

TfrmGIEFDocumento::TfrmGIEFDocumento(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmTotalizacao(pDM, pCombos, true, pPai)
{
    setObjectName(QStringLiteral("frmGIEFDocumento"));
    setWindowTitle(QStringLiteral("Documentos Registrados"));
    resize(980, 640);
    // The order matters: carrega addresses these pages by index, with both entry grids on 0 and
    // the exits on 1.
    Abas = criaAbas(TshDados, {QStringLiteral("Entradas"), QStringLiteral("Saídas")});
}

// Operation and issuer are ints and are written into the text, while the period stays a bound
// parameter. For (1, 0) the text ends in "T502_IND_OPER = 1 and T502_IND_EMIT = 0". The calls to
// arg apply to the last literal alone, so %1 and %2 have to stay in it.
QString TfrmGIEFDocumento::sqlDocumentos(int pOperacao, int pEmitente)
{
    // Series and sub-series joined in the grids of documents issued by others and of exits.
    const bool serieSub = pOperacao == 1 || pEmitente == 1;
    // Series 1 with sub-series 2 gives "1/2"; with a null or empty sub-series it gives "1". The
    // coalesce is needed because a null would fail the comparison, reach the else branch and turn
    // the whole joined text into null.
    return QStringLiteral("select T000_MOVIMENTO, T001_SEQUENCIAL, T502_IND_OPER, T502_IND_EMIT, T502_COD_MOD, T502_SER, T502_SUB, ") +
           (serieSub ? QStringLiteral("case when coalesce(cast(T502_SUB as varchar(10)), '') = '' then cast(T502_SER as varchar(10)) "
                                      "else cast(T502_SER as varchar(10)) || '/' || cast(T502_SUB as varchar(10)) end as T502_SER_SUB, ")
                     : QString()) +
           QStringLiteral("T502_NUM_DOC_INI, T502_NUM_DOC_FIN, T502_QTD_DOC, T502_QTD_CANC, T502_VL_CONT, T502_VL_ISS, T502_VL_RT_ISS, "
                          "T502_VL_ICMS, T502_VL_ICMS_ST, T502_VL_AT, T502_VL_IPI from T502_GIEFDOCUMENTO where T000_MOVIMENTO = :MOVIMENTO "
                          "and T502_IND_OPER = %1 and T502_IND_EMIT = %2")
               .arg(pOperacao)
               .arg(pEmitente);
}

// Runs one query per grid, (0, 0), (0, 1) and (1, 0), instead of filtering the form dataset, so
// the three grids keep separate rows and cursors.
void TfrmGIEFDocumento::carrega()
{
    cdsProprias.abre(conexao(), sqlDocumentos(0, 0), movimento());
    cdsTerceiros.abre(conexao(), sqlDocumentos(0, 1), movimento());
    cdsSaidas.abre(conexao(), sqlDocumentos(1, 0), movimento());
    // The form dataset feeds no grid here; it lends its field formats to the three queries, which
    // read the table directly. Without it they keep their own formats.
    if (TDataSet *ds = DataSetEditado())
        for (TClientDataSet *c : {&cdsProprias.cds, &cdsTerceiros.cds, &cdsSaidas.cds})
            copiaFormatosCampos(*ds, *c);
    // All three grids group their rows by this column.
    const QStringList grupo{QStringLiteral("T502_COD_MOD")};
    QWidget *ent = Abas->widget(0);
    GrdProprias = criaGrade(ent, &cdsProprias.cds, grupo);
    GrdProprias->setObjectName(QStringLiteral("grdEntradasProprias"));
    GrdTerceiros = criaGrade(ent, &cdsTerceiros.cds, grupo);
    GrdTerceiros->setObjectName(QStringLiteral("grdEntradasTerceiros"));
    GrdSaidas = criaGrade(Abas->widget(1), &cdsSaidas.cds, grupo);
    GrdSaidas->setObjectName(QStringLiteral("grdSaidas"));
    // The joined column stands for the two it joins.
    for (TGradeAgrupada *g : {GrdProprias, GrdTerceiros, GrdSaidas})
        mostra(g, {"T502_IND_OPER", "T502_IND_EMIT"}, false);
    // The grid of own entries is left out on purpose: sqlDocumentos(0, 0) has no joined column, so
    // hiding these two there would leave the series nowhere to be seen.
    mostra(GrdTerceiros, {"T502_SER", "T502_SUB"}, false);
    mostra(GrdSaidas, {"T502_SER", "T502_SUB"}, false);
    // Codes 65 and 79 each drop the columns of the tax they do not deal with. Under another code,
    // such as 90, neither branch runs and the remaining columns stay visible.
    if (Padrao.codigo(65)) {
        for (TGradeAgrupada *g : {GrdProprias, GrdTerceiros, GrdSaidas})
            mostra(g, {"T502_VL_RT_ISS"}, false);
        mostra(GrdSaidas, {"T502_VL_AT"}, false);
    } else if (Padrao.codigo(79)) {
        for (TGradeAgrupada *g : {GrdProprias, GrdTerceiros, GrdSaidas})
            mostra(g, {"T502_VL_ICMS", "T502_VL_ICMS_ST", "T502_VL_AT"}, false);
    }
}

// --- Registered coupons ------------------------------------------------------------------------------

TfrmGIEFCupomRegistrado::TfrmGIEFCupomRegistrado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TfrmTotalizacao(pDM, pCombos, true, pPai)
{
    setObjectName(QStringLiteral("frmGIEFCupomRegistrado"));
    setWindowTitle(QStringLiteral("Cupons Registrados"));
    resize(980, 560);
}

// The grid sits straight on the form dataset, with no query of its own, and groups by T503_ECF_CX.
void TfrmGIEFCupomRegistrado::carrega() { Grade = criaGrade(TshDados, DataSetEditado(), {QStringLiteral("T503_ECF_CX")}); }

// --- Entries and exits of one table ---------------------------------------------------------------------

TfrmGIEFEntradasSaidas::TfrmGIEFEntradasSaidas(TDM &pDM, TDMCombos *pCombos, bool pCalcula, const QString &pTabela,
                                               const QString &pFiltroEntradas, const QString &pFiltroSaidas, const QString &pGrupo,
                                               QWidget *pPai)
    : TfrmTotalizacao(pDM, pCombos, pCalcula, pPai), m_tabela(pTabela), m_filtroEntradas(pFiltroEntradas), m_filtroSaidas(pFiltroSaidas),
      m_grupo(pGrupo)
{
    resize(980, 640);
    // The tabs have to exist by the end of this constructor, because a derived constructor may
    // rename them, as TfrmGIEFMapaResumo does.
    Abas = criaAbas(TshDados, {QStringLiteral("Entradas e Aquisições"), QStringLiteral("Saídas e Prestações")});
}

// Splits one table over two tabs. Both pages exist at once and a dataset carries a single filter
// and cursor, so the entries get their own query and the exits use the form dataset.
void TfrmGIEFEntradasSaidas::carrega()
{
    // The table name goes in through arg because an identifier cannot be a bound parameter;
    // derived classes pass it as a literal. The period is bound.
    cdsEntradas.abre(conexao(), QStringLiteral("select * from %1 where T000_movimento = :MOVIMENTO").arg(m_tabela), movimento());
    if (TDataSet *ds = DataSetEditado())
        copiaFormatosCampos(*ds, cdsEntradas.cds);
    // The same table is behind both datasets, so the two filters must not overlap, or a row would
    // appear on both tabs.
    filtra(&cdsEntradas.cds, m_filtroEntradas);
    filtra(DataSetEditado(), m_filtroSaidas);
    GrdEntradas = criaGrade(Abas->widget(0), &cdsEntradas.cds, {m_grupo});
    GrdEntradas->setObjectName(QStringLiteral("grdEntradas"));
    GrdSaidas = criaGrade(Abas->widget(1), DataSetEditado(), {m_grupo});
    GrdSaidas->setObjectName(QStringLiteral("grdSaidas"));
}

// Passes true for pCalcula, unlike the two other views built on this base, and splits the rows by
// T504_IND_OPER: 0 for entries, 1 for exits.
TfrmGIEFMapaResumo::TfrmGIEFMapaResumo(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TfrmGIEFEntradasSaidas(pDM, pCombos, true, QStringLiteral("t504_GIEFMapaResumo"), QStringLiteral("T504_IND_OPER = 0"),
                             QStringLiteral("T504_IND_OPER = 1"), QStringLiteral("T504_IND_MRO"), pPai)
{
    setObjectName(QStringLiteral("frmGIEFMapaResumo"));
    setWindowTitle(QStringLiteral("Operações do ICMS"));
    Abas->setTabText(0, QStringLiteral("Entradas"));
    Abas->setTabText(1, QStringLiteral("Saídas"));
}

// The base version goes first, since the column and lookup changes that follow need the two grids
// it creates.
void TfrmGIEFMapaResumo::carrega()
{
    TfrmGIEFEntradasSaidas::carrega();
    // The filters leave a single value of this column on each tab, so showing it would add
    // nothing.
    for (TGradeAgrupada *g : {GrdEntradas, GrdSaidas})
        mostra(g, {"T504_IND_OPER"}, false);
    // The operations by name: the ICMS lists by side, or the ISS list.
    const QString cop = QStringLiteral("T504_COP");
    if (Padrao.codigo(81)) {
        for (TGradeAgrupada *g : {GrdEntradas, GrdSaidas})
            lookupNaGrade(g, cop, QStringLiteral("LookUpNOPISS"));
    } else {
        lookupNaGrade(GrdEntradas, cop, QStringLiteral("LookUpNOPICMSCFOPEntradas"));
        lookupNaGrade(GrdSaidas, cop, QStringLiteral("LookUpNOPICMSCFOPSaidas"));
    }
    // Code 67 hides the ISS columns and code 81 the ICMS ones. Other codes, such as 92, keep both
    // sets.
    if (Padrao.codigo(67)) {
        for (TGradeAgrupada *g : {GrdEntradas, GrdSaidas})
            mostra(g, {"T504_VL_CONT_PRP", "T504_VL_CONT_OUT", "T504_VL_ISS", "T504_VL_RT_ISS"}, false);
    } else if (Padrao.codigo(81)) {
        // Code 81 works with the exits alone. The exits page is made current explicitly, so the
        // page shown does not depend on which one was current before.
        Abas->setTabVisible(0, false);
        Abas->setCurrentIndex(1);
        for (TGradeAgrupada *g : {GrdEntradas, GrdSaidas})
            mostra(g, {"T504_VL_ICMS", "T504_VL_ICMS_ST", "T504_VL_ST_UF", "T504_VL_ST_OE", "T504_VL_ST_FNT", "T504_VL_ST_ENT", "T504_VL_AT"},
                   false);
    }
}

// Splits at CFOP 5000: 1102 falls under entries and 5102 under exits. The value 5000 itself counts
// as an exit, so no number belongs to both sides or to neither.
TfrmGIEFICMSConsolidadoCFOP::TfrmGIEFICMSConsolidadoCFOP(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TfrmGIEFEntradasSaidas(pDM, pCombos, false, QStringLiteral("t515_GIEFICMSConsolidadoCFOP"), QStringLiteral("T515_CFOP < 5000"),
                             QStringLiteral("T515_CFOP >= 5000"), QStringLiteral("T515_CFOP"), pPai)
{
    setObjectName(QStringLiteral("frmGIEFICMSConsolidadoCFOP"));
    setWindowTitle(QStringLiteral("Operações do ICMS"));
}

// The split is at 5: an indicator of 4 is listed under entries, 5 under exits.
TfrmGIEFICMSTotalEntradaSaida::TfrmGIEFICMSTotalEntradaSaida(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TfrmGIEFEntradasSaidas(pDM, pCombos, false, QStringLiteral("t516_GIEFICMSTotalEntradaSaida"), QStringLiteral("T516_IND_TOT < 5"),
                             QStringLiteral("T516_IND_TOT >= 5"), QStringLiteral("T516_IND_TOT"), pPai)
{
    setObjectName(QStringLiteral("frmGIEFICMSTotalEntradaSaida"));
    setWindowTitle(QStringLiteral("ICMS - Totalização das Operações"));
}

// --- One grid --------------------------------------------------------------------------------------------

TfrmGIEFGradeUnica::TfrmGIEFGradeUnica(TDM &pDM, TDMCombos *pCombos, const QString &pNome, QWidget *pPai)
    : TfrmTotalizacao(pDM, pCombos, false, pPai)
{
    // Derived views differ in this name alone; window size and grid come from here.
    setObjectName(pNome);
    resize(980, 560);
}

void TfrmGIEFGradeUnica::carrega() { Grade = criaGrade(TshDados, DataSetEditado(), {}); }

// --- ICMS balances -----------------------------------------------------------------------------------------

TfrmGIEFICMSSaldoApuracao::TfrmGIEFICMSSaldoApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TfrmTotalizacao(pDM, pCombos, true, pPai)
{
    setObjectName(QStringLiteral("frmGIEFICMSSaldoApuracao"));
    setWindowTitle(QStringLiteral("ICMS - Saldos Apurados"));
    resize(980, 640);
    // These positions are a contract: 1 to 4 are passed to sqlAjustes as they stand, 0 holds the
    // balances and 5 the obligations. Moving a tab means changing sqlAjustes, carrega and
    // PgcPageChange together.
    Abas = criaAbas(TshDados, {QStringLiteral("Saldos Apurados"), QStringLiteral("Créditos"), QStringLiteral("Débitos"),
                               QStringLiteral("Saldos"), QStringLiteral("Deduções do imposto"), QStringLiteral("Obrigações")});
    // Connected once the tabs exist, so adding them does not trigger the handler.
    connect(Abas, &QTabWidget::currentChanged, this, [this] { PgcPageChange(); });
}

// Maps a tab to its ranges of adjustment codes. Code 55 belongs to tab 2 and code 120 to tab 1. A
// tab outside 1 to 4 gets no range, and the query then returns the period's adjustments of every
// code.
QString TfrmGIEFICMSSaldoApuracao::sqlAjustes(int pAba)
{
    const char *faixas = nullptr;
    // Both ends of a between are included. The outer parentheses are required: "and" binds tighter
    // than "or", so without them the second range would escape the period condition and bring in
    // rows of other periods.
    switch (pAba) {
    case 1: faixas = "(T517_COD_AJ between 0 and 41 or T517_COD_AJ between 100 and 299)"; break;
    case 2: faixas = "(T517_COD_AJ between 50 and 61 or T517_COD_AJ between 300 and 499)"; break;
    case 3: faixas = "(T517_COD_AJ between 750 and 799)"; break;
    case 4: faixas = "(T517_COD_AJ between 500 and 599)"; break;
    default: break;
    }
    QString sql = QStringLiteral(" select * from t517_GIEFICMSTotalAjuApuracao where (T000_MOVIMENTO = :MOVIMENTO) ");
    if (faixas)
        sql += QStringLiteral("and ") + QLatin1String(faixas);
    return sql;
}

void TfrmGIEFICMSSaldoApuracao::carrega()
{
    GrdSaldos = criaGrade(Abas->widget(0), DataSetEditado(), {});
    // Opened with the ranges of tab 1 because the shared grid starts out on that page;
    // PgcPageChange swaps the query later.
    sqlTotalAjuApuracao.abre(conexao(), sqlAjustes(1), movimento());
    GrdAjustes = criaGrade(Abas->widget(1), &sqlTotalAjuApuracao.cds, {});
    GrdAjustes->setObjectName(QStringLiteral("grdAjustes"));
    // Two decimals, with a minus sign for negative amounts. It is set after the query opens and
    // again after each reopening in PgcPageChange.
    if (TField *f = sqlTotalAjuApuracao.cds.FindField(QStringLiteral("T517_VL_AJ")))
        f->setDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    TDataSet *obrig = dataSetDoModulo(QStringLiteral("cdsGIEFICMSTotalObrigacaoRec"));
    // Closed before the period is set, so that opening it again reads with the new value. A
    // missing dataset, or one of another type, skips the refresh, and the grid is still created
    // over whatever was found.
    if (auto *c = dynamic_cast<TClientDataSet *>(obrig)) {
        c->Close();
        if (c->Params().FindParam(QStringLiteral("T000_MOVIMENTO")))
            c->ParamByName(QStringLiteral("T000_MOVIMENTO")).setAsInteger(movimento());
        c->Open();
    }
    GrdObrigacoes = criaGrade(Abas->widget(5), obrig, {});
    GrdObrigacoes->setObjectName(QStringLiteral("grdObrigacoes"));
    lookupNaGrade(GrdAjustes, QStringLiteral("T517_COD_AJ"), QStringLiteral("LookUpAjusteApuracaoICMS"));
    lookupNaGrade(GrdObrigacoes, QStringLiteral("T518_UF_OR"), QStringLiteral("LookUpUF"));
    lookupNaGrade(GrdObrigacoes, QStringLiteral("T518_COD_OR"), QStringLiteral("LookUpObrigacaoRecolher"));
    if (NavItemNovo)
        NavItemNovo->setEnabled(false);
}

// Tabs 0 and 5 have grids of their own and need nothing here. The null check covers a tab change
// that arrives before carrega has made the grid.
void TfrmGIEFICMSSaldoApuracao::PgcPageChange()
{
    const int aba = Abas->currentIndex();
    if (aba < 1 || aba > 4 || !GrdAjustes)
        return;
    // One grid of adjustments, moved onto the tab shown.
    Abas->widget(aba)->layout()->addWidget(GrdAjustes);
    // The grid stays bound to the same dataset object, so reopening is enough to change its rows:
    // on tab 3 it lists codes 750 to 799.
    sqlTotalAjuApuracao.abre(conexao(), sqlAjustes(aba), movimento());
    if (TField *f = sqlTotalAjuApuracao.cds.FindField(QStringLiteral("T517_VL_AJ")))
        f->setDisplayFormat(QStringLiteral(",0.00;-,0.00"));
    GrdAjustes->expandeTudo();
}

// --- Interstate operations ---------------------------------------------------------------------------------------

TfrmGIEFICMSInterEstadualES::TfrmGIEFICMSInterEstadualES(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TfrmTotalizacao(pDM, pCombos, true, pPai)
{
    setObjectName(QStringLiteral("frmGIEFICMSInterEstadualES"));
    setWindowTitle(QStringLiteral("ICMS - Totalização das Operações Interestaduais"));
    resize(980, 640);
    Abas = criaAbas(TshDados, {QStringLiteral("&Entradas e aquisições interestaduais"), QStringLiteral("&Saídas e prestações interestaduais")});
    // One panel holds both grids and travels between the two pages. The other methods find it by
    // its object name, so the name must stay the same in all three places.
    auto *pnl = new QWidget(Abas->widget(0));
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    new QVBoxLayout(pnl);
    Abas->widget(0)->layout()->addWidget(pnl);
    connect(Abas, &QTabWidget::currentChanged, this, [this](int i) { PgcPagePageChanging(i); });
}

// Starts on the entries side: the filter, the panel's position and the current page have to agree
// before the first display.
void TfrmGIEFICMSInterEstadualES::carrega()
{
    filtra(DataSetEditado(), QStringLiteral("T520_IND_OPER = 0"));
    auto *pnl = findChild<QWidget *>(QStringLiteral("pnlFilhos"));
    GrdValores = criaGrade(pnl, DataSetEditado(), {});
    GrdValores->setObjectName(QStringLiteral("grdValores"));
    GrdUF = criaGrade(pnl, dataSetDoModulo(QStringLiteral("CdsGIEFICMSInterEstadualUF")), {});
    GrdUF->setObjectName(QStringLiteral("grdSubtotaisUF"));
    // Selecting a page that is already current emits no signal, so the side-dependent state is set
    // by a direct call afterwards.
    Abas->setCurrentIndex(0);
    dtsGenericoDataChange(nullptr);
}

// Carries the panel to the chosen page and then switches the filter, so the same grids serve both
// sides: page 1 shows operation 1, page 0 operation 0.
void TfrmGIEFICMSInterEstadualES::PgcPagePageChanging(int pAba)
{
    auto *pnl = findChild<QWidget *>(QStringLiteral("pnlFilhos"));
    if (!pnl || !GrdValores)
        return;
    Abas->widget(pAba)->layout()->addWidget(pnl);
    // Moved to another page, the panel shows there at once, not at the next turn of the events.
    pnl->show();
    filtra(DataSetEditado(), pAba == 1 ? QStringLiteral("T520_IND_OPER = 1") : QStringLiteral("T520_IND_OPER = 0"));
    dtsGenericoDataChange(nullptr);
}

// Runs on data changes and is also called directly with a null field. If the subtotals grid is not
// built yet, or the dataset is closed or empty, the column keeps its last visibility.
void TfrmGIEFICMSInterEstadualES::dtsGenericoDataChange(TField *Field)
{
    TfrmTotalizacao::dtsGenericoDataChange(Field);
    TDataSet *ds = DataSetEditado();
    if (!GrdUF || !ds || !ds->Active() || ds->IsEmpty())
        return;
    // A missing or null operation counts as an entry, which leaves the column visible and the
    // editor enabled.
    const TField *op = ds->FindField(QStringLiteral("T520_IND_OPER"));
    const bool saida = op && !op->IsNull() && op->AsInteger() == 1;
    // "ICMS-AT entrada" belongs to the entries.
    GrdUF->mostraCampo(QStringLiteral("T521_VL_AT_UF"), !saida);
    if (QWidget *at = findChild<QWidget *>(QStringLiteral("dbeVL_AT")))
        at->setEnabled(!saida);
}

// --- Catalogue ------------------------------------------------------------------------------------------------------

void registraFormsGIEF(TColecaoForms &pColecao)
{
    using TFabrica = QWidget *(*)(TDM &, TDMCombos *);
    // Lambdas without captures convert to plain function pointers, which keeps the table simple.
    // The forms are created without a parent. TfrmGIEFEntradasSaidas and TfrmGIEFGradeUnica are
    // not listed because they take further constructor arguments and serve as bases.
    const std::pair<const char *, TFabrica> formas[] = {
        {"TfrmGIEFDocumento", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFDocumento(d, c); }},
        {"TfrmGIEFCupomRegistrado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFCupomRegistrado(d, c); }},
        {"TfrmGIEFMapaResumo", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFMapaResumo(d, c); }},
        {"TfrmGIEFICMSConsolidadoCFOP", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFICMSConsolidadoCFOP(d, c); }},
        {"TfrmGIEFICMSTotalEntradaSaida", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFICMSTotalEntradaSaida(d, c); }},
        {"TfrmGIEFICMSTotalObrigacaoRec", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFICMSTotalObrigacaoRec(d, c); }},
        {"TfrmGIEFICMSSaldoApuracao", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFICMSSaldoApuracao(d, c); }},
        {"TfrmGIEFICMSInterEstadualES", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFICMSInterEstadualES(d, c); }},
        {"TfrmGIEFICMSInterEstadualUF", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFICMSInterEstadualUF(d, c); }},
        {"TfrmGIEFISSTotalAquisPrest", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFISSTotalAquisPrest(d, c); }},
        {"TfrmGIEFISSSaldoApurado", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmGIEFISSSaldoApurado(d, c); }},
    };
    for (const auto &[classe, fabrica] : formas)
        pColecao.registraClasseDM(QLatin1String(classe), fabrica);
}

} // namespace tavir
