/*
 * Edits the period's inventory: a header form with totals and a form for a single item. Saving an
 * item computes its VL_TRIB_NC_I and raises the shared ItemAlterado flag; saving the header adds
 * up the items again, writes the totals, posts them and, if the flag is up and no validation
 * errors are showing, runs the calculations hooked in CalculosInventario. Importing products
 * replaces the items and reloads the header from the database. The hooks and the flag are static,
 * so they are shared by the instances of these forms and outlive them. Item changes reach the flag
 * through events borrowed from the item dataset, which have to be given back when the header form
 * goes.
 */
#include "forms/entry/frm_inventario.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_quadros.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/entry/frm_seletores_perfis.h"
#include "platform/ui/dialogos.h"

#include <QTableView>

#include <QApplication>
#include <QCloseEvent>
#include <QBoxLayout>
#include <QPushButton>
#include <QTabWidget>

namespace tavir {

namespace {

// Field names of the header (T551_) and of the item (T552_) are built from their suffix:
// c551("DT_INV") gives T551_DT_INV.
QString c551(const char *s) { return QStringLiteral("T551_") + QLatin1String(s); }
QString c552(const char *s) { return QStringLiteral("T552_") + QLatin1String(s); }

// True in edit or insert; a null dataset gives false, so callers need no test of their own.
bool inventarioEmEdicao(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

//! The child tabs' place on the data page, below the fields.
void painelFilhosInventario(QWidget *pPagina)
{
    auto *caixa = qobject_cast<QBoxLayout *>(pPagina->layout()) ? static_cast<QBoxLayout *>(pPagina->layout()) : new QVBoxLayout(pPagina);
    auto *pnl = new QWidget(pPagina);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    // The stretch of 1 gives the child panel the height the fields don't use.
    caixa->addWidget(pnl, 1);
}

void erroInventario(QWidget *pPai, const QString &pTexto)
{
    MessageBox(pPai, pTexto, QApplication::applicationDisplayName(), TIconeMensagem::Erro);
}

void informaInventario(QWidget *pPai, const QString &pTexto)
{
    MessageBox(pPai, pTexto, QApplication::applicationDisplayName(), TIconeMensagem::Informacao);
}

} // namespace

// --- Header ------------------------------------------------------------------------------------------

TFrmInventario::TFrmInventario(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmInventario"));
    setWindowTitle(QStringLiteral("Inventário"));
    resize(960, 680);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // One suffix yields both names: "DT_INV" makes the editor dbeDT_INV bound to T551_DT_INV, so
    // renaming a suffix changes the field as well.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo, TTipoEditor t = TTipoEditor::mascara) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c551(sufixo), t);
    };
    // When the inventory was taken: the indicator's code and, beside it, what the code means.
    dbeIND_DT = ed(0, 0, QStringLiteral("Indicador da data do inventário"), "IND_DT");
    dlcIND_DT = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_DT"), c551("IND_DT"), 3);
    dbeDT_INV = ed(1, 0, QStringLiteral("Dt. estoque"), "DT_INV", TTipoEditor::data);
    dbeNUM_LCTO = ed(1, 1, QStringLiteral("Lçto. contábil"), "NUM_LCTO");
    dbeVL_ESTQ = ed(2, 0, QStringLiteral("Vl. estoque"), "VL_ESTQ");
    dbeVL_ICMS_REC = ed(2, 1, QStringLiteral("Vl. recup. (ICMS)"), "VL_ICMS_REC");
    dbeVL_IPI_REC = ed(2, 2, QStringLiteral("Vl. recup. (IPI)"), "VL_IPI_REC");
    dbeVL_PIS_REC = ed(2, 3, QStringLiteral("Vl. recup. (PIS)"), "VL_PIS_REC");
    dbeVL_COFINS_REC = ed(3, 0, QStringLiteral("Vl. recup. (COFINS)"), "VL_COFINS_REC");
    dbeVL_TRIB_NC = ed(3, 1, QStringLiteral("Vl. recup."), "VL_TRIB_NC");
    dbeVL_ESTQ_NC = ed(3, 2, QStringLiteral("Vl. estq. (s/ trib.)"), "VL_ESTQ_NC");
    btnImportarProdutos = new QPushButton(QStringLiteral("&Importar Produtos"), p);
    btnImportarProdutos->setObjectName(QStringLiteral("btnImportarProdutos"));
    entrada::poe(p, TPosicao{3, 3}, QString(), btnImportarProdutos);
    connect(btnImportarProdutos, &QPushButton::clicked, this, [this] { btnImportarProdutosClick(); });
    // Comes after the editors, because the panel is appended to the layout they are in.
    painelFilhosInventario(TshDados);
    Padrao.ligaLookup(dlcIND_DT, QStringLiteral("LookUpIndInventario"));
    if (pCombos)
        pCombos->atualizaComboParticipante();
    // The period's header row is only edited.
    flgNovo = false;
    flgExcluir = false;
}

// Covers a form destroyed without an accepted close. After closeEvent this is a second call, so
// devolve has to bear being repeated.
TFrmInventario::~TFrmInventario() { m_eventosItens.devolve(); }

// The flag that links the two forms. It goes up when an item is saved or deleted and comes down
// when the header has run the calculations or an item form is first shown. It is returned by
// reference so that callers assign through the call.
bool &TFrmInventario::ItemAlterado()
{
    static bool alterado = false;
    return alterado;
}

// The calculations to run after the header is saved, set from outside. Empty until then, so it
// must be tested before the call: an empty std::function throws when called.
std::function<bool(TDM &)> &TFrmInventario::CalculosInventario()
{
    static std::function<bool(TDM &)> calculos;
    return calculos;
}

// The dataset behind the first child tab or, while that tab has none, the data module's
// cdsInventarioDetalhe. Callers test the result for null.
TDataSet *TFrmInventario::itens() const
{
    if (TDataSet *ds = Itens.dtsItem[0].DataSet())
        return ds;
    return Padrao.dm().FindComponent(QStringLiteral("cdsInventarioDetalhe"));
}

// Locks the header fields, which are not typed here, and the buttons of the child tabs other than
// the first. It has to run after the base class has handled a state change, which may enable them
// again.
void TFrmInventario::travaControles()
{
    for (QWidget *w : std::initializer_list<QWidget *>{dbeIND_DT, dlcIND_DT, dbeDT_INV, dbeNUM_LCTO, dbeVL_ESTQ, dbeVL_ICMS_REC,
                                                       dbeVL_IPI_REC, dbeVL_PIS_REC, dbeVL_COFINS_REC, dbeVL_TRIB_NC, dbeVL_ESTQ_NC})
        w->setEnabled(false);
    // The other child tabs are views.
    for (int i = 1; i < TRecursosItensObs::kItens; ++i)
        for (QPushButton *b : {Itens.BtnNovo[size_t(i)], Itens.BtnAlterar[size_t(i)], Itens.BtnExcluir[size_t(i)]})
            if (b)
                b->setEnabled(false);
    // The import closes and reopens the header, which would lose a pending edit, so the button is
    // off while editing.
    btnImportarProdutos->setEnabled(!inventarioEmEdicao(DataSetEditado()));
}

// Asks, imports, then reloads the form on the same header. The state is tested again although the
// button is disabled while editing, since the method can also be called directly.
void TFrmInventario::btnImportarProdutosClick()
{
    TDataSet *cab = DataSetEditado();
    if (!cab || !cab->Active() || cab->IsEmpty() || inventarioEmEdicao(cab))
        return;
    // Only Yes imports: the import deletes every item of the inventory.
    if (MessageBox(this, quadros::kMsgImportarProdutos, QApplication::applicationDisplayName(), TIconeMensagem::Pergunta,
                   TBotoesMensagem::SimNao) != TRespostaMensagem::Sim)
        return;
    // The key is read now because closing the dataset below loses the current row.
    const int movimento = cab->FieldByName(QStringLiteral("T000_MOVIMENTO")).AsInteger();
    const int sequencial = cab->FieldByName(QStringLiteral("T001_SEQUENCIAL")).AsInteger();
    const quadros::TResultadoImportacao r = quadros::importaProdutos(Padrao.dm().sqlCon, movimento, sequencial, AntesDoProduto());
    // Finding no products is reported as information and any other failure as an error; both leave
    // without reloading. Only a finished import goes on.
    switch (r.Fim) {
    case quadros::TFimImportacao::SemProdutos: informaInventario(this, r.Mensagem); return;
    case quadros::TFimImportacao::Importado: break;
    default: erroInventario(this, r.Mensagem); return;
    }
    // The rows as written, on the same header.
    cab->Close();
    // Reopening reads the imported rows, and Locate returns to the header the user was on by its
    // two key fields.
    cab->Open();
    cab->Locate(QStringLiteral("T000_MOVIMENTO;T001_SEQUENCIAL"), TVariantArray{FbValue(movimento), FbValue(sequencial)});
    // Opens the items if reopening the header has not done so, so the grid shows the imported rows
    // behind the message.
    if (TDataSet *i = itens(); i && !i->Active())
        i->Open();
    informaInventario(this, r.Mensagem);
}

// A callback handed to importaProdutos with each import; while nobody sets it, an empty function
// is passed on.
std::function<void(int)> &TFrmInventario::AntesDoProduto()
{
    static std::function<void(int)> antes;
    return antes;
}

// Recomputes the header's totals from the item rows and leaves them in the header, in edit but not
// posted; posting is up to the caller. It returns false when there is no header or when something
// throws.
bool TFrmInventario::totalizaCabecalho()
{
    TDataSet *cab = DataSetEditado();
    TDataSet *it = itens();
    if (!cab)
        return false;
    try {
        QList<quadros::TItemInventario> lista;
        // A missing, closed or empty item dataset leaves the list empty, and the totals are then
        // computed from no items, so old values don't survive the deletion of the last item.
        if (it && it->Active() && !it->IsEmpty()) {
            // The loop moves the item cursor, so the grid is detached from it meanwhile.
            it->DisableControls();
            struct Volta
            {
                TDataSet *ds;
                TBookmark bm;
                // Runs when the block is left, also by an exception in leItemInventario, so the
                // cursor returns to the user's row and the controls are enabled again.
                ~Volta()
                {
                    ds->GotoBookmark(bm);
                    ds->EnableControls();
                }
            } volta{it, it->GetBookmark()};
            for (it->First(); !it->Eof(); it->Next())
                lista << quadros::leItemInventario(*it);
        }
        // The totals need the header in edit; when it already is, calling Edit again is avoided.
        if (!inventarioEmEdicao(cab))
            cab->Edit();
        quadros::gravaTotaisInventario(*cab, quadros::totaisInventario(lista));
        return true;
    } catch (const std::exception &e) {
        erroInventario(this, quadros::kMsgErroTotaisInventario + QString::fromUtf8(e.what()));
        // The header goes back to its stored values, so half-written totals can't be posted. What
        // the user had typed in it is lost too.
        if (inventarioEmEdicao(cab))
            cab->Cancel();
        return false;
    }
}

// The base class cancels the header; an item still in edit is cancelled after it, so no pending
// row stays behind.
void TFrmInventario::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    if (TDataSet *it = itens(); inventarioEmEdicao(it))
        it->Cancel();
    // GrdItens exists only after the first show, hence the test.
    if (GrdItens)
        GrdItens->expandeTudo();
}

// The order is totals, save, calculations. The totals go in before the base class posts, so they
// are saved in the same step, and the calculations come after, so they find the saved values.
void TFrmInventario::NavItemConfirmarClick()
{
    TDataSet *cab = DataSetEditado();
    if (!inventarioEmEdicao(cab)) {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    if (!totalizaCabecalho())
        return;
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    // Still in edit means the base class did not save. Leaving here keeps ItemAlterado up for the
    // next attempt.
    if (inventarioEmEdicao(cab))
        return;
    // Validation errors are recognised by their tab being visible; an index of -1, when there is
    // no such tab, counts as no errors.
    const int erros = Edicao.TshErrosValidacao ? PgcPage->indexOf(Edicao.TshErrosValidacao) : -1;
    const bool comErros = erros >= 0 && PgcPage->isTabVisible(erros);
    // With errors showing, the calculations are skipped and the flag stays up, so the next save
    // without errors runs them. Without a hook the flag is lowered all the same.
    if (ItemAlterado() && !comErros) {
        if (CalculosInventario())
            CalculosInventario()(Padrao.dm());
        ItemAlterado() = false;
    }
    // The save or the calculations may have left the header closed, and the form needs its row.
    if (!cab->Active())
        cab->Open();
    if (GrdItens)
        GrdItens->expandeTudo();
}

// The locks come second, to have the last word over what the base class enables for the new state.
void TFrmInventario::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    travaControles();
}

// Sets up what needs open datasets, once. If the dataset state is 9 the method leaves before
// m_mostrado is set, so a later show still does the set-up.
void TFrmInventario::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    if (Padrao.combos()) {
        // Closing and opening rereads the products, so the lookups offer the current ones. A
        // database error is swallowed here: the form still opens, with the list as the failure
        // left it.
        TClientDataSet &produtos = Padrao.combos()->cdsProdutos();
        try {
            produtos.Close();
            produtos.Open();
        } catch (const TavirError &) {
        }
    }
    if (Itens.PgcFilhos && Itens.PgcFilhos->count() > 0)
        Itens.PgcFilhos->setTabText(0, QStringLiteral("Ítens do Inventário"));
    // A deleted or saved item marks the inventory's items as changed.
    if (TDataSet *it = itens())
        m_eventosItens.empresta(it, [] { ItemAlterado() = true; });
    // The caption goes through fromUtf8 because the literals contain accented letters.
    const auto col = [](QString c, const char *r) { return TColunaGrade{std::move(c), QString::fromUtf8(r)}; };
    // The items are grouped by IND_POSSE, so each kind of possession heads its own block. The grid
    // is made here and not in the constructor because it works on the dataset of the child tab.
    GrdItens = new TGradeFilhoAgrupada(Itens, 0, {c552("IND_POSSE")},
                                       {col(c552("IND_POSSE"), "Posse"), col(c552("COD_ITEM"), "Item"), col(c552("COD_NCM"), "NCM"),
                                        col(c552("UNID"), "Unidade"), col(c552("QTD"), "Quantidade"), col(c552("VL_UNIT"), "Vl. unitário"),
                                        col(c552("VL_ITEM"), "Vl. item"), col(c552("VL_TRIB_NC_I"), "Vl. recup.")});
    GrdItens->expandeTudo();
    rotulaColunas(DbgPesquisa->model(), {col(c551("IND_DT"), "Indicador da data do inventário"), col(c551("DT_INV"), "Dt. estoque"),
                                         col(c551("NUM_LCTO"), "Lçto. contábil"), col(c551("VL_ESTQ"), "Vl. estoque"),
                                         col(c551("VL_ICMS_REC"), "Vl. recup. (ICMS)"), col(c551("VL_IPI_REC"), "Vl. recup. (IPI)"),
                                         col(c551("VL_PIS_REC"), "Vl. recup. (PIS)"), col(c551("VL_COFINS_REC"), "Vl. recup. (COFINS)"),
                                         col(c551("VL_TRIB_NC"), "Vl. recup."), col(c551("VL_ESTQ_NC"), "Vl. estq. (s/ trib.)")});
    // Needed here because the form may be shown with no state change to trigger the locks.
    travaControles();
}

// The base class may refuse the close; the form then stays in use and must keep the borrowed
// events, or later item changes would no longer raise the flag.
void TFrmInventario::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        m_eventosItens.devolve();
}

// --- Item --------------------------------------------------------------------------------------------

TfrmInventarioDetalhe::TfrmInventarioDetalhe(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmInventarioDetalhe"));
    setWindowTitle(QStringLiteral("Inventário"));
    resize(900, 560);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // As in the header form, the suffix names both editor and field, here with the T552_ prefix.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo) {
        return entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), c552(sufixo));
    };
    dbeIND_POSSE = ed(0, 0, QStringLiteral("Posse"), "IND_POSSE");
    dlcIND_POSSE = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_POSSE"), c552("IND_POSSE"), 3);
    dbeCOD_PART = ed(1, 0, QStringLiteral("Participante"), "COD_PART");
    // These boxes and the two descriptions below are not bound to the row; atualizaCaixas fills
    // them from the codes.
    Participante.txtNome = entrada::caixa(p, TPosicao{1, 1}, QString(), QStringLiteral("txtNome"), 3);
    Participante.txtCNPJ = entrada::caixa(p, TPosicao{2, 0}, QStringLiteral("CNPJ"), QStringLiteral("txtCNPJ"));
    Participante.txtCPF = entrada::caixa(p, TPosicao{2, 1}, QStringLiteral("CPF"), QStringLiteral("txtCPF"));
    Participante.txtIE = entrada::caixa(p, TPosicao{2, 2}, QStringLiteral("IE"), QStringLiteral("txtIE"));
    Participante.txtUF = entrada::caixa(p, TPosicao{2, 3}, QStringLiteral("UF"), QStringLiteral("txtUF"));
    dbeIND_ITEM = ed(3, 0, QStringLiteral("Tipo do item"), "IND_ITEM");
    dlcIND_ITEM = entrada::lookup(p, f, TPosicao{3, 1}, QString(), QStringLiteral("dlcIND_ITEM"), c552("IND_ITEM"), 3);
    dbeCOD_ITEM = ed(4, 0, QStringLiteral("Item"), "COD_ITEM");
    txtDescrItem = entrada::caixa(p, TPosicao{4, 1}, QString(), QStringLiteral("txtDescrItem"), 3);
    dbeCOD_NCM = ed(5, 0, QStringLiteral("NCM"), "COD_NCM");
    txtDescrNCM = entrada::caixa(p, TPosicao{5, 1}, QString(), QStringLiteral("txtDescrNCM"), 3);
    dbeUNID = ed(6, 0, QStringLiteral("Unidade"), "UNID");
    dbeQTD = ed(6, 1, QStringLiteral("Quantidade"), "QTD");
    dbeVL_UNIT = ed(6, 2, QStringLiteral("Vl. unitário"), "VL_UNIT");
    dbeVL_ITEM = ed(6, 3, QStringLiteral("Vl. item"), "VL_ITEM");
    dbeVL_ICMS_REC_I = ed(7, 0, QStringLiteral("Vl. recup. (ICMS)"), "VL_ICMS_REC_I");
    dbeVL_IPI_REC_I = ed(7, 1, QStringLiteral("Vl. recup. (IPI)"), "VL_IPI_REC_I");
    dbeVL_PIS_REC_I = ed(7, 2, QStringLiteral("Vl. recup. (PIS)"), "VL_PIS_REC_I");
    dbeVL_COFINS_REC_I = ed(7, 3, QStringLiteral("Vl. recup. (COFINS)"), "VL_COFINS_REC_I");
    dbeVL_TRIB_NC_I = ed(8, 0, QStringLiteral("Vl. recup."), "VL_TRIB_NC_I");
    // The spare height goes below the editors instead of between them. The cast relies on the page
    // already having a box layout at this point.
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcIND_POSSE, QStringLiteral("LookUpIndPosse"));
    Padrao.ligaLookup(dlcIND_ITEM, QStringLiteral("LookUpTipoItemInv"));
    // Passed to the selectors and to the Delete key handling, so the boxes are refreshed after a
    // key is chosen or erased.
    const auto caixas = [this] { atualizaCaixas(); };
    Padrao.ligaSeletor(dbeCOD_PART, 20, 2, QStringLiteral("T110_COD_PART"), {}, caixas);
    Padrao.ligaSeletor(dbeCOD_ITEM, 21, 2, QStringLiteral("T112_COD_ITEM"), {}, caixas);
    // The NCM registry opens on the row's code, in eight digits.
    QAction *ncm = dbeCOD_NCM->addAction(QIcon(), QLineEdit::TrailingPosition);
    ncm->setObjectName(QStringLiteral("dbeCOD_NCMBotao"));
    ncm->setText(QStringLiteral("..."));
    connect(ncm, &QAction::triggered, this, [this] {
        // Has to be set before escolheChave opens the registry, which starts on this code.
        TfrmNCM::CodigoInicial() = quadros::ncmOitoDigitos(Padrao.texto(c552("COD_NCM")));
        QString valor;
        // False means nothing was chosen, and the row keeps its code.
        if (!Padrao.escolheChave(289, 2, QStringLiteral("CODIGOALFA"), valor))
            return;
        // The chosen code is written only while the row is in edit; otherwise the registry serves
        // just for consultation.
        if (TField *campo = Padrao.editando() ? Padrao.campo(c552("COD_NCM")) : nullptr) {
            campo->setAsString(valor);
            dbeCOD_NCM->setProperty("chaveEscolhida", true);
        }
        atualizaCaixas();
    });
    for (TDBEdit *e : {dbeCOD_PART, dbeCOD_ITEM, dbeCOD_NCM}) {
        Padrao.ligaTeclaDelete(e, caixas);
        Padrao.ligaChaveDigitada(e);
    }
    // A typed NCM, once stored, is the one the registry opens on.
    connect(dbeCOD_NCM, &QLineEdit::editingFinished, this, [this] {
        // In edit the stored field is read, since it holds the value the row accepted; outside it
        // there is only the editor's text to go by.
        const QString codigo = Padrao.editando() ? Padrao.texto(c552("COD_NCM")) : dbeCOD_NCM->text().trimmed();
        TfrmNCM::CodigoInicial() = quadros::ncmOitoDigitos(codigo);
    });
    if (pCombos)
        pCombos->atualizaComboParticipante();
}

TfrmInventarioDetalhe::~TfrmInventarioDetalhe() = default;

// Refills the unbound boxes from the row's participant, item and NCM codes. Each text starts empty
// and is set even when nothing is found, so the description of the previous row never stays beside
// a new code.
void TfrmInventarioDetalhe::atualizaCaixas()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active())
        return;
    Padrao.AtualizarDadosParticipantes(Padrao.texto(c552("COD_PART")), Participante);
    QString item;
    try {
        // The product is looked up in the open movement by a database query. If it fails, the
        // description stays blank and editing goes on, as the text is only an aid.
        item = quadros::descricaoProduto(Padrao.dm().sqlCon, Padrao.dm().MovimentoAberto(), Padrao.texto(c552("COD_ITEM")));
    } catch (const TavirError &) {
    }
    txtDescrItem->setText(item);
    QString ncm;
    const QString codigo = Padrao.texto(c552("COD_NCM"));
    // The list is searched by the code in eight digits, the form also used to open the registry. A
    // closed list, an empty code or no match leaves the description empty.
    if (TMemData *lista = Padrao.lista(QStringLiteral("mdtNCM")); lista && lista->Active() && !codigo.isEmpty())
        if (lista->Locate(QStringLiteral("CODIGOALFA"), FbValue(quadros::ncmOitoDigitos(codigo))))
            ncm = lista->FieldByName(QStringLiteral("DESCRICAO")).AsString();
    txtDescrNCM->setText(ncm);
}

// Raises the flag, computes the item's VL_TRIB_NC_I and then lets the base class save. Outside
// editing the base class handles the click alone.
void TfrmInventarioDetalhe::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!inventarioEmEdicao(ds)) {
        TFrmGenFormManEdit::NavItemConfirmarClick();
        return;
    }
    // Tested before the field below is written, because that write would itself mark the row as
    // modified. Confirming an untouched row thus leaves the flag as it was and causes no
    // recalculation.
    if (ds->Modified() || ds->State() == TDataSetState::dsInsert)
        TFrmInventario::ItemAlterado() = true;
    try {
        // The value is derived from the other fields of the row, so it must be computed after the
        // last edit and before the post. FindField lets a dataset without this field pass.
        if (TField *t = ds->FindField(c552("VL_TRIB_NC_I")))
            quadros::gravaValor4(*t, quadros::tributoNaoCumulativo(quadros::leItemInventario(*ds)));
    } catch (const std::exception &e) {
        erroInventario(this, quadros::kMsgErroTotaisInventario + QString::fromUtf8(e.what()));
        // On an error the row is abandoned, typed values included, rather than saved with an
        // outdated VL_TRIB_NC_I.
        ds->Cancel();
        return;
    }
    TFrmGenFormManEdit::NavItemConfirmarClick();
}

// The value is computed on saving, so its editor is locked again after the base class has set the
// editors for the state.
void TfrmInventarioDetalhe::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    dbeVL_TRIB_NC_I->setEnabled(false);
}

// Called on row moves and on field changes. Until the first show is complete the refresh is
// skipped, which spares a product query for each change during loading.
void TfrmInventarioDetalhe::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEdit::dtsGenericoDataChange(Field);
    if (m_mostrado)
        atualizaCaixas();
}

// On the first show, locks the computed value and fills the boxes, making up for the data changes
// skipped until now. As in the header form, state 9 leaves the set-up for a later show.
void TfrmInventarioDetalhe::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    // Lowered before the base class shows the row, so that a change made from then on counts.
    if (primeira)
        TFrmInventario::ItemAlterado() = false;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    dbeVL_TRIB_NC_I->setEnabled(false);
    atualizaCaixas();
}

void TfrmInventarioDetalhe::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // Skipped when the close was refused, since the form then goes on using the list.
    if (e->isAccepted() && Padrao.combos()) {
        // The product lookups see the registry's changes made meanwhile.
        TClientDataSet &produtos = Padrao.combos()->cdsProdutos();
        // An error in rereading is swallowed: the form is already closing and its item is not
        // affected.
        try {
            produtos.Close();
            produtos.Open();
        } catch (const TavirError &) {
        }
    }
}

} // namespace tavir
