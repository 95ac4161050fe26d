/*
 * Keeps a Z reduction and its partial values consistent while they are entered, with one form for
 * the reduction (T374_ fields) and one for a single partial value (T375_ fields). A change to a
 * field of the reduction, or an event of the partial-value dataset, leads to Recalcular, which
 * hands both datasets to the data module and is guarded against calling itself. The reduction
 * borrows that dataset's events when first shown and must give them back before it goes, because
 * they call into the form. In the partial-value form the ICMS follows base and rate, and a new row
 * gets its CFOP from the reduction's date. Both forms register the lookup lists they filter and
 * restore them at the end.
 */
#include "forms/entry/frm_lanc_cf_reducao_z.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTabWidget>

namespace tavir {

namespace {

const QString kModelosReducao = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");
const QString kCFOPReducao = QStringLiteral("mdtCFOP");
// A second CFOP list beside mdtCFOP. It is registered by both forms, so that it is restored along
// with the first.
const QString kCFOPBilheteReducao = QStringLiteral("mdtCFOP_BP");

// The two prefixes keep the tables apart: c374 is for the reduction, c375 for its partial values.
// Some suffixes exist in both, such as ALIQ_ICMS or CFOP on one side and COD_MOD on the other, so
// the helper must match the dataset.
QString c374(const char *pSufixo) { return QStringLiteral("T374_") + QLatin1String(pSufixo); }
QString c375(const char *pSufixo) { return QStringLiteral("T375_") + QLatin1String(pSufixo); }

} // namespace

TfrmLancCFReducaoZ::TfrmLancCFReducaoZ(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancCFReducaoZ"));
    setWindowTitle(QStringLiteral("ECF Redução Z"));
    resize(960, 680);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // The suffix gives both names, so "CRZ" makes the editor dbeCRZ on T374_CRZ; without a type
    // the editor is a masked one.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo, TTipoEditor t = TTipoEditor::mascara) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c374(sufixo), t);
    };
    dbeCOD_MOD = ed(0, 0, QStringLiteral("Modelo"), "COD_MOD");
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCOD_MOD"), c374("COD_MOD"));
    dbeECF_FAB = ed(0, 2, QStringLiteral("Núm. fab. ECF"), "ECF_FAB");
    dbeECF_CX = ed(0, 3, QStringLiteral("Núm. caixa"), "ECF_CX");
    dbeCRO = ed(1, 0, QStringLiteral("Reinício"), "CRO");
    dbeCRZ = ed(1, 1, QStringLiteral("Redução Z"), "CRZ");
    dbeNUM_DOC_INI = ed(1, 2, QStringLiteral("Núm. doc. inicial"), "NUM_DOC_INI");
    dbeNUM_DOC_FIN = ed(1, 3, QStringLiteral("Núm. doc. final"), "NUM_DOC_FIN");
    dbeDT_DOC = ed(2, 0, QStringLiteral("Dt. emissão"), "DT_DOC", TTipoEditor::data);
    dbeGT_INI = ed(2, 1, QStringLiteral("GT inicial"), "GT_INI");
    dbeGT_FIN = ed(2, 2, QStringLiteral("GT final"), "GT_FIN");
    dbeVL_BRT = ed(2, 3, QStringLiteral("Vd. bruta"), "VL_BRT");
    dbeVL_CANC_ICMS = ed(3, 0, QStringLiteral("Vl. cancel."), "VL_CANC_ICMS");
    dbeVL_DESC_ICMS = ed(3, 1, QStringLiteral("Vl. descto."), "VL_DESC_ICMS");
    dbeVL_ACMO_ICMS = ed(3, 2, QStringLiteral("Vl. acrsmo."), "VL_ACMO_ICMS");
    dbeVL_OP_ISS = ed(3, 3, QStringLiteral("Vl. oper. ISS"), "VL_OP_ISS");
    dbeVL_LIQ = ed(4, 0, QStringLiteral("Vd. líquida"), "VL_LIQ");
    dbeVL_BC_ICMS = ed(4, 1, QStringLiteral("ICMS base cálc."), "VL_BC_ICMS");
    dbeVL_ICMS = ed(4, 2, QStringLiteral("ICMS"), "VL_ICMS");
    dbeVL_ST = ed(4, 3, QStringLiteral("Vl. oper. ST"), "VL_ST");
    dbeVL_NT = ed(5, 0, QStringLiteral("Vl. não-trib. ICMS"), "VL_NT");
    dbeVL_ISN = ed(5, 1, QStringLiteral("ICMS isento"), "VL_ISN");
    pnlFilhos = new QWidget(TshDados);
    pnlFilhos->setObjectName(QStringLiteral("pnlFilhos"));
    // The panel takes the stretch factor, so spare height goes to it and not to the rows of
    // editors.
    static_cast<QBoxLayout *>(TshDados->layout())->addWidget(pnlFilhos, 1);

    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    // The model list is restricted here and the CFOP lists by the partial values: all go back, when
    // the form goes, to what they were at its creation.
    for (const QString &l : {kModelosReducao, kCFOPReducao, kCFOPBilheteReducao})
        Padrao.registraLista(l);
}

TfrmLancCFReducaoZ::~TfrmLancCFReducaoZ()
{
    // The borrowed handler captures this form. If it stayed on the dataset, the next event would
    // call into a destroyed object.
    devolveEventos();
    Padrao.restauraListas();
}

// An empty result makes the callers skip both the model filter and the model of a new row.
QString TfrmLancCFReducaoZ::Codigo() const
{
    if (Padrao.codigo(47))
        return QStringLiteral("2D");
    if (Padrao.codigo(97))
        return QStringLiteral("02");
    if (Padrao.codigo(187))
        return QStringLiteral("2E");
    return {};
}

// The first child tab holds the partial values. The result may be null, so callers test it before
// use.
TDataSet *TfrmLancCFReducaoZ::valoresParciais() const { return Itens.dtsItem[0].DataSet(); }

void TfrmLancCFReducaoZ::Recalcular()
{
    auto *reducao = dynamic_cast<TClientDataSet *>(DataSetEditado());
    // The dataset whose events were borrowed is preferred; before the first show and after the
    // events are given back, the first child's dataset stands in. A cast that fails gives null and
    // ends the method below.
    auto *filhos = dynamic_cast<TClientDataSet *>(m_e065 ? m_e065 : valoresParciais());
    // Only a reduction being edited takes the values (a browsed one keeps what was saved).
    if (!reducao || !filhos || !filhos->Active() || m_atualizando || !Padrao.editando())
        return;
    // The destructor clears the flag on every way out, an exception included. A flag left set
    // would silently stop all later recalculation.
    struct Guarda
    {
        bool &b;
        ~Guarda() { b = false; }
    } guarda{m_atualizando};
    // Writing the derived values can raise data changes on the reduction, which lead back to this
    // method; the flag makes those calls return at once.
    m_atualizando = true;
    // The calculation is given the dataset itself and may move its cursor. The bookmark brings the
    // user back to the same partial value, and an empty dataset has no row to go back to.
    const TBookmark atual = filhos->GetBookmark();
    Padrao.dm().CalcularE060(*reducao, *filhos);
    if (!filhos->IsEmpty())
        filhos->GotoBookmark(atual);
}

void TfrmLancCFReducaoZ::devolveEventos()
{
    // Called from both closeEvent and the destructor, so it may run twice for one form. Clearing
    // the pointer makes Recalcular fall back to the first child's dataset.
    m_eventosE065.devolve();
    m_e065 = nullptr;
}

void TfrmLancCFReducaoZ::travaControles()
{
    // The model is set by the menu code and the five amounts are results of the recalculation, so
    // none is open to typing. It is called again after each base step that may have enabled the
    // controls.
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCOD_MOD, dlcCOD_MOD, dbeVL_BRT, dbeVL_LIQ, dbeVL_BC_ICMS, dbeVL_ICMS, dbeVL_ST})
        w->setEnabled(false);
}

void TfrmLancCFReducaoZ::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    // Only an inserted row gets these values, and only after the base call has started it. The
    // date proposed is the first day of the period, which the user may change.
    if (ds && ds->State() == TDataSetState::dsInsert) {
        if (const QString modelo = Codigo(); !modelo.isEmpty())
            ds->FieldByName(c374("COD_MOD")).setAsString(modelo);
        if (const QDate inicio = Padrao.inicioPeriodo(); inicio.isValid())
            ds->FieldByName(c374("DT_DOC")).setValue(FbValue(inicio));
    }
    travaControles();
}

void TfrmLancCFReducaoZ::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    travaControles();
}

void TfrmLancCFReducaoZ::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    Padrao.liberaLista(kModelosReducao, dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
}

void TfrmLancCFReducaoZ::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    // With nothing being edited there is nothing to check, and the base class handles the click
    // alone.
    if (!ds || !Padrao.editando()) {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    TDataSet *filhos = valoresParciais();
    // A reduction is passed on for saving only with a date and at least one partial value.
    // Otherwise the base confirm is not called from here.
    if (!Padrao.texto(c374("DT_DOC")).isEmpty() && filhos && filhos->Active() && !filhos->IsEmpty()) {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    if (Padrao.perguntaSemValoresParciais()) {
        // If the user agrees, the data page and the first child tab are brought forward before the
        // new-row button's handler runs, so that the partial value is entered in view.
        PgcPage->setCurrentWidget(TshDados);
        Itens.PgcFilhos->setCurrentIndex(0);
        Itens.BtnNovo01Click(Itens.BtnNovo[0]);
    }
}

void TfrmLancCFReducaoZ::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    travaControles();
}

void TfrmLancCFReducaoZ::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    TDataSet *ds = DataSetEditado();
    // A null Field means that no single column was changed, as when moving between rows, and calls
    // for no recalculation. The flag filters out the changes made by the calculation itself.
    if (!Field || m_atualizando || !ds || !ds->Active())
        return;
    if (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert || ds->State() == TDataSetState::dsSetKey)
        Recalcular();
}

void TfrmLancCFReducaoZ::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    if (primeira) {
        // The partial values saved or deleted recompute the reduction, after the dataset's own
        // handlers.
        if (TDataSet *e065 = Padrao.dm().FindComponent(QStringLiteral("cdsLancCFReducaoZVLParcial")); e065 && !m_e065) {
            // The test for a null m_e065 matters because this block runs again when an earlier
            // show ended at state 9; the events must not be borrowed twice.
            m_e065 = e065;
            m_eventosE065.empresta(e065, [this] { Recalcular(); });
        }
        m_atualizando = false;
        if (TMemData *modelos = Padrao.lista(kModelosReducao); modelos && Padrao.combos() && !Codigo().isEmpty()) {
            Padrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, Codigo());
            Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
        }
    }
    TFrmGenFormManEditOBS::showEvent(e);
    // The column setup below needs a usable dataset and is done once. At state 9 the form does not
    // count as shown, so the next show tries again.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // The model by its short name ("CF", "NFVC", "BP-ECF"), the partial value's CFOP with its description.
    if (Padrao.combos())
        significadosNaPesquisa(*Padrao.combos(), {TLookupCampo{c374("COD_MOD"), kModelosReducao, QStringLiteral("CODIGOALFA"),
                                                               QStringLiteral("COMPLEMENTO")}});
    TPadraoLancamento::tituloColuna(DbgPesquisa, c374("COD_MOD"), QStringLiteral("Modelo"));
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c374("COD_MOD"), c374("DT_DOC"), c374("ECF_CX"), c374("NUM_DOC_INI"),
                                                   c374("NUM_DOC_FIN"), c374("VL_BRT"), c374("VL_CANC_ICMS"), c374("VL_LIQ"),
                                                   c374("VL_BC_ICMS"), c374("VL_ICMS"), c374("COP")});
    // T375_CFOP_DESCRICAO is a calculated column: its text is found by looking up the row's
    // T375_CFOP in the CFOP list. It is created before the next call, which names it among the
    // columns to show.
    TPadraoLancamento::colunaCalculada(Itens.DbgTableItensView[0], c375("CFOP_DESCRICAO"), QStringLiteral("Descrição do CFOP"), c375("CFOP"),
                                       TPadraoLancamento::textoDaLista(Padrao.lista(QStringLiteral("mdtCFOP")), QStringLiteral("CFOP"),
                                                                       QStringLiteral("DESCRICAO")));
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {c375("CFOP"), c375("CFOP_DESCRICAO"), c375("VL_BC_ICMS_P"), c375("ALIQ_ICMS"), c375("VL_ICMS_P")});
    travaControles();
}

void TfrmLancCFReducaoZ::closeEvent(QCloseEvent *e)
{
    // The events go back before the base class handles the close, so that what happens to the
    // partial values from then on no longer reaches Recalcular through them.
    devolveEventos();
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

// --- Partial value -----------------------------------------------------------------------------

TfrmLancCFReducaoZVlParcial::TfrmLancCFReducaoZVlParcial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancCFReducaoZVlParcial"));
    setWindowTitle(QStringLiteral("Valores Parciais"));
    resize(700, 360);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c375(sufixo));
    };
    dbeCFOP = ed(0, 0, QStringLiteral("CFOP"), "CFOP");
    dbeCFOP->setMaxLength(4);
    dlcCFOP = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCFOP"), c375("CFOP"), 2);
    dbeVL_BC_ICMS_P = ed(1, 0, QStringLiteral("Situação/ICMS base cálc."), "VL_BC_ICMS_P");
    dbeALIQ_ICMS = ed(1, 1, QStringLiteral("ICMS (alíq. %)"), "ALIQ_ICMS");
    dbeVL_ICMS_P = ed(1, 2, QStringLiteral("ICMS"), "VL_ICMS_P");
    dbeIND_IMUN = ed(2, 0, QStringLiteral("Imunidade"), "IND_IMUN");
    dlcIND_IMUN = entrada::lookup(p, f, TPosicao{2, 1}, QString(), QStringLiteral("dlcIND_IMUN"), c375("IND_IMUN"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(dlcIND_IMUN, QStringLiteral("LookUpIndOperPeriodicos"));
    Padrao.ligaChaveDigitada(dbeCFOP);
    // Registered while the lists are as the form found them, since the first show may filter one;
    // what is restored later is this state.
    Padrao.registraLista(kCFOPReducao);
    Padrao.registraLista(kCFOPBilheteReducao);
}

TfrmLancCFReducaoZVlParcial::~TfrmLancCFReducaoZVlParcial()
{
    Padrao.restauraListas();
}

void TfrmLancCFReducaoZVlParcial::NavItemNovoClick()
{
    TDataSet *ds = DataSetEditado();
    // The dataset may already be inserting when this is called, and a second base call would start
    // another row. Only the setup below is then applied.
    if (!ds || ds->State() != TDataSetState::dsInsert)
        TFrmGenFormManEdit::NavItemNovoClick();
    if (!Padrao.dm().cdsIdentificacaoDM.Active()) {
        try {
            Padrao.dm().cdsIdentificacaoDM.Open();
        } catch (const TavirError &) {
        }
    }
    if (!Padrao.editando())
        return;
    ds = DataSetEditado();
    // The immunity indicator is not used for these values: both controls are disabled and the
    // field is emptied.
    dbeIND_IMUN->setEnabled(false);
    dlcIND_IMUN->setEnabled(false);
    ds->FieldByName(c375("IND_IMUN")).Clear();
    // The reduction's date, else the period's first day (also when that day has no row).
    const QDate inicio = Padrao.inicioPeriodo();
    QDate data = inicio;
    // An absent or closed reduction dataset, or an empty date, leaves the period's first day in
    // place. With a reduction dated the 17th the CFOP of the 17th is asked for, and the first day
    // is still passed as the fallback.
    if (const TDataSet *r = Padrao.dm().FindComponent(QStringLiteral("cdsLancCFReducaoZ")); r && r->Active())
        if (const TField *f = r->FindField(c374("DT_DOC")); f && !f->IsNull())
            data = f->Value().toDate();
    Padrao.aplicaCFOPDiario(data, c375("CFOP"), inicio);
}

void TfrmLancCFReducaoZVlParcial::NavItemAlterarClick()
{
    TDataSet *ds = DataSetEditado();
    // As with a new row, the base call is skipped when the dataset is already in edit.
    if (!ds || ds->State() != TDataSetState::dsEdit)
        TFrmGenFormManEdit::NavItemAlterarClick();
    dbeIND_IMUN->setEnabled(false);
    dlcIND_IMUN->setEnabled(false);
    // An indicator stored earlier is removed as soon as the row is opened for editing, not only on
    // new rows.
    if (Padrao.editando())
        DataSetEditado()->FieldByName(c375("IND_IMUN")).Clear();
}

void TfrmLancCFReducaoZVlParcial::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEdit::dtsGenericoDataChange(Field);
    if (!Field || !Padrao.editando())
        return;
    // The ICMS follows the base and the rate; an ICMS typed afterwards stays until they change.
    const QString nome = Field->FieldName().toUpper();
    // The names are compared in upper case. Writing T375_VL_ICMS_P below raises a change under a
    // name that fails this test, so the method does not feed itself.
    if (nome != c375("VL_BC_ICMS_P") && nome != c375("ALIQ_ICMS"))
        return;
    TDataSet *ds = DataSetEditado();
    const TField &base = ds->FieldByName(c375("VL_BC_ICMS_P")), &aliquota = ds->FieldByName(c375("ALIQ_ICMS"));
    // An empty base or rate counts as zero, so the ICMS becomes 0 until both are filled. A base of
    // 1000 at a rate of 18 gives 1000 * 18 / 100 = 180, and nothing is rounded here.
    const double b = base.IsNull() ? 0 : base.AsFloat(), a = aliquota.IsNull() ? 0 : aliquota.AsFloat();
    ds->FieldByName(c375("VL_ICMS_P")).setAsFloat(b * a / 100);
}

void TfrmLancCFReducaoZVlParcial::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // The child code is the reduction's menu code with .01 added. 187.01 moves the lookup to the
    // second CFOP list, 47.01 and 97.01 filter the first one and link it again, and another code
    // keeps the link made in the constructor.
    if (Padrao.codigoFilho(187.01)) {
        Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP_BP"));
    } else if (Padrao.codigoFilho(47.01) || Padrao.codigoFilho(97.01)) {
        if (TMemData *cfops = Padrao.lista(kCFOPReducao); cfops && Padrao.combos())
            Padrao.combos()->FiltrarCFOPMDataSet(*cfops, 1, QStringList{QStringLiteral("5929")}, QStringLiteral("02"));
        Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    }
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c375("CFOP"), c375("VL_BC_ICMS_P"), c375("ALIQ_ICMS"), c375("VL_ICMS_P")});
}

void TfrmLancCFReducaoZVlParcial::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // The lists are restored only once the close is accepted, because a form that stays open goes
    // on using them.
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
