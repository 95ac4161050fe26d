/*
 * Builds the ISS forms: service invoices, Z reductions, coupon summaries, the daily summary,
 * totals, balance, branch obligations and contracts. Constructors create editors and lookups bound
 * to DtsGenerico, then have Padrao link the lookups to named lists. Grid and list setup that
 * depends on the dataset's state waits for showEvent and is guarded by a flag so that it runs
 * once. The two invoice forms may narrow a model list shared with other forms, so they register it
 * with Padrao at construction and restore it on an accepted close and again on destruction. The
 * totals and balance forms reopen the period dataset before they are shown.
 */
#include "forms/entry/frm_iss.h"

#include "platform/ui/filtro_grade.h"
#include "platform/ui/grade_agrupada.h"

#include <QTreeView>

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "platform/dataset/data_set_table_model.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QSortFilterProxyModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace tavir {

namespace {

// The first name finds the in-memory list that gets filtered, the second the lookup that
// ligaLookup attaches to a combo. restringeModelosISS needs both.
const QString kModelosISS = QStringLiteral("mdtDocumentosFiscaisISS");
const QString kLookUpModelosISS = QStringLiteral("LookUpDocumentosFiscaisISS");

// The ISS period dataset read again, so its row and children are current.
void reabrePeriodoISS(TDM &pDM)
{
    TDataSet *p = pDM.FindComponent(QStringLiteral("cdsISSPeriodoApuracao"));
    if (!p)
        return;
    // Only TavirError is absorbed. The callers run this ahead of the base showEvent, so another
    // exception type would leave before the form finishes showing.
    try {
        p->Close();
        p->Open();
    } catch (const TavirError &) {
        // Without the period the form shows what its own dataset holds.
    }
}

// Restricts the shared ISS model list to the codes ("01,03") and binds the combo to it.
void restringeModelosISS(TPadraoLancamento &pPadrao, TDBLookupComboBox *pCombo, const QString &pCodigos)
{
    // Without the list or the shared combos nothing is narrowed, and the combo keeps the link its
    // constructor made.
    TMemData *modelos = pPadrao.lista(kModelosISS);
    if (!modelos || !pPadrao.combos())
        return;
    // The filter goes on before the combo is linked again, so the combo is bound to the list
    // already narrowed.
    pPadrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, pCodigos);
    pPadrao.ligaLookup(pCombo, kLookUpModelosISS);
}

} // namespace

// --- Service invoices ----------------------------------------------------------------------------

TfrmLancNFS::TfrmLancNFS(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_saida(pSaida)
{
    using entrada::TPosicao;
    // One class serves both directions. pSaida picks the object name and title here, and m_saida
    // later decides the operation code written to new records and which setting restricts the
    // models.
    setObjectName(pSaida ? QStringLiteral("frmLancNFSSaida") : QStringLiteral("frmLancNFSEntrada"));
    setWindowTitle(pSaida ? QStringLiteral("Nota Fiscal de Serviços (NFS)") : QStringLiteral("Nota de Serviços (NFS)"));
    resize(900, 640);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Operation and model each get a code editor and a lookup bound to the same field, so typing a
    // code and choosing its meaning change one value.
    dbeIND_OPER = entrada::editor(p, f, TPosicao{0, 0}, QStringLiteral("Indicador de Operação"), QStringLiteral("dbeIND_OPER"),
                                  QStringLiteral("T251_IND_OPER"));
    dlcIND_OPER = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_OPER"), QStringLiteral("T251_IND_OPER"));
    dbeCOD_MOD = entrada::editor(p, f, TPosicao{0, 2}, QStringLiteral("Modelo do Documento Fiscal"), QStringLiteral("dbeCOD_MOD"),
                                 QStringLiteral("T251_COD_MOD"));
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{0, 3}, QString(), QStringLiteral("dlcCOD_MOD"), QStringLiteral("T251_COD_MOD"));
    // The last argument starts this block at row 1, below the operation and model. The rows chosen
    // by hand for the lookups fit four editors to a row: 23 fields fill rows 1 to 6, and the
    // lookups take rows 7 and 8. A 25th field would run into row 7, so those positions must move
    // with the list.
    const QList<TDBEdit *> e = entrada::editores(
        p, f,
        {{"T251_NUM_DOC", "Número do documento"}, {"T251_DT_DOC", "Data da Entrada"}, {"T251_SER", "Série"}, {"T251_SUB", "Sub Série"},
         {"T251_COD_MUN_SERV", "Local da prestação"}, {"T251_COD_PART", "Participante"}, {"T251_COP", "Classe da Operação"},
         {"T251_VL_CONT", "Valor Contábil"}, {"T251_VL_ISNT_ISS", "Isento ISS"}, {"T251_VL_DED_BC", "Dedução da Base"},
         {"T251_VL_MAT_PROP", "Material Próprio"}, {"T251_VL_MAT_TERC", "Material de Terceiro"}, {"T251_VL_SUB", "Sub Contratado"},
         {"T251_VL_BC_ISS", "Base de Cálculo ISS"}, {"T251_ALIQ_ISS", "Alíquota do ISS"}, {"T251_VL_ISS", "Valor do ISS"},
         {"T251_VL_BC_RT_ISS", "Base Retenção ISS"}, {"T251_VL_RT_ISS", "ISS Retido"}, {"T251_VL_IPI", "Valor do IPI"},
         {"T251_IND_EMIT", "Emitente do documento"}, {"T251_COD_SIT", "Situação do documento"},
         {"T251_IND_PGTO", "Indicador de Pagamento"}, {"T251_NUM_LCTO", "Ident. Lançamento Contábil"}},
        1);
    // NavItemNovoClick puts the focus on this editor, so T251_NUM_DOC has to stay first in the
    // list above.
    dbeNUM_DOC = e.first();
    dlcCOD_PART = entrada::lookup(p, f, TPosicao{8, 0}, QStringLiteral("Participante"), QStringLiteral("dlcCOD_PART"),
                                  QStringLiteral("T251_COD_PART"), 2);
    dlcCOP = entrada::lookup(p, f, TPosicao{8, 2}, QStringLiteral("Classe da Operação"), QStringLiteral("dlcCOP"), QStringLiteral("T251_COP"), 2);
    // The situation's meaning below its code.
    dlcCOD_SIT = entrada::lookup(p, f, TPosicao{7, 0}, QString(), QStringLiteral("dlcCOD_SIT"), QStringLiteral("T251_COD_SIT"), 2);
    // The payment type's meaning beside the situation's.
    dlcIND_PGTO = entrada::lookup(p, f, TPosicao{7, 2}, QStringLiteral("Pagamento"), QStringLiteral("dlcIND_PGTO"), QStringLiteral("T251_IND_PGTO"), 2);
    // The cast is unchecked and relies on TshDados having a box layout by now. The stretch takes
    // up the spare height so the editors stay together at the top.
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcIND_OPER, QStringLiteral("LookUpInd_Oper"));
    Padrao.ligaLookup(dlcCOD_SIT, QStringLiteral("LookUpSituacaoDocumento"));
    Padrao.ligaLookup(dlcIND_PGTO, QStringLiteral("LookUpIndPag"));
    Padrao.ligaLookup(dlcCOD_MOD, kLookUpModelosISS);
    // The search reads the service model from the service documents' list, not the goods'.
    if (Padrao.combos())
        significadosNaPesquisa(*Padrao.combos(), {TLookupCampo{QStringLiteral("T251_COD_MOD"), kModelosISS, QStringLiteral("CODIGOALFA")}});
    Padrao.ligaLookup(dlcCOD_PART, QStringLiteral("LookUpParticipante"));
    Padrao.ligaLookup(dlcCOP, QStringLiteral("LookUpNOPISS"));
    // The model list is restricted while the form lives.
    Padrao.registraLista(kModelosISS);
    // pCombos may be null; the participant list is then used without being refreshed.
    if (pCombos)
        pCombos->atualizaComboParticipante();
}

TfrmLancNFS::~TfrmLancNFS()
{
    // Covers a form destroyed without an accepted close. After such a close this is the second
    // call, so restauraListas has to tolerate being repeated.
    Padrao.restauraListas();
}

void TfrmLancNFS::NavItemNovoClick()
{
    // The base class starts the new record, and the rest of this method fills it in, so this call
    // must come first.
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    // If the base call did not end in an editing state, nothing is written and the operation
    // controls keep their state.
    if (!ds || !Padrao.editando())
        return;
    // Outgoing invoices get 1 and incoming ones 0, the same codes the daily summary shows as
    // PRESTAÇÃO and AQUISIÇÃO.
    ds->FieldByName(QStringLiteral("T251_IND_OPER")).setAsInteger(m_saida ? 1 : 0);
    TPadraoLancamento::pintaCaixas({dbeIND_OPER}, dlcIND_OPER);
    // The direction follows from which form was opened, so both controls are locked once the value
    // is set; otherwise an outgoing form could save an incoming invoice.
    dbeIND_OPER->setEnabled(false);
    dlcIND_OPER->setEnabled(false);
    // Focus is moved only on a visible form, because a new record can also be started before the
    // window is shown.
    if (isVisible())
        dbeNUM_DOC->setFocus();
}

void TfrmLancNFS::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    // Returning here leaves m_mostrado false when the dataset state is 9, so the setup is tried
    // again at the next show.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // Setting 48 is consulted for outgoing invoices and 35 for incoming ones. When it is on, the
    // combo offers only models 01 and 03; otherwise the list stays as it was.
    if (Padrao.codigo(m_saida ? 48 : 35))
        restringeModelosISS(Padrao, dlcCOD_MOD, QStringLiteral("01,03"));
    // Each pair gives a field and its heading in the search grid. The loop below sets the headings
    // and collects the same field names for mostraColunas, so a column added here gets both.
    const std::pair<const char *, const char *> colunas[] = {{"T251_NUM_DOC", "Nº"},   {"T251_DT_DOC", "Data Entrada"},
                                                             {"T251_SER", "Série"},    {"T251_SUB", "Sub Série"},
                                                             {"T251_COD_MOD", "Espécie"}, {"T251_VL_CONT", "Valor Documento"}};
    QStringList campos;
    for (const auto &[campo, titulo] : colunas) {
        TPadraoLancamento::tituloColuna(DbgPesquisa, QLatin1String(campo), QString::fromUtf8(titulo));
        campos << QLatin1String(campo);
    }
    TPadraoLancamento::mostraColunas(DbgPesquisa, campos);
}

void TfrmLancNFS::closeEvent(QCloseEvent *e)
{
    // The base class may refuse the close. The form then stays open and still needs its narrowed
    // list, so the list is restored only if the event is accepted.
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

// --- Simplified service invoices -------------------------------------------------------------------

TfrmLancNFSS::TfrmLancNFSS(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancNFSS"));
    setWindowTitle(QStringLiteral("Nota Fiscal de Serviços Simplificada (NFSS)"));
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // No starting row is passed, so the block begins at the top. At four to a row the 14 fields
    // take rows 0 to 3, which is why the lookups are placed on row 4.
    entrada::editores(p, f,
                      {{"T253_COD_MOD", "Modelo"}, {"T253_SER", "Série"}, {"T253_SUB", "Subsérie"}, {"T253_NUM_DOC_INI", "Núm. doc. inicial"},
                       {"T253_NUM_DOC_FIN", "Núm. doc. final"}, {"T253_QTD_CANC", "Qtde. cancel."}, {"T253_DT_DOC", "Data"},
                       {"T253_COP", "Classe da Operação"}, {"T253_NUM_LCTO", "Núm. lançamento"}, {"T253_VL_CONT", "Valor Contábil"},
                       {"T253_VL_ISNT_ISS", "Isento ISS"}, {"T253_VL_BC_ISS", "Base ISS"}, {"T253_ALIQ_ISS", "Alíquota ISS"},
                       {"T253_VL_ISS", "Valor ISS"}});
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{4, 0}, QStringLiteral("Modelo"), QStringLiteral("dlcCOD_MOD"), QStringLiteral("T253_COD_MOD"), 2);
    dlcCOP = entrada::lookup(p, f, TPosicao{4, 2}, QStringLiteral("Classe da Operação"), QStringLiteral("dlcCOP"), QStringLiteral("T253_COP"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcCOD_MOD, kLookUpModelosISS);
    // The search reads the service model from the service documents' list, not the goods'.
    if (Padrao.combos())
        significadosNaPesquisa(*Padrao.combos(), {TLookupCampo{QStringLiteral("T253_COD_MOD"), kModelosISS, QStringLiteral("CODIGOALFA")}});
    Padrao.ligaLookup(dlcCOP, QStringLiteral("LookUpNOPISS"));
    // Registered in the constructor, ahead of the filter that showEvent may apply, so that
    // restauraListas has the list on record when the form closes.
    Padrao.registraLista(kModelosISS);
}

TfrmLancNFSS::~TfrmLancNFSS()
{
    // Repeats the restore made by closeEvent, for a form deleted without being closed.
    Padrao.restauraListas();
}

void TfrmLancNFSS::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    // As m_mostrado is set only after this test, a first show in state 9 does not use up the
    // one-time setup.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // Setting 49 limits this form to the single model 3A, where the service invoice form allows
    // two codes.
    if (Padrao.codigo(49))
        restringeModelosISS(Padrao, dlcCOD_MOD, QStringLiteral("3A"));
}

void TfrmLancNFSS::closeEvent(QCloseEvent *e)
{
    // Runs first because it decides whether the close is accepted; a refused close must leave the
    // model list narrowed.
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

// --- Service Z reductions ----------------------------------------------------------------------------

TfrmLancCFSReducaoZ::TfrmLancCFSReducaoZ(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancCFSReducaoZ"));
    setWindowTitle(QStringLiteral("ECF Redução Z (CCF)"));
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // The 21 fields take rows 0 to 5 at four to a row, with one cell used in the last, so the
    // model lookup goes on row 6.
    entrada::editores(p, f,
                      {{"T255_DT_DOC", "Data"}, {"T255_ECF_FAB", "Núm. fab. ECF"}, {"T255_ECF_CX", "Núm. caixa"}, {"T255_COD_MOD", "Modelo"},
                       {"T255_CRZ", "Redução Z"}, {"T255_CRO", "Reinício da Operação"}, {"T255_NUM_DOC_INI", "Núm. doc. inicial"},
                       {"T255_NUM_DOC_FIN", "Núm. doc. final"}, {"T255_GT_INI", "GT inicial"}, {"T255_GT_FIN", "GT final"},
                       {"T255_VL_BRT", "Vd. bruta"}, {"T255_VL_LIQ", "Vd. líquida"}, {"T255_VL_CANC_ISS", "Cancelamentos"},
                       {"T255_VL_DESC_ISS", "Descontos"}, {"T255_VL_ACMO_ISS", "Acréscimos"}, {"T255_VL_ISN_ISS", "Isentas ISS"},
                       {"T255_VL_NT_ISS", "Não trib. ISS"}, {"T255_VL_OP_ICMS", "Op. ICMS"}, {"T255_VL_BC_ISS", "Base ISS"},
                       {"T255_ALIQ_ISS", "Alíquota ISS"}, {"T255_VL_ISS", "Valor ISS"}});
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{6, 0}, QStringLiteral("Modelo"), QStringLiteral("dlcCOD_MOD"), QStringLiteral("T255_COD_MOD"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    // This form only reads the shared model list. It never filters it, so it registers nothing and
    // needs no restore on close or destruction.
    Padrao.ligaLookup(dlcCOD_MOD, kLookUpModelosISS);
    // The search reads the service model from the service documents' list, not the goods'.
    if (Padrao.combos())
        significadosNaPesquisa(*Padrao.combos(), {TLookupCampo{QStringLiteral("T255_COD_MOD"), kModelosISS, QStringLiteral("CODIGOALFA")}});
}

// --- Summary maps of coupons ---------------------------------------------------------------------------

TfrmLancMRS::TfrmLancMRS(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancMRS"));
    setWindowTitle(QStringLiteral("Mapa-Resumo de ECF"));
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Sixteen fields fill rows 0 to 3 exactly, and the three lookups share row 4. One more field
    // here would land on the lookups' row.
    entrada::editores(p, f,
                      {{"T257_DT_DOC", "Data do Resumo"}, {"T257_IND_TOT", "Totalização"}, {"T257_COD_MOD", "Espécie"},
                       {"T257_NUM_MR", "Número do Caixa"}, {"T257_COP", "Classe da Operação"}, {"T257_NUM_LCTO", "Número do Lançamento"},
                       {"T257_VL_BRT", "Venda Bruta"}, {"T257_VL_CANC_ISS", "Cancelamentos"}, {"T257_VL_DESC_ISS", "Descontos"},
                       {"T257_VL_ACMO_ISS", "Acréscimos"}, {"T257_VL_CONT", "Valor Contábil"}, {"T257_VL_BC_ISS", "Base ISS"},
                       {"T257_ALIQ_ISS", "Alíquota ISS"}, {"T257_VL_ISS", "Valor do ISS"}, {"T257_VL_ISNT_ISS", "Isenção"},
                       {"T257_VL_OP_ICMS", "Op.Tributária ICMS"}});
    dlcIND_TOT = entrada::lookup(p, f, TPosicao{4, 0}, QStringLiteral("Totalização"), QStringLiteral("dlcIND_TOT"), QStringLiteral("T257_IND_TOT"));
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{4, 1}, QStringLiteral("Espécie"), QStringLiteral("dlcCOD_MOD"), QStringLiteral("T257_COD_MOD"));
    dlcCOP = entrada::lookup(p, f, TPosicao{4, 2}, QStringLiteral("Classe da Operação"), QStringLiteral("dlcCOP"), QStringLiteral("T257_COP"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcIND_TOT, QStringLiteral("LookUpInd_Tot"));
    // The model comes from the ICMS document list here, unlike the invoice and Z reduction forms,
    // which use the ISS one.
    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    Padrao.ligaLookup(dlcCOP, QStringLiteral("LookUpNOPISS"));
}

void TfrmLancMRS::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    // The state is checked after the base call, so the zero goes only into a record being
    // inserted. An existing record keeps its T257_IND_OBS even if the insert did not start.
    if (ds && ds->Active() && ds->State() == TDataSetState::dsInsert)
        ds->FieldByName(QStringLiteral("T257_IND_OBS")).setAsInteger(0);
}

// --- Daily summary of ISS operations -----------------------------------------------------------------------

TfrmISSLancamentoDiario::TfrmISSLancamentoDiario(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmISSLancamentoDiario"));
    setWindowTitle(QStringLiteral("Mapa-Resumo de Operações"));
    resize(1000, 600);
    // The summary is only shown.
    flgNovo = flgAlterar = flgExcluir = flgPesquisar = false;
    auto *abas = new QTabWidget(TshDados);
    abas->setObjectName(QStringLiteral("pgcResumo"));
    // Reuses the tab sheet's layout if it has one, since a widget can hold only one layout. The
    // stretch factor of 1 lets the tabs take the free height.
    auto *lo = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    lo->addWidget(abas, 1);
    // Each grid is a child of the tab widget, which therefore owns it. Switching off the edit
    // triggers keeps the cells from being edited in place.
    const auto grade = [abas](const QString &pNome, const QString &pTitulo) {
        auto *g = new TGradeAgrupada(abas);
        g->setObjectName(pNome);
        g->Arvore->setEditTriggers(QAbstractItemView::NoEditTriggers);
        abas->addTab(g, pTitulo);
        return g;
    };
    grdAquisicao = grade(QStringLiteral("grdAquisicao"), QStringLiteral("Aquisição"));
    grdPrestacao = grade(QStringLiteral("grdPrestacao"), QStringLiteral("Prestação"));
}

// Turns an indicator code into its caption, choosing the table by field name without regard to
// case. For T261_IND_OPER, " 1 " gives "PRESTAÇÃO"; a code outside the table, such as "5", or a
// value of another field comes back unchanged, spaces included.
QString TfrmISSLancamentoDiario::textoIndicador(const QString &pCampo, const QString &pValor)
{
    const QString v = pValor.trimmed();
    if (pCampo.compare(QLatin1String("T261_IND_OPER"), Qt::CaseInsensitive) == 0) {
        if (v == QLatin1String("0"))
            return QStringLiteral("AQUISIÇÃO");
        if (v == QLatin1String("1"))
            return QStringLiteral("PRESTAÇÃO");
    } else if (pCampo.compare(QLatin1String("T261_IND_MRO"), Qt::CaseInsensitive) == 0) {
        if (v == QLatin1String("0"))
            return QStringLiteral("TOTAL DIÁRIO POR CLASSE DA PRESTAÇÃO");
        if (v == QLatin1String("1"))
            return QStringLiteral("TOTAL POR CLASSE DA PRESTAÇÃO");
        if (v == QLatin1String("2"))
            return QStringLiteral("TOTAL DIÁRIO");
    }
    return pValor;
}

void TfrmISSLancamentoDiario::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TDataSet *ds = DataSetEditado();
    // The dataset must be open by the first show: m_mostrado is already set at this point, so the
    // grids are not set up on a later one.
    if (!ds || !ds->Active())
        return;
    // A field the layout lacks is skipped. The handler captures nothing and takes the name from
    // the field it is given, so one function serves both indicators, and a null value shows as
    // empty text.
    for (const char *c : {"T261_IND_OPER", "T261_IND_MRO"})
        if (TField *f = ds->FindField(QLatin1String(c)))
            f->OnGetText = [](TField &pCampo, QString &pTexto, bool) {
                pTexto = textoIndicador(pCampo.FieldName(), pCampo.IsNull() ? QString() : pCampo.AsString());
            };
    // Both grids read this one model, and each shows its own side through its own filter.
    auto *modelo = new TDataSetTableModel(&DtsGenerico, this);
    // Grouped by the operation, then the summary kind (both columns hidden), the count and every
    // value summed in the group rows and the footer; each tab keeps its side by the grid's filter.
    QStringList somas;
    // Walking the fields gives a total to each T261_VL_ column without naming it here. The
    // upper-case copy is only for the test; the name is stored as the dataset spells it.
    for (int i = 0; i < ds->FieldCount(); ++i) {
        const QString n = ds->Fields(i).FieldName().toUpper();
        if (n.startsWith(QLatin1String("T261_VL_")) || n == QLatin1String("T261_QTD_LCTO"))
            somas << ds->Fields(i).FieldName();
    }
    // The numbers are the T261_IND_OPER codes: 0 for acquisitions and 1 for services provided,
    // matching textoIndicador.
    const std::pair<TGradeAgrupada *, int> grades[] = {{grdAquisicao, 0}, {grdPrestacao, 1}};
    for (const auto &[g, lado] : grades) {
        // The source is set before the grouping, sums and filter, which all refer to its fields by
        // name.
        g->setFonte(modelo);
        g->agrupaPor({QStringLiteral("T261_IND_OPER"), QStringLiteral("T261_IND_MRO")});
        g->somaCampos(somas);
        for (const char *c : {"T000_MOVIMENTO", "T001_SEQUENCIAL", "T002_1_INCREMENTO"})
            g->mostraCampo(QLatin1String(c), false);
        TFiltroColuna filtro;
        // Compares with the numeric code, not with the caption that OnGetText supplies for
        // display.
        filtro.condicoes.push_back({TOperadorFiltro::Igual, QVariant(lado), std::nullopt});
        // A negative column means the field is not in the grid. No filter is set then, and the tab
        // shows the rows of both operations.
        if (const int coluna = g->colunaDoCampo(QStringLiteral("T261_IND_OPER")); coluna >= 0)
            g->Filtro->setFiltroColuna(coluna, filtro);
        // Comes last, so that the groups left after the filter are the ones opened.
        g->expandeTudo();
    }
}

// --- Totals, balance, obligations and contracts -------------------------------------------------------------

TfrmISSTotalAquisicoes::TfrmISSTotalAquisicoes(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmISSTotalAquisicoes"));
    setWindowTitle(QStringLiteral("Totalização das Aquisições e Prestações"));
    entrada::editores(TshDados, &DtsGenerico,
                      {{"T262_IND_TOT", "Indicador de Totalização"}, {"T262_VL_CONT", "Valor Contábil"},
                       {"T262_VL_MAT_TERC", "Material de Terceiro"}, {"T262_VL_MAT_PROP", "Material Próprio"},
                       {"T262_VL_SUB", "Sub Contratado"}, {"T262_VL_ISNT_ISS", "Isentas ISS"}, {"T262_VL_DED_BC", "Deduções"},
                       {"T262_VL_BC_ISS", "Base ISS"}, {"T262_VL_ISS", "Valor ISS"}, {"T262_VL_BC_RT_ISS", "Base ISS Retido"},
                       {"T262_VL_RT_ISS", "ISS Retido"}});
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
}

void TfrmISSTotalAquisicoes::showEvent(QShowEvent *e)
{
    // Spontaneous show events come from the window system, for instance when a minimised window is
    // restored, and need no new read. For the others the period is reopened ahead of the base
    // call, so the form is shown over fresh data.
    if (!e->spontaneous())
        reabrePeriodoISS(Padrao.dm());
    TFrmGenFormManEditOBS::showEvent(e);
}

TfrmISSSaldoApurado::TfrmISSSaldoApurado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmISSSaldoApurado"));
    setWindowTitle(QStringLiteral("Saldo Apurado"));
    entrada::editores(TshDados, &DtsGenerico,
                      {{"T265_VL_CONT", "Valor Contábil"}, {"T265_VL_MAT_TERC", "Material de Terceiro"},
                       {"T265_VL_MAT_PROP", "Material Próprio"}, {"T265_VL_SUB", "Sub Contratado"}, {"T265_VL_ISNT_ISS", "Isentas ISS"},
                       {"T265_VL_DED_BC", "Deduções"}, {"T265_VL_BC_ISS", "Base ISS"}, {"T265_VL_ISS", "Valor ISS"},
                       {"T265_VL_BC_RT_ISS", "Base ISS Retido"}, {"T265_VL_RT_ISS", "ISS Retido"}, {"T265_VL_DED_ISS", "Dedução ISS"},
                       {"T265_VL_ISS_REC", "ISS a Recolher"}, {"T265_VL_ISS_PRP", "ISS Próprio"}, {"T265_VL_ISS_OUT", "ISS Outros"},
                       {"T265_VL_ISS_FIL", "ISS Filiais"}, {"T265_VL_ISS_RT_REC", "ISS Retido a Recolher"},
                       {"T265_VL_ISS_TOT", "ISS Total"}, {"T265_VL_ISS_RT_FIL", "ISS Retido Filiais"},
                       {"T265_VL_ISS_RT_TOT", "ISS Retido Total"}});
}

void TfrmISSSaldoApurado::showEvent(QShowEvent *e)
{
    // Runs on each show made by the program, while the column setup further down happens once.
    if (!e->spontaneous())
        reabrePeriodoISS(Padrao.dm());
    TFrmGenFormManEditOBS::showEvent(e);
    // This flag guards only the search grid's headings and columns; the reopening and the base
    // call above must not be skipped by it.
    if (m_colunasPesquisa)
        return;
    m_colunasPesquisa = true;
    // The balance's kind of total (where the layout has it) and its accounting value.
    TPadraoLancamento::tituloColuna(DbgPesquisa, QStringLiteral("T265_IND_TOT"), QStringLiteral("Totalização"));
    TPadraoLancamento::tituloColuna(DbgPesquisa, QStringLiteral("T265_VL_CONT"), QStringLiteral("Valor Contábil"));
    TPadraoLancamento::mostraColunas(DbgPesquisa, {QStringLiteral("T265_IND_TOT"), QStringLiteral("T265_VL_CONT")});
}

TfrmISSObrigacaoRecFilial::TfrmISSObrigacaoRecFilial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmISSObrigacaoRecFilial"));
    setWindowTitle(QStringLiteral("Obrigações a Recolher por Filial"));
    TDataSource *f = &DtsGenerico;
    entrada::editores(TshDados, f,
                      {{"T266_COD_PART", "Participante"}, {"T266_COD_MUN_SERV", "Local da prestação"},
                       {"T266_VL_ISS_FIL", "ISS - Apurado a Recolher"}, {"T266_VL_RT_ISS_FIL", "ISS Substituto Devido pela Filial"}});
    // The four editors fill row 0, so both lookups go on row 1, two columns wide each. They bind
    // to the same fields as the first two editors and show the meaning of the codes.
    dlcCOD_PART = entrada::lookup(TshDados, f, TPosicao{1, 0}, QStringLiteral("Participante"), QStringLiteral("dlcCOD_PART"),
                                  QStringLiteral("T266_COD_PART"), 2);
    dlcCOD_MUN_SERV = entrada::lookup(TshDados, f, TPosicao{1, 2}, QStringLiteral("Local da prestação"), QStringLiteral("dlcCOD_MUN_SERV"),
                                      QStringLiteral("T266_COD_MUN_SERV"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcCOD_PART, QStringLiteral("LookUpParticipante"));
    Padrao.ligaLookup(dlcCOD_MUN_SERV, QStringLiteral("LookUpMunicipio"));
    if (pCombos)
        pCombos->atualizaComboParticipante();
}

TFrmISSRegistroContrato::TFrmISSRegistroContrato(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmISSRegistroContrato"));
    setWindowTitle(QStringLiteral("Contratos"));
    TDataSource *f = &DtsGenerico;
    // Thirteen fields reach row 3 at four to a row, so the participant and UF lookups are placed
    // on row 4.
    entrada::editores(TshDados, f,
                      {{"T269_NAT_OBRA", "Natureza"}, {"T269_COD_PART", "Participante"}, {"T269_CONTRATO", "Espécie do Contrato"},
                       {"T269_DT_CTRT", "Data da Contratação"}, {"T269_DT_OBR_INI", "Início da Obra"}, {"T269_DT_ENC_OB", "Encerramento"},
                       {"T269_UF", "UF"}, {"T269_CEP", "CEP"}, {"T269_NUM", "Número"}, {"T269_COMPL", "Complemento"},
                       {"T269_BAIRRO", "Bairro"}, {"T269_CART_REG", "Cartório de Registro"}, {"T269_VL_OB", "Valor da Obra"}});
    dlcCOD_PART = entrada::lookup(TshDados, f, TPosicao{4, 0}, QStringLiteral("Participante"), QStringLiteral("dlcCOD_PART"),
                                  QStringLiteral("T269_COD_PART"), 2);
    dlcUF = entrada::lookup(TshDados, f, TPosicao{4, 2}, QStringLiteral("UF"), QStringLiteral("dlcUF"), QStringLiteral("T269_UF"));
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcCOD_PART, QStringLiteral("LookUpParticipante"));
    Padrao.ligaLookup(dlcUF, QStringLiteral("LookUpUF"));
    // The list is refreshed after dlcCOD_PART has been linked, and only when the shared combos
    // were passed in.
    if (pCombos)
        pCombos->atualizaComboParticipante();
}

} // namespace tavir
