/*
 * Edits one transport service document per record, for entries or exits according to a flag given
 * at construction. The constructor builds the editors and wires them; the first show narrows the
 * model and CFOP lists to the menu code's type and sets up the search columns. From then on the
 * dataset's state and data events drive which editors are enabled and what the descriptive boxes
 * show. New rows get their defaults after the base class has opened them, while side and operation
 * are written before the base class saves. The narrowed lists are registered with Padrao, which
 * restores them on close and on destruction.
 */
#include "forms/entry/frm_lanc_serv_transp.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_lancamento.h"
#include "forms/entry/editores_lancamento.h"
#include "platform/ui/dialogos.h"

#include <QCloseEvent>
#include <QEvent>
#include <QGroupBox>

namespace tavir {

namespace {

// The first and third names are the lists that the form narrows, so both are registered for
// restoring; the second is the lookup the model combo uses, bound again after each narrowing.
const QString kModelosTransporte = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");
const QString kLookUpModelosTransporte = QStringLiteral("LookUpModeloDocumentosFiscaisIcms");
const QString kCFOPTransporte = QStringLiteral("mdtCFOP");

// Builds the field name from its suffix: "COD_MOD" gives "T380_COD_MOD". Editors, defaults and the
// comparisons in the data event all go through it, so they agree on the spelling.
QString c380(const char *pSufixo) { return QStringLiteral("T380_") + QLatin1String(pSufixo); }

} // namespace

TfrmLancServTransp::TfrmLancServTransp(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_saida(pSaida)
{
    using entrada::TPosicao;
    setObjectName(pSaida ? QStringLiteral("frmLancServTransp_Saida") : QStringLiteral("frmLancServTransp_Entrada"));
    setWindowTitle(QStringLiteral("Serviço de Transporte"));
    resize(980, 640);
    TDataSource *f = &DtsGenerico;
    // The document's own fields stand in the group "Documento"; the rest on the page (whose grid
    // is made first, so that the page's editors find it and not the group's).
    entrada::grade(TshDados);
    GroupBox5 = new QGroupBox(QStringLiteral("Documento"), TshDados);
    GroupBox5->setObjectName(QStringLiteral("GroupBox5"));
    GroupBox5->installEventFilter(this);
    QWidget *p = GroupBox5;
    // The two helpers capture p by reference: reassigning p further down moves the following
    // editors from the group to the page without touching the calls.
    const auto ed = [&](int l, int c, const QString &r, const char *nome, const char *sufixo, TTipoEditor t = TTipoEditor::mascara,
                        int colunas = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QLatin1String(nome), c380(sufixo), t, colunas);
    };
    const auto lk = [&](int l, int c, const char *nome, const char *sufixo, const QString &r = {}, int colunas = 1) {
        return entrada::lookup(p, f, TPosicao{l, c}, r, QLatin1String(nome), c380(sufixo), colunas);
    };
    dbeCOD_MOD = ed(0, 0, QStringLiteral("Modelo"), "dbeCOD_MOD", "COD_MOD");
    dlcCOD_MOD = lk(0, 1, "dlcCOD_MOD", "COD_MOD");
    dbeSER = ed(0, 2, QStringLiteral("Série"), "dbeSER", "SER");
    dbeSUB = ed(0, 3, QStringLiteral("Subsérie"), "dbeSUB", "SUB");
    dbeSUB->setMaxLength(2);
    dbeNUM_DOC = ed(1, 0, QStringLiteral("Número"), "dbeNUM_DOC", "NUM_DOC");
    dbeCHV_CTE = ed(1, 1, QStringLiteral("Chave CT-e"), "dbeCHV_CTE", "CHV_CTE", TTipoEditor::mascara, 2);
    dbeCOD_SIT = ed(2, 0, QStringLiteral("Situação"), "dbeCOD_SIT", "COD_SIT");
    dlcCOD_SIT = lk(2, 1, "dlcCOD_SIT", "COD_SIT");
    dbeNUM_LCTO = ed(2, 2, QStringLiteral("Lçto. contábil"), "dbeNUM_LCTO", "NUM_LCTO");
    if (!pSaida) {
        // Only the entry side has a separate issue date. On exits dbdDT_EMIS stays null and DT_DOC
        // itself carries the issue date, so code shared by both sides must not use dbdDT_EMIS
        // unchecked.
        dbdDT_EMIS = ed(3, 0, QStringLiteral("Dt. emissão"), "dbdDT_EMIS", "DT_EMIS", TTipoEditor::data);
        dbdDT_DOC = ed(3, 1, QStringLiteral("Dt. entrada"), "dbdDT_DOC", "DT_DOC", TTipoEditor::data);
    } else {
        dbdDT_DOC = ed(3, 0, QStringLiteral("Dt. emissão"), "dbdDT_DOC", "DT_DOC", TTipoEditor::data);
    }
    dbeIND_PGTO = ed(3, 2, QStringLiteral("Pagamento (tipo)"), "dbeIND_PGTO", "IND_PGTO");
    dlcIND_PGTO = lk(3, 3, "dlcIND_PGTO", "IND_PGTO");
    // From here the editors belong to the page and no longer to the group, although the row
    // numbers simply go on.
    p = TshDados;
    dbeCFOP = ed(4, 0, QStringLiteral("CFOP"), "dbeCFOP", "CFOP");
    dbeCFOP->setMaxLength(4);
    dlcCFOP = lk(4, 1, "dlcCFOP", "CFOP", {}, 2);
    dlcCOP = lk(5, 0, "dlcCOP", "COP", QStringLiteral("Operação"), 2);
    dbeCOD_MUN_SERV = ed(6, 0, QStringLiteral("Local da prestação"), "dbeCOD_MUN_SERV", "COD_MUN_SERV", TTipoEditor::botao);
    txtCOD_MUN_SERV = entrada::caixa(p, TPosicao{6, 1}, QString(), QStringLiteral("txtCOD_MUN_SERV"), 3);
    dbeCOD_PART = ed(7, 0, QStringLiteral("Participante"), "dbeCOD_PART", "COD_PART", TTipoEditor::botao);
    Participante.txtNome = entrada::caixa(p, TPosicao{7, 1}, QString(), QStringLiteral("txtNome"), 3);
    Participante.txtCNPJ = entrada::caixa(p, TPosicao{8, 0}, QStringLiteral("CNPJ"), QStringLiteral("txtCNPJ"));
    Participante.txtCPF = entrada::caixa(p, TPosicao{8, 1}, QStringLiteral("CPF"), QStringLiteral("txtCPF"));
    Participante.txtIE = entrada::caixa(p, TPosicao{8, 2}, QStringLiteral("IE"), QStringLiteral("txtIE"));
    Participante.txtUF = entrada::caixa(p, TPosicao{8, 3}, QStringLiteral("UF"), QStringLiteral("txtUF"));
    dbeVL_CONT = ed(9, 0, QStringLiteral("Vl. contábil"), "dbeVL_CONT", "VL_CONT");
    dbeVL_BC_ICMS = ed(9, 1, QStringLiteral("ICMS base cálc."), "dbeVL_BC_ICMS", "VL_BC_ICMS");
    dbeALIQ_ICMS = ed(9, 2, QStringLiteral("ICMS (alíq. %)"), "dbeALIQ_ICMS", "ALIQ_ICMS");
    dbeVL_ICMS = ed(9, 3, QStringLiteral("ICMS"), "dbeVL_ICMS", "VL_ICMS");
    dbeVL_ICMS_ST = ed(10, 0, QStringLiteral("ICMS-ST"), "dbeVL_ICMS_ST", "VL_ICMS_ST");
    dbeVL_ISNT_ICMS = ed(10, 1, QStringLiteral("ICMS isentas/não trib."), "dbeVL_ISNT_ICMS", "VL_ISNT_ICMS");
    dbeVL_OUT_ICMS = ed(10, 2, QStringLiteral("ICMS outras"), "dbeVL_OUT_ICMS", "VL_OUT_ICMS");
    // The page's grid was made first, so the group is inserted at index 0 to stand above it. The
    // cast relies on the page having a box layout.
    static_cast<QBoxLayout *>(TshDados->layout())->insertWidget(0, GroupBox5);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);

    Padrao.ligaLookup(dlcCOD_MOD, kLookUpModelosTransporte);
    Padrao.ligaLookup(dlcCOD_SIT, QStringLiteral("LookUpSituacaoDocumento"));
    Padrao.ligaLookup(dlcIND_PGTO, QStringLiteral("LookUpIndPag"));
    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(dlcCOP, pSaida ? QStringLiteral("LookUpNOPICMSCFOPSaidas") : QStringLiteral("LookUpNOPICMSCFOPEntradas"));
    // The model and CFOP lists are restricted to the menu code's model while the form lives.
    Padrao.registraLista(kModelosTransporte);
    Padrao.registraLista(kCFOPTransporte);
    if (pCombos)
        pCombos->atualizaComboParticipante();
    // The participant's code is not typed: the selector bound below supplies it, and its callback
    // refreshes the name and registration boxes.
    dbeCOD_PART->setReadOnly(true);
    const auto companheiros = [this] { AtualizarCompanheiros(); };
    Padrao.ligaSeletor(dbeCOD_PART, 20, 2, QStringLiteral("T110_COD_PART"), {}, companheiros);
    Padrao.ligaSeletor(dbeCOD_MUN_SERV, 300, 2, QStringLiteral("CODMUNICIPIO"), {}, [this] {
        AtualizarCompanheiros();
        RestringirListas();
    });
    Padrao.ligaTeclaDelete(dbeCOD_PART, companheiros);
    Padrao.ligaTeclaDelete(dbeCOD_MUN_SERV, companheiros);
    for (TDBEdit *e : {dbeCOD_SIT, dbeIND_PGTO, dbeCOD_MUN_SERV, dbeCFOP})
        Padrao.ligaChaveDigitada(e);
    // A typed municipality code takes effect when the editor is left, as a selected one does
    // through the selector's callback; on this path only exits narrow the lists again.
    connect(dbeCOD_MUN_SERV, &QLineEdit::editingFinished, this, [this] {
        AtualizarCompanheiros();
        if (m_saida)
            RestringirListas();
    });
    // On entries the operation follows the CFOP both when it is typed and when it is picked in the
    // combo. Exits have no such link and look the operation up on saving; there it is the date
    // that matters, for the daily summary's CFOP. The textEdited signal comes from typing only, so
    // a date set by code does not pass through here.
    if (!pSaida) {
        connect(dbeCFOP, &QLineEdit::editingFinished, this, [this] { AtualizarCOP(); });
        connect(dlcCFOP, &QComboBox::activated, this, [this](int) { AtualizarCOP(); });
    } else {
        connect(dbdDT_DOC, &QLineEdit::textEdited, this, [this](const QString &) { dbdDT_DOCChange(); });
    }
}

TfrmLancServTransp::~TfrmLancServTransp()
{
    // Covers a form destroyed without an accepted close, which would otherwise leave the lists
    // narrowed for other users of them.
    Padrao.restauraListas();
}

bool TfrmLancServTransp::resumoDiario() const { return m_saida && Padrao.codigo(36); }

// Does nothing when the menu code has no transport type or there are no combos, so the lists then
// keep their rows. It is called on the first show and again after a municipality change.
void TfrmLancServTransp::RestringirListas()
{
    const auto t = tipo();
    if (!t || !Padrao.combos())
        return;
    if (TMemData *modelos = Padrao.lista(kModelosTransporte)) {
        // Filtering comes before the combo is linked again, here and for the CFOPs below, so that
        // the lookup is bound to the narrowed list.
        Padrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, t->Modelo);
        Padrao.ligaLookup(dlcCOD_MOD, kLookUpModelosTransporte);
    }
    if (TMemData *cfops = Padrao.lista(kCFOPTransporte)) {
        // The side goes as 1 for exits and 0 for entries, the same values that IND_OPER receives.
        Padrao.combos()->FiltrarCFOPMDataSet(*cfops, m_saida ? 1 : 0, t->Modelo);
        Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    }
}

// Runs only on entries in edit and with a CFOP present. The operation is searched in the
// registered CFOP list, so what RestringirListas left there decides what can be found.
void TfrmLancServTransp::AtualizarCOP()
{
    if (m_saida || !Padrao.editando())
        return;
    const QString cfop = Padrao.texto(c380("CFOP"));
    if (cfop.isEmpty())
        return;
    TDataSet *ds = DataSetEditado();
    ds->FieldByName(c380("IND_OPER")).setAsInteger(0);
    TMemData *cfops = Padrao.lista(kCFOPTransporte);
    // Both a missing list and a CFOP without a match give no value; a blank operation is also
    // ignored below, so the record's current one is not erased.
    const std::optional<QString> cop = cfops ? lancamento::copDoCFOP(*cfops, cfop) : std::nullopt;
    if (cop && !cop->trimmed().isEmpty())
        ds->FieldByName(c380("COP")).setAsString(cop->trimmed());
}

void TfrmLancServTransp::dbdDT_DOCChange()
{
    if (!resumoDiario())
        return;
    TDataSet *ds = DataSetEditado();
    // Accepts the key-setting state besides edit and insert, which is wider than the editing test
    // used by the other methods.
    if (!ds || !ds->Active() ||
        (ds->State() != TDataSetState::dsEdit && ds->State() != TDataSetState::dsInsert && ds->State() != TDataSetState::dsSetKey))
        return;
    const TField &data = ds->FieldByName(c380("DT_DOC"));
    // An empty date leaves the CFOP alone, since there is no day to look up in the daily table.
    if (!data.IsNull())
        Padrao.aplicaCFOPDiario(data.Value().toDate(), c380("CFOP"));
}

// The boxes are not bound to the dataset, so they show old descriptions until this runs. Any new
// path that changes either code has to end here, as the selectors, the cancel and the data event
// do.
void TfrmLancServTransp::AtualizarCompanheiros()
{
    Padrao.AtualizarDadosParticipantes(Padrao.texto(c380("COD_PART")), Participante);
    Padrao.AtualizarDescricaoMunicipio(Padrao.texto(c380("COD_MUN_SERV")), txtCOD_MUN_SERV);
}

// Reads the dataset's state and the record's model, so it must run after both are settled; the
// callers invoke it after the base class has acted and the defaults are written.
void TfrmLancServTransp::configuraControles()
{
    const bool edicao = Padrao.editando();
    // These stay disabled even in edit: the model comes from the menu code and the operation is
    // derived from the CFOP.
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCOD_MOD, dlcCOD_MOD, dlcCOP})
        w->setEnabled(false);
    // The rules below concern exits; on entries these editors remain as the framework left them.
    // With model "57" the key is open and so is the CFOP; with "18" both are closed.
    if (m_saida) {
        dbeCHV_CTE->setEnabled(edicao && Padrao.texto(c380("COD_MOD")) == QLatin1String("57"));
        // The summary's CFOP is the daily table's.
        const bool resumo = Padrao.texto(c380("COD_MOD")) == QLatin1String("18");
        dbeCFOP->setEnabled(edicao && !resumo);
        dlcCFOP->setEnabled(edicao && !resumo);
    }
    Padrao.pintaCaixas({txtCOD_MUN_SERV, Participante.txtNome, Participante.txtCNPJ, Participante.txtCPF, Participante.txtIE,
                        Participante.txtUF},
                       dlcCOD_MOD);
}

void TfrmLancServTransp::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    // The base class may have declined the new record, in which case there is nothing to fill in.
    if (!ds || !Padrao.editando())
        return;
    const auto t = tipo();
    // Dates and side are defaults for an inserted row only, so a record opened in any other state
    // keeps its own.
    if (ds->State() == TDataSetState::dsInsert) {
        // The period's first day is proposed; without a valid period the dates stay empty.
        if (const QDate inicio = Padrao.inicioPeriodo(); inicio.isValid()) {
            if (!m_saida)
                ds->FieldByName(c380("DT_EMIS")).setValue(FbValue(inicio));
            ds->FieldByName(c380("DT_DOC")).setValue(FbValue(inicio));
        }
        // A new row has its side from the start: one saved without its CFOP being left still
        // belongs to a ledger.
        ds->FieldByName(c380("IND_OPER")).setAsInteger(m_saida ? 1 : 0);
    }
    // Model and issuer are written outside the insert test, since they always follow the menu code
    // when it has a type.
    if (t) {
        ds->FieldByName(c380("COD_MOD")).setAsString(t->Modelo);
        ds->FieldByName(c380("IND_EMIT")).setAsInteger(t->Emitente);
    }
    // The date set above raises no typing event, so the daily CFOP has to be applied here
    // explicitly.
    if (resumoDiario())
        Padrao.aplicaCFOPDiario(Padrao.inicioPeriodo(), c380("CFOP"));
    configuraControles();
    AtualizarCompanheiros();
    // For model "18" the cursor goes to the situation, because the model editors before it are
    // disabled. A hidden or disabled editor is not given the focus.
    if (m_saida && Padrao.texto(c380("COD_MOD")) == QLatin1String("18") && dbeCOD_SIT->isEnabled() && isVisible())
        dbeCOD_SIT->setFocus();
}

void TfrmLancServTransp::NavItemAlterarClick()
{
    // The base class goes first because the enabling rules below depend on the dataset already
    // being in edit.
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    configuraControles();
    if (m_saida && Padrao.texto(c380("COD_MOD")) == QLatin1String("18") && dbeCOD_SIT->isEnabled() && isVisible())
        dbeCOD_SIT->setFocus();
}

void TfrmLancServTransp::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    Padrao.liberaLista(kModelosTransporte, dlcCOD_MOD, kLookUpModelosTransporte);
    // The cancelled edit may have changed the participant or the municipality, so the boxes are
    // read again from the restored codes.
    AtualizarCompanheiros();
}

// Everything derived must reach the record before the base class saves it, so that call comes
// last.
void TfrmLancServTransp::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (ds && Padrao.editando()) {
        // The side is written on each save, also for a record that is only being changed.
        ds->FieldByName(c380("IND_OPER")).setAsInteger(m_saida ? 1 : 0);
        // Entries already got their operation when the CFOP was left; on exits this is the point
        // where it is derived. Without CFOP, list or match the record keeps the one it has.
        if (m_saida) {
            const QString cfop = Padrao.texto(c380("CFOP"));
            TMemData *cfops = Padrao.lista(kCFOPTransporte);
            if (!cfop.isEmpty() && cfops)
                if (const std::optional<QString> cop = lancamento::copDoCFOP(*cfops, cfop))
                    ds->FieldByName(c380("COP")).setAsString(*cop);
        }
    }
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
}

void TfrmLancServTransp::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    // The base class handles the event first; an inactive dataset or a disabled form has no
    // editors to adjust.
    if (!flgEnabled || !ds || !ds->Active())
        return;
    configuraControles();
}

void TfrmLancServTransp::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    // No field means that the whole record may have changed, so it counts as a change of every
    // field tested below. Before the first show is complete the boxes are not refreshed; showEvent
    // does that itself.
    const QString nome = Field ? Field->FieldName().toUpper() : QString();
    if (m_mostrado && (!Field || nome == c380("COD_PART") || nome == c380("COD_MUN_SERV")))
        AtualizarCompanheiros();
    if (!Field || nome == c380("COD_MOD"))
        configuraControles();
}

void TfrmLancServTransp::showEvent(QShowEvent *e)
{
    // Taken before the base class runs, which can trigger events. When the dataset state is 9 the
    // method leaves without marking the form as shown, so the next show tries the setup again.
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    RestringirListas();
    // The model by its short name, the participant by its name, CNPJ, IE and UF, codes by their meaning.
    QStringList antes;
    // The search columns start with DT_EMIS, DT_DOC, NUM_DOC, SER on entries and with DT_DOC,
    // NUM_DOC, SER on exits.
    if (!m_saida)
        antes << c380("DT_EMIS");
    antes << c380("DT_DOC") << c380("NUM_DOC") << c380("SER");
    Padrao.colunasPesquisaDocumento(
        c380("COD_MOD"), antes, c380("COD_PART"),
        {{c380("COD_SIT"), QStringLiteral("Situação"), Padrao.significado(QStringLiteral("mdtSituacaoDocumento"), QStringLiteral("CODIGONUMERICO"))},
         {c380("VL_CONT"), {}, {}},
         {c380("VL_BC_ICMS"), {}, {}},
         {c380("VL_ICMS"), {}, {}},
         {c380("COP"), QStringLiteral("Operação"),
          Padrao.significado(m_saida ? QStringLiteral("mdtNOPICMSCFOPSaidas") : QStringLiteral("mdtNOPICMSCFOPEntradas"),
                             QStringLiteral("CODIGOALFA"))}});
    TPadraoLancamento::tituloColuna(DbgPesquisa, c380("DT_EMIS"), QStringLiteral("Dt. emissão"));
    // The same field has a different caption on each side, matching its editor's label.
    TPadraoLancamento::tituloColuna(DbgPesquisa, c380("DT_DOC"), m_saida ? QStringLiteral("Dt. emissão") : QStringLiteral("Dt. entrada"));
    configuraControles();
    AtualizarCompanheiros();
}

void TfrmLancServTransp::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    // The base class can refuse to close; the lists are given back only when the form is really
    // going away.
    if (e->isAccepted())
        Padrao.restauraListas();
}

void TfrmLancServTransp::GroupBox5DblClick()
{
    TDataSet *ds = DataSetEditado();
    ShowMessage(ds ? ds->Filter() : QString());
}

bool TfrmLancServTransp::eventFilter(QObject *o, QEvent *e)
{
    // A group box has no double-click signal, hence the event filter installed in the constructor.
    // Returning true ends the event's handling here.
    if (o == GroupBox5 && e->type() == QEvent::MouseButtonDblClick) {
        GroupBox5DblClick();
        return true;
    }
    return TFrmGenFormManEditOBS::eventFilter(o, e);
}

} // namespace tavir
