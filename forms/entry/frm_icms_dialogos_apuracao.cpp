/*
 * Runs the two dialogs that edit a single adjustment (fields T386_) or a single obligation (fields
 * T387_) of the apuração. The form that opens a dialog leaves limits, titles and kind in a shared
 * settings object, TConfigDialogoAjuste or TConfigDialogoObrigacao, which the dialog reads when it
 * is shown, painted and confirmed. The constructors build the bound editors and lookups; leaving
 * or changing a code field then narrows a lookup list and presets the field that depends on it.
 * Confirming goes through a rule function that may return a refusal text: the text is shown and
 * the base class, which does the saving, is not called. The settings have to be filled before the
 * dialog is shown, since titles and tabs are set on the first show alone.
 */
#include "forms/entry/frm_icms_dialogos_apuracao.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "platform/dataset/field.h"
#include "platform/ui/dialogos.h"

#include <QGroupBox>
#include <QLabel>

namespace tavir {

using namespace apuracao;

namespace {

// Shows a refusal with just an Ok button; the caller must still return to stop the operation.
void recusa(QWidget *pPai, const QString &pTexto)
{
    MessageBox(pPai, pTexto, tituloPadrao(TIconeMensagem::Erro), TIconeMensagem::Erro, TBotoesMensagem::Ok);
}

// True while the row is being changed or inserted; a null dataset counts as not editing, so
// callers can pass DataSetEditado() unchecked.
bool emEdicao(const TDataSet *pDs)
{
    return pDs && (pDs->State() == TDataSetState::dsEdit || pDs->State() == TDataSetState::dsInsert);
}

//! Keeps in the list only the rows whose pCampo is among pCodigos (all rows when pCodigos is empty).
void restringe(TMemData *pLista, const QString &pCampo, const QStringList &pCodigos, bool pExceto = false)
{
    // A list that is missing or closed is left as it is, so the lookup then offers whatever it
    // had.
    if (!pLista || !pLista->Active())
        return;
    // The earlier restriction goes first, otherwise the loop would walk only the rows it had left
    // and successive codes could only shrink the list.
    pLista->LimparFiltroProgramado();
    if (pCodigos.isEmpty())
        return;
    // The chosen rows are collected by record id while the filter is still off, so the loop sees
    // the whole list; the filter is switched on after it. Controls are disabled meanwhile so the
    // lookups don't follow the cursor.
    pLista->setProgramado(true);
    pLista->DisableControls();
    // pExceto turns the test round. With the codes {DV} and pExceto true, the row DV gives true !=
    // true and is dropped, while SP gives false != true and is kept.
    for (pLista->First(); !pLista->Eof(); pLista->Next())
        if (pCodigos.contains(pLista->FieldByName(pCampo).AsString()) != pExceto)
            pLista->AdicionaRegistro(pLista->RecIdCorrente());
    pLista->setFiltered(true);
    pLista->First();
    pLista->EnableControls();
}

} // namespace

// --- Adjustment dialog -------------------------------------------------------------------------

TfrmICMSAjusteApuracao::TfrmICMSAjusteApuracao(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    // Builds the editors on the data page and connects the two UF handlers. The lambdas prefix
    // each field name with T386_, so "VL_AJ" binds to T386_VL_AJ.
    setObjectName(QStringLiteral("frmICMSAjusteApuracao"));
    setWindowTitle(QStringLiteral("Valores"));
    // The UFs are restricted on a view of the list: the apuração's that opened this, or its own.
    Padrao.registraLista(QStringLiteral("mdtUF"));
    resize(720, 380);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    const auto ed = [&](int l, int c, const char *rotulo, const char *campo, const char *nome) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(rotulo), QLatin1String(nome), QStringLiteral("T386_") + QLatin1String(campo));
    };
    const auto lk = [&](int l, int c, const char *campo, const char *nome, int colunas = 1) {
        return entrada::lookup(p, f, TPosicao{l, c}, QString(), QLatin1String(nome), QStringLiteral("T386_") + QLatin1String(campo), colunas);
    };
    dbeCOD_AJ = ed(0, 0, "Ajuste", "COD_AJ", "dbeCOD_AJ");
    dlcCOD_AJ = lk(0, 1, "COD_AJ", "dlcCOD_AJ", 3);
    dbeUF_AJ = ed(1, 0, "UF", "UF_AJ", "dbeUF_AJ");
    dlcUF_AJ = lk(1, 1, "UF_AJ", "dlcUF_AJ");
    dbeVL_AJ = ed(2, 0, "Valor", "VL_AJ", "dbeVL_AJ");
    dbeNUM_DA = ed(2, 1, "Núm. DAE", "NUM_DA", "dbeNUM_DA");
    dlcIND_AP = entrada::lookup(p, f, TPosicao{3, 0}, QStringLiteral("Sub-apuração"), QStringLiteral("dlcIND_AP"), QStringLiteral("T386_IND_AP"), 2);
    dlcIND_PROC = entrada::lookup(p, f, TPosicao{4, 0}, QStringLiteral("Origem do processo"), QStringLiteral("dlcIND_PROC"),
                                  QStringLiteral("T386_IND_PROC"), 2);
    dbeNUM_PROC = ed(4, 2, "Processo", "NUM_PROC", "dbeNUM_PROC");
    dbeDESCR_PROC = ed(5, 0, "Descrição", "DESCR_PROC", "dbeDESCR_PROC");
    Padrao.ligaLookup(dlcCOD_AJ, QStringLiteral("LookUpAjusteApuracaoICMS"));
    Padrao.ligaLookup(dlcUF_AJ, QStringLiteral("LookUpUF"));
    // The UF starts locked until RegraUF has seen a code. The flag lives in the shared settings,
    // so a value left by an earlier dialog has to be overwritten here.
    TConfigDialogoAjuste::instancia().UFEditavel = false;
    // textChanged also fires when the text is set by code, so the UF rule follows a code picked in
    // the lookup or loaded with the row, not just typing.
    connect(dbeCOD_AJ, &QLineEdit::textChanged, this, [this] { RegraUF(); });
    connect(dbeUF_AJ, &QLineEdit::editingFinished, this, [this] { dbeUF_AJExit(); });
}

TfrmICMSAjusteApuracao::~TfrmICMSAjusteApuracao() = default;

// The work after the base call is done once, on the first show; later shows, such as after a
// restore, leave the caption and the UF as they are.
void TfrmICMSAjusteApuracao::showEvent(QShowEvent *e)
{
    TFrmGenFormManEdit::showEvent(e);
    if (m_mostrado)
        return;
    m_mostrado = true;
    const QString titulo = TConfigDialogoAjuste::instancia().TituloAjuste;
    // The caption is found through its buddy, the code editor, because no pointer to the label is
    // kept. A blank title in the settings leaves "Ajuste".
    for (QLabel *r : TshDados->findChildren<QLabel *>())
        if (r->buddy() == dbeCOD_AJ && !titulo.trimmed().isEmpty())
            r->setText(titulo);
    RegraUF();
}

// Brings the UF controls in line with the shared flag at each repaint, which also undoes an
// enabling done elsewhere. The comparison matters: setEnabled schedules another repaint, so
// calling it without a change could keep the form repainting.
void TfrmICMSAjusteApuracao::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEdit::paintEvent(e);
    const bool uf = TConfigDialogoAjuste::instancia().UFEditavel;
    if (dbeUF_AJ->isEnabled() != uf) {
        dbeUF_AJ->setEnabled(uf);
        dlcUF_AJ->setEnabled(uf);
    }
}

// Asks regraUF what the typed code means for the UF and applies the answer to the list, the field,
// the controls and the focus. Nothing happens outside editing or with an empty code, so browsing
// rows doesn't change them.
void TfrmICMSAjusteApuracao::RegraUF()
{
    TDataSet *ds = DataSetEditado();
    // The editor's text is used, not the field, because this runs at each keystroke, when the
    // field may not hold the new code yet.
    const QString codigo = dbeCOD_AJ->text().trimmed();
    if (!emEdicao(ds) || codigo.isEmpty())
        return;
    TField *uf = ds->FindField(QStringLiteral("T386_UF_AJ"));
    if (!uf)
        return;
    const TRegraUF r = regraUF(codigo, uf->IsNull() ? QString() : uf->AsString().trimmed());
    TMemData *lista = Padrao.lista(QStringLiteral("mdtUF"));
    // Two answers touch the list: every UF except DV, or every UF. With another answer the current
    // restriction stays.
    if (r.Lista == TListaUFs::TodasMenosDV)
        restringe(lista, QStringLiteral("CODIGOALFA"), {QStringLiteral("DV")}, true);
    else if (r.Lista == TListaUFs::Todas && lista)
        lista->LimparFiltroProgramado();
    // Kept in the settings because paintEvent reads the flag from there at the next repaint.
    TConfigDialogoAjuste::instancia().UFEditavel = r.UFEditavel;
    // Three cases: no value leaves the UF as typed, an empty one stores null, and another one is
    // written to the field.
    if (r.NovaUF) {
        if (r.NovaUF->isEmpty())
            uf->Clear();
        else
            uf->setAsString(*r.NovaUF);
    }
    dbeUF_AJ->setEnabled(r.Habilitado);
    dlcUF_AJ->setEnabled(r.Habilitado);
    // Focus moves only on a visible form; the first call comes from showEvent.
    if (r.FocoNoValor && isVisible())
        dbeVL_AJ->setFocus();
}

// Turns a UF made of blanks into null, so later tests need not tell the two apart. A field that is
// already null isn't touched.
void TfrmICMSAjusteApuracao::dbeUF_AJExit()
{
    TDataSet *ds = DataSetEditado();
    if (!emEdicao(ds))
        return;
    TField &uf = ds->FieldByName(QStringLiteral("T386_UF_AJ"));
    if (!uf.IsNull() && uf.AsString().trimmed().isEmpty())
        uf.Clear();
}

// Tells whether the row's code forbids the operation named by pPalavra, and shows the refusal
// itself, so callers just return on true. No open dataset or a null code means not blocked, which
// lets a new row without a code reach the later checks.
bool TfrmICMSAjusteApuracao::bloqueado(const QString &pPalavra)
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active())
        return false;
    const TField &c = ds->FieldByName(QStringLiteral("T386_COD_AJ"));
    if (c.IsNull())
        return false;
    if (const auto m = recusaAjusteBloqueado(c.AsInteger(), pPalavra, dlcCOD_AJ->currentText())) {
        recusa(this, *m);
        return true;
    }
    return false;
}

// A blocked row is refused before the base class puts it in edit.
void TfrmICMSAjusteApuracao::NavItemAlterarClick()
{
    if (bloqueado(QStringLiteral("alterar")))
        return;
    TDataSet *ds = DataSetEditado();
    // The amount already stored joins the limit, since the new amount will replace it. With a
    // limit of 10000 cents and a row of 30.00, the edited value is checked against 13000.
    if (ds && ds->Active() && !ds->IsEmpty())
        TConfigDialogoAjuste::instancia().ValorMaximo += centavosDoCampo(ds->FieldByName(QStringLiteral("T386_VL_AJ")));
    TFrmGenFormManEdit::NavItemAlterarClick();
}

// Checks the code, then the UF and the amount, and leaves the saving to the base class. A refusal
// returns with the row still in edit, so the user can correct it.
void TfrmICMSAjusteApuracao::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!emEdicao(ds))
        return TFrmGenFormManEdit::NavItemConfirmarClick();
    // The code is tested again here because it can be typed or changed after editing began; the
    // word in the message follows the state, insert or edit.
    if (bloqueado(ds->State() == TDataSetState::dsInsert ? QStringLiteral("incluir") : QStringLiteral("alterar")))
        return;
    // Called directly because confirming need not take the focus from the UF editor, and then
    // editingFinished would not have fired.
    dbeUF_AJExit();
    const TField &uf = ds->FieldByName(QStringLiteral("T386_UF_AJ"));
    if (const auto m = recusaConfirmacaoAjuste(TConfigDialogoAjuste::instancia(), uf.IsNull() ? QString() : uf.AsString(),
                                               centavosDoCampo(ds->FieldByName(QStringLiteral("T386_VL_AJ"))))) {
        recusa(this, *m);
        return;
    }
    TFrmGenFormManEdit::NavItemConfirmarClick();
}

// The blocked code is tested before the base class deletes anything.
void TfrmICMSAjusteApuracao::NavItemExcluirClick()
{
    if (bloqueado(QStringLiteral("excluir")))
        return;
    TFrmGenFormManEdit::NavItemExcluirClick();
}

// --- Obligation dialog -------------------------------------------------------------------------

TfrmICMSObrigacaoRecolher::TfrmICMSObrigacaoRecolher(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    // Builds the obligation group, the observation tab below it and the process group inside it,
    // then links the lookups. The order counts: the group enters the page's layout before
    // painelFilhos adds the tabs under it.
    setObjectName(QStringLiteral("frmICMSObrigacaoRecolher"));
    setWindowTitle(QStringLiteral("Obrigações a Recolher"));
    // The revenue codes are restricted on a view of the list: the apuração's that opened this,
    // or its own.
    Padrao.registraLista(QStringLiteral("mdtDVCodigoReceita"));
    resize(720, 400);
    TDataSource *f = &DtsGenerico;
    // The obligation's editors in a group captioned by the tab the dialog was opened from.
    grpInfornacoesObrigacaoaRecolher = new QGroupBox(QStringLiteral("Informações da obrigação a recolher"), TshDados);
    grpInfornacoesObrigacaoaRecolher->setObjectName(QStringLiteral("grpInfornacoesObrigacaoaRecolher"));
    // A widget takes a single layout, so an existing one is reused. The cast requires it to be a
    // box layout.
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    caixa->addWidget(grpInfornacoesObrigacaoaRecolher);
    // Below the editors, the observation tab.
    entrada::painelFilhos(TshDados);
    QWidget *p = grpInfornacoesObrigacaoaRecolher;
    const auto ed = [&](int l, int c, const char *rotulo, const char *campo, const char *nome, TTipoEditor t = TTipoEditor::mascara) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(rotulo), QLatin1String(nome), QStringLiteral("T387_") + QLatin1String(campo), t);
    };
    const auto lk = [&](int l, int c, const char *campo, const char *nome, int colunas = 1) {
        return entrada::lookup(p, f, TPosicao{l, c}, QString(), QLatin1String(nome), QStringLiteral("T387_") + QLatin1String(campo), colunas);
    };
    dbeUF_OR = ed(0, 0, "UF", "UF_OR", "dbeUF_OR");
    dlcUF_OR = lk(0, 1, "UF_OR", "dlcUF_OR");
    dbeCOD_OR = ed(1, 0, "Obrigação", "COD_OR", "dbeCOD_OR");
    dlcCOD_OR = lk(1, 1, "COD_OR", "dlcCOD_OR", 3);
    dbePER_REF = ed(2, 0, "Período", "PER_REF", "dbePER_REF");
    dbeCOD_REC = ed(3, 0, "Receita", "COD_REC", "dbeCOD_REC");
    dlcCOD_REC = lk(3, 1, "COD_REC", "dlcCOD_REC", 3);
    dbeVL_ICMS_REC = ed(4, 0, "Valor", "VL_ICMS_REC", "dbeVL_ICMS_REC");
    dbdDT_VCTO = ed(4, 1, "Vencimento", "DT_VCTO", "dbdDT_VCTO", TTipoEditor::data);
    // The process the obligation refers to, in a group of its own.
    grpProcesso = new QGroupBox(QStringLiteral("Processo"), p);
    grpProcesso->setObjectName(QStringLiteral("grpProcesso"));
    // The process group takes the row under the five rows of editors, across eight grid columns.
    entrada::grade(p)->addWidget(grpProcesso, 5, 0, 1, 8);
    QWidget *g = grpProcesso;
    dbeIND_PROC = entrada::editor(g, f, TPosicao{0, 0}, QStringLiteral("Origem"), QStringLiteral("dbeIND_PROC"), QStringLiteral("T387_IND_PROC"));
    dlcIND_PROC = entrada::lookup(g, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_PROC"), QStringLiteral("T387_IND_PROC"), 2);
    dbeNUM_PROC = entrada::editor(g, f, TPosicao{1, 0}, QStringLiteral("Número"), QStringLiteral("dbeNUM_PROC"), QStringLiteral("T387_NUM_PROC"),
                                  TTipoEditor::mascara, 3);
    dbeDESCR_PROC = entrada::editor(g, f, TPosicao{2, 0}, QStringLiteral("Descrição"), QStringLiteral("dbeDESCR_PROC"),
                                    QStringLiteral("T387_DESCR_PROC"), TTipoEditor::mascara, 3);
    Padrao.ligaLookup(dlcIND_PROC, QStringLiteral("LookUpInd_Processo"));
    Padrao.ligaLookup(dlcUF_OR, QStringLiteral("LookUpUF"));
    Padrao.ligaLookup(dlcCOD_OR, QStringLiteral("LookUpObrigacaoRecolher"));
    Padrao.ligaLookup(dlcCOD_REC, QStringLiteral("LookUpDVCodigoReceita"));
    // Runs when the code editor is left or Enter is pressed, so a half-typed code doesn't change
    // the revenue code.
    connect(dbeCOD_OR, &QLineEdit::editingFinished, this, [this] { dbeCOD_ORExit(); });
}

TfrmICMSObrigacaoRecolher::~TfrmICMSObrigacaoRecolher() = default;

// On the first show, sets the tabs and captions for the kind and presets what can be known in
// advance. The presets write to the row, so they are skipped when it is not in edit.
void TfrmICMSObrigacaoRecolher::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    if (m_mostrado)
        return;
    m_mostrado = true;
    const TConfigDialogoObrigacao &cfg = TConfigDialogoObrigacao::instancia();
    // The observation belongs to the kinds whose process is typed.
    const bool obs = cfg.Tipo == 2 || cfg.Tipo == 4 || cfg.Tipo == 5;
    // The tab is hidden rather than removed, so its index and widget stay valid for the base
    // class.
    Itens.PgcFilhos->setTabVisible(Itens.PgcFilhos->indexOf(Itens.TshObs), obs);
    if (obs)
        Itens.PgcFilhos->setCurrentWidget(Itens.TshObs);
    if (lblTitulo && !cfg.Titulo.trimmed().isEmpty())
        lblTitulo->setText(cfg.Titulo);
    if (!cfg.TituloGrupo.trimmed().isEmpty())
        grpInfornacoesObrigacaoaRecolher->setTitle(cfg.TituloGrupo);
    TDataSet *ds = DataSetEditado();
    if (!emEdicao(ds))
        return;
    // A list that offers one code fills the field and needs no choosing.
    const struct
    {
        const char *lista, *chave, *campo;
        QWidget *ed, *lk;
    } unicos[] = {{"mdtUF", "CODIGOALFA", "T387_UF_OR", dbeUF_OR, dlcUF_OR},
                  {"mdtObrigacaoRecolher", "CODIGONUMERICO", "T387_COD_OR", dbeCOD_OR, dlcCOD_OR},
                  {"mdtDVCodigoReceita", "CODIGOALFA", "T387_COD_REC", dbeCOD_REC, dlcCOD_REC}};
    // Runs after the opener has restricted the lists. A list left with one row, say a single UF,
    // has its key copied to the field, and both controls are locked; with none or several, the
    // field and controls are left alone.
    for (const auto &u : unicos) {
        TMemData *l = Padrao.lista(QLatin1String(u.lista));
        if (!l || !l->Active() || l->RecordCount() != 1)
            continue;
        l->First();
        ds->FieldByName(QLatin1String(u.campo)).setAsString(l->FieldByName(QLatin1String(u.chave)).AsString());
        u.ed->setEnabled(false);
        u.lk->setEnabled(false);
    }
    // Only a new row gets the open movement's fiscal period; an existing one keeps its own
    // reference. Without an open movement or that field, the period stays as it is.
    if (ds->State() == TDataSetState::dsInsert)
        if (TDataSet *mov = &Padrao.dm().cdsMovimento; mov->Active())
            if (TField *per = mov->FindField(QStringLiteral("PERIODO_FISCAL")))
                ds->FieldByName(QStringLiteral("T387_PER_REF")).setAsString(per->AsString());
}

// Reapplies the locks of the kind at each repaint, changing a control only when its state differs,
// since setEnabled itself asks for a repaint. The process controls are switched both ways.
void TfrmICMSObrigacaoRecolher::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEditOBS::paintEvent(e);
    const int tipo = TConfigDialogoObrigacao::instancia().Tipo;
    const bool processo = tipo == 2 || tipo == 4 || tipo == 5;
    for (QWidget *w : std::initializer_list<QWidget *>{dbeIND_PROC, dlcIND_PROC, dbeNUM_PROC, dbeDESCR_PROC})
        if (w->isEnabled() != processo)
            w->setEnabled(processo);
    // Here and in the next block controls are just switched off, so a lock set by showEvent for a
    // single-code list is not lifted.
    if (tipo == 0 || tipo == 6)
        for (QWidget *w : std::initializer_list<QWidget *>{dbeCOD_REC, dlcCOD_REC, dbeVL_ICMS_REC})
            if (w->isEnabled())
                w->setEnabled(false);
    // "ICMS normal" comes from the calculations: only its due date and observation are typed.
    if (tipo == 0)
        for (QWidget *w : std::initializer_list<QWidget *>{dbeUF_OR, dlcUF_OR, dbeCOD_OR, dlcCOD_OR, dbePER_REF})
            if (w->isEnabled())
                w->setEnabled(false);
}

// For kind 5, narrows the revenue codes to those of the obligation code and presets one. For other
// kinds, a null code or a code without a rule, both list and field stay untouched.
void TfrmICMSObrigacaoRecolher::dbeCOD_ORExit()
{
    TDataSet *ds = DataSetEditado();
    if (TConfigDialogoObrigacao::instancia().Tipo != 5 || !emEdicao(ds))
        return;
    const TField &cod = ds->FieldByName(QStringLiteral("T387_COD_OR"));
    if (cod.IsNull())
        return;
    const auto passo = passoReceita(cod.AsInteger());
    if (!passo)
        return;
    // An empty Oferecidos lifts the restriction and offers the whole list.
    restringe(Padrao.lista(QStringLiteral("mdtDVCodigoReceita")), QStringLiteral("CODIGOALFA"), passo->Oferecidos);
    TField &rec = ds->FieldByName(QStringLiteral("T387_COD_REC"));
    // The revenue code typed before belonged to the previous obligation code, so it is cleared
    // when the rule brings no preset.
    if (passo->CodRec.isEmpty())
        rec.Clear();
    else
        rec.setAsString(passo->CodRec);
}

// Checks the amount, in cents, against the settings of the kind. A refusal keeps the row in edit;
// outside editing the base class handles the click alone.
void TfrmICMSObrigacaoRecolher::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (emEdicao(ds))
        if (const auto m = recusaConfirmacaoObrigacao(TConfigDialogoObrigacao::instancia(),
                                                      centavosDoCampo(ds->FieldByName(QStringLiteral("T387_VL_ICMS_REC"))))) {
            recusa(this, *m);
            return;
        }
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
}

} // namespace tavir
