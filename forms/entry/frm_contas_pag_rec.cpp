/*
 * Edits titles payable and receivable and their instalments, and keeps the instalment numbers
 * unique while they change. Scrolling to a title sets a shared counter to its largest instalment
 * number; the instalment form takes the next number from that counter. Saving the title renumbers
 * the instalments by due date, moves the stored rows out of the way and runs the framework's save,
 * in that order and under one transaction. The counter is then taken again from the rows.
 */
#include "forms/entry/frm_contas_pag_rec.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/calculos/calculos_registros.h"
#include "forms/entry/editores_lancamento.h"
#include "database/datamodules/trabalho_sql.h"
#include "util/ao_sair.h"

#include <algorithm>

#include <QTabWidget>

namespace tavir {

namespace {

// Full field name from its suffix: c680("NUM_TIT") gives T680_NUM_TIT. The suffix is read as
// Latin-1, so it must stay plain ASCII.
QString c680(const char *pSufixo) { return QStringLiteral("T680_") + QLatin1String(pSufixo); }
QString c682(const char *pSufixo) { return QStringLiteral("T682_") + QLatin1String(pSufixo); }

const QString kParcelas = QStringLiteral("cdsContasPagRecParcelas");

} // namespace

int &maiorParcelaContas()
{
    // One value for the whole process, 0 until a title is scrolled to. Callers assign and
    // increment it through the returned reference.
    static int maior = 0;
    return maior;
}

// --- Titles -------------------------------------------------------------------------------------

TfrmContasPagRec::TfrmContasPagRec(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmContasPagRec"));
    setWindowTitle(QStringLiteral("Contas a Pagar/Contas a Receber"));
    resize(900, 600);
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // One suffix gives both the object name and the field: "DT_TIT" makes dbeDT_TIT bound to
    // T680_DT_TIT. Captions go through fromUtf8 because they carry accents.
    const auto ed = [&](int l, int c, const char *rotulo, const char *sufixo, TTipoEditor t = TTipoEditor::mascara, int colunas = 1) {
        return entrada::editor(p, f, TPosicao{l, c}, QString::fromUtf8(rotulo), QStringLiteral("dbe") + QLatin1String(sufixo), c680(sufixo),
                               t, colunas);
    };
    dbeCOD_PART = ed(0, 0, "Participante", "COD_PART");
    // The list is bound to the same field as the box beside it, so a code typed and an entry
    // picked are the same value.
    dlcCOD_PART = entrada::lookup(p, f, TPosicao{0, 1}, QString(), QStringLiteral("dlcCOD_PART"), c680("COD_PART"), 3);
    dbeIND_TIT = ed(1, 0, "Indicador de Título de Crédito", "IND_TIT");
    dlcIND_TIT = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcIND_TIT"), c680("IND_TIT"), 3);
    dbeDESCR_TIT = ed(2, 0, "Descrição Complementar do Título", "DESCR_TIT", TTipoEditor::mascara, 4);
    dbeNUM_TIT = ed(3, 0, "Número / Codigo Título", "NUM_TIT");
    dbeDT_TIT = ed(3, 1, "Data da Emissão", "DT_TIT", TTipoEditor::data);
    dbeQTD_PARC = ed(3, 2, "Qtd. Parcelas", "QTD_PARC");
    dbeQTD_PGTO = ed(3, 3, "Qtd. Pagamentos", "QTD_PGTO");
    dbeDT_QUIT = ed(4, 0, "Data de Quitação", "DT_QUIT", TTipoEditor::data);
    dbeNUM_LCTO = ed(4, 1, "Número/Código lançamento", "NUM_LCTO");
    entrada::painelFilhos(TshDados);

    // The document's values on a page of their own.
    QWidget *valores = Edicao.TshDadosN[0];
    Valores = entrada::editores(valores, f,
                                {{"T680_VL_TIT", "Valor Original do Título"},
                                 {"T680_VL_DESC", "Valor do Desconto"},
                                 {"T680_VL_ATU", "Valor da Atualização"},
                                 {"T680_VL_MOR", "Valor da Mora"},
                                 {"T680_VL_JRS", "Valor dos Juros"},
                                 {"T680_VL_ACMO", "Valor dos Acréscimos"},
                                 {"T680_VL_PGTO", "Pagamentos/Recebimentos"},
                                 {"T680_VL_QUIT", "Valor Quitado"},
                                 {"T680_VL_SLD_REC", "Saldo a Pagar/Receber "},
                                 {"T680_VL_N_COBR", "Valor Incobrável"}},
                                0, 2);
    static_cast<QBoxLayout *>(valores->layout())->addStretch(1);
    // The tab is found through its page rather than by a fixed index, so the order of the tabs can
    // change without touching this.
    PgcPage->setTabText(PgcPage->indexOf(valores), QStringLiteral("&Valores do Documento"));
    PgcPage->setTabVisible(PgcPage->indexOf(valores), true);

    // The participant list is read again from the open period when the form is made.
    if (Padrao.combos())
        Padrao.combos()->atualizaComboParticipante();
    Padrao.ligaLookup(dlcCOD_PART, QStringLiteral("LookUpParticipante"));
    Padrao.ligaLookup(dlcIND_TIT, QStringLiteral("LookUpIndTitCred"));
}

TfrmContasPagRec::~TfrmContasPagRec() = default;

// Looked up by name on every call, so no pointer is kept that could outlive the dataset. The
// callers here test for null.
TClientDataSet *TfrmContasPagRec::Parcelas() const { return Padrao.dm().FindClientDataSet(kParcelas); }

void TfrmContasPagRec::cdsGenericoAfterScroll(TDataSet &DataSet)
{
    TFrmGenFormManEditOBS::cdsGenericoAfterScroll(DataSet);
    TClientDataSet *parcelas = Parcelas();
    // Without an instalment dataset the counter falls to 0, so the previous title's number does
    // not carry over.
    maiorParcelaContas() = parcelas ? registros::maiorParcela(*parcelas) : 0;
}

// Adds one offset to the stored number of each modified instalment. Example: instalments 1 and 2
// swap due dates, so the save must write 2 and 1. Writing the first as 2 would clash with the
// stored 2. With two rows and a largest number of 2 the offset is 3, the stored rows become 4 and
// 5, and the final numbers are free. It must run after the renumbering, which decides the modified
// rows, and before the save.
void TfrmContasPagRec::deslocaParcelasGravadas()
{
    TClientDataSet *parcelas = Parcelas();
    if (!parcelas || !parcelas->Active() || parcelas->IsEmpty())
        return;
    // The row's own key is the first field whose name starts with T002_, in any letter case.
    // Without it a single instalment could not be addressed, so nothing is moved.
    TField *incremento = nullptr;
    for (int i = 0; i < parcelas->FieldCount() && !incremento; ++i)
        if (parcelas->Fields(i).FieldName().startsWith(QLatin1String("T002_"), Qt::CaseInsensitive))
            incremento = &parcelas->Fields(i);
    if (!incremento)
        return;
    // Above every number the title's instalments have or will take.
    const int desloca = std::max(parcelas->RecordCount(), maiorParcelaContas()) + 1;
    // The column name is put into the text because an SQL identifier cannot be a bound parameter;
    // the values are all bound. Adding the same offset to each number keeps distinct numbers
    // distinct.
    const QString sql = QStringLiteral("update T682_CONTASPAGRECPARCELAS set T682_NUM_PARC = T682_NUM_PARC + :DESLOCA where "
                                       "T000_MOVIMENTO = :MOVIMENTO and T001_SEQUENCIAL = :SEQUENCIAL and %1 = :INCREMENTO")
                            .arg(incremento->FieldName());
    trabalho::TComando cmd(Padrao.dm().sqlCon);
    const TBookmark marca = parcelas->GetBookmark();
    // The loop walks the real cursor, so bound controls are held still meanwhile. The scope guard
    // brings back the row and the controls on a normal end and also when an update throws.
    parcelas->DisableControls();
    AoSair volta([&] {
        if (parcelas->BookmarkValid(marca))
            parcelas->GotoBookmark(marca);
        parcelas->EnableControls();
    });
    // An inserted instalment has no stored row to move yet, so it is passed over.
    for (parcelas->First(); !parcelas->Eof(); parcelas->Next())
        if (parcelas->UpdateStatus() == TUpdateStatus::usModified)
            cmd.executa(sql, {{"DESLOCA", FbValue(desloca)},
                              {"MOVIMENTO", parcelas->FieldByName(QStringLiteral("T000_MOVIMENTO")).Value()},
                              {"SEQUENCIAL", parcelas->FieldByName(QStringLiteral("T001_SEQUENCIAL")).Value()},
                              {"INCREMENTO", incremento->Value()}});
}

// Saves the title together with its instalments. A closed dataset, a title not in edit and a title
// without instalments go to the framework's save alone; the rest goes through renumbering, the
// offset and the transaction.
void TfrmContasPagRec::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    TClientDataSet *parcelas = Parcelas();
    const bool comParcelas = parcelas && parcelas->Active() && !parcelas->IsEmpty();
    const auto salva = [this] { TFrmGenFormManEditOBS::NavItemConfirmarClick(); };
    if (!ds || !ds->Active()) {
        salva();
        return;
    }
    // Instalments changed under a title left browsing are saved through the title's save.
    if (!Padrao.editando() && comParcelas && parcelas->ChangeCount() > 0)
        ds->Edit();
    // Reached when the title is browsing and no instalment has changed: the click is handed on and
    // nothing is renumbered.
    if (!Padrao.editando()) {
        salva();
        return;
    }
    // No editor on this form is bound to the indicator, so it is written at each save: 1 under
    // menu code 110, 0 under any other.
    ds->FieldByName(c680("IND_MOV")).setAsInteger(Padrao.codigo(110) ? 1 : 0);
    if (!comParcelas) {
        salva();
        // With no instalments left, the next one added takes number 1.
        maiorParcelaContas() = 0;
        return;
    }
    // Numbered by due date before the save, so that the title's post writes title and
    // instalments in one transaction. The rows renumbered are first moved above every number the
    // title uses, in the same transaction, so that no intermediate step repeats a number; a
    // refused row rolls back the whole save and leaves title and instalments as they were.
    registros::renumeraPorVencimento(*parcelas);
    TSQLConnection &con = Padrao.dm().sqlCon;
    // A transaction is started, and later ended, here only if none was open. Inside a caller's
    // transaction the commit or rollback stays with the caller.
    const bool propria = !con.InTransaction();
    if (propria)
        con.StartTransaction();
    try {
        deslocaParcelasGravadas();
        salva();
        // A save can be refused without an exception; the form still being in edit is what tells
        // it apart from one that went through.
        const bool salvo = !Padrao.editando();
        if (propria)
            salvo ? con.Commit() : con.Rollback();
    } catch (...) {
        // The transaction may already have been ended by the time the exception arrives, hence the
        // second test. The exception then goes on to the caller.
        if (propria && con.InTransaction())
            con.Rollback();
        throw;
    }
    // Counted again rather than adjusted, since renumbering can lower the largest number: 1, 2, 5
    // becomes 1, 2, 3.
    maiorParcelaContas() = registros::maiorParcela(*parcelas);
}

void TfrmContasPagRec::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    // The columns are set up once. In state 9 the flag stays false, so a later show can still do
    // it.
    if (m_mostrado || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[0],
                                     {c682("DT_VCTO_P"), c682("VL_PARC_P"), c682("DT_PGTO_P"), c682("VL_PGTO_P")});
}

// --- Instalments --------------------------------------------------------------------------------

TfrmContasPagRecParcelas::TfrmContasPagRecParcelas(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmContasPagRecParcelas"));
    setWindowTitle(QStringLiteral(" Parcela "));
    resize(760, 420);
    QWidget *p = TshDados;
    dbeIND_PGTO = entrada::editor(p, &DtsGenerico, TPosicao{0, 0}, QStringLiteral("Indicador do meio de pagamento/recebimento"),
                                  QStringLiteral("dbeIND_PGTO"), c682("IND_PGTO"));
    dlcIND_PGTO = entrada::lookup(p, &DtsGenerico, TPosicao{0, 1}, QString(), QStringLiteral("dlcIND_PGTO"), c682("IND_PGTO"), 3);
    Campos = entrada::editores(p, &DtsGenerico,
                               {{"T682_DESCR_PGTO", "Descrição Complementar da Forma de Quitação"},
                                {"T682_DT_VCTO_P", "Data de Vencimento"},
                                {"T682_VL_PARC_P", "Valor da Parcela"},
                                {"T682_VL_DESC_P", "Valor dos Descontos"},
                                {"T682_VL_MOR_P", "Valor da Multa de Mora"},
                                {"T682_VL_JRS_P", "Valor dos Juros"},
                                {"T682_VL_ATU_P", "Atualização da Parcela"},
                                {"T682_DT_PGTO_P", "Data do Pagamento"},
                                {"T682_VL_PGTO_P", "Pagamento Recebido"},
                                {"T682_NUM_LCTO", "Lancamento Contábil"}},
                               1, 2);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);
    Padrao.ligaLookup(dlcIND_PGTO, QStringLiteral("LookUpInd_FormaQuitacao"));
}

TfrmContasPagRecParcelas::~TfrmContasPagRecParcelas() = default;

// Gives the instalment the number after the largest known: with 3 as the largest it gets 4. An
// existing instalment being edited is renumbered the same way. The number just has to be unique
// here, because the title's save puts the instalments in order of due date.
void TfrmContasPagRecParcelas::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (ds && ds->Active() && Padrao.editando())
        ds->FieldByName(c682("NUM_PARC")).setAsInteger(maiorParcelaContas() + 1);
    TFrmGenFormManEdit::NavItemConfirmarClick();
    // Raised after the framework's save returns, so an exception there leaves the counter as it
    // was.
    ++maiorParcelaContas();
}

} // namespace tavir
