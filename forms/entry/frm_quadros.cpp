/*
 * Builds and drives the entry forms of the QAB, QCC, QVA and QVC tables, each over datasets held
 * in the shared data module. QAB and QCC rows hang on one header row per period, kept by
 * TCabecalhoQuadro: prepara creates it or puts it in edit, grava writes header, row and child
 * datasets in one transaction, and cancela drops what has not been written. While its row is in
 * edit, the QCC form also recomputes its balances from its child tabs. QVA and QVC run automatic
 * calculations on their first paint or first show and close themselves when these give up.
 * Overrides that adjust buttons or fields run the base handler first, so that their own setting is
 * the one that remains.
 */
#include "forms/entry/frm_quadros.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_quadros.h"
#include "forms/entry/editores_lancamento.h"
#include "platform/dataset/client_data_set.h"
#include "platform/dataset/data_set_table_model.h"
#include "platform/ui/dialogos.h"

#include <QApplication>
#include <QCloseEvent>
#include <QHeaderView>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

namespace tavir {

namespace {

// A null dataset counts as not being edited, so callers can pass the result of a lookup by name
// without testing it first.
bool quadroEmEdicao(const TDataSet *ds) { return ds && (ds->State() == TDataSetState::dsEdit || ds->State() == TDataSetState::dsInsert); }

// Reuses the page's box layout when there is one, because a widget holds a single layout; the
// fields placed earlier by the editor helpers stay in it.
QBoxLayout *caixaQuadro(QWidget *pPagina)
{
    if (auto *c = qobject_cast<QBoxLayout *>(pPagina->layout()))
        return c;
    return new QVBoxLayout(pPagina);
}

//! The child tabs' place on the data page, below the fields.
void painelFilhosQuadro(QWidget *pPagina)
{
    auto *caixa = qobject_cast<QBoxLayout *>(pPagina->layout()) ? static_cast<QBoxLayout *>(pPagina->layout()) : new QVBoxLayout(pPagina);
    auto *pnl = new QWidget(pPagina);
    pnl->setObjectName(QStringLiteral("pnlFilhos"));
    // The stretch factor of 1 gives the panel the height that the fields above it leave free.
    caixa->addWidget(pnl, 1);
}

//! Captions of a table's columns: its prefix and, per column, the suffix and the caption.
QList<TColunaGrade> rotulos(const char *pPrefixo, std::initializer_list<std::pair<const char *, const char *>> pColunas)
{
    // Prefix and suffix are joined into the full field name: "T806_" with "VL_EEL" gives
    // "T806_VL_EEL". Captions go through fromUtf8 because they hold accented letters, while the
    // column names are plain ASCII.
    QList<TColunaGrade> r;
    for (const auto &[c, t] : pColunas)
        r.append({QLatin1String(pPrefixo) + QLatin1String(c), QString::fromUtf8(t)});
    return r;
}

//! The captions on the form's search grid and on every child grid (a caption names one field, so
//! the grids of other tables are left as they are).
void rotulaGrades(TFrmGenFormMan &pForm, TRecursosItensObs *pItens, const QList<TColunaGrade> &pColunas)
{
    // pItens is null for a form without child tabs, and then just the search grid gets its
    // captions. Entries of the child grid array that are null are passed over.
    rotulaColunas(pForm.DbgPesquisa->model(), pColunas);
    if (pItens)
        for (QTableView *v : pItens->DbgTableItensView)
            if (v)
                rotulaColunas(v->model(), pColunas);
}

// Sends the changes waiting in a client dataset's cache to the database. A null pointer, another
// kind of dataset or an empty cache makes this a no-op, so grava can call it for every name in its
// list without testing each one.
void gravaPendentes(TDataSet *ds)
{
    if (auto *cds = dynamic_cast<TClientDataSet *>(ds); cds && cds->ChangeCount() > 0)
        cds->ApplyUpdates(0);
}

} // namespace

// Gives the mask to every field whose upper-cased name contains "_IE", such as T809_IE or T810_IE.
// The test is on a part of the name, so a new column whose name merely has "_IE" inside it is
// masked as well.
void aplicaMascaraIE(TDataSet *pDataSet)
{
    if (!pDataSet)
        return;
    for (int i = 0; i < pDataSet->FieldCount(); ++i)
        if (TField &f = pDataSet->Fields(i); f.FieldName().toUpper().contains(QLatin1String("_IE")))
            f.setEditMask(TPadraoLancamento::kMascaraIEDV);
}

// --- Header of a quadro ---------------------------------------------------------------------------

TCabecalhoQuadro::TCabecalhoQuadro(TPadraoLancamento &pPadrao, QString pNome, QString pPrefixo, QString pIndicador)
    : m_padrao(pPadrao), m_nome(std::move(pNome)), m_prefixo(std::move(pPrefixo)), m_indicador(std::move(pIndicador))
{
}

// The dataset is looked up by name at each call and no pointer is kept. The result can be null,
// which is why each method below tests it before use.
TDataSet *TCabecalhoQuadro::dataSet() const { return m_padrao.dm().FindComponent(m_nome); }

// Closing and opening again makes the header start from a new read. It runs on a form's first show
// and after a failed write.
void TCabecalhoQuadro::reabre()
{
    if (TDataSet *ds = dataSet()) {
        ds->Close();
        ds->Open();
    }
}

// Leaves the header ready for a row to hang on it. A header already in edit or insert is left
// alone, an existing one goes into edit, and an empty dataset gets a new row. pGrava matters for
// the new row alone: an existing header stays in edit even when it is true, until grava posts it
// or cancela drops it.
void TCabecalhoQuadro::prepara(bool pGrava)
{
    TDataSet *ds = dataSet();
    if (!ds)
        return;
    // Has to be open before the emptiness test below, which decides between editing the existing
    // header and creating one.
    if (!ds->Active())
        ds->Open();
    // A second call during the same edit must neither append another header nor disturb the values
    // already set.
    if (quadroEmEdicao(ds))
        return;
    // The period has one header, so an existing row is reused and no second one is appended.
    if (!ds->IsEmpty()) {
        ds->Edit();
        return;
    }
    // The context can be null; the new header is then created without its start and end dates.
    const TContextoAplicacao *ctx = m_padrao.dm().ContextoAplicacao();
    ds->Append();
    // The period's one header row: keyed by the period and sequence 1, as the period's creation
    // keys the rows it writes, when the layout gives the table no keys of its own.
    if (TField *mov = ds->FindField(QStringLiteral("T000_MOVIMENTO")); mov && mov->IsNull())
        mov->setAsInteger(m_padrao.dm().MovimentoAberto());
    // Like the period key above, the sequence is set just when it is still null, so a value that
    // Append has already filled in is kept.
    if (TField *seq = ds->FindField(QStringLiteral("T001_SEQUENCIAL")); seq && seq->IsNull())
        seq->setAsInteger(1);
    // The name is put together from the constructor's arguments: "T827_" and "IND_QAB" give
    // T827_IND_QAB. Unlike the two key fields, which are looked for and may be absent, the
    // indicator and the date fields are used without a test, so a header table has to have them.
    ds->FieldByName(m_prefixo + m_indicador).setAsInteger(0);
    if (ctx) {
        ds->FieldByName(m_prefixo + QStringLiteral("DT_INI")).setValue(FbValue(ctx->DadosMovimento().Data_Inicial));
        ds->FieldByName(m_prefixo + QStringLiteral("DT_FIN")).setValue(FbValue(ctx->DadosMovimento().Data_Final));
    }
    // Without pGrava the new header stays in insert, and grava posts it together with the row.
    if (pGrava)
        ds->Post();
}

// Backs out both stages a header can be in: a row still being edited is cancelled first, then rows
// already posted to the cache but not yet applied are dropped. With no dataset neither step does
// anything.
void TCabecalhoQuadro::cancela()
{
    TDataSet *ds = dataSet();
    if (quadroEmEdicao(ds))
        ds->Cancel();
    // A header created for a new row that was not saved goes with it.
    if (auto *cds = dynamic_cast<TClientDataSet *>(ds); cds && cds->ChangeCount() > 0)
        cds->CancelUpdates();
}

// Runs one command of a form as a unit: header, then pPasso, then the pending changes of the
// datasets named in Arvore. pPasso does the form's own work and answers whether it took effect.
// pSemLinhas may be left out; when given, it answers whether the last row is gone, and the header
// is then deleted too. The result is false after a refusal or an exception, and the exception's
// message has been shown by then.
bool TCabecalhoQuadro::grava(const std::function<bool()> &pPasso, const std::function<bool()> &pSemLinhas)
{
    TDataSet *ds = dataSet();
    TSQLConnection &con = m_padrao.dm().sqlCon;
    // When a transaction is already open, this call works inside it and neither commits nor rolls
    // back; that is left to whoever started it.
    const bool propria = !con.InTransaction();
    if (propria)
        con.StartTransaction();
    try {
        // The header first: its rows hang on it.
        if (ds && quadroEmEdicao(ds))
            ds->Post();
        // Called even when nothing was posted just above, because prepara(true) may have posted a
        // new header to the cache earlier, and it still has to reach the database before its rows.
        gravaPendentes(ds);
        if (!pPasso()) {
            // Nothing of this command stays written; the row keeps what was typed.
            if (propria && con.InTransaction())
                con.Rollback();
            return false;
        }
        // The order of Arvore is the order of writing, so a parent dataset has to be named before
        // the datasets whose rows refer to it. A name that finds no dataset is passed over.
        for (const QString &nome : Arvore)
            gravaPendentes(m_padrao.dm().FindComponent(nome));
        // An empty std::function tests as false, so a confirm, which passes no second function,
        // keeps its header.
        if (ds && pSemLinhas && pSemLinhas()) {
            // There is no Next in this loop: each Delete leaves the cursor on a remaining row, and
            // the loop ends when none is left.
            for (ds->First(); !ds->IsEmpty();)
                ds->Delete();
            gravaPendentes(ds);
        }
        if (propria)
            con.Commit();
        return true;
    } catch (const std::exception &e) {
        // The state is asked again because the exception may have come when the transaction was
        // already over, for instance from the commit itself.
        if (propria && con.InTransaction())
            con.Rollback();
        // After the rollback the cached header may no longer match the database, so it is read
        // again before the user is told.
        reabre();
        MessageBox(nullptr, QString::fromUtf8(e.what()), QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return false;
    }
}

// --- QAB -------------------------------------------------------------------------------------------

TfrmQABAquisicaoBem::TfrmQABAquisicaoBem(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos),
      Cabecalho(Padrao, QStringLiteral("cdsQAB"), QStringLiteral("T827_"), QStringLiteral("IND_QAB"))
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQABAquisicaoBem"));
    setWindowTitle(QStringLiteral("Aquisição de Bens para Uso/Consumo ou Ativo Fixo"));
    resize(820, 460);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // Builds an editor from the column's suffix: ed(1, 0, ..., "VL_EEL") puts a control named
    // dbeVL_EEL, bound to T806_VL_EEL, at row 1, column 0. The suffix therefore has to match the
    // column name exactly.
    const auto ed = [&](int l, int c, const char *r, const char *s) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QStringLiteral("dbe") + QLatin1String(s),
                               QStringLiteral("T806_") + QLatin1String(s));
    };
    dbeIND_ORIG = ed(0, 0, "Origem", "IND_ORIG");
    // The lookup is bound to the same field as the code editor beside it, so typing the code and
    // choosing from the list change one value. It has no caption of its own because the editor
    // carries it.
    dlcIND_ORIG = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_ORIG"), QStringLiteral("T806_IND_ORIG"), 3);
    dbeVL_EEL = ed(1, 0, "ICMS cred. (EEL)", "VL_EEL");
    dbeVL_COM = ed(1, 1, "ICMS cred. (COM)", "VL_COM");
    dbeVL_ATV = ed(1, 2, "ICMS cred. (ATV)", "VL_ATV");
    dbeVL_OUT = ed(1, 3, "ICMS cred. (OUT)", "VL_OUT");
    // The stretch takes the free height below the fields, which keeps them together at the top of
    // the page.
    caixaQuadro(TshDados)->addStretch(1);
    Padrao.ligaLookup(dlcIND_ORIG, QStringLiteral("LookUpInd_Origem"));
    // The dataset of the rows, which grava writes after the header.
    Cabecalho.Arvore = {QStringLiteral("cdsQABAquisicaoBem")};
    rotulaGrades(*this, nullptr,
                 rotulos("T806_", {{"IND_ORIG", "Origem"}, {"VL_EEL", "ICMS cred. (EEL)"}, {"VL_COM", "ICMS cred. (COM)"},
                                   {"VL_ATV", "ICMS cred. (ATV)"}, {"VL_OUT", "ICMS cred. (OUT)"}}));
}

TfrmQABAquisicaoBem::~TfrmQABAquisicaoBem() = default;

// A header dataset that is already open with a row is left as it is, so adding a QAB row does not
// put the header in edit. The header is dealt with before the base starts the new row, which
// depends on it.
void TfrmQABAquisicaoBem::NavItemNovoClick()
{
    // The period's header, created with the period's dates when it has none.
    if (TDataSet *cab = Cabecalho.dataSet(); cab && (!cab->Active() || cab->IsEmpty()))
        Cabecalho.prepara(true);
    TFrmGenFormManEdit::NavItemNovoClick();
}

void TfrmQABAquisicaoBem::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    // With nothing in edit there is nothing to write, so the base handles the click and no
    // transaction is started.
    if (!quadroEmEdicao(ds)) {
        TFrmGenFormManEdit::NavItemConfirmarClick();
        return;
    }
    // The base method returns no result, so the dataset's state is read instead: a row still in
    // edit or insert means the confirm did not go through, and grava then rolls back.
    Cabecalho.grava([&] {
        TFrmGenFormManEdit::NavItemConfirmarClick();
        return !quadroEmEdicao(ds);
    });
}

void TfrmQABAquisicaoBem::NavItemExcluirClick()
{
    TDataSet *ds = DataSetEditado();
    // With no row to delete, the click goes to the base as it is. This also keeps the lambdas
    // below from working on a null or closed dataset.
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        TFrmGenFormManEdit::NavItemExcluirClick();
        return;
    }
    const int antes = ds->RecordCount();
    // Success is measured by the row count. With 3 rows before and 3 after, nothing was deleted
    // and the step reports false; with 1 before and 0 after it succeeded, and the second function
    // then has the header deleted as well.
    Cabecalho.grava(
        [&] {
            TFrmGenFormManEdit::NavItemExcluirClick();
            return ds->RecordCount() < antes;
        },
        [&] { return ds->IsEmpty(); });
}

void TfrmQABAquisicaoBem::NavItemCancelarClick()
{
    // The row is cancelled before the header it hangs on.
    TFrmGenFormManEdit::NavItemCancelarClick();
    Cabecalho.cancela();
}

void TfrmQABAquisicaoBem::showEvent(QShowEvent *e)
{
    // The header is reopened before the base show, and on the first show alone, so showing the
    // form again does not throw away a header that is being edited.
    if (!m_mostrado)
        Cabecalho.reabre();
    const bool primeira = !m_mostrado;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira)
        return;
    m_mostrado = true;
}

// --- QCC -------------------------------------------------------------------------------------------

TfrmQCCCreditoAcumulado::TfrmQCCCreditoAcumulado(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos),
      Cabecalho(Padrao, QStringLiteral("cdsQCC"), QStringLiteral("T805_"), QStringLiteral("IND_QCA"))
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQCCCreditoAcumulado"));
    setWindowTitle(QStringLiteral("Controle do Crédito Acumulado"));
    resize(960, 640);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    const auto ed = [&](int l, int c, const char *r, const char *s) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QStringLiteral("dbe") + QLatin1String(s),
                               QStringLiteral("T807_") + QLatin1String(s));
    };
    dbeVL_REM = ed(0, 0, "Créd. acumulado anterior", "VL_REM");
    dbeVL_ACUM = ed(0, 1, "Créd. acumulado obtido", "VL_ACUM");
    dbeVL_PU = ed(0, 2, "Créd. acumulado disponível", "VL_PU");
    dbeVL_TUT = ed(1, 0, "Créd. acumulado utilizado", "VL_TUT");
    dbeVL_SLD = ed(1, 1, "Créd. acumulado restante", "VL_SLD");
    painelFilhosQuadro(TshDados);
    // One list serves all the grids: the T807 names fit the form's own rows, T808 the credits and
    // T809 the utilisations. Each grid takes up the names that belong to its own fields.
    rotulaGrades(*this, &Itens,
                 rotulos("T807_", {{"VL_REM", "Créd. acumulado anterior"}, {"VL_ACUM", "Créd. acumulado obtido"},
                                   {"VL_PU", "Créd. acumulado disponível"}, {"VL_TUT", "Créd. acumulado utilizado"},
                                   {"VL_SLD", "Créd. acumulado restante"}, {"VL_C1C2", "Soma dos Créd. no Período"}}) +
                     rotulos("T808_", {{"NUM_PROC", "Núm. processo"}, {"IND_PROC", "Origem do processo"}, {"DESCR_PROC", "Descrição"},
                                       {"VL_CA_EX", "Créd. exterior"}, {"VL_CA_OS", "Créd. outros"}, {"COMENT", "Comentário"}}) +
                     rotulos("T809_", {{"IND_UT", "Tipo de utilização"}, {"IE", "IE"}, {"VL_UT", "Vl. utilizado"}, {"COMENT", "Comentário"}}));
    // Parents come before children: the control row, then its credits and utilisations, then the
    // debit compensations. Because grava writes in this order, a new dataset has to be placed
    // after the one it depends on.
    Cabecalho.Arvore = {QStringLiteral("cdsQCCCreditoAcumulado"), QStringLiteral("cdsQCCCreditoAcumuladoPer"),
                        QStringLiteral("cdsQCCCreditoAcumuladoUtiliz"), QStringLiteral("cdsQCCCreditoAcumuladoCompDB")};
}

// The functions lent to the child datasets hold a pointer to this form, while the datasets belong
// to the data module. They are given back here too, for a form that is destroyed without having
// been closed.
TfrmQCCCreditoAcumulado::~TfrmQCCCreditoAcumulado()
{
    m_eventosCreditos.devolve();
    m_eventosUtilizacoes.devolve();
}

// Tab 0 holds the credits of the period and tab 1 the utilisations. The dataset connected to the
// tab comes first; until one is connected, the data module's component of the same role is used.
// The result can still be null.
TDataSet *TfrmQCCCreditoAcumulado::filho(int pAba) const
{
    if (TDataSet *ds = Itens.dtsItem[size_t(pAba)].DataSet())
        return ds;
    return Padrao.dm().FindComponent(pAba == 0 ? QStringLiteral("cdsQCCCreditoAcumuladoPer") : QStringLiteral("cdsQCCCreditoAcumuladoUtiliz"));
}

// Answers false as long as the tab control has not been created, so a recalculation that comes
// early does nothing.
bool TfrmQCCCreditoAcumulado::abaAtiva(int pAba) const
{
    return Itens.PgcFilhos && Itens.PgcFilhos->currentWidget() == Itens.TshItem[size_t(pAba)];
}

// Reads all credit rows of the period and brings the balances of the control row up to date. It is
// called through the function lent to the credits dataset in showEvent.
void TfrmQCCCreditoAcumulado::recalculaCreditos()
{
    TDataSet *cred = filho(0);
    TDataSet *ctl = DataSetEditado();
    // The totals are written into the control row, so that row must be in edit. The credits must
    // be in browse, since a row that is half typed should not be counted, and their tab must be
    // the one in front.
    if (!cred || !ctl || cred->State() != TDataSetState::dsBrowse || !abaAtiva(0) || !quadroEmEdicao(ctl))
        return;
    // With no credit rows the list stays empty and the calculation still runs, so that the
    // balances also follow the deletion of the last credit.
    QList<quadros::TCreditoPeriodo> creditos;
    if (cred->Active() && !cred->IsEmpty()) {
        // The walk below moves the cursor through the whole dataset. The bookmark brings the
        // user's row back, and with the controls disabled the grid does not follow each step.
        const TBookmark bm = cred->GetBookmark();
        cred->DisableControls();
        for (cred->First(); !cred->Eof(); cred->Next()) {
            const TField &ex = cred->FieldByName(QStringLiteral("T808_VL_CA_EX")), &os = cred->FieldByName(QStringLiteral("T808_VL_CA_OS"));
            // A null column is passed on as an empty optional and not as zero, so the calculation
            // can tell a blank from an amount of 0. Amounts are passed as integers, which avoids
            // rounding errors in the sums.
            creditos.append({ex.IsNull() ? std::nullopt : std::optional<qint64>(quadros::centavos(ex)),
                             os.IsNull() ? std::nullopt : std::optional<qint64>(quadros::centavos(os))});
        }
        cred->GotoBookmark(bm);
        cred->EnableControls();
    }
    // The present balances are read from the row, changed in memory and written back as a set, so
    // the calculation starts from what the row being edited holds and not from what was last
    // saved.
    quadros::TSaldosQCC s = quadros::leSaldosQCC(*ctl);
    quadros::recalculaCreditos(s, creditos);
    quadros::gravaSaldosQCC(*ctl, s);
}

// The counterpart of recalculaCreditos for tab 1, with the same conditions and the same cursor
// handling. The two share the balances stored in the control row, so a change to one method's
// conditions should be weighed for the other as well.
void TfrmQCCCreditoAcumulado::recalculaUtilizacoes()
{
    TDataSet *ut = filho(1);
    TDataSet *ctl = DataSetEditado();
    if (!ut || !ctl || ut->State() != TDataSetState::dsBrowse || !abaAtiva(1) || !quadroEmEdicao(ctl))
        return;
    // As with the credits, an empty list is a valid input: it stands for a control row without
    // utilisations.
    QList<std::optional<qint64>> valores;
    if (ut->Active() && !ut->IsEmpty()) {
        const TBookmark bm = ut->GetBookmark();
        ut->DisableControls();
        for (ut->First(); !ut->Eof(); ut->Next()) {
            const TField &v = ut->FieldByName(QStringLiteral("T809_VL_UT"));
            valores.append(v.IsNull() ? std::nullopt : std::optional<qint64>(quadros::centavos(v)));
        }
        ut->GotoBookmark(bm);
        ut->EnableControls();
    }
    quadros::TSaldosQCC s = quadros::leSaldosQCC(*ctl);
    quadros::recalculaUtilizacoes(s, valores);
    quadros::gravaSaldosQCC(*ctl, s);
}

// The balances come from the recalculations, so their editors are not open to typing. It is called
// after the base handlers, so that the editors end up disabled whatever those handlers have set.
void TfrmQCCCreditoAcumulado::travaSaldos()
{
    for (TDBEdit *e : {dbeVL_REM, dbeVL_PU, dbeVL_SLD, dbeVL_ACUM, dbeVL_TUT})
        e->setEnabled(false);
}

void TfrmQCCCreditoAcumulado::NavItemNovoClick()
{
    // A new header is posted in the form's cache so that the row takes its keys; it reaches the
    // database with the row, in one transaction.
    Cabecalho.prepara(true);
    TFrmGenFormManEditOBS::NavItemNovoClick();
}

void TfrmQCCCreditoAcumulado::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    // The header goes into edit just when the row has really gone into edit. With false, a header
    // created here stays in insert and is posted by grava.
    if (quadroEmEdicao(DataSetEditado()))
        Cabecalho.prepara(false);
}

void TfrmQCCCreditoAcumulado::NavItemCancelarClick()
{
    TFrmGenFormManEditOBS::NavItemCancelarClick();
    Cabecalho.cancela();
    // This form does not offer a new row from its menu, so the action is switched off again after
    // the base has handled the cancel.
    NavItemNovo->setEnabled(false);
}

// The balances are checked before grava is called, so a refusal shows its message without a
// transaction having been started or a header posted. Once the check passes, the row's state after
// the base confirm decides between commit and rollback, as in the QAB form.
void TfrmQCCCreditoAcumulado::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!quadroEmEdicao(ds)) {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return;
    }
    // The row stays in edit with everything typed.
    if (const auto recusa = quadros::recusaSaldo(quadros::leSaldosQCC(*ds))) {
        MessageBox(this, *recusa, QApplication::applicationDisplayName(), TIconeMensagem::Erro);
        return;
    }
    Cabecalho.grava([&] {
        TFrmGenFormManEditOBS::NavItemConfirmarClick();
        return !quadroEmEdicao(ds);
    });
    NavItemNovo->setEnabled(false);
}

// Follows the same pattern as the QAB delete: the row count tells whether the base really deleted,
// and the header goes with the last row.
void TfrmQCCCreditoAcumulado::NavItemExcluirClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !ds->Active() || ds->IsEmpty()) {
        TFrmGenFormManEditOBS::NavItemExcluirClick();
        return;
    }
    const int antes = ds->RecordCount();
    Cabecalho.grava(
        [&] {
            TFrmGenFormManEditOBS::NavItemExcluirClick();
            return ds->RecordCount() < antes;
        },
        [&] { return ds->IsEmpty(); });
}

void TfrmQCCCreditoAcumulado::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    travaSaldos();
}

// The new-row action is switched off at each paint as well, so that it ends up disabled even when
// something else has enabled it since the last one.
void TfrmQCCCreditoAcumulado::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEditOBS::paintEvent(e);
    NavItemNovo->setEnabled(false);
}

void TfrmQCCCreditoAcumulado::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    // The header is reopened and the recalculations are lent to the child datasets before the base
    // show, so both are in place when the form comes up.
    if (primeira) {
        Cabecalho.reabre();
        m_eventosCreditos.empresta(filho(0), [this] { recalculaCreditos(); });
        m_eventosUtilizacoes.empresta(filho(1), [this] { recalculaUtilizacoes(); });
    }
    TFrmGenFormManEditOBS::showEvent(e);
    if (!primeira)
        return;
    m_mostrado = true;
    travaSaldos();
    NavItemNovo->setEnabled(false);
}

void TfrmQCCCreditoAcumulado::closeEvent(QCloseEvent *e)
{
    // The lent functions go back before the header is cancelled and the base closes, so that
    // dataset changes made while closing no longer start a recalculation on this form.
    m_eventosCreditos.devolve();
    m_eventosUtilizacoes.devolve();
    Cabecalho.cancela();
    TFrmGenFormManEditOBS::closeEvent(e);
}

// --- Credit of the period ------------------------------------------------------------------------------

TfrmQCCCreditoAcumuladoPer::TfrmQCCCreditoAcumuladoPer(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQCCCreditoAcumuladoPer"));
    setWindowTitle(QStringLiteral("Crédito Acumulado no Período"));
    resize(820, 420);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // cols is the number of grid columns an editor spans: 1 for codes and amounts, 4 for the
    // description and the comment, which take up a full row.
    const auto ed = [&](int l, int c, const char *r, const char *s, int cols = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QStringLiteral("dbe") + QLatin1String(s),
                               QStringLiteral("T808_") + QLatin1String(s), TTipoEditor::mascara, cols);
    };
    ed(0, 0, "Núm. processo", "NUM_PROC");
    ed(0, 1, "Origem do processo", "IND_PROC");
    // Kept in a local variable because it is needed just once, to be tied to its list below; the
    // page is its parent widget.
    auto *origem = entrada::lookup(p, f, TPosicao{0, 2}, QString(), QStringLiteral("dlcIND_PROC"), QStringLiteral("T808_IND_PROC"), 2);
    ed(1, 0, "Descrição", "DESCR_PROC", 4);
    ed(2, 0, "Créd. exterior", "VL_CA_EX");
    ed(2, 1, "Créd. outros", "VL_CA_OS");
    ed(3, 0, "Comentário", "COMENT", 4);
    caixaQuadro(TshDados)->addStretch(1);
    Padrao.ligaLookup(origem, QStringLiteral("LookUpInd_Processo"));
}

TfrmQCCCreditoAcumuladoPer::~TfrmQCCCreditoAcumuladoPer() = default;

// --- Utilisation -------------------------------------------------------------------------------------

TfrmQCCCreditoAcumuladoUtiliz::TfrmQCCCreditoAcumuladoUtiliz(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQCCCreditoAcumuladoUtiliz"));
    setWindowTitle(QStringLiteral("Utilização de Crédito Acumulado"));
    resize(860, 560);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    const auto ed = [&](int l, int c, const char *r, const char *s, int cols = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QStringLiteral("dbe") + QLatin1String(s),
                               QStringLiteral("T809_") + QLatin1String(s), TTipoEditor::mascara, cols);
    };
    dbeIND_UT = ed(0, 0, "Tipo de utilização", "IND_UT");
    dlcIND_UT = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_UT"), QStringLiteral("T809_IND_UT"), 3);
    dbeIE = ed(1, 0, "IE", "IE");
    dbeVL_UT = ed(1, 1, "Vl. utilizado", "VL_UT");
    dbeCOMENT = ed(2, 0, "Comentário", "COMENT", 4);
    painelFilhosQuadro(TshDados);
    Padrao.ligaLookup(dlcIND_UT, QStringLiteral("LookUpInd_UtilizacaoCredito"));
    rotulaGrades(*this, &Itens,
                 rotulos("T809_", {{"IND_UT", "Tipo de utilização"}, {"IE", "IE"}, {"VL_UT", "Vl. utilizado"}, {"COMENT", "Comentário"}}) +
                     rotulos("T810_", {{"IND_CD", "Débito"}, {"COD_REC", "Código de receita"}, {"IE", "IE"}, {"VL_DEB", "Vl. débito"},
                                       {"COMENT", "Comentário"}}));
}

TfrmQCCCreditoAcumuladoUtiliz::~TfrmQCCCreditoAcumuladoUtiliz() = default;

// The buttons of the compensation tab follow the type of utilisation: they are enabled when
// T809_IND_UT equals kUtilizacaoCompensacao. A closed dataset, a missing field or an empty type
// all give disabled buttons.
void TfrmQCCCreditoAcumuladoUtiliz::ajustaBotoesCompensacao()
{
    TDataSet *ds = DataSetEditado();
    const TField *tipo = ds && ds->Active() ? ds->FindField(QStringLiteral("T809_IND_UT")) : nullptr;
    const bool compensacao = tipo && !tipo->IsNull() && tipo->AsInteger() == quadros::kUtilizacaoCompensacao;
    for (QPushButton *b : {Itens.BtnNovo[0], Itens.BtnAlterar[0], Itens.BtnExcluir[0], Itens.BtnDetalha[0]})
        if (b)
            b->setEnabled(compensacao);
}

// Checks the type of utilisation against the number of compensation rows before the base
// validation. A refusal shows its message and returns false, and the base check is then not run.
bool TfrmQCCCreditoAcumuladoUtiliz::ValidaRegistroEmEdicao()
{
    TDataSet *ds = DataSetEditado();
    TDataSet *comp = Itens.dtsItem[0].DataSet();
    if (ds) {
        const TField &tipo = ds->FieldByName(QStringLiteral("T809_IND_UT"));
        // A compensation dataset that is missing or closed counts as having no rows.
        const int n = comp && comp->Active() ? comp->RecordCount() : 0;
        // An empty type is passed as -1, so the rule can tell it apart from a type whose code is
        // 0.
        if (const auto recusa = quadros::recusaTipoUtilizacao(tipo.IsNull() ? -1 : tipo.AsInteger(), n)) {
            MessageBox(this, *recusa, QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
            return false;
        }
    }
    return TFrmGenFormManEditOBS::ValidaRegistroEmEdicao();
}

void TfrmQCCCreditoAcumuladoUtiliz::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    ajustaBotoesCompensacao();
}

void TfrmQCCCreditoAcumuladoUtiliz::dtsGenericoDataChange(TField *Field)
{
    TFrmGenFormManEditOBS::dtsGenericoDataChange(Field);
    // Changing the type can open or shut the compensation tab, so the buttons are set at once and
    // not just at the next state change. Changes of other fields, and events without a field, do
    // not matter here.
    if (Field && Field->FieldName().toUpper() == QLatin1String("T809_IND_UT"))
        ajustaBotoesCompensacao();
}

void TfrmQCCCreditoAcumuladoUtiliz::showEvent(QShowEvent *e)
{
    // The mask is set before the base show so that the first display has it, and once more
    // afterwards, since the dataset or its fields may not be there until the base has run. Before
    // that a null dataset is simply passed over.
    aplicaMascaraIE(DataSetEditado());
    TFrmGenFormManEditOBS::showEvent(e);
    aplicaMascaraIE(DataSetEditado());
    ajustaBotoesCompensacao();
}

// --- Debit compensation --------------------------------------------------------------------------------

TfrmQCCCreditoAcumuladoCompDb::TfrmQCCCreditoAcumuladoCompDb(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQCCCreditoAcumuladoCompDb"));
    setWindowTitle(QStringLiteral("Compensação de Débito"));
    resize(820, 420);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    const auto ed = [&](int l, int c, const char *r, const char *s, int cols = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QStringLiteral("dbe") + QLatin1String(s),
                               QStringLiteral("T810_") + QLatin1String(s), TTipoEditor::mascara, cols);
    };
    dbeIND_CD = ed(0, 0, "Débito", "IND_CD");
    dlcIND_CD = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_CD"), QStringLiteral("T810_IND_CD"), 3);
    dbeCOD_REC = ed(1, 0, "Código de receita", "COD_REC");
    dlcCOD_REC = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcCOD_REC"), QStringLiteral("T810_COD_REC"), 3);
    dbeIE = ed(2, 0, "IE", "IE");
    dbeVL_DEB = ed(2, 1, "Vl. débito", "VL_DEB");
    dbeCOMENT = ed(3, 0, "Comentário", "COMENT", 4);
    caixaQuadro(TshDados)->addStretch(1);
    Padrao.ligaLookup(dlcIND_CD, QStringLiteral("LookUpInd_CompensacaoDebito"));
    Padrao.ligaLookup(dlcCOD_REC, QStringLiteral("LookUpDVCodigoReceita"));
    // Registers the list of revenue codes, which this form narrows while it is shown, so that
    // restauraListas can put it back.
    Padrao.registraLista(QStringLiteral("mdtDVCodigoReceita"));
}

// Covers a form that is destroyed without an accepted close, where closeEvent has not lifted the
// filter.
TfrmQCCCreditoAcumuladoCompDb::~TfrmQCCCreditoAcumuladoCompDb() { Padrao.restauraListas(); }

void TfrmQCCCreditoAcumuladoCompDb::showEvent(QShowEvent *e)
{
    aplicaMascaraIE(DataSetEditado());
    // The list is narrowed to kCodigosReceita before the base show, so the lookup offers the
    // reduced choice from the start. Without the list or the combos module the form works with the
    // lookup as the constructor tied it.
    if (TMemData *rec = Padrao.lista(QStringLiteral("mdtDVCodigoReceita")); rec && Padrao.combos()) {
        Padrao.combos()->FiltrarCodigoAlfaSizeMDataSet(*rec, kCodigosReceita, 4);
        // The lookup is tied again after filtering so that it works on the narrowed list.
        Padrao.ligaLookup(dlcCOD_REC, QStringLiteral("LookUpDVCodigoReceita"));
    }
    TFrmGenFormManEdit::showEvent(e);
    aplicaMascaraIE(DataSetEditado());
}

void TfrmQCCCreditoAcumuladoCompDb::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // If the close is refused, the form stays open and still needs its narrowed list, so the
    // filter is lifted just after an accepted close.
    if (e->isAccepted())
        if (TMemData *rec = Padrao.lista(QStringLiteral("mdtDVCodigoReceita")); rec && Padrao.combos())
            Padrao.combos()->RetirarFiltroMDataSet(*rec);
}

} // namespace tavir

namespace tavir {

namespace {

//! Runs the automatic calculations of the form's catalogue; false when they gave up.
bool calculosDoQuadro(const TConfigForm *pConfig) { return TPadraoLancamento::calculosAutomaticosOk(pConfig); }

} // namespace

// --- QVA -------------------------------------------------------------------------------------------

TfrmQVA::TfrmQVA(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    setObjectName(QStringLiteral("frmQVA"));
    setWindowTitle(QStringLiteral("Valor Adicionado"));
    resize(960, 640);
    // The header's fields are not shown: only its three child tabs.
    painelFilhosQuadro(TshDados);
    // The detail tab's buttons follow the current detail row; its grids open up after a state
    // change of the detail rows. Which tab is the detail's is known when the form shows.
    for (int i = 0; i < 3; ++i) {
        // The handlers already installed are copied and called first, then this form's reaction
        // follows. They have to be copied before the assignment, which would otherwise lose them.
        // The index i is captured by value, so each tab keeps its own number after the loop has
        // ended.
        auto &dts = Itens.dtsItem[size_t(i)];
        auto estado = dts.OnStateChange;
        auto dados = dts.OnDataChange;
        dts.OnStateChange = [this, estado, i](TDataSource &s) {
            if (estado)
                estado(s);
            filhoMudou(i, true);
        };
        dts.OnDataChange = [this, dados, i](TDataSource &s, TField *f) {
            if (dados)
                dados(s, f);
            filhoMudou(i, false);
        };
    }
}

// The handlers set in the constructor call methods of this class. They are cleared before its part
// of the object is gone, so that datasets changing state during the rest of the destruction do not
// call into it.
TfrmQVA::~TfrmQVA()
{
    for (int i = 0; i < 3; ++i) {
        Itens.dtsItem[size_t(i)].OnStateChange = nullptr;
        Itens.dtsItem[size_t(i)].OnDataChange = nullptr;
    }
}

// Events from tabs other than the detail's are ignored. A state change also expands the grids,
// while a plain data change, such as moving to another row, adjusts the buttons and leaves groups
// the user has folded as they are.
void TfrmQVA::filhoMudou(int pItem, bool pEstado)
{
    if (pItem != ItemDetalhe)
        return;
    ajustaBotoesDetalhe();
    if (pEstado)
        expandeGrades();
}

void TfrmQVA::expandeGrades()
{
    // The grids are created in the first show, but events can arrive earlier, so null entries are
    // skipped.
    for (TGradeFilhoAgrupada *g : {GrdDetalhe, GrdAjustes})
        if (g)
            g->expandeTudo();
}

// Sets the child buttons from two conditions: the header must be in edit, and the current detail
// row must be of a kind the user types. Both can change separately, which is why it is called
// after header state changes, after detail row events and at the end of the first show.
void TfrmQVA::ajustaBotoesDetalhe()
{
    TDataSet *det = Itens.dtsItem[size_t(ItemDetalhe)].DataSet();
    const TDataSet *cab = DataSetEditado();
    // Without a current row, or with an empty kind, the row does not count as typed and its
    // buttons stay disabled.
    const TField *tipo = det && det->Active() && !det->IsEmpty() ? det->FindField(QStringLiteral("T803_IND_DET")) : nullptr;
    const bool digitado = tipo && !tipo->IsNull() && quadros::detalheDigitado(tipo->AsInteger());
    const bool editando = quadroEmEdicao(cab);
    const auto d = size_t(ItemDetalhe);
    for (QPushButton *b : {Itens.BtnAlterar[d], Itens.BtnExcluir[d], Itens.BtnDetalha[d]})
        if (b)
            b->setEnabled(editando && digitado);
    // The adjustment and value-added tabs are views.
    for (int i = 0; i < TRecursosItensObs::kItens; ++i)
        if (i != ItemDetalhe)
            for (QPushButton *b : {Itens.BtnNovo[size_t(i)], Itens.BtnAlterar[size_t(i)], Itens.BtnExcluir[size_t(i)]})
            if (b)
                b->setEnabled(false);
}

void TfrmQVA::NavItemAlterarClick()
{
    TFrmGenFormManEditOBS::NavItemAlterarClick();
    // The base has just handled the move into edit, so the detail buttons are worked out again
    // from the header's new state.
    ajustaBotoesDetalhe();
}

void TfrmQVA::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    ajustaBotoesDetalhe();
}

void TfrmQVA::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEditOBS::showEvent(e);
    // In this state the method returns before m_mostrado is set, so the set-up below is left for a
    // later show.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // The header is only edited.
    flgNovo = flgExcluir = flgPesquisar = false;
    NavItemNovo->setEnabled(false);
    NavItemExcluir->setEnabled(false);
    NavItemPesquisar->setEnabled(false);
    // The child tabs by their datasets.
    for (int i = 0; i < TRecursosItensObs::kItens; ++i)
        if (const TDataSet *ds = Itens.dtsItem[size_t(i)].DataSet()) {
            // Tabs are recognised by the name of their dataset, regardless of case, and not by a
            // fixed position. The grids below and filhoMudou depend on the two indexes found here,
            // so this loop must run before them.
            if (ds->Name().compare(QLatin1String("cdsQVADetalhamentoMunicipio"), Qt::CaseInsensitive) == 0)
                ItemDetalhe = i;
            else if (ds->Name().compare(QLatin1String("cdsQVAAjusteValorCFOP"), Qt::CaseInsensitive) == 0)
                ItemAjustes = i;
        }
    GrdDetalhe = new TGradeFilhoAgrupada(Itens, ItemDetalhe, {QStringLiteral("T803_IND_OPER"), QStringLiteral("T803_IND_TOT")},
                                         {{QStringLiteral("T803_IND_OPER"), QStringLiteral("Operação")},
                                          {QStringLiteral("T803_IND_TOT"), QStringLiteral("Totalização")},
                                          {QStringLiteral("T803_IND_DET"), QStringLiteral("Detalhamento")},
                                          {QStringLiteral("T803_COD_MUN"), QStringLiteral("Município")},
                                          {QStringLiteral("T803_VL_CONT_MUN"), QStringLiteral("Vl. contábil")},
                                          {QStringLiteral("T803_VL_OP_ISS_MUN"), QStringLiteral("Vl. oper. ISS")},
                                          {QStringLiteral("T803_VL_ICMS_ST_MUN"), QStringLiteral("ICMS-ST")},
                                          {QStringLiteral("T803_VL_TE_MUN"), QStringLiteral("Vl. entradas")},
                                          {QStringLiteral("T803_VL_TS_MUN"), QStringLiteral("Vl. saídas")},
                                          {QStringLiteral("T803_VL_AD_MUN"), QStringLiteral("Vl. adicionado")}});
    GrdAjustes = new TGradeFilhoAgrupada(Itens, ItemAjustes, {QStringLiteral("T802_IND_CFOP")},
                                         {{QStringLiteral("T802_IND_CFOP"), QStringLiteral("Indicador")},
                                          {QStringLiteral("T802_CFOP"), QStringLiteral("CFOP")},
                                          {QStringLiteral("T802_VL_CONT"), QStringLiteral("Vl. contábil")},
                                          {QStringLiteral("T802_VL_OP_ISS"), QStringLiteral("Vl. oper. ISS")},
                                          {QStringLiteral("T802_VL_ICMS_ST"), QStringLiteral("ICMS-ST")},
                                          {QStringLiteral("T802_VL_TE_CFOP"), QStringLiteral("Vl. entradas")},
                                          {QStringLiteral("T802_VL_TS_CFOP"), QStringLiteral("Vl. saídas")}});
    // The remaining tab is the value-added one; it too is found by its dataset's name, and its
    // grid gets the three labelled columns.
    for (int i = 0; i < TRecursosItensObs::kItens; ++i)
        if (i != ItemDetalhe && i != ItemAjustes)
            if (const TDataSet *ds = Itens.dtsItem[size_t(i)].DataSet();
                ds && ds->Name().compare(QLatin1String("cdsQVAValorAdicionado"), Qt::CaseInsensitive) == 0)
                mostraColunasRotuladas(Itens.DbgTableItensView[size_t(i)], {{QStringLiteral("T804_VL_AD"), QStringLiteral("Vl. adicionado")},
                                                                           {QStringLiteral("T804_VL_TE"), QStringLiteral("Vl. entradas")},
                                                                           {QStringLiteral("T804_VL_TS"), QStringLiteral("Vl. saídas")}});
    // Events raised during the base show came before the detail tab and the grids were known, so
    // the expansion and the buttons are brought up to date here.
    expandeGrades();
    ajustaBotoesDetalhe();
}

void TfrmQVA::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEditOBS::paintEvent(e);
    if (m_pintado)
        return;
    // Set before the calculations run, because anything they show on screen can make the form
    // paint again, and they must not start a second time.
    m_pintado = true;
    // The close is queued and so runs after this paint event has returned; closing a widget from
    // inside its own painting must be avoided.
    if (!calculosDoQuadro(Configuracoes()))
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

// --- QVA detail --------------------------------------------------------------------------------------

TfrmQVADetalhamentoMunicipio::TfrmQVADetalhamentoMunicipio(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmQVADetalhamentoMunicipio"));
    setWindowTitle(QStringLiteral("Detalhamento Por Município das Operações e Prestações"));
    resize(900, 520);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    const auto ed = [&](int l, int c, const char *r, const char *s) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(r), QStringLiteral("dbe") + QLatin1String(s),
                               QStringLiteral("T803_") + QLatin1String(s));
    };
    ed(0, 0, "Operação", "IND_OPER");
    ed(0, 1, "Totalização", "IND_TOT");
    ed(1, 0, "Detalhamento", "IND_DET");
    dlcIND_DET = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcIND_DET"), QStringLiteral("T803_IND_DET"), 3);
    ed(2, 0, "Município", "COD_MUN");
    dlcCOD_MUN = entrada::lookup(p, f, TPosicao{2, 1}, QString(), QStringLiteral("dlcCOD_MUN"), QStringLiteral("T803_COD_MUN"), 3);
    ed(3, 0, "Vl. contábil", "VL_CONT_MUN");
    ed(3, 1, "Vl. oper. ISS", "VL_OP_ISS_MUN");
    ed(3, 2, "ICMS-ST", "VL_ICMS_ST_MUN");
    ed(4, 0, "Vl. entradas", "VL_TE_MUN");
    ed(4, 1, "Vl. saídas", "VL_TS_MUN");
    ed(4, 2, "Vl. adicionado", "VL_AD_MUN");
    caixaQuadro(TshDados)->addStretch(1);
    Padrao.ligaLookup(dlcIND_DET, QStringLiteral("LookUpQVADetalhamentoMunicipio_IND_DET"));
    Padrao.ligaLookup(dlcCOD_MUN, QStringLiteral("LookUpMunicipio1"));
    // Registered so that restauraListas can bring back the full list, on an accepted close or in
    // the destructor.
    Padrao.registraLista(kListaTipos);
}

TfrmQVADetalhamentoMunicipio::~TfrmQVADetalhamentoMunicipio() { Padrao.restauraListas(); }

void TfrmQVADetalhamentoMunicipio::showEvent(QShowEvent *e)
{
    if (!m_mostrado) {
        // Only the kinds the user types (on the form's own view of the list); every municipality.
        if (TMemData *tipos = Padrao.lista(kListaTipos)) {
            // The choice is made record by record: an earlier one is cleared, then the walk adds
            // each record whose code is among the typed kinds. The codes are trimmed so that
            // padding does not prevent a match.
            tipos->LimparFiltroProgramado();
            tipos->setProgramado(true);
            const QStringList digitados = quadros::tiposDetalheDigitados();
            for (tipos->First(); !tipos->Eof(); tipos->Next())
                if (digitados.contains(tipos->FieldByName(QStringLiteral("CODIGO")).AsString().trimmed()))
                    tipos->AdicionaRegistro(tipos->RecIdCorrente());
            // Switched on after the walk, which has to pass over records that are not yet chosen.
            // The cursor then goes to the first record that remains, and the lookup is tied again
            // to the narrowed list.
            tipos->setFiltered(true);
            tipos->First();
            Padrao.ligaLookup(dlcIND_DET, QStringLiteral("LookUpQVADetalhamentoMunicipio_IND_DET"));
        }
    }
    m_mostrado = true;
    TFrmGenFormManEdit::showEvent(e);
}

void TfrmQVADetalhamentoMunicipio::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // The quadro's grid shows the texts of every kind again.
    if (e->isAccepted())
        Padrao.restauraListas();
}

// --- QVA plain child forms ---------------------------------------------------------------------------

TfrmQVAFilho::TfrmQVAFilho(TDM &pDM, TDMCombos *pCombos, const QString &pTitulo, std::initializer_list<TCampoQuadro> pCampos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    setWindowTitle(pTitulo);
    resize(820, 420);
    int i = 0;
    // Lays the fields out three to a row, in the order given: the fifth field has i = 4 and goes
    // to row 1, column 1.
    for (const TCampoQuadro &c : pCampos) {
        const QString campo = QLatin1String(c.campo);
        // The control's name drops the table prefix: T804_VL_AD becomes dbeVL_AD. For a name
        // without an underscore, indexOf gives -1, the cut starts at 0 and the whole name is used.
        entrada::editor(TshDados, &DtsGenerico, entrada::TPosicao{i / 3, i % 3}, QString::fromUtf8(c.rotulo),
                        QStringLiteral("dbe") + campo.mid(campo.indexOf(QLatin1Char('_')) + 1), campo);
        ++i;
    }
    caixaQuadro(TshDados)->addStretch(1);
}

TfrmQVAFilho::~TfrmQVAFilho() = default;

// --- QVC -------------------------------------------------------------------------------------------

TFrmQVCValor::TFrmQVCValor(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("FrmQVCValor"));
    setWindowTitle(QStringLiteral("Quadro de Valores por Tipo de Consumo"));
    resize(960, 560);
    // The period's values in one grid.
    grdValores = new QTableView(TshDados);
    grdValores->setObjectName(QStringLiteral("grdValores"));
    grdValores->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grdValores->setSelectionBehavior(QAbstractItemView::SelectRows);
    // The model has the grid as its parent, so it is destroyed with it.
    grdValores->setModel(new TDataSetTableModel(&DtsGenerico, grdValores));
    grdValores->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
    caixaQuadro(TshDados)->addWidget(grdValores, 1);
    const QList<TColunaGrade> colunas =
        rotulos("T826_", {{"IND_CC", "Consumo (tipo)"}, {"COD_CONS", "Classe consumo"}, {"VL_CONT", "Vl. contábil"},
                          {"VL_OP_ISS", "Vl. oper. ISS"}, {"VL_ICMS_ST", "ICMS-ST"}, {"VL_BC_ICMS", "ICMS base cálc."}, {"VL_ICMS", "ICMS"},
                          {"VL_ISNT_ICMS", "ICMS isn/ñ. trib."}, {"VL_OUT_ICMS", "ICMS outras"}});
    // The same captions go to this grid and, through rotulaGrades, to the search grid, so both
    // name the columns alike.
    mostraColunasRotuladas(grdValores, colunas);
    rotulaGrades(*this, nullptr, colunas);
    // A view.
    flgNovo = flgAlterar = flgExcluir = flgPesquisar = false;
}

TFrmQVCValor::~TFrmQVCValor() = default;

void TFrmQVCValor::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    // The calculations have their own flag because m_mostrado stays false when the early return
    // below is taken; the next show would otherwise run them again.
    if (primeira && !m_calculado) {
        m_calculado = true;
        // The outcome is just noted here; paintEvent does the closing, once the form has been
        // shown.
        FecharAposPintar = !calculosDoQuadro(Configuracoes());
        // Opened after the calculations, so that it reads what they have left in the database.
        // closeEvent closes it again.
        if (TDataSet *qvc = Padrao.dm().FindComponent(QStringLiteral("cdsQVC")); qvc && !qvc->Active())
            qvc->Open();
    }
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    for (QAction *a : {NavItemNovo, NavItemAlterar, NavItemExcluir, NavItemPesquisar})
        a->setEnabled(false);
    if (TDataSet *ds = DataSetEditado()) {
        // Restricts the grid to the open period: with period 12 the filter reads "t000_MOVIMENTO =
        // 12". The text is set before the filter is switched on.
        ds->setFilter(QStringLiteral(" t000_MOVIMENTO = ") + QString::number(Padrao.dm().MovimentoAberto()));
        ds->setFiltered(true);
    }
}

void TFrmQVCValor::paintEvent(QPaintEvent *e)
{
    TFrmGenFormManEdit::paintEvent(e);
    if (FecharAposPintar) {
        // Cleared before the close is queued, so that another paint in the meantime does not queue
        // a second one. Queuing lets this paint event finish first.
        FecharAposPintar = false;
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
    }
}

void TFrmQVCValor::closeEvent(QCloseEvent *e)
{
    // Closes the header dataset whether or not this form opened it, so the next show opens it
    // again and reads the values of that moment.
    if (TDataSet *qvc = Padrao.dm().FindComponent(QStringLiteral("cdsQVC")); qvc && qvc->Active())
        qvc->Close();
    TFrmGenFormManEdit::closeEvent(e);
}

} // namespace tavir
