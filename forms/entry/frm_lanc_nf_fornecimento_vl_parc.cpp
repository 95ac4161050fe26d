/*
 * Drives the form that edits one partial value through fields prefixed T379_. The constructor
 * binds the editors to DtsGenerico and registers two lists it will narrow, CFOP and fuel codes.
 * The first usable show narrows the CFOP list by side and note model. On the entry side a CFOP
 * change then runs the fuel rule, whose answer stays in m_regra and narrows the fuel codes.
 * Dataset state changes decide which editors accept typing. The lists must be put back afterwards,
 * so both an accepted close and the destructor do it.
 */
#include "forms/entry/frm_lanc_nf_fornecimento_vl_parc.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_lancamento.h"
#include "forms/entry/editores_lancamento.h"

#include <QCloseEvent>

namespace tavir {

namespace {

// Builds the full field name from its suffix: c379("CFOP") gives "T379_CFOP".
QString c379(const char *pSufixo) { return QStringLiteral("T379_") + QLatin1String(pSufixo); }

const QString kCFOPFornecimento = QStringLiteral("mdtCFOP");
const QString kCombustivelFornecimento = QStringLiteral("mdtIndOperCombustivel");

} // namespace

// The fuel editors are created for the entry side alone and stay null on the exit side, so code
// touching them has to test m_saida first.
TfrmLancNFFornecimentoVlParc::TfrmLancNFFornecimentoVlParc(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos), m_saida(pSaida)
{
    using entrada::TPosicao;
    setObjectName(pSaida ? QStringLiteral("frmLancNFFornecimentoVlParc_Saida") : QStringLiteral("frmLancNFFornecimentoVlParc_Entrada"));
    setWindowTitle(QStringLiteral("Valores Parciais"));
    resize(760, 420);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // One suffix gives both names: "VL_CONT_P" makes the editor dbeVL_CONT_P on the field
    // T379_VL_CONT_P.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c379(sufixo));
    };
    dbeCFOP = ed(0, 0, QStringLiteral("CFOP"), "CFOP");
    dbeCFOP->setMaxLength(4);
    dlcCFOP = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCFOP"), c379("CFOP"), 2);
    dbeVL_CONT_P = ed(1, 0, QStringLiteral("Vl. contábil"), "VL_CONT_P");
    dbeVL_BC_ICMS_P = ed(1, 1, QStringLiteral("ICMS base cálc."), "VL_BC_ICMS_P");
    dbeALIQ_ICMS = ed(1, 2, QStringLiteral("ICMS (alíq. %)"), "ALIQ_ICMS");
    dbeVL_ICMS_P = ed(1, 3, QStringLiteral("ICMS"), "VL_ICMS_P");
    dbeVL_OP_ISS_P = ed(2, 0, QStringLiteral("Vl. op. ISS"), "VL_OP_ISS_P");
    dbeVL_ICMS_ST_P = ed(2, 1, QStringLiteral("ICMS-ST"), "VL_ICMS_ST_P");
    dbeVL_ISNT_ICMS_P = ed(2, 2, QStringLiteral("ICMS isentas/não trib."), "VL_ISNT_ICMS_P");
    dbeVL_OUT_ICMS_P = ed(2, 3, QStringLiteral("ICMS outras"), "VL_OUT_ICMS_P");
    if (!pSaida) {
        dbeIND_PETR = ed(3, 0, QStringLiteral("Operação c/ combustível"), "IND_PETR");
        dlcIND_PETR = entrada::lookup(p, f, TPosicao{3, 1}, QString(), QStringLiteral("dlcIND_PETR"), c379("IND_PETR"), 2);
    }
    // The cast is unchecked, so the data page must keep a box layout; the stretch pushes the rows
    // to the top.
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);

    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    // The CFOP and fuel lists are restricted while the form lives.
    Padrao.registraLista(kCFOPFornecimento);
    Padrao.registraLista(kCombustivelFornecimento);
    Padrao.ligaChaveDigitada(dbeCFOP);
    if (!pSaida) {
        Padrao.ligaLookup(dlcIND_PETR, QStringLiteral("LookUpIndOperCombustivel"));
        // A typed CFOP runs the fuel rule alone, while a choice in the list also goes through the
        // zeroing in dlcCFOPExit. The activated signal comes from user choices, not from
        // setCurrentIndex in code, so relinking the lookup does not start the handler again.
        connect(dbeCFOP, &QLineEdit::editingFinished, this, [this] { AtIndPetr(); });
        connect(dlcCFOP, &QComboBox::activated, this, [this](int) { dlcCFOPExit(); });
    }
}

TfrmLancNFFornecimentoVlParc::~TfrmLancNFFornecimentoVlParc()
{
    // Covers a form destroyed without an accepted close; after such a close this is a second call.
    Padrao.restauraListas();
}

// Works in a fixed order: the typed CFOP goes into the field, the rule reads the field, the fuel
// list is narrowed, and last the indicator and editors are emptied if the rule asks for it.
void TfrmLancNFFornecimentoVlParc::AtIndPetr()
{
    if (m_saida)
        return;
    TDataSet *ds = DataSetEditado();
    const bool edicao = Padrao.editando();
    const QString digitado = dbeCFOP->text().trimmed();
    // With "1102" in the field and "1653" typed, the field takes 1653 before the rule reads it. An
    // empty editor writes nothing, so the rule then sees the CFOP still in the field.
    if (edicao && !digitado.isEmpty() && Padrao.texto(c379("CFOP")) != digitado) {
        try {
            ds->FieldByName(c379("CFOP")).setAsString(digitado);
        } catch (...) {
            // A CFOP the field refuses stays in the editor; the rule reads what the field holds.
        }
    }
    m_regra = lancamento::AtIndPetrFornecimento(Padrao.indPetrPeriodo(), Padrao.texto(c379("CFOP")));
    if (TMemData *comb = Padrao.lista(kCombustivelFornecimento)) {
        lancamento::filtraCodigosCombustivel(*comb, m_regra.Codigos);
        Padrao.ligaLookup(dlcIND_PETR, QStringLiteral("LookUpIndOperCombustivel"));
    }
    // The field is touched only during an edit, while the editors below are emptied in browse
    // state too.
    if (m_regra.EsvaziaIndicador && edicao)
        ds->FieldByName(c379("IND_PETR")).Clear();
    if (m_regra.EsvaziaEditores) {
        dbeIND_PETR->clear();
        dlcIND_PETR->setCurrentIndex(-1);
    }
}

void TfrmLancNFFornecimentoVlParc::dlcCFOPExit()
{
    AtIndPetr();
    // The zero is written after the rule because the rule may have just cleared the field. A
    // period without an indicator compares unequal to 0 and writes nothing.
    if (Padrao.editando() && Padrao.indPetrPeriodo() == 0)
        DataSetEditado()->FieldByName(c379("IND_PETR")).setAsInteger(0);
}

// Everything is disabled first and a short list enabled again, so the ISS, ICMS-ST, exempt and
// other shares stay read-only even during an edit.
void TfrmLancNFFornecimentoVlParc::configuraEditores()
{
    const bool edicao = Padrao.editando();
    for (TDBEdit *e : findChildren<TDBEdit *>())
        e->setEnabled(false);
    for (TDBLookupComboBox *c : findChildren<TDBLookupComboBox *>())
        c->setEnabled(false);
    if (!edicao)
        return;
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCFOP, dlcCFOP, dbeVL_BC_ICMS_P, dbeALIQ_ICMS, dbeVL_ICMS_P, dbeVL_CONT_P})
        w->setEnabled(true);
    if (!m_saida) {
        // The fuel editors are typed unless the period has no fuel operations.
        const bool combustivel = Padrao.indPetrPeriodo() != 0;
        dbeIND_PETR->setEnabled(combustivel);
        dlcIND_PETR->setEnabled(combustivel);
    }
}

void TfrmLancNFFornecimentoVlParc::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    configuraEditores();
    // The exit side has no fuel editors, so the indicator is emptied whenever an edit or insert
    // begins.
    if (m_saida && Padrao.editando())
        ds->FieldByName(c379("IND_PETR")).Clear();
    // Only a null value is filled, which keeps an amount already present in the new row.
    if (ds->State() == TDataSetState::dsInsert && ds->FieldByName(c379("VL_CONT_P")).IsNull())
        ds->FieldByName(c379("VL_CONT_P")).setAsInteger(0);
}

void TfrmLancNFFornecimentoVlParc::NavItemNovoClick()
{
    TDataSet *ds = DataSetEditado();
    // The base insert is skipped when the dataset is already inserting, so one request does not
    // start a second row. The editing test below covers an insert that did not begin.
    if (!ds || ds->State() != TDataSetState::dsInsert)
        TFrmGenFormManEdit::NavItemNovoClick();
    if (!Padrao.editando())
        return;
    ds = DataSetEditado();
    if (!m_saida && Padrao.indPetrPeriodo() == 0) {
        dbeIND_PETR->setEnabled(false);
        dlcIND_PETR->setEnabled(false);
        ds->FieldByName(c379("IND_PETR")).setAsInteger(0);
    }
    ds->FieldByName(c379("VL_CONT_P")).setAsInteger(0);
    if (dbeCFOP->isEnabled() && isVisible())
        dbeCFOP->setFocus();
}

void TfrmLancNFFornecimentoVlParc::NavItemAlterarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsEdit)
        TFrmGenFormManEdit::NavItemAlterarClick();
    if (dbeCFOP->isEnabled() && isVisible())
        dbeCFOP->setFocus();
}

void TfrmLancNFFornecimentoVlParc::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEdit::showEvent(e);
    // In state 9 the flag stays false, so the set-up is left for a later show.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    if (TMemData *cfops = Padrao.lista(kCFOPFornecimento); cfops && Padrao.combos()) {
        Padrao.combos()->FiltrarCFOPMDataSet(*cfops, m_saida ? 1 : 0, lancamento::modeloCFOPFornecimento(Padrao.codigoMenu()));
        Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    }
    TPadraoLancamento::mostraColunas(DbgPesquisa, {c379("CFOP"), c379("VL_CONT_P"), c379("VL_ICMS_P")});
    AtIndPetr();
    configuraEditores();
}

void TfrmLancNFFornecimentoVlParc::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // A refused close leaves the form open and still in need of its narrowed lists.
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
