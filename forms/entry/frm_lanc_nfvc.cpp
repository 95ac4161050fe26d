/*
 * Holds two forms: one for a batch of consumer sales notes, with fields prefixed T372_, and one
 * for its partial values, prefixed T373_. The batch form fills the model and a starting date
 * itself, keeps model and operation locked, and lets a batch be confirmed only after the totals
 * step has run over its partial values. The partial value form takes the batch's date from the
 * data module to propose a CFOP. Both register the CFOP list and put it back on an accepted close
 * or on destruction.
 */
#include "forms/entry/frm_lanc_nfvc.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTabWidget>

namespace tavir {

namespace {

const QString kModelosNfvc = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");
const QString kCFOPNfvc = QStringLiteral("mdtCFOP");

// Two prefixes keep the levels apart: c372("VL_CONT") is the batch's T372_VL_CONT,
// c373("VL_CONT_P") the partial value's T373_VL_CONT_P.
QString c372(const char *pSufixo) { return QStringLiteral("T372_") + QLatin1String(pSufixo); }
QString c373(const char *pSufixo) { return QStringLiteral("T373_") + QLatin1String(pSufixo); }

} // namespace

TfrmLancNfvc::TfrmLancNfvc(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancNfvc"));
    setWindowTitle(QStringLiteral("Nota Fiscal de Venda a Consumidor"));
    resize(900, 640);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // The suffix names both editor and field, and the editor type defaults to a mask; the issue
    // date is the one that asks for a date editor.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo, TTipoEditor t = TTipoEditor::mascara) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c372(sufixo), t);
    };
    dbeCOD_MOD = ed(0, 0, QStringLiteral("Modelo"), "COD_MOD");
    dlcCOD_MOD = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCOD_MOD"), c372("COD_MOD"));
    dbeSER = ed(0, 2, QStringLiteral("Série"), "SER");
    dbeSUB = ed(0, 3, QStringLiteral("Subsérie"), "SUB");
    dbeNUM_DOC_INI = ed(1, 0, QStringLiteral("Núm. doc. inicial"), "NUM_DOC_INI");
    dbeNUM_DOC_FIN = ed(1, 1, QStringLiteral("Núm. doc. final"), "NUM_DOC_FIN");
    dbeQTD_CANC = ed(1, 2, QStringLiteral("Qtde. cancel."), "QTD_CANC");
    dbeDT_DOC = ed(1, 3, QStringLiteral("Dt. emissão"), "DT_DOC", TTipoEditor::data);
    dbeNUM_LCTO = ed(2, 0, QStringLiteral("Lçto. contábil"), "NUM_LCTO");
    dlcCOP = entrada::lookup(p, f, TPosicao{2, 1}, QStringLiteral("Operação"), QStringLiteral("dlcCOP"), c372("COP"), 2);
    dbeVL_CONT = ed(3, 0, QStringLiteral("Vl. contábil"), "VL_CONT");
    dbeVL_BC_ICMS = ed(3, 1, QStringLiteral("ICMS base cálc."), "VL_BC_ICMS");
    dbeVL_ICMS = ed(3, 2, QStringLiteral("ICMS"), "VL_ICMS");
    dbeVL_ISNT_ICMS = ed(4, 0, QStringLiteral("ICMS isentas/não trib."), "VL_ISNT_ICMS");
    dbeVL_OUT_ICMS = ed(4, 1, QStringLiteral("ICMS outras"), "VL_OUT_ICMS");
    pnlFilhos = new QWidget(TshDados);
    pnlFilhos->setObjectName(QStringLiteral("pnlFilhos"));
    // The stretch factor 1 gives the panel the height left over by the editor rows.
    static_cast<QBoxLayout *>(TshDados->layout())->addWidget(pnlFilhos, 1);

    Padrao.ligaLookup(dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    Padrao.ligaLookup(dlcCOP, QStringLiteral("LookUpNOPICMSCFOPSaidas"));
    Padrao.registraLista(kModelosNfvc);
    // The partial values restrict the CFOP list; the framework's own putting back of the lists
    // of the forms shown in between must not outlive the batch form either.
    Padrao.registraLista(kCFOPNfvc);
}

TfrmLancNfvc::~TfrmLancNfvc()
{
    Padrao.restauraListas();
}

// The partial values are child 0 of the form; the grid, tab and button arrays are indexed with the
// same 0. Callers have to allow for a null or closed dataset.
TDataSet *TfrmLancNfvc::valoresParciais() const { return Itens.dtsItem[0].DataSet(); }

// Model and operation are shown but not typed. The lock is repeated after the base class has
// handled a new row, an alteration, a state change or the first show, so that it has the last word
// on these three controls.
void TfrmLancNfvc::travaControles()
{
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCOD_MOD, dlcCOD_MOD, dlcCOP})
        w->setEnabled(false);
}

void TfrmLancNfvc::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    // The base insert may not have taken place, so the defaults are written only into a row that
    // is really being inserted.
    if (ds && ds->State() == TDataSetState::dsInsert) {
        // With the model editors locked, this line is what gives the new batch its model.
        if (Padrao.codigo(41))
            ds->FieldByName(c372("COD_MOD")).setAsString(QStringLiteral("02"));
        // Proposes the period's first day; the date editor is not locked, so the user can change
        // it. An invalid start writes nothing.
        if (const QDate inicio = Padrao.inicioPeriodo(); inicio.isValid())
            ds->FieldByName(c372("DT_DOC")).setValue(FbValue(inicio));
    }
    travaControles();
}

void TfrmLancNfvc::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    travaControles();
}

void TfrmLancNfvc::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    Padrao.liberaLista(kModelosNfvc, dlcCOD_MOD, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
}

// There are three ways through. Outside an edit the base method decides alone; with partial values
// the totals are worked out and the batch saved; without them nothing is saved, and the user is
// asked whether to enter one.
void TfrmLancNfvc::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !Padrao.editando()) {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    // Either cast gives null for a missing dataset or another dataset type, and the batch then
    // takes the same path as one without partial values.
    auto *lote = dynamic_cast<TClientDataSet *>(ds);
    auto *filhos = dynamic_cast<TClientDataSet *>(valoresParciais());
    if (lote && filhos && filhos->Active() && !filhos->IsEmpty()) {
        // Runs before the base confirmation so that its results are in place when the batch is
        // saved.
        Padrao.dm().CalcularE050(*lote, *filhos);
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    // A yes leads to the first child tab and starts a new partial value there. A no leaves the
    // batch in edit, still unsaved.
    if (Padrao.perguntaSemValoresParciais()) {
        PgcPage->setCurrentWidget(TshDados);
        Itens.PgcFilhos->setCurrentIndex(0);
        Itens.BtnNovo01Click(Itens.BtnNovo[0]);
    }
}

void TfrmLancNfvc::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    travaControles();
}

void TfrmLancNfvc::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    // State 9 leaves the flag unset, so the columns are arranged at a later show instead.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c372("DT_DOC"), c372("NUM_DOC_INI"), c372("NUM_DOC_FIN"), c372("SER"), c372("VL_CONT"),
                                                   c372("VL_BC_ICMS"), c372("VL_ICMS"), c372("COP")});
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {c373("CFOP"), c373("VL_BC_ICMS_P"), c373("ALIQ_ICMS"), c373("VL_ICMS_P")});
    travaControles();
}

void TfrmLancNfvc::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    // A refused close keeps the lists as they are, since the form is still in use.
    if (e->isAccepted())
        Padrao.restauraListas();
}

// --- Partial value -----------------------------------------------------------------------------

TfrmLancNfvcValorParcial::TfrmLancNfvcValorParcial(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancNfvcValorParcial"));
    setWindowTitle(QStringLiteral("Valores Parciais"));
    resize(760, 400);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Object name and field suffix are given apart because some differ: dbeVlIcmsP edits
    // T373_VL_ICMS_P.
    const auto ed = [&](int l, int c, const QString &r, const char *nome, const char *sufixo) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QLatin1String(nome), c373(sufixo));
    };
    dbeCFOP = ed(0, 0, QStringLiteral("CFOP preponderante"), "dbeCFOP", "CFOP");
    dbeCFOP->setMaxLength(4);
    dlcCFOP = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCFOP"), c373("CFOP"), 2);
    dbeVL_CONT_P = ed(1, 0, QStringLiteral("Vl. contábil"), "dbeVL_CONT_P", "VL_CONT_P");
    dbeVlBcIcmsP = ed(1, 1, QStringLiteral("ICMS base cálc."), "dbeVlBcIcmsP", "VL_BC_ICMS_P");
    dbeAliqIcms = ed(1, 2, QStringLiteral("ICMS (alíq. %)"), "dbeAliqIcms", "ALIQ_ICMS");
    dbeVlIcmsP = ed(1, 3, QStringLiteral("ICMS"), "dbeVlIcmsP", "VL_ICMS_P");
    dbeVL_ISNT_ICMS_P = ed(2, 0, QStringLiteral("ICMS isentas/não trib."), "dbeVL_ISNT_ICMS_P", "VL_ISNT_ICMS_P");
    dbeVL_OUT_ICMS_P = ed(2, 1, QStringLiteral("ICMS outras"), "dbeVL_OUT_ICMS_P", "VL_OUT_ICMS_P");
    dbeIndImun = ed(3, 0, QStringLiteral("Imunidade"), "dbeIndImun", "IND_IMUN");
    dlcIndImun = entrada::lookup(p, f, TPosicao{3, 1}, QString(), QStringLiteral("dlcIndImun"), c373("IND_IMUN"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);

    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(dlcIndImun, QStringLiteral("LookUpInd_Imun"));
    Padrao.ligaChaveDigitada(dbeCFOP);
    // The CFOP list shows the exits of model "02" while the form lives, then goes back as it was.
    Padrao.registraLista(kCFOPNfvc);
    // The filter is applied here and not at the first show, so the list has to be registered just
    // before it or the narrowed rows would be the ones put back. Without pCombos the list stays
    // whole and the form still opens.
    if (TMemData *cfops = Padrao.lista(kCFOPNfvc); cfops && pCombos) {
        pCombos->FiltrarCFOPMDataSet(*cfops, 1, QStringLiteral("02"));
        Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    }
}

TfrmLancNfvcValorParcial::~TfrmLancNfvcValorParcial()
{
    Padrao.restauraListas();
}

// Closes every editor and opens six in an edit. The exempt and other values and the immunity
// indicator are not among them, so they are display only.
void TfrmLancNfvcValorParcial::configuraEditores()
{
    const bool edicao = Padrao.editando();
    for (TDBEdit *e : findChildren<TDBEdit *>())
        e->setEnabled(false);
    for (TDBLookupComboBox *c : findChildren<TDBLookupComboBox *>())
        c->setEnabled(false);
    if (edicao)
        for (QWidget *w : std::initializer_list<QWidget *>{dbeCFOP, dlcCFOP, dbeVlBcIcmsP, dbeAliqIcms, dbeVlIcmsP, dbeVL_CONT_P})
            w->setEnabled(true);
}

void TfrmLancNfvcValorParcial::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    configuraEditores();
}

void TfrmLancNfvcValorParcial::NavItemNovoClick()
{
    // The identification is opened ahead of the insert; a TavirError here is swallowed and does
    // not prevent the new partial value.
    if (!Padrao.dm().cdsIdentificacaoDM.Active()) {
        try {
            Padrao.dm().cdsIdentificacaoDM.Open();
        } catch (const TavirError &) {
        }
    }
    TDataSet *ds = DataSetEditado();
    // Skips the base insert when a row is already being inserted, and the test below stops if none
    // was started.
    if (!ds || ds->State() != TDataSetState::dsInsert)
        TFrmGenFormManEdit::NavItemNovoClick();
    if (!Padrao.editando())
        return;
    ds = DataSetEditado();
    ds->FieldByName(c373("IND_IMUN")).Clear();
    dbeIndImun->setEnabled(false);
    dlcIndImun->setEnabled(false);
    // The batch's date, else the period's first day (also when the batch's day has no row).
    const QDate inicio = Padrao.inicioPeriodo();
    // Starts from the period's first day and replaces it with the batch's date when there is one.
    // In a period starting on the 1st, a batch dated the 15th gives the 15th; a closed batch
    // dataset or a null date gives the 1st.
    QDate data = inicio;
    if (const TDataSet *lote = Padrao.dm().FindComponent(QStringLiteral("cdsLancNFVC")); lote && lote->Active())
        if (const TField *f = lote->FindField(c372("DT_DOC")); f && !f->IsNull())
            data = f->Value().toDate();
    // Needs the inserted row, since the CFOP field it is given belongs to it. The period's first
    // day is passed as well, as the second date to try.
    Padrao.aplicaCFOPDiario(data, c373("CFOP"), inicio);
    if (dbeCFOP->isEnabled() && isVisible())
        dbeCFOP->setFocus();
}

void TfrmLancNfvcValorParcial::NavItemAlterarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsEdit)
        TFrmGenFormManEdit::NavItemAlterarClick();
    if (!Padrao.editando())
        return;
    // Closes the editors that are not typed, whatever the base method did to them.
    for (QWidget *w : std::initializer_list<QWidget *>{dbeIndImun, dlcIndImun, dbeVL_ISNT_ICMS_P, dbeVL_OUT_ICMS_P})
        w->setEnabled(false);
    // Altering an existing row also empties its immunity indicator, so a value stored there
    // earlier is gone once the change is confirmed.
    DataSetEditado()->FieldByName(c373("IND_IMUN")).Clear();
    if (dbeCFOP->isEnabled() && isVisible())
        dbeCFOP->setFocus();
}

void TfrmLancNfvcValorParcial::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    // The CFOP filter is not repeated here because the constructor has already applied it; only
    // the columns and the editors remain to be set.
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c373("CFOP"), c373("VL_BC_ICMS_P"), c373("VL_ICMS_P")});
    configuraEditores();
}

void TfrmLancNfvcValorParcial::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // The restoring waits for an accepted close, as a form kept open still offers the model "02"
    // exits.
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
