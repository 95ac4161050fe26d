/*
 * Drives the form that edits one partial value through fields prefixed T371_, for both sides. The
 * constructor binds the editors and registers the CFOP and fuel lists before anything narrows
 * them; the first usable show then applies the CFOP filter. On the entry side AtIndPetr turns the
 * period's indicator and the CFOP into a rule kept in m_regra, which configuraEditores reads at
 * later state changes. The IPI editors get a separate check against the identification of the open
 * movement. An accepted close or the destructor puts the lists back.
 */
#include "forms/entry/frm_lanc_nf_valor_parcial.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>

namespace tavir {

namespace {

// Builds the full field name from its suffix: c371("IND_PETR") gives "T371_IND_PETR".
QString c371(const char *pSufixo) { return QStringLiteral("T371_") + QLatin1String(pSufixo); }

const QString kCFOP = QStringLiteral("mdtCFOP");
const QString kCombustivel = QStringLiteral("mdtIndOperCombustivel");

} // namespace

TfrmLancNfValorParcial::TfrmLancNfValorParcial(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos), m_saida(pSaida)
{
    using entrada::TPosicao;
    setObjectName(pSaida ? QStringLiteral("frmLancNfValorParcial_Saida") : QStringLiteral("frmLancNfValorParcial_Entrada"));
    setWindowTitle(QStringLiteral("Valores Parciais"));
    resize(760, 420);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Object name and field suffix are passed separately because they do not follow each other
    // here: dbeAliqIcms edits T371_ALIQ_ICMS.
    const auto ed = [&](int l, int c, const QString &r, const char *nome, const char *sufixo) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QLatin1String(nome), c371(sufixo));
    };
    dbeCFOP = ed(0, 0, QStringLiteral("CFOP"), "dbeCFOP", "CFOP");
    dbeCFOP->setMaxLength(4);
    dlcCFOP = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCFOP"), c371("CFOP"), 2);
    dbeVL_CONT_P = ed(1, 0, QStringLiteral("Vl. Contábil"), "dbeVL_CONT_P", "VL_CONT_P");
    dbeVlBcIcmsP = ed(1, 1, QStringLiteral("ICMS base cálc."), "dbeVlBcIcmsP", "VL_BC_ICMS_P");
    dbeAliqIcms = ed(1, 2, QStringLiteral("ICMS (alíq. %)"), "dbeAliqIcms", "ALIQ_ICMS");
    dbeVlIcmsP = ed(2, 0, QStringLiteral("ICMS"), "dbeVlIcmsP", "VL_ICMS_P");
    dbeVlIcmsP->setToolTip(QStringLiteral("Valor ICMS por CFOP e alíquota"));
    // Exists on the exit side alone; on entry the pointer stays null and loops over the editors
    // must test it. Its object name, dbeVlStBcIcmsP, differs from the member's name, which matters
    // to any search by name.
    if (pSaida)
        dbeVlBcStP = ed(2, 1, QStringLiteral("ICMS-ST base cálc."), "dbeVlStBcIcmsP", "VL_BC_ST_P");
    dbeVlIcmsStP = ed(2, 2, QStringLiteral("ICMS-ST"), "dbeVlIcmsStP", "VL_ICMS_ST_P");
    dbeVlBcIpiP = ed(3, 0, QStringLiteral("IPI base cálc."), "dbeVlBcIpiP", "VL_BC_IPI_P");
    dbeVlIpiP = ed(3, 1, QStringLiteral("IPI"), "dbeVlIpiP", "VL_IPI_P");
    dbeIndPetr = ed(4, 0, QStringLiteral("Combustíveis"), "dbeIndPetr", "IND_PETR");
    dlcIndPetr = entrada::lookup(p, f, TPosicao{4, 1}, QString(), QStringLiteral("dlcIndPetr"), c371("IND_PETR"), 2);
    dbeIndImun = ed(5, 0, QStringLiteral("Imunidade"), "dbeIndImun", "IND_IMUN");
    dbeIndImun->setToolTip(QStringLiteral(
        "Indicador da operação com livro, jornal, periódico ou com o papel destinado à impressão destes"));
    dlcIndImun = entrada::lookup(p, f, TPosicao{5, 1}, QString(), QStringLiteral("dlcIndImun"), c371("IND_IMUN"), 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);

    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(dlcIndPetr, QStringLiteral("LookUpIndOperCombustivel"));
    Padrao.ligaLookup(dlcIndImun, QStringLiteral("LookUpInd_Imun"));
    // The form restricts the CFOP and fuel lists: they go back as they are now when it goes.
    Padrao.registraLista(kCFOP);
    Padrao.registraLista(kCombustivel);
    Padrao.ligaChaveDigitada(dbeCFOP);
    // The fuel handlers are connected for the entry side only, though the fuel editors exist on
    // both sides.
    if (!pSaida) {
        connect(dbeCFOP, &QLineEdit::editingFinished, this, [this] { dbeCFOPExit(); });
        connect(dlcCFOP, &QComboBox::activated, this, [this](int) { AtIndPetr(); });
    }
}

TfrmLancNfValorParcial::~TfrmLancNfValorParcial()
{
    // Also covers destruction without an accepted close; otherwise it repeats the call made in
    // closeEvent.
    Padrao.restauraListas();
}

std::optional<int> TfrmLancNfValorParcial::indPetrPeriodo() const { return Padrao.indPetrPeriodo(); }

// Brings the field up to date with the editor, asks the rule, narrows the fuel codes and then sets
// the indicator and its editors. The order matters, since the rule reads the CFOP from the field
// and not from the screen.
void TfrmLancNfValorParcial::AtIndPetr()
{
    if (m_saida)
        return;
    TDataSet *ds = DataSetEditado();
    const bool edicao = Padrao.editando();
    // A CFOP typed but not yet in the field counts.
    const QString typed = dbeCFOP->text().trimmed();
    // Writing only a different, non-empty text avoids a needless field change. With "1102" stored
    // and "1653" typed, the rule sees 1653; with nothing typed it sees 1102.
    if (edicao && !typed.isEmpty() && Padrao.texto(c371("CFOP")) != typed) {
        try {
            ds->FieldByName(c371("CFOP")).setAsString(typed);
        } catch (...) {
            // A CFOP the field refuses stays in the editor; the rule reads what the field holds.
        }
    }
    // The answer is kept because configuraEditores uses it again without asking the rule.
    m_regra = lancamento::AtIndPetr(indPetrPeriodo(), Padrao.texto(c371("CFOP")));
    if (TMemData *comb = Padrao.lista(kCombustivel)) {
        lancamento::filtraCodigosCombustivel(*comb, m_regra.Codigos);
        Padrao.ligaLookup(dlcIndPetr, QStringLiteral("LookUpIndOperCombustivel"));
    }
    // The rule may demand a zero in browse state too, but the field is written only during an
    // edit.
    if (m_regra.ZeraIndicador && edicao)
        ds->FieldByName(c371("IND_PETR")).setAsString(QStringLiteral("0"));
    // Both conditions are needed: outside an edit the editors stay closed even when the rule would
    // open them.
    dbeIndPetr->setEnabled(edicao && m_regra.EditoresHabilitados);
    dlcIndPetr->setEnabled(edicao && m_regra.EditoresHabilitados);
}

void TfrmLancNfValorParcial::dbeCFOPExit()
{
    AtIndPetr();
    // Only an indicator that is present and equal to 0 forces the zero; an absent one compares
    // unequal and leaves the field to the rule.
    if (Padrao.editando() && indPetrPeriodo() == 0)
        DataSetEditado()->FieldByName(c371("IND_PETR")).setAsInteger(0);
}

// Closes the two IPI editors when the open movement's row has T101_IND_IPI equal to 1. A missing
// row, a missing field, a null or a TavirError leaves semIPI false, so the editors follow the edit
// state alone.
void TfrmLancNfValorParcial::regraIPI()
{
    TClientDataSet &ident = Padrao.dm().cdsIdentificacaoDM;
    bool semIPI = false;
    try {
        if (!ident.Active())
            ident.Open();
        // Locate positions the data module's own dataset, and the field is read from the row it
        // found. Other users of cdsIdentificacaoDM share that position.
        if (ident.Locate(QStringLiteral("T000_MOVIMENTO"), FbValue(Padrao.dm().MovimentoAberto())))
            if (const TField *f = ident.FindField(QStringLiteral("T101_IND_IPI")); f && !f->IsNull())
                semIPI = f->AsInteger() == 1;
    } catch (const TavirError &) {
        // Without the identification the IPI values stay open.
    }
    const bool edicao = Padrao.editando();
    dbeVlBcIpiP->setEnabled(edicao && !semIPI);
    dbeVlIpiP->setEnabled(edicao && !semIPI);
}

// Closes every editor, then opens the ones allowed in an edit. The immunity editors are in no
// enabling list and so stay closed, as do the fuel editors on the exit side.
void TfrmLancNfValorParcial::configuraEditores()
{
    const bool edicao = Padrao.editando();
    for (TDBEdit *e : findChildren<TDBEdit *>())
        e->setEnabled(false);
    for (TDBLookupComboBox *c : findChildren<TDBLookupComboBox *>())
        c->setEnabled(false);
    if (edicao) {
        // The list includes dbeVlBcStP, which is null on the entry side, hence the test inside the
        // loop.
        for (QWidget *w : std::initializer_list<QWidget *>{dbeCFOP, dlcCFOP, dbeVlBcIcmsP, dbeAliqIcms, dbeVlIcmsP, dbeVL_CONT_P,
                                                           dbeVlBcIpiP, dbeVlIcmsStP, dbeVlIpiP, dbeVlBcStP})
            if (w)
                w->setEnabled(true);
        if (!m_saida) {
            dbeIndPetr->setEnabled(m_regra.EditoresHabilitados);
            dlcIndPetr->setEnabled(m_regra.EditoresHabilitados);
        }
    }
    // Has to come last, because the loop above opens the IPI editors without looking at the
    // taxpayer's indicator.
    regraIPI();
}

void TfrmLancNfValorParcial::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    // Before the form is enabled or its dataset is open there is no state to follow.
    if (!flgEnabled || !ds || !ds->Active())
        return;
    configuraEditores();
}

void TfrmLancNfValorParcial::NavItemNovoClick()
{
    TDataSet *ds = DataSetEditado();
    // A dataset already inserting is not asked to insert again; the values below are still set for
    // it.
    if (!ds || ds->State() != TDataSetState::dsInsert)
        TFrmGenFormManEdit::NavItemNovoClick();
    if (!Padrao.editando())
        return;
    // A failed opening does not stop the new row: regraIPI tries again and, failing that, leaves
    // the IPI values open.
    if (!Padrao.dm().cdsIdentificacaoDM.Active()) {
        try {
            Padrao.dm().cdsIdentificacaoDM.Open();
        } catch (const TavirError &) {
        }
    }
    // Fetched again after the base insert, since the first pointer may have been null.
    ds = DataSetEditado();
    if (m_saida)
        ds->FieldByName(c371("IND_PETR")).Clear();
    // A new partial value starts without immunity indicator; it is never typed.
    ds->FieldByName(c371("IND_IMUN")).Clear();
    dbeIndImun->setEnabled(false);
    dlcIndImun->setEnabled(false);
    if (dbeCFOP->isEnabled() && isVisible())
        dbeCFOP->setFocus();
}

void TfrmLancNfValorParcial::NavItemAlterarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsEdit)
        TFrmGenFormManEdit::NavItemAlterarClick();
    // The immunity indicator is not typed here: an imported one is kept as it is.
    dbeIndImun->setEnabled(false);
    dlcIndImun->setEnabled(false);
    if (dbeCFOP->isEnabled() && isVisible())
        dbeCFOP->setFocus();
}

void TfrmLancNfValorParcial::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEdit::showEvent(e);
    // State 9 leaves m_mostrado false, so a later show can still do this set-up.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    if (TMemData *cfops = Padrao.lista(kCFOP); cfops && Padrao.combos()) {
        // The side is passed as 1 for exits and 0 for entries; the model is always "01" here.
        Padrao.combos()->FiltrarCFOPMDataSet(*cfops, m_saida ? 1 : 0, QStringLiteral("01"));
        Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    }
    // The search grid lists a partial value by its CFOP and values.
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c371("CFOP"), c371("VL_CONT_P"), c371("VL_ICMS_P")});
    // The rule runs first because configuraEditores reads m_regra to open or close the fuel
    // editors.
    AtIndPetr();
    configuraEditores();
}

void TfrmLancNfValorParcial::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // When the close is refused the form goes on working with its narrowed lists.
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
