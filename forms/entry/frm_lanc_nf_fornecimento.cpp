/*
 * Edits one supply note (T378_ fields) with its partial values (T379_ rows), for entries or exits
 * as m_saida says. The constructor lays out and wires the editors, and the first show adds what
 * depends on tipo(): the consumption class lookup and the model filter. Entries have their two
 * dates compared when an editor is left and again on confirming, while on exits a change of
 * consumption class can set the document number. The totals are calculated on confirming, just
 * before the check that an operation and a partial value exist. Lists narrowed while the form
 * lives are put back on close or destruction.
 */
#include "forms/entry/frm_lanc_nf_fornecimento.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "platform/ui/dialogos.h"

#include <QCloseEvent>
#include <QPushButton>
#include <QTabWidget>

namespace tavir {

namespace {

const QString kModelosFornecimento = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");
// Used for the first binding, after the filter and on release, so that the model combo is bound to
// the same lookup each time.
const QString kLookUpModelosFornecimento = QStringLiteral("LookUpModeloDocumentosFiscaisIcms");

QString c378(const char *pSufixo) { return QStringLiteral("T378_") + QLatin1String(pSufixo); }

// A missing field and a null one both give an invalid QDate, so the date comparisons need no null
// checks of their own.
QDate dataDoCampo(const TField *f) { return f && !f->IsNull() ? f->Value().toDate() : QDate(); }

} // namespace

// The DT_EMIS editor is created for entries only. dlcCOD_CONS is placed here but gets its list in
// showEvent, because that list depends on tipo().
TfrmLancNFFornecimento::TfrmLancNFFornecimento(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_saida(pSaida)
{
    using entrada::TPosicao;
    setObjectName(pSaida ? QStringLiteral("frmLancNFFornecimento_Saida") : QStringLiteral("frmLancNFFornecimento_Entrada"));
    setWindowTitle(QStringLiteral("Nota Fiscal de Fornecimento"));
    resize(980, 700);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // One suffix gives both names: "SER" creates dbeSER bound to T378_SER. Renaming a suffix
    // therefore changes the object name and the field together.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo, TTipoEditor t = TTipoEditor::mascara, int colunas = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c378(sufixo), t, colunas);
    };
    const auto lk = [&](int l, int c, const char *sufixo, const QString &r = {}, int colunas = 1) {
        return entrada::lookup(p, f, TPosicao{l, c}, r, QStringLiteral("dlc") + QLatin1String(sufixo), c378(sufixo), colunas);
    };
    dbeCOD_MOD = ed(0, 0, QStringLiteral("Modelo"), "COD_MOD");
    dlcCOD_MOD = lk(0, 1, "COD_MOD");
    dbeSER = ed(0, 2, QStringLiteral("Série"), "SER");
    dbeSUB = ed(0, 3, QStringLiteral("Subsérie"), "SUB");
    dbeCOD_CONS = ed(1, 0, QStringLiteral("Classe consumo"), "COD_CONS");
    dlcCOD_CONS = lk(1, 1, "COD_CONS");
    dbeNUM_DOC = ed(1, 2, QStringLiteral("Número"), "NUM_DOC");
    dbeQTD_DOC = ed(2, 0, QStringLiteral("Qtd. documentos"), "QTD_DOC");
    dbeQTD_CANC = ed(2, 1, QStringLiteral("Qtd. cancelados"), "QTD_CANC");
    dbeCOD_SIT = ed(2, 2, QStringLiteral("Situação"), "COD_SIT");
    dlcCOD_SIT = lk(2, 3, "COD_SIT");
    dbeNUM_LCTO = ed(3, 0, QStringLiteral("Lçto. contábil"), "NUM_LCTO");
    // Exits have a single date, DT_DOC, shown under the emission caption, so there is no pair of
    // dates to compare on that side.
    if (!pSaida) {
        dbeDT_EMIS = ed(3, 1, QStringLiteral("Dt. emissão"), "DT_EMIS", TTipoEditor::data);
        dbeDT_DOC = ed(3, 2, QStringLiteral("Dt. entrada"), "DT_DOC", TTipoEditor::data);
    } else {
        dbeDT_DOC = ed(3, 1, QStringLiteral("Dt. emissão"), "DT_DOC", TTipoEditor::data);
    }
    dlcCOP = lk(4, 0, "COP", QStringLiteral("Operação"), 2);
    dbeCOD_MUN_SERV = ed(5, 0, QStringLiteral("Local da prestação"), "COD_MUN_SERV", TTipoEditor::botao);
    // Like the participant's boxes, this one has no data source and is filled by
    // AtualizarCompanheiros.
    txtCOD_MUN_SERV = entrada::caixa(p, TPosicao{5, 1}, QString(), QStringLiteral("txtCOD_MUN_SERV"), 3);
    dbeCOD_PART = ed(6, 0, QStringLiteral("Participante"), "COD_PART", TTipoEditor::botao);
    Participante.txtNome = entrada::caixa(p, TPosicao{6, 1}, QString(), QStringLiteral("txtNome"), 3);
    Participante.txtCNPJ = entrada::caixa(p, TPosicao{7, 0}, QStringLiteral("CNPJ"), QStringLiteral("txtCNPJ"));
    Participante.txtCPF = entrada::caixa(p, TPosicao{7, 1}, QStringLiteral("CPF"), QStringLiteral("txtCPF"));
    Participante.txtIE = entrada::caixa(p, TPosicao{7, 2}, QStringLiteral("IE"), QStringLiteral("txtIE"));
    Participante.txtUF = entrada::caixa(p, TPosicao{7, 3}, QStringLiteral("UF"), QStringLiteral("txtUF"));
    dbeVL_CONT = ed(8, 0, QStringLiteral("Vl. contábil"), "VL_CONT");
    dbeVL_OP_ISS = ed(8, 1, QStringLiteral("Vl. op. ISS"), "VL_OP_ISS");
    dbeVL_BC_ICMS = ed(8, 2, QStringLiteral("ICMS base cálc."), "VL_BC_ICMS");
    dbeVL_ICMS = ed(8, 3, QStringLiteral("ICMS"), "VL_ICMS");
    dbeVL_ICMS_ST = ed(9, 0, QStringLiteral("ICMS-ST"), "VL_ICMS_ST");
    dbeVL_ICMS_ST->setToolTip(QStringLiteral("Valor da original da substituição tributária levado a crédito/débito"));
    dbeVL_ISNT_ICMS = ed(9, 1, QStringLiteral("ICMS isentas/não trib."), "VL_ISNT_ICMS");
    dbeVL_OUT_ICMS = ed(9, 2, QStringLiteral("ICMS outras"), "VL_OUT_ICMS");
    pnlFilhos = new QWidget(TshDados);
    pnlFilhos->setObjectName(QStringLiteral("pnlFilhos"));
    // The cast is unchecked and requires the page to have a box layout.
    static_cast<QBoxLayout *>(TshDados->layout())->addWidget(pnlFilhos, 1);

    Padrao.ligaLookup(dlcCOD_MOD, kLookUpModelosFornecimento);
    Padrao.ligaLookup(dlcCOD_SIT, QStringLiteral("LookUpSituacaoDocumento"));
    Padrao.ligaLookup(dlcCOP, pSaida ? QStringLiteral("LookUpNOPICMSCFOPSaidas") : QStringLiteral("LookUpNOPICMSCFOPEntradas"));
    // The model list is restricted to the menu code's model while the form lives.
    Padrao.registraLista(kModelosFornecimento);
    // The partial values restrict the CFOP and fuel lists; the framework's own putting back of the
    // lists of the forms shown in between must not outlive the note form either.
    Padrao.registraLista(QStringLiteral("mdtCFOP"));
    Padrao.registraLista(QStringLiteral("mdtIndOperCombustivel"));
    if (pCombos)
        pCombos->atualizaComboParticipante();
    // Only the participant is closed to typing. The municipality can be typed or picked, which is
    // why it also appears among the typed keys below.
    dbeCOD_PART->setReadOnly(true);
    const auto companheiros = [this] { AtualizarCompanheiros(); };
    Padrao.ligaSeletor(dbeCOD_PART, 20, 2, QStringLiteral("T110_COD_PART"), {}, companheiros);
    Padrao.ligaSeletor(dbeCOD_MUN_SERV, 300, 2, QStringLiteral("CODMUNICIPIO"), {}, companheiros);
    Padrao.ligaTeclaDelete(dbeCOD_PART, companheiros);
    Padrao.ligaTeclaDelete(dbeCOD_MUN_SERV, companheiros);
    for (TDBEdit *e : {dbeCOD_SIT, dbeCOD_MUN_SERV, dbeCOD_CONS})
        Padrao.ligaChaveDigitada(e);
    // A typed municipality does not pass through the selector's callback, so its description is
    // refreshed when the editor is left.
    connect(dbeCOD_MUN_SERV, &QLineEdit::editingFinished, this, companheiros);
    if (!pSaida) {
        // Each editor passes itself, so the warning is worded for the date just typed and the
        // focus goes back to it.
        connect(dbeDT_DOC, &QLineEdit::editingFinished, this, [this] { verificaDatas(dbeDT_DOC); });
        connect(dbeDT_EMIS, &QLineEdit::editingFinished, this, [this] { verificaDatas(dbeDT_EMIS); });
    } else {
        // textEdited and activated fire on the user's action and not when the program sets a
        // value, so moving between rows does not renumber a stored note.
        connect(dbeCOD_CONS, &QLineEdit::textEdited, this, [this](const QString &t) { classeConsumoAlterada(t); });
        connect(dlcCOD_CONS, &QComboBox::activated, this, [this](int) { classeConsumoAlterada(dlcCOD_CONS->valor().toString()); });
    }
}

// Covers a form destroyed without being closed; after an accepted close the lists are put back a
// second time.
TfrmLancNFFornecimento::~TfrmLancNFFornecimento()
{
    Padrao.restauraListas();
}

TDataSet *TfrmLancNFFornecimento::valoresParciais() const { return Itens.dtsItem[0].DataSet(); }

// Returns true when there is nothing to object to, which includes exits and browsing. Emission on
// the 10th with entry on the 8th brings the warning and false, while equal dates are accepted. It
// only warns: the editors' handlers ignore the result, and NavItemConfirmarClick is what holds
// back the save.
bool TfrmLancNFFornecimento::verificaDatas(TDBEdit *pEditor)
{
    if (m_saida || !Padrao.editando())
        return true;
    if (!lancamento::entradaAntesDaEmissao(dataDoCampo(Padrao.campo(c378("DT_EMIS"))), dataDoCampo(Padrao.campo(c378("DT_DOC")))))
        return true;
    const QString texto = pEditor == dbeDT_EMIS
                              ? QStringLiteral("A data de emissão deve ser menor ou igual a data de entrada.\r\nFavor concertar a data.")
                              : QStringLiteral("A data de entrada deve ser maior ou igual a data de emissão.\r\nFavor concertar a data.");
    MessageBox(this, texto, QString(), TIconeMensagem::Aviso, TBotoesMensagem::Ok);
    if (pEditor && isVisible())
        pEditor->setFocus();
    return false;
}

// The number depends on the menu code as well as the class. When the pair gives none, the number
// already in the note stays. The test is for presence and not for value, so a result of 0 would be
// written.
void TfrmLancNFFornecimento::classeConsumoAlterada(const QString &pClasse)
{
    if (!m_saida || !Padrao.editando())
        return;
    if (const std::optional<int> numero = lancamento::numeroDaClasseConsumo(Padrao.codigoMenu(), pClasse))
        DataSetEditado()->FieldByName(c378("NUM_DOC")).setAsInteger(*numero);
}

void TfrmLancNFFornecimento::AtualizarCompanheiros()
{
    Padrao.AtualizarDadosParticipantes(Padrao.texto(c378("COD_PART")), Participante);
    Padrao.AtualizarDescricaoMunicipio(Padrao.texto(c378("COD_MUN_SERV")), txtCOD_MUN_SERV);
}

// The model and operation stay locked in every state. VL_OP_ISS follows edit mode on entries, and
// on exits it keeps the state the base class gave it.
void TfrmLancNFFornecimento::configuraControles()
{
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCOD_MOD, dlcCOD_MOD, dlcCOP})
        w->setEnabled(false);
    if (!m_saida)
        dbeVL_OP_ISS->setEnabled(Padrao.editando());
    Padrao.pintaCaixas({txtCOD_MUN_SERV, Participante.txtNome, Participante.txtCNPJ, Participante.txtCPF, Participante.txtIE,
                        Participante.txtUF},
                       dlcCOD_MOD);
}

// After this the list stays whole, because showEvent narrows it only once.
void TfrmLancNFFornecimento::liberaModelos()
{
    Padrao.liberaLista(kModelosFornecimento, dlcCOD_MOD, kLookUpModelosFornecimento);
}

// The period's first day is written only to a row being inserted, so a note already in edit keeps
// its dates. The fields after that are set whenever the form is editing.
void TfrmLancNFFornecimento::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    if (!ds || !Padrao.editando())
        return;
    const auto t = tipo();
    if (ds->State() == TDataSetState::dsInsert) {
        if (const QDate inicio = Padrao.inicioPeriodo(); inicio.isValid()) {
            if (!m_saida)
                ds->FieldByName(c378("DT_EMIS")).setValue(FbValue(inicio));
            ds->FieldByName(c378("DT_DOC")).setValue(FbValue(inicio));
        }
    }
    // Operation and issuer are opposites here: an entry gets 0 and 1, an exit 1 and 0.
    ds->FieldByName(c378("IND_OPER")).setAsInteger(m_saida ? 1 : 0);
    ds->FieldByName(c378("IND_EMIT")).setAsInteger(m_saida ? 0 : 1);
    if (!m_saida)
        ds->FieldByName(c378("QTD_DOC")).setAsInteger(1);
    // Without a type for the menu code the model is left as the row has it.
    if (t)
        ds->FieldByName(c378("COD_MOD")).setAsString(t->Modelo);
    configuraControles();
    // The focus is moved for entries only; on exits it stays where the base class left it.
    if (!m_saida && dbeCOD_SIT->isEnabled() && isVisible())
        dbeCOD_SIT->setFocus();
}

void TfrmLancNFFornecimento::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    configuraControles();
    // isVisible() speaks for the form and not for the page, so the current page is tested too
    // before the focus goes to an editor on TshDados.
    if (!m_saida && PgcPage->currentWidget() == TshDados && dbeCOD_SIT->isEnabled() && isVisible())
        dbeCOD_SIT->setFocus();
}

// The boxes are refilled last because the codes may have gone back to their earlier values.
void TfrmLancNFFornecimento::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    liberaModelos();
    AtualizarCompanheiros();
}

// The steps run in order: dates, totals, completeness. A failed date check returns before anything
// is calculated, and the note stays in edit.
void TfrmLancNFFornecimento::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !Padrao.editando()) {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    // Tested again on the fields themselves, since the warning shown on leaving an editor does not
    // stop the user from going on.
    if (!m_saida && lancamento::entradaAntesDaEmissao(dataDoCampo(Padrao.campo(c378("DT_EMIS"))), dataDoCampo(Padrao.campo(c378("DT_DOC"))))) {
        MessageBox(this, QStringLiteral("A data de entrada deve ser maior ou igual a data de emissão.\r\nFavor concertar a(s) data(s)."),
                   QString(), TIconeMensagem::Aviso, TBotoesMensagem::Ok);
        return;
    }
    auto *doc = dynamic_cast<TClientDataSet *>(ds);
    auto *filhos = dynamic_cast<TClientDataSet *>(valoresParciais());
    // Runs before the emptiness check, so the totals are also recalculated for a note whose
    // partial values were all deleted.
    if (doc && filhos && filhos->Active())
        Padrao.dm().CalcularE100(*doc, *filhos);
    if (!Padrao.texto(c378("COP")).isEmpty() && filhos && filhos->Active() && !filhos->IsEmpty()) {
        // The operation side is written again just before saving, so the stored value matches the
        // form's side even for an altered note.
        ds->FieldByName(c378("IND_OPER")).setAsInteger(m_saida ? 1 : 0);
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    // On agreement the first child tab is opened and a new partial value started. The note is not
    // saved here; the user confirms again, and that pass calculates the totals.
    if (Padrao.perguntaSemValoresParciais()) {
        PgcPage->setCurrentWidget(TshDados);
        Itens.PgcFilhos->setCurrentIndex(0);
        Itens.BtnNovo01Click(Itens.BtnNovo[0]);
    }
}

// Only the locks are renewed here; the boxes follow the row through dtsGenericoDataChange.
void TfrmLancNFFornecimento::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    configuraControles();
}

// A null Field stands for the whole row. Otherwise only the two codes behind the boxes cause a
// refresh, which spares the searches on every other edit.
void TfrmLancNFFornecimento::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    const QString nome = Field ? Field->FieldName().toUpper() : QString();
    if (!Field || nome == c378("COD_PART") || nome == c378("COD_MUN_SERV"))
        AtualizarCompanheiros();
}

// One-time setup. If EstadoDataSet() is 9 the flag stays unset and the next show does the work.
void TfrmLancNFFornecimento::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    const auto t = tipo();
    if (t && !t->LookUpClasse.isEmpty())
        Padrao.ligaLookup(dlcCOD_CONS, t->LookUpClasse);
    // Filters only when the type, the list and the combos are all present, then binds the lookup
    // again so the combo is set up on the narrowed list.
    if (TMemData *modelos = Padrao.lista(kModelosFornecimento); t && modelos && Padrao.combos()) {
        Padrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, t->Modelo);
        Padrao.ligaLookup(dlcCOD_MOD, kLookUpModelosFornecimento);
    }
    QStringList pesquisa{c378("COD_MOD"), c378("COD_CONS")};
    // The emission date is listed for entries only, since exits do not show that field.
    if (!m_saida)
        pesquisa << c378("DT_EMIS");
    pesquisa << c378("DT_DOC") << c378("NUM_DOC") << c378("SER") << c378("COD_SIT") << c378("COD_PART") << c378("VL_CONT")
             << c378("VL_BC_ICMS") << c378("VL_ICMS") << c378("COP");
    TPadraoLancamento::mostraColunas(DbgPesquisa, pesquisa);
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0], {QStringLiteral("T379_CFOP"), QStringLiteral("T379_VL_BC_ICMS_P"),
                                                                  QStringLiteral("T379_ALIQ_ICMS"), QStringLiteral("T379_VL_ICMS_P")});
    configuraControles();
    AtualizarCompanheiros();
}

// Waits for the base class: a refused close leaves the form open with its lists still narrowed.
void TfrmLancNFFornecimento::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
