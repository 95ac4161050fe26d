/*
 * Edits one fiscal note (T370_ fields) together with its partial values (T371_ rows), for the
 * entry or the exit side as m_saida says. The constructor places the data-bound editors, lookups
 * and selectors and takes over the child buttons; the Nav methods then wrap the framework's own
 * actions with defaults, locks and checks. A change made through the child buttons runs
 * AtualizarCOP and then CalcularTotais, so the note follows its rows. Confirming recalculates once
 * more and saves only a note with an operation and a partial value. The model list is registered
 * at construction, narrowed at the first show and put back on close or destruction.
 */
#include "forms/entry/frm_lanc_nf.h"

#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "database/datamodules/trabalho_sql.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QTableView>
#include <QPushButton>
#include <QTabWidget>

namespace tavir {

namespace {

// The same key has to be used to register, filter and release the list, otherwise the narrowed
// list is not the one put back.
const QString kModelos = QStringLiteral("mdtEspeciesDocumentosFiscaisIcms");
// Builds a field name from its suffix: "COP" gives "T370_COP".
QString c370(const char *pSufixo) { return QStringLiteral("T370_") + QLatin1String(pSufixo); }

} // namespace

// The side is fixed here for the life of the form. For exits dbdDT_EMIS stays null, so code that
// touches that editor has to check m_saida first. pCombos may be null, and then the participant
// combo is not refreshed.
TfrmLancNF::TfrmLancNF(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos), m_saida(pSaida)
{
    using entrada::TPosicao;
    setObjectName(pSaida ? QStringLiteral("frmLancNF_Saida") : QStringLiteral("frmLancNF_Entrada"));
    setWindowTitle(QStringLiteral("Nota Fiscal"));
    resize(980, 700);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Without an explicit name the editor is called "dbe" plus the suffix: "VL_CONT" gives
    // dbeVL_CONT, bound to T370_VL_CONT. The captures are by reference, so this helper must not
    // outlive the constructor.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo, const char *nome = nullptr, int colunas = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, r, nome ? QLatin1String(nome) : QStringLiteral("dbe") + QLatin1String(sufixo),
                               c370(sufixo), TTipoEditor::mascara, colunas);
    };
    // The lookup is bound to the same field as the code editor beside it, so dbeModelo and
    // dlcModelo are two views of T370_COD_MOD.
    const auto lk = [&](int l, int c, const char *sufixo, const char *nome) {
        return entrada::lookup(p, f, TPosicao{l, c}, QString(), QLatin1String(nome), c370(sufixo));
    };
    dbeModelo = ed(0, 0, QStringLiteral("Modelo"), "COD_MOD", "dbeModelo");
    dlcModelo = lk(0, 1, "COD_MOD", "dlcModelo");
    dbeSER = ed(0, 2, QStringLiteral("Série"), "SER", "dbeSER");
    dbeNUM_DOC = ed(0, 3, QStringLiteral("Número"), "NUM_DOC", "dbeNUM_DOC");
    dbeCOD_SIT = ed(1, 0, QStringLiteral("Situação"), "COD_SIT", "dbeCOD_SIT");
    dlcCOD_SIT = lk(1, 1, "COD_SIT", "dlcCOD_SIT");
    dbeNUM_LCTO = ed(1, 2, QStringLiteral("Lçto. contábil"), "NUM_LCTO", "dbeNUM_LCTO");
    // Entries show two dates. Exits show only DT_DOC, captioned as the emission date, and their
    // DT_EMIS is cleared on confirming.
    if (!pSaida) {
        dbdDT_EMIS = entrada::editor(p, f, TPosicao{2, 0}, QStringLiteral("Dt. emissão"), QStringLiteral("dbdDT_EMIS"), c370("DT_EMIS"),
                                     TTipoEditor::data);
        dbdDT_DOC = entrada::editor(p, f, TPosicao{2, 1}, QStringLiteral("Dt. entrada"), QStringLiteral("dbdDT_DOC"), c370("DT_DOC"),
                                    TTipoEditor::data);
    } else {
        dbdDT_DOC = entrada::editor(p, f, TPosicao{2, 0}, QStringLiteral("Dt. emissão"), QStringLiteral("dbdDT_DOC"), c370("DT_DOC"),
                                    TTipoEditor::data);
    }
    dbeIND_PGTO = ed(2, 2, QStringLiteral("Pagamento (tipo)"), "IND_PGTO", "dbeIND_PGTO");
    dlcIND_PGTO = lk(2, 3, "IND_PGTO", "dlcIND_PGTO");
    // The key spans columns 0 and 1, which is why the operation beside it starts at column 2.
    dbeCHV_NFE = ed(3, 0, QStringLiteral("Chave NF-e"), "CHV_NFE", "dbeCHV_NFE", 2);
    dlcCOP = entrada::lookup(p, f, TPosicao{3, 2}, QStringLiteral("Operação"), QStringLiteral("dlcCOP"), c370("COP"), 2);
    dbeCOD_NAT = entrada::editor(p, f, TPosicao{4, 0}, QStringLiteral("Natureza"), QStringLiteral("dbeCOD_NAT"), c370("COD_NAT"),
                                 TTipoEditor::botao);
    // This box and the participant's boxes get no data source, so they change only when
    // AtualizarCompanheiros refills them.
    txtCOd_NAT = entrada::caixa(p, TPosicao{4, 1}, QString(), QStringLiteral("txtCOd_NAT"), 3);
    dbeCOD_PART = entrada::editor(p, f, TPosicao{5, 0}, QStringLiteral("Participante"), QStringLiteral("dbeCOD_PART"),
                                  c370("COD_PART"), TTipoEditor::botao);
    Participante.txtNome = entrada::caixa(p, TPosicao{5, 1}, QString(), QStringLiteral("txtNome"), 3);
    Participante.txtCNPJ = entrada::caixa(p, TPosicao{6, 0}, QStringLiteral("CNPJ"), QStringLiteral("txtCNPJ"));
    Participante.txtCPF = entrada::caixa(p, TPosicao{6, 1}, QStringLiteral("CPF"), QStringLiteral("txtCPF"));
    Participante.txtIE = entrada::caixa(p, TPosicao{6, 2}, QStringLiteral("IE"), QStringLiteral("txtIE"));
    Participante.txtUF = entrada::caixa(p, TPosicao{6, 3}, QStringLiteral("UF"), QStringLiteral("txtUF"));
    dbeVL_CONT = ed(7, 0, QStringLiteral("Vl. contábil"), "VL_CONT");
    dbeVL_OP_ISS = ed(7, 1, QStringLiteral("Vl. op. ISS"), "VL_OP_ISS");
    dbeVL_BC_ICMS = ed(7, 2, QStringLiteral("ICMS base cálc."), "VL_BC_ICMS");
    dbeVL_ICMS = ed(7, 3, QStringLiteral("ICMS"), "VL_ICMS");
    dbeVL_ICMS_ST = ed(8, 0, QStringLiteral("ICMS-ST"), "VL_ICMS_ST");
    dbeVL_ST_E = ed(8, 1, QStringLiteral("ICMS-ST creditado"), "VL_ST_E");
    dbeVL_ST_S = ed(8, 2, QStringLiteral("ICMS-ST debitado"), "VL_ST_S");
    dbeVL_AT = ed(8, 3, QStringLiteral("ICMS-AT"), "VL_AT");
    dbeVL_ISNT_ICMS = ed(9, 0, QStringLiteral("ICMS isentas/não trib."), "VL_ISNT_ICMS");
    dbeVL_OUT_ICMS = ed(9, 1, QStringLiteral("ICMS outras"), "VL_OUT_ICMS");
    dbeVL_BC_IPI = ed(9, 2, QStringLiteral("IPI base cálc."), "VL_BC_IPI");
    dbeVL_IPI = ed(9, 3, QStringLiteral("IPI"), "VL_IPI");
    dbeVL_ISNT_IPI = ed(10, 0, QStringLiteral("IPI isentas/não trib."), "VL_ISNT_IPI");
    dbeVL_OUT_IPI = ed(10, 1, QStringLiteral("IPI outras"), "VL_OUT_IPI");
    // The partial values sit under the note's fields.
    pnlFilhos = new QWidget(TshDados);
    pnlFilhos->setObjectName(QStringLiteral("pnlFilhos"));
    // The cast is unchecked: the page's layout has to be a box layout. Stretch 1 gives the panel
    // the space the fields leave over.
    static_cast<QBoxLayout *>(TshDados->layout())->addWidget(pnlFilhos, 1);

    Padrao.ligaLookup(dlcModelo, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    Padrao.ligaLookup(dlcCOD_SIT, QStringLiteral("LookUpSituacaoDocumento"));
    Padrao.ligaLookup(dlcIND_PGTO, QStringLiteral("LookUpIndPag"));
    Padrao.ligaLookup(dlcCOP, pSaida ? QStringLiteral("LookUpNOPICMSCFOPSaidas") : QStringLiteral("LookUpNOPICMSCFOPEntradas"));
    // The form restricts the model list: it goes back as it is now when the form goes.
    Padrao.registraLista(kModelos);
    if (pCombos)
        pCombos->atualizaComboParticipante();
    // Participant and nature cannot be typed. Their codes come from the selectors or are removed
    // with the Delete key, and both ways call companheiros so that the boxes keep up with the
    // code.
    dbeCOD_NAT->setReadOnly(true);
    dbeCOD_PART->setReadOnly(true);
    const auto companheiros = [this] { AtualizarCompanheiros(); };
    Padrao.ligaSeletor(dbeCOD_PART, 20, 2, QStringLiteral("T110_COD_PART"), {}, companheiros);
    // The operation is read inside the lambda, when the selector asks for it, so the nature is
    // chosen for the note's current operation and not for the one at construction.
    Padrao.ligaSeletor(
        dbeCOD_NAT, 22, 3, QStringLiteral("T115_COD_NAT"), [this] { return QStringList{Padrao.texto(c370("COP"))}; }, companheiros);
    Padrao.ligaTeclaDelete(dbeCOD_PART, companheiros);
    Padrao.ligaTeclaDelete(dbeCOD_NAT, companheiros);
    for (TDBEdit *e : {dbeCOD_SIT, dbeIND_PGTO})
        Padrao.ligaChaveDigitada(e);
    // These amounts are typed by the user and the totals depend on them. editingFinished
    // recalculates when the editor is left or Enter is pressed, not at each keystroke, and
    // CalcularTotais ignores it outside edit mode.
    for (TDBEdit *e : {dbeVL_CONT, dbeVL_OP_ISS, dbeVL_ISNT_ICMS, dbeVL_OUT_ICMS, dbeVL_ISNT_IPI, dbeVL_OUT_IPI})
        connect(e, &QLineEdit::editingFinished, this, [this] { CalcularTotais(); });
    // textChanged also fires when the program sets the text, so the key editor follows the model
    // at once. The rule "editing and model 55" is repeated in configuraControles and
    // dtsGenericoDataChange, and the three places have to agree.
    connect(dbeModelo, &QLineEdit::textChanged, this, [this](const QString &t) { dbeCHV_NFE->setEnabled(Padrao.editando() && t.trimmed() == QLatin1String("55")); });
    // The child buttons recompute the note after the framework's work.
    QPushButton *novo = Itens.BtnNovo[0], *alterar = Itens.BtnAlterar[0], *excluir = Itens.BtnExcluir[0];
    // Drops every clicked connection from these buttons to this form before the form's own
    // handlers are connected. If the framework's connection stayed, one click would run its work
    // twice, since the new handlers call it themselves.
    for (QPushButton *b : {novo, alterar, excluir})
        disconnect(b, &QPushButton::clicked, this, nullptr);
    connect(novo, &QPushButton::clicked, this, [this] { BtnNovo01Click(); });
    connect(alterar, &QPushButton::clicked, this, [this] { BtnAlterar01Click(); });
    connect(excluir, &QPushButton::clicked, this, [this] { BtnExcluir01Click(); });
}

// A form can be destroyed without a close event, so the lists are put back here too. After an
// accepted close this is the second call for the same form.
TfrmLancNF::~TfrmLancNF()
{
    Padrao.restauraListas();
}

// A menu code with a fraction must not pass for its whole part: 34.5 truncates to 34, differs from
// 34.0 and gives an empty model. Empty means that no default model is written and the model list
// is not narrowed.
QString TfrmLancNF::modeloDoCodigo() const
{
    const int c = int(Padrao.codigoMenu());
    if (Padrao.codigoMenu() != double(c))
        return {};
    // Codes 169, 170 and 171 give a model for entries only, while 183 gives "55" on both sides.
    switch (c) {
    case 34: case 166: case 40: return QStringLiteral("01");
    case 169: return m_saida ? QString() : QStringLiteral("04");
    case 170: case 171: return m_saida ? QString() : QStringLiteral("55");
    case 183: return QStringLiteral("55");
    default: return {};
    }
}

// Returns -1 for exits because NavItemNovoClick writes their issuer itself. Entry codes such as 40
// and 183 give a model but no issuer, so IND_EMIT is left as the new row has it.
int TfrmLancNF::emitenteDoCodigo() const
{
    if (m_saida)
        return -1;
    if (Padrao.codigo(34) || Padrao.codigo(170))
        return 0;
    if (Padrao.codigo(166) || Padrao.codigo(171) || Padrao.codigo(169))
        return 1;
    return -1;
}

// Asks the first child tab's data source at each call instead of keeping a pointer, so a dataset
// attached later is still found.
TDataSet *TfrmLancNF::valoresParciais() const { return Itens.dtsItem[0].DataSet(); }

// Leaves the list whole when the code gives no model or when the list or the combos are absent.
// The lookup is bound again after filtering so that dlcModelo is set up on the narrowed list.
void TfrmLancNF::restringeModelos()
{
    const QString modelo = modeloDoCodigo();
    TMemData *modelos = Padrao.lista(kModelos);
    if (modelo.isEmpty() || !modelos || !Padrao.combos())
        return;
    Padrao.combos()->FiltrarCodigoAlfaMDataSet(*modelos, modelo);
    Padrao.ligaLookup(dlcModelo, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
}

// Has to run after the base class has handled a state change, so that the form's locks have the
// last word. The model, operation, nature and calculated amounts stay disabled even while editing.
void TfrmLancNF::configuraControles()
{
    const bool edicao = Padrao.editando();
    dbeCHV_NFE->setEnabled(edicao && Padrao.texto(c370("COD_MOD")) == QLatin1String("55"));
    // The element type is spelled out because the list mixes edits and combos, and a plain braced
    // list of different pointer types would not compile.
    for (QWidget *w : std::initializer_list<QWidget *>{dbeModelo, dlcModelo, dlcCOP, dbeVL_BC_ICMS, dbeVL_ICMS, dbeVL_ICMS_ST,
                                                       dbeVL_BC_IPI, dbeVL_IPI, dbeCOD_NAT})
        w->setEnabled(false);
    if (m_saida)
        txtCOd_NAT->setEnabled(false);
    Padrao.pintaCaixas({txtCOd_NAT, Participante.txtNome, Participante.txtCNPJ, Participante.txtCPF, Participante.txtIE,
                        Participante.txtUF},
                       dlcModelo);
}

// Reads the codes from the row's fields, so it has to be called whenever the row or one of the two
// codes changes.
void TfrmLancNF::AtualizarCompanheiros()
{
    Padrao.AtualizarDadosParticipantes(Padrao.texto(c370("COD_PART")), Participante);
    Padrao.AtualizarDescricaoNatureza(Padrao.texto(c370("COD_NAT")), txtCOd_NAT);
}

// The casts also cover a null dataset. Outside edit mode nothing is calculated, because the row
// could not take the new values.
void TfrmLancNF::CalcularTotais()
{
    auto *doc = dynamic_cast<TClientDataSet *>(DataSetEditado());
    auto *filhos = dynamic_cast<TClientDataSet *>(valoresParciais());
    if (!doc || !filhos || !Padrao.editando())
        return;
    Padrao.dm().CalcularE020(*doc, filhos, true);
}

// The boxes are refilled last: the operation's update is handed the nature field too, and
// refilling earlier could show the previous nature's description.
void TfrmLancNF::AtualizarCOP()
{
    if (TDataSet *doc = DataSetEditado())
        Padrao.AtualizarCOP(*doc, valoresParciais(), c370("COP"), c370("COD_NAT"), QStringLiteral("T371_CFOP"));
    AtualizarCompanheiros();
}

// The framework's work comes first because the next two steps read the child rows; run earlier,
// they would work on the rows as they were before. NavItemConfirmarClick also calls this to start
// the missing partial value.
void TfrmLancNF::BtnNovo01Click()
{
    Itens.BtnNovo01Click(Itens.BtnNovo[0]);
    AtualizarCOP();
    CalcularTotais();
}

// An altered row can change both the CFOP that the operation depends on and the amounts behind the
// totals, so both are worked out again.
void TfrmLancNF::BtnAlterar01Click()
{
    Itens.BtnAlterar01Click(Itens.BtnAlterar[0]);
    AtualizarCOP();
    CalcularTotais();
}

// Deleting the first row makes another one decide the operation, and deleting the last leaves
// none, so both steps are needed here as well.
void TfrmLancNF::BtnExcluir01Click()
{
    Itens.BtnExcluir01Click();
    AtualizarCOP();
    CalcularTotais();
}

// The defaults are written only if the base class really put the dataset in insert mode, so a row
// that was not newly started is not overwritten with them.
void TfrmLancNF::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    if (ds && ds->State() == TDataSetState::dsInsert) {
        // The defaults of the menu code and the open period's first day.
        if (const int emitente = emitenteDoCodigo(); emitente >= 0)
            ds->FieldByName(c370("IND_EMIT")).setAsInteger(emitente);
        if (const QString modelo = modeloDoCodigo(); !modelo.isEmpty())
            ds->FieldByName(c370("COD_MOD")).setAsString(modelo);
        const TContextoAplicacao *ctx = Padrao.dm().ContextoAplicacao();
        // Without a valid period start the dates are left alone. With a period starting on 1
        // March, an entry gets 1 March in both dates and an exit only in DT_DOC.
        if (ctx && ctx->DadosMovimento().Data_Inicial.isValid()) {
            const QDate inicio = ctx->DadosMovimento().Data_Inicial;
            if (!m_saida)
                ds->FieldByName(c370("DT_EMIS")).setValue(FbValue(inicio));
            ds->FieldByName(c370("DT_DOC")).setValue(FbValue(inicio));
        }
    }
    // Exits get operation 1 and issuer 0 whatever the menu code. Entries get their operation 0
    // only on confirming.
    if (m_saida && Padrao.editando()) {
        ds->FieldByName(c370("IND_OPER")).setAsInteger(1);
        ds->FieldByName(c370("IND_EMIT")).setAsInteger(0);
    }
    configuraControles();
    // The model editors before it are locked, so the situation takes the focus, unless it is
    // disabled or the form is hidden.
    if (dbeCOD_SIT->isEnabled() && isVisible())
        dbeCOD_SIT->setFocus();
}

// No defaults are written here: an existing note keeps its model, issuer and dates.
void TfrmLancNF::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    configuraControles();
    if (dbeCOD_SIT->isEnabled() && isVisible())
        dbeCOD_SIT->setFocus();
}

void TfrmLancNF::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    // The model editors are locked: the whole list is shown for the rest of the form's life.
    Padrao.liberaLista(kModelos, dlcModelo, QStringLiteral("LookUpModeloDocumentosFiscaisIcms"));
    // Cancelling can change the row's codes back, and the unbound boxes would otherwise keep
    // showing the abandoned ones.
    AtualizarCompanheiros();
}

// Outside edit mode the base class decides alone. While editing, a complete note is saved, and an
// incomplete one leads to a question and stays unsaved.
void TfrmLancNF::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !Padrao.editando()) {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    // Calculated before the save so that the stored totals match the partial values as they now
    // stand.
    CalcularTotais();
    TDataSet *filhos = valoresParciais();
    // Both parts are required: a note with one partial value but an empty T370_COP goes to the
    // question below as well.
    if (!Padrao.texto(c370("COP")).isEmpty() && filhos && filhos->Active() && !filhos->IsEmpty()) {
        if (m_saida) {
            ds->FieldByName(c370("IND_OPER")).setAsInteger(1);
            ds->FieldByName(c370("IND_EMIT")).setAsInteger(0);
            ds->FieldByName(c370("DT_EMIS")).Clear();
        } else {
            ds->FieldByName(c370("IND_OPER")).setAsInteger(0);
        }
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    if (Padrao.perguntaSemValoresParciais()) {
        // Both pages are brought to the front first, because the new partial value belongs to
        // child tab 0, the one whose buttons this form handles.
        PgcPage->setCurrentWidget(TshDados);
        Itens.PgcFilhos->setCurrentIndex(0);
        BtnNovo01Click();
    }
}

// The event can come with no dataset or with a closed one, and then no field is read.
void TfrmLancNF::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    configuraControles();
    AtualizarCompanheiros();
}

// A null Field is taken as a change of the whole row, so everything that depends on it is
// refreshed. Names are compared in upper case because c370 builds them that way.
void TfrmLancNF::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    dbeCOD_NAT->setEnabled(false);
    // The companions follow the row and the two keys; other fields leave them as they are.
    const QString nome = Field ? Field->FieldName().toUpper() : QString();
    if (!Field || nome == c370("COD_PART") || nome == c370("COD_NAT"))
        AtualizarCompanheiros();
    if (!Field || nome == c370("COD_MOD"))
        dbeCHV_NFE->setEnabled(Padrao.editando() && Padrao.texto(c370("COD_MOD")) == QLatin1String("55"));
}

// The setup runs once. A show that leaves early because EstadoDataSet() is 9 does not set
// m_mostrado, so the next show tries again.
void TfrmLancNF::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // Done here and not in the constructor because it calls the virtual modeloDoCodigo, and a
    // constructor would not reach a derived class's override.
    restringeModelos();
    // The search grid: the model by its short name, the participant by its name, CNPJ, IE and UF,
    // between the note's dates, number and situation and its values.
    QStringList antes = m_saida ? QStringList{c370("DT_DOC")} : QStringList{c370("DT_EMIS"), c370("DT_DOC")};
    antes << c370("NUM_DOC") << c370("SER") << c370("COD_SIT");
    QList<TColunaPesquisa> depois{{c370("VL_CONT"), {}, {}}, {c370("VL_BC_ICMS"), {}, {}}, {c370("VL_ICMS"), {}, {}}};
    // Only the exit grid adds the IPI base and tax; the operation stays the last column on both
    // sides.
    if (m_saida)
        depois << TColunaPesquisa{c370("VL_BC_IPI"), {}, {}} << TColunaPesquisa{c370("VL_IPI"), {}, {}};
    depois << TColunaPesquisa{c370("COP"), {}, {}};
    Padrao.colunasPesquisaDocumento(c370("COD_MOD"), antes, c370("COD_PART"), depois);
    TPadraoLancamento::tituloColuna(DbgPesquisa, c370("DT_EMIS"), QStringLiteral("Dt. emissão"));
    TPadraoLancamento::tituloColuna(DbgPesquisa, c370("DT_DOC"), m_saida ? QStringLiteral("Dt. emissão") : QStringLiteral("Dt. entrada"));
    // The partial values' grid shows the value's summary.
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {QStringLiteral("T371_CFOP"), QStringLiteral("T371_VL_CONT_P"), QStringLiteral("T371_VL_BC_ICMS_P"),
                                      QStringLiteral("T371_ALIQ_ICMS"), QStringLiteral("T371_VL_ICMS_P"),
                                      QStringLiteral("T371_VL_BC_ST_P"), QStringLiteral("T371_VL_ICMS_ST_P"),
                                      QStringLiteral("T371_VL_BC_IPI_P"), QStringLiteral("T371_VL_IPI_P")});
    // The first paint's setup.
    configuraControles();
    AtualizarCompanheiros();
}

QString TfrmLancNF::siglaModelo(const QString &pCodigo) const
{
    return Padrao.siglaModelo(pCodigo);
}

QString TfrmLancNF::participante(const QString &pCodigo, int pQual) const
{
    return Padrao.participante(pCodigo, pQual);
}

// The base class decides first. If the close is refused, the form stays open and still needs its
// narrowed list.
void TfrmLancNF::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        Padrao.restauraListas();
}

} // namespace tavir
