/*
 * Edits the preponderant CFOPs of one date: one each for Z reductions, consumer sale notes and
 * tickets. The Z reduction lookup offers only a fixed set of codes, obtained by marking the
 * matching rows of a list the form has registered and filtering on the marks. The marks are made
 * at each show and cleared on an accepted close and again on destruction. State changes keep New
 * and Delete disabled and open the date for typing only while a row is being inserted.
 */
#include "forms/entry/frm_cfop_diario.h"

#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"

#include <QAction>
#include <QCloseEvent>
#include <QGroupBox>

namespace tavir {

namespace {

// The same name registers the list and fetches it later, so both uses must stay in step.
const QString kListaECF = QStringLiteral("mdtCFOP_Prepoderante_ReducaoZdeECF");

} // namespace

// Zero is part of the set because NavItemNovoClick starts CFOP_ECF at 0; without it the restricted
// list would hide that value. The list is built on the first call and the reference stays valid
// afterwards.
const QList<int> &TfrmCFOPDiario::cfopsECF()
{
    static const QList<int> k = {0, 5101, 5102, 5103, 5104, 5357, 5405, 5656, 5933, 6357};
    return k;
}

TfrmCFOPDiario::TfrmCFOPDiario(TDM &pDM, TDMCombos *pCombos, QWidget *pPai) : TFrmGenFormManEditOBS(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmCFOPDiario"));
    setWindowTitle(QStringLiteral("Tabela de Padrões de Codificação Fiscal e Contábil para MR-ECF"));
    resize(760, 360);
    auto *grupo = new QGroupBox(QStringLiteral(" CFOP Diário Preponderante"), TshDados);
    grupo->setObjectName(QStringLiteral("grpCFOPDiario"));
    auto *caixa = TshDados->layout() ? static_cast<QBoxLayout *>(TshDados->layout()) : new QVBoxLayout(TshDados);
    caixa->addWidget(grupo);
    caixa->addStretch(1);
    TDataSource *f = &DtsGenerico;
    dbdData = entrada::editor(grupo, f, TPosicao{0, 0}, QStringLiteral("Data"), QStringLiteral("dbdData"), QStringLiteral("DATA"),
                              TTipoEditor::data);
    dlcCFOP_ECF = entrada::lookup(grupo, f, TPosicao{1, 0}, QStringLiteral("Redução Z de ECF"), QStringLiteral("dlcCFOP_ECF"),
                                  QStringLiteral("CFOP_ECF"), 2);
    dlcCFOP_NFVC = entrada::lookup(grupo, f, TPosicao{2, 0}, QStringLiteral("Nota Fiscal de Venda ao Consumidor"),
                                   QStringLiteral("dlcCFOP_NFVC"), QStringLiteral("CFOP_NFVC"), 2);
    dlcCFOP_BILHETE = entrada::lookup(grupo, f, TPosicao{3, 0}, QStringLiteral("Bilhetes de passagem"), QStringLiteral("dlcCFOP_BILHETE"),
                                      QStringLiteral("CFOP_BILHETE"), 2);
    Padrao.ligaLookup(dlcCFOP_ECF, QStringLiteral("LookUpCFOP_Prepoderante_ReducaoZdeECF"));
    Padrao.ligaLookup(dlcCFOP_NFVC, QStringLiteral("LookUpCFOP_Prepoderante"));
    Padrao.ligaLookup(dlcCFOP_BILHETE, QStringLiteral("LookUpCFOP_BP"));
    // The ECF CFOPs are restricted on the form's own view of the list.
    Padrao.registraLista(kListaECF);
}

// Covers a form destroyed without an accepted close. Padrao is a member, so it still exists while
// this body runs.
TfrmCFOPDiario::~TfrmCFOPDiario() { liberaECF(); }

// Does nothing when the list is absent or closed; the lookup is then left unrestricted.
void TfrmCFOPDiario::restringeECF()
{
    TMemData *l = Padrao.lista(kListaECF);
    if (!l || !l->Active())
        return;
    // Marks from an earlier show are removed first, since the form can be shown more than once.
    l->LimparFiltroProgramado();
    l->First();
    while (!l->Eof()) {
        const TField *c = l->FindField(QStringLiteral("CFOP"));
        bool ok = false;
        const int cfop = c ? c->AsString().trimmed().toInt(&ok) : -1;
        // A missing field or a text that is not a number leaves ok false, so the row is not
        // marked. The text " 5102 " is trimmed and kept, while "5106" converts but is not in the
        // set.
        if (ok && cfopsECF().contains(cfop))
            l->AdicionaRegistro(l->RecIdCorrente());
        l->Next();
    }
    // The filter is switched to the marked rows before it is turned on. The loop ended past the
    // last row, so First then brings the cursor back to a kept one.
    l->setProgramado(true);
    l->setFiltered(true);
    l->First();
}

void TfrmCFOPDiario::liberaECF()
{
    if (TMemData *l = Padrao.lista(kListaECF))
        l->LimparFiltroProgramado();
}

void TfrmCFOPDiario::showEvent(QShowEvent *e)
{
    TFrmGenFormManEditOBS::showEvent(e);
    restringeECF();
}

void TfrmCFOPDiario::closeEvent(QCloseEvent *e)
{
    // The inherited handler may refuse the close; the form then stays open and still needs its
    // restricted list.
    TFrmGenFormManEditOBS::closeEvent(e);
    if (e->isAccepted())
        liberaECF();
}

void TfrmCFOPDiario::dtsGenericoStateChange()
{
    TFrmGenFormManEditOBS::dtsGenericoStateChange();
    for (QAction *a : {NavItemNovo, NavItemExcluir})
        if (a)
            a->setEnabled(false);
    // In an existing row the date stays locked, so only its CFOPs can change. dbdData is null
    // until the constructor has created it.
    TDataSet *ds = DataSetEditado();
    if (dbdData)
        dbdData->setEnabled(ds && ds->State() == TDataSetState::dsInsert);
}

void TfrmCFOPDiario::NavItemNovoClick()
{
    TFrmGenFormManEditOBS::NavItemNovoClick();
    TDataSet *ds = DataSetEditado();
    // The inherited click may leave the dataset without a new row, so zeros are written only once
    // an insert is really under way.
    if (!ds || ds->State() != TDataSetState::dsInsert)
        return;
    for (const char *c : {"CFOP_ECF", "CFOP_NFVC", "CFOP_BILHETE"})
        if (TField *f = ds->FindField(QLatin1String(c)))
            f->setValue(FbValue(0));
}

// No check is made at form level, so a row may be saved with 0 in its CFOPs.
bool TfrmCFOPDiario::ValidaRegistroEmEdicao() { return true; }

void registraFormCFOPDiario(TColecaoForms &pColecao)
{
    pColecao.registraClasse(QStringLiteral("TfrmCFOPDiario"), [](TConfigForm &pEntrada) -> QWidget * {
        TColecaoForms *colecao = pEntrada.ColecaoForms();
        TDM *dm = colecao ? colecao->GetDM() : nullptr;
        // Without a collection dm is null too, so the collection is not dereferenced and the
        // factory returns null.
        return dm ? new TfrmCFOPDiario(*dm, colecao->DMFiltro()) : nullptr;
    });
}

} // namespace tavir
