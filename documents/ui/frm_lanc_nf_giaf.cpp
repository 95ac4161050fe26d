/*
 * Lets the user type a note together with its incentivised items, and each item in a form of its
 * own. The items sit in a buffer dataset; after each change to them the note form rebuilds the
 * partial values, then the COP, the totals and the open tabs. Confirming writes the note and its
 * entry in the incentive quadro in one transaction, using the key remembered when editing began to
 * drop an entry whose key has changed. Validation lends the entry's datasets to the rule engine
 * and cancels those edits afterwards. Both forms narrow shared lookup lists and must put them
 * back.
 */
#include "documents/ui/frm_lanc_nf_giaf.h"

#include "layout/contexto_zet.h"
#include "database/datamodules/contexto_aplicacao.h"
#include "database/datamodules/dm.h"
#include "database/datamodules/dm_combos.h"
#include "database/datamodules/trabalho_sql.h"
#include "forms/entry/editores_lancamento.h"
#include "forms/framework/colecao_forms.h"
#include "platform/dataset/field.h"
#include "platform/errors/errors.h"
#include "platform/ui/dialogos.h"
#include "platform/ui/editores_dados.h"

#include <QApplication>
#include <QCloseEvent>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <optional>
#include <vector>
#include <utility>

namespace tavir {

namespace {

// The writer of a note's incentive entry, drawing keys from the counters the layout names.
documents::TGravacaoLancamentoQAF gravacaoQAF(TDM &dm)
{
    return documents::TGravacaoLancamentoQAF(dm.sqlCon, dm.GeradorChaves(), dm.Contexto() ? &dm.Contexto()->Tabelas() : nullptr);
}

const QString kSituacoes = QStringLiteral("mdtSituacaoDocumento");
const QString kCFOP = QStringLiteral("mdtCFOP");
// The items grid's column of the CFOP's description.
const QString kDescricaoCFOP = QStringLiteral("TA01_DESCR_CFOP");
const QString kEspecial = QStringLiteral("mdtInd_Especial");

QString cta01(const char *pSufixo) { return QStringLiteral("TA01_") + QLatin1String(pSufixo); }

// False when the form has no configuration or no form collection: only a collection that reports
// the block stops the consolidation.
bool movimentoBloqueado(const TFrmGenFormMan &f)
{
    const TConfigForm *cfg = f.Configuracoes();
    return cfg && cfg->ColecaoForms() && cfg->ColecaoForms()->movimentoBloqueado();
}

//! The incentive quadro's datasets of the main data module that a validation put in edit: the
//! edits only give the rule engine the lines to check, the save writes the entry itself, so
//! they are dropped when the validation ends, also when it fails.
class TEdicaoQAF
{
public:
    explicit TEdicaoQAF(TDM &pDM) : m_dm(pDM) {}
    ~TEdicaoQAF()
    {
        // The edits are undone in the reverse order they were made. With the quadro, the entry and
        // the item line in edit, the item line is cancelled first and the quadro last. One that
        // has already left edit or insert is passed over.
        for (auto i = m_editados.rbegin(); i != m_editados.rend(); ++i)
            if ((*i)->Active() && ((*i)->State() == TDataSetState::dsEdit || (*i)->State() == TDataSetState::dsInsert))
                (*i)->Cancel();
    }
    TEdicaoQAF(const TEdicaoQAF &) = delete;
    TEdicaoQAF &operator=(const TEdicaoQAF &) = delete;

    //! The dataset read again from the database: the entries are written by statements, so a
    //! dataset opened before holds what they were.
    TDataSet *reabre(const char *pNome)
    {
        TDataSet *ds = m_dm.FindComponent(QLatin1String(pNome));
        if (!ds)
            return nullptr;
        // A dataset that someone is already editing is not reopened, since closing it would take
        // that edit away. The null result makes the callers skip the preparation of the entry.
        if (ds->Active() && ds->State() != TDataSetState::dsBrowse)
            return nullptr;
        ds->Close();
        ds->Open();
        return ds;
    }
    //! The current row put in edit; false for a dataset without rows.
    bool edita(TDataSet *pDataSet)
    {
        if (!pDataSet || !pDataSet->Active() || pDataSet->IsEmpty())
            return false;
        // Only a dataset put in edit here is recorded for cancelling; one found already in edit or
        // insert is accepted, but stays with whoever started it.
        if (pDataSet->State() == TDataSetState::dsBrowse) {
            pDataSet->Edit();
            m_editados.push_back(pDataSet);
        }
        return true;
    }

private:
    TDM &m_dm;
    std::vector<TDataSet *> m_editados;
};

// A field that either side lacks is skipped without an error. A null is copied as a null, so it
// does not turn into an empty text or a zero in the destination.
void copiaCampo(TDataSet &pDestino, const QString &pCampoDestino, const TDataSet &pOrigem, const QString &pCampoOrigem)
{
    TField *d = pDestino.FindField(pCampoDestino);
    const TField *o = pOrigem.FindField(pCampoOrigem);
    if (!d || !o)
        return;
    if (o->IsNull())
        d->Clear();
    else
        d->setValue(o->Value());
}

//! The item's link to its QAF entry (header sequence, entry increment), when it has one.
std::optional<std::pair<FbValue, FbValue>> ligacaoQAF(const TDataSet &pItem)
{
    // Both halves are needed to find the entry. An item with only one of them counts as having no
    // link.
    const TField *seq = pItem.FindField(QStringLiteral("TA01_SEQUENCIAL8_I"));
    const TField *inc = pItem.FindField(QStringLiteral("TA01_INCREMENTO8_I"));
    if (!seq || !inc || seq->IsNull() || inc->IsNull())
        return std::nullopt;
    return std::pair{seq->Value(), inc->Value()};
}

//! The QAF entry of the link located and put in edit; false when there is none.
bool editaLancamentoQAF(TEdicaoQAF &pEdicao, TDataSet &pLancamentos, const FbValue &pMovimento, const std::pair<FbValue, FbValue> &pLigacao)
{
    // Locate must succeed first, because the edit applies to whatever row is current: without a
    // match the entry that happened to be selected would be changed.
    return pLancamentos.Locate(QStringLiteral("T000_MOVIMENTO;T001_SEQUENCIAL;T002_1_INCREMENTO"),
                               TVariantArray{pMovimento, pLigacao.first, pLigacao.second}) &&
           pEdicao.edita(&pLancamentos);
}

} // namespace

// --- The note forms ----------------------------------------------------------------------------

bool TfrmLancNF_GIAF::situacaoSemItens(int pSituacao)
{
    for (const int s : kSituacoesSemItens)
        if (s == pSituacao)
            return true;
    return false;
}

TfrmLancNF_GIAF::TfrmLancNF_GIAF(TDM &pDM, TDMCombos *pCombos, bool pSaida, QWidget *pPai)
    : TfrmLancNF(pDM, pCombos, pSaida, pPai), m_saida(pSaida)
{
    setObjectName(pSaida ? QStringLiteral("frmLancNF_Saida_GIAF") : QStringLiteral("frmLancNF_Entrada_GIAF"));
    // The situation list is restricted while a note is typed: it goes back as it is now.
    Padrao.registraLista(kSituacoes);
    QPushButton *novo = Itens.BtnNovo[1], *alterar = Itens.BtnAlterar[1], *excluir = Itens.BtnExcluir[1];
    // Whatever was connected to these clicks with this form as receiver is dropped, so that one
    // click runs only the handler connected below and not an earlier one as well.
    for (QPushButton *b : {novo, alterar, excluir})
        disconnect(b, &QPushButton::clicked, this, nullptr);
    connect(novo, &QPushButton::clicked, this, [this] { BtnNovo02Click(); });
    connect(alterar, &QPushButton::clicked, this, [this] { BtnAlterar02Click(); });
    connect(excluir, &QPushButton::clicked, this, [this] { BtnExcluir02Click(); });
    // The items grid shows each item's CFOP with its description from the CFOP list.
    TPadraoLancamento::colunaCalculada(Itens.DbgTableItensView[1], kDescricaoCFOP, QStringLiteral("Descrição CFOP"), cta01("CFOP"),
                                       TPadraoLancamento::textoDaLista(Padrao.lista(kCFOP), QStringLiteral("CFOP"), QStringLiteral("DESCRICAO")));
    // regrasAbas switches tabs itself, but it blocks this signal while doing so; without that the
    // handler would call itself again.
    connect(Itens.PgcFilhos, &QTabWidget::currentChanged, this, [this](int) {
        // While a note is typed only one of the two tabs is open.
        if (Padrao.editando())
            regrasAbas();
    });
}

TfrmLancNF_GIAF::~TfrmLancNF_GIAF() = default;

QString TfrmLancNF_GIAF::modeloDoCodigo() const
{
    const int c = int(Padrao.codigoMenu());
    // The code is a floating value, so one with a fraction matches no model: 292.5 is cut to 292,
    // differs from it and gives an empty text instead of "01".
    if (Padrao.codigoMenu() != double(c))
        return {};
    switch (c) {
    case 292: case 294: case 298: return QStringLiteral("01");
    case 295: return QStringLiteral("04");
    case 296: case 297: case 299: return QStringLiteral("55");
    default: return {};
    }
}

// Gives 0 for codes 292 and 296, 1 for 294, 295 and 297, and -1 for the remaining codes and for
// every exit form.
int TfrmLancNF_GIAF::emitenteDoCodigo() const
{
    if (m_saida)
        return -1;
    if (Padrao.codigo(292) || Padrao.codigo(296))
        return 0;
    if (Padrao.codigo(294) || Padrao.codigo(295) || Padrao.codigo(297))
        return 1;
    return -1;
}

TDataSet *TfrmLancNF_GIAF::itens() const { return Itens.dtsItem[1].DataSet(); }

// The situation is compared as a number, so "02" and "2" are the same. An empty or non-numeric
// situation fails the conversion and the note is treated as one that may have items.
bool TfrmLancNF_GIAF::documentoSemItens() const
{
    const QString sit = Padrao.texto(QStringLiteral("T370_COD_SIT"));
    bool ok = false;
    const int s = sit.toInt(&ok);
    return ok && situacaoSemItens(s);
}

void TfrmLancNF_GIAF::restringeSituacoes(bool pRestringe)
{
    TMemData *l = Padrao.lista(kSituacoes);
    if (!l || !l->Active())
        return;
    // Clearing comes first for both uses: with false it alone brings the full list back, and with
    // true the loop below must walk all the rows, not those left by an earlier restriction.
    l->LimparFiltroProgramado();
    if (pRestringe) {
        l->setProgramado(true);
        for (l->First(); !l->Eof(); l->Next()) {
            bool ok = false;
            const int codigo = l->FieldByName(QStringLiteral("CODIGONUMERICO")).AsString().trimmed().toInt(&ok);
            if (ok && situacaoSemItens(codigo))
                l->AdicionaRegistro(l->RecIdCorrente());
        }
        l->setFiltered(true);
        l->First();
    }
    // The lookup is tied to the list again after each change of its filter, whether the list was
    // narrowed or widened. A missing or closed list returns earlier and leaves the lookup as it
    // was.
    Padrao.ligaLookup(dlcCOD_SIT, QStringLiteral("LookUpSituacaoDocumento"));
}

void TfrmLancNF_GIAF::mostraItens(bool pItens)
{
    QTabWidget *p = Itens.PgcFilhos;
    // Enabling and selecting tabs can emit currentChanged, which during an edit would run
    // regrasAbas in the middle of these steps and override them.
    const QSignalBlocker quieto(p);
    p->setTabEnabled(p->indexOf(TshItem02()), pItens);
    p->setTabEnabled(p->indexOf(TshItem01()), !pItens);
    p->setCurrentWidget(pItens ? TshItem02() : TshItem01());
}

// Decides from the situation and the number of items which buttons and tabs work. It is called
// again after each event that may change either of them, so it sets every state anew and does not
// depend on the previous one.
void TfrmLancNF_GIAF::regrasAbas()
{
    TDataSet *it = itens();
    const bool comItens = it && it->Active() && !it->IsEmpty();
    if (!Padrao.editando()) {
        mostraItens(false);
        // Outside an edit the items can still be looked at.
        Itens.PgcFilhos->setTabEnabled(Itens.PgcFilhos->indexOf(TshItem02()), false);
        return;
    }
    const bool semItens = documentoSemItens();
    // Partial values are typed by hand only when no items produce them. With an ordinary situation
    // and three items this is false; with no items it is true; with a situation that takes no
    // items it is true whatever the buffer holds.
    const bool parciaisAMao = semItens || !comItens;
    // A new line needs only that permission, while changing and deleting also need an existing
    // line.
    for (QPushButton *b : {Itens.BtnNovo[0], Itens.BtnAlterar[0], Itens.BtnExcluir[0]})
        b->setEnabled(parciaisAMao && (b == Itens.BtnNovo[0] || (valoresParciais() && !valoresParciais()->IsEmpty())));
    Itens.BtnNovo[1]->setEnabled(!semItens);
    Itens.BtnAlterar[1]->setEnabled(!semItens && comItens);
    Itens.BtnExcluir[1]->setEnabled(!semItens && comItens);
    QTabWidget *p = Itens.PgcFilhos;
    const QSignalBlocker quieto(p);
    // Both tabs are open while the note has no items: the first item comes from the items tab.
    p->setTabEnabled(p->indexOf(TshItem02()), !semItens);
    p->setTabEnabled(p->indexOf(TshItem01()), parciaisAMao);
    // With no items and a situation that allows them neither branch applies, and the user stays on
    // the tab already chosen.
    if (comItens && !semItens)
        p->setCurrentWidget(TshItem02());
    else if (semItens)
        p->setCurrentWidget(TshItem01());
}

void TfrmLancNF_GIAF::ConsolidarValoresParciais()
{
    TDataSet *it = itens();
    TDataSet *pv = valoresParciais();
    // An empty item buffer must not reach the consolidation, since the partial values may then
    // have been typed by hand. A blocked period leaves them alone too.
    if (!it || !pv || !it->Active() || it->IsEmpty() || movimentoBloqueado(*this))
        return;
    documents::ConsolidarValoresParciais(*pv, *it, m_saida);
}

// The order matters: the partial values are rebuilt from the items before the COP and the totals
// are worked out, and the tab rules come last because the note may just have gained its first item
// or lost its last one.
void TfrmLancNF_GIAF::depoisDosItens()
{
    ConsolidarValoresParciais();
    AtualizarCOP();
    CalcularTotais();
    regrasAbas();
}

void TfrmLancNF_GIAF::BtnNovo02Click()
{
    if (!Padrao.editando() || documentoSemItens())
        return;
    {
        // The items tab is opened and selected silently, so that the change signal does not apply
        // the tab rules before the item has been typed; depoisDosItens applies them afterwards.
        const QSignalBlocker quieto(Itens.PgcFilhos);
        Itens.PgcFilhos->setTabEnabled(Itens.PgcFilhos->indexOf(TshItem02()), true);
        Itens.PgcFilhos->setCurrentWidget(TshItem02());
    }
    Itens.BtnNovo01Click(Itens.BtnNovo[1]);
    depoisDosItens();
}

void TfrmLancNF_GIAF::BtnAlterar02Click()
{
    if (!Padrao.editando())
        return;
    {
        const QSignalBlocker quieto(Itens.PgcFilhos);
        Itens.PgcFilhos->setCurrentWidget(TshItem02());
    }
    Itens.BtnAlterar01Click(Itens.BtnAlterar[1]);
    depoisDosItens();
}

void TfrmLancNF_GIAF::BtnExcluir02Click()
{
    if (!Padrao.editando())
        return;
    {
        const QSignalBlocker quieto(Itens.PgcFilhos);
        Itens.PgcFilhos->setCurrentWidget(TshItem02());
    }
    Itens.BtnExcluir01Click();
    depoisDosItens();
}

void TfrmLancNF_GIAF::NavItemNovoClick()
{
    TfrmLancNF::NavItemNovoClick();
    // A new note has no earlier entry, so a key left from the previous edit must not make the save
    // delete that other note's entry.
    m_chaveInicial.reset();
    if (Padrao.editando())
        restringeSituacoes(true);
    regrasAbas();
}

void TfrmLancNF_GIAF::NavItemAlterarClick()
{
    TfrmLancNF::NavItemAlterarClick();
    TDataSet *doc = DataSetEditado();
    if (!doc || !Padrao.editando())
        return;
    // Narrowed only when the note already has one of these situations. Any other note would find
    // its own current situation missing from the list.
    if (documentoSemItens())
        restringeSituacoes(true);
    // Taken before the user can change anything, because the save compares it with the key the
    // note has by then.
    m_chaveInicial = documents::TChaveLancamentoQAF::doDocumento(*doc);
    // The note's incentive items come into the buffer, so that its entry is kept as it is.
    if (TDataSet *it = itens(); it && it->Active() && it->IsEmpty() && !documentoSemItens()) {
        try {
            documents::TGravacaoLancamentoQAF q = gravacaoQAF(Padrao.dm());
            q.CarregarItensQAF(*m_chaveInicial, *it);
        } catch (const TavirError &e) {
            MessageBox(this, QStringLiteral("Não foi possível carregar os itens incentivados do documento.\r\n") + e.message(),
                       QApplication::applicationDisplayName(), TIconeMensagem::Aviso);
        }
    }
    regrasAbas();
}

void TfrmLancNF_GIAF::NavItemCancelarClick()
{
    // The framework cancels first; then what the edit set up is undone: the remembered key, the
    // narrowed situation list and the open items tab.
    TfrmLancNF::NavItemCancelarClick();
    m_chaveInicial.reset();
    restringeSituacoes(false);
    mostraItens(false);
}

void TfrmLancNF_GIAF::NavItemConfirmarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || !Padrao.editando()) {
        TfrmLancNF::NavItemConfirmarClick();
        return;
    }
    // Both run before the check below, so that a note whose lines come from its items is not taken
    // for one without partial values.
    ConsolidarValoresParciais();
    CalcularTotais();
    TDataSet *filhos = valoresParciais();
    if (Padrao.texto(QStringLiteral("T370_COP")).isEmpty() || !filhos || !filhos->Active() || filhos->IsEmpty()) {
        // The note is not saved on this path. A true answer takes the user to the missing data: a
        // partial value typed by hand when the situation takes no items, otherwise a new item.
        if (Padrao.perguntaSemValoresParciais()) {
            PgcPage->setCurrentWidget(TshDados);
            if (documentoSemItens()) {
                mostraItens(false);
                BtnNovo01Click();
            } else {
                BtnNovo02Click();
            }
        }
        return;
    }
    if (m_saida) {
        // These fields are settled before the save because the validation copies them into the
        // entry and the operation and issuer indicators belong to the entry's key.
        ds->FieldByName(QStringLiteral("T370_IND_OPER")).setAsInteger(1);
        ds->FieldByName(QStringLiteral("T370_IND_EMIT")).setAsInteger(0);
        ds->FieldByName(QStringLiteral("T370_DT_EMIS")).Clear();
    } else {
        ds->FieldByName(QStringLiteral("T370_IND_OPER")).setAsInteger(0);
    }
    // The framework's save runs ConfirmaRegistro: the note with its entry, or nothing.
    TFrmGenFormManEditOBS::NavItemConfirmarClick();
    // A note still in edit means that the save did not go through. The remembered key and the
    // narrowed list are kept, so that the next attempt works with the same starting point.
    if (Padrao.editando())
        return;
    m_chaveInicial.reset();
    restringeSituacoes(false);
    mostraItens(false);
    Padrao.dm().DesbloquearGIAF(Padrao.dm().MovimentoAberto());
}

bool TfrmLancNF_GIAF::ValidaRegistroEmEdicao()
{
    ConsolidarValoresParciais();
    if (!TfrmLancNF::ValidaRegistroEmEdicao())
        return false;
    TDataSet *it = itens();
    TDataSet *doc = DataSetEditado();
    // The second pass is left out without items, without a validation context, or when dmCriticas
    // already holds something; the first pass then decides the result alone.
    if (!it || !it->Active() || it->IsEmpty() || !doc || !Edicao.dmCriticas.IsEmpty() || !Edicao.contextoValidacao())
        return true;
    // The note's entry in the incentive quadro, with the note's values, checked with the layout
    // rules before anything is saved.
    TEdicaoQAF edicao(Padrao.dm());
    const bool ok = Edicao.ValidaRegistroEmEdicaoPadrao({}, [&](TGenericContextoValidacao &pContexto, const QString &) {
        TDataSet *qaf = edicao.reabre("cdsQAF");
        TDataSet *lancamentos = edicao.reabre("cdsQAFLanc");
        // Each early return leaves the entry out of this check without failing the validation.
        // This is the normal path for a note whose items have no link to an entry yet.
        if (!edicao.edita(qaf) || !lancamentos)
            return;
        // Every item of a note points to the same entry: the first that has a link gives it.
        std::optional<std::pair<FbValue, FbValue>> ligacao = ligacaoQAF(*it);
        if (!ligacao) {
            // The search moves the item dataset's row, so the current item's number is kept and
            // located again afterwards; otherwise the user's selected item would change by
            // validating.
            const FbValue atual = it->FieldByName(cta01("NUM_ITEM")).Value();
            for (it->First(); !it->Eof() && !ligacao; it->Next())
                ligacao = ligacaoQAF(*it);
            it->Locate(cta01("NUM_ITEM"), atual);
        }
        if (!ligacao || !editaLancamentoQAF(edicao, *lancamentos, doc->FieldByName(QStringLiteral("T000_MOVIMENTO")).Value(), *ligacao))
            return;
        // The two tables share the suffixes and differ in the prefix: the note's T370_VL_ICMS goes
        // to the entry's T812_VL_ICMS. The rules thus see the values being typed, not the saved
        // ones.
        for (const char *c : {"IND_OPER", "IND_EMIT", "COD_PART", "COD_MOD", "NUM_DOC", "DT_DOC", "SER", "VL_CONT", "VL_BC_ICMS", "VL_ICMS"})
            copiaCampo(*lancamentos, QStringLiteral("T812_") + QLatin1String(c), *doc, QStringLiteral("T370_") + QLatin1String(c));
        pContexto.preparaRegistrosE026(QStringLiteral("E020"));
    });
    if (ok)
        ConsolidarValoresParciais();
    return ok;
}

bool TfrmLancNF_GIAF::ConfirmaRegistro()
{
    // The write is handed over as a function because it must include the entry; calling the
    // framework's own confirmation here would save the note alone.
    return confirmaComValidacao(*this, Edicao, *this, [this] { return gravaComLancamento(); });
}

bool TfrmLancNF_GIAF::gravaComLancamento()
{
    TDataSet *doc = DataSetEditado();
    if (!doc || !Padrao.editando() || EmPesquisa)
        return TFrmGenFormMan::ConfirmaRegistro();
    TDM &dm = Padrao.dm();
    // The entry is written first: a statement that fails leaves the note unsaved as well.
    trabalho::TTransacao t(dm.sqlCon);
    documents::TGravacaoLancamentoQAF q = gravacaoQAF(dm);
    const documents::TChaveLancamentoQAF chave = documents::TChaveLancamentoQAF::doDocumento(*doc);
    if (m_chaveInicial) {
        const documents::TChaveLancamentoQAF &a = *m_chaveInicial;
        // A note changed from number 100 to 101 has its entry stored under 100. That one is
        // deleted here, since the write below works with the new key and would leave the old entry
        // behind. The values are compared as text, so a difference of type alone does not count as
        // a change.
        const bool mudou = a.IndOper.toText() != chave.IndOper.toText() || a.IndEmit.toText() != chave.IndEmit.toText() ||
                           a.CodPart.toText() != chave.CodPart.toText() || a.CodMod.toText() != chave.CodMod.toText() ||
                           a.NumDoc.toText() != chave.NumDoc.toText() || a.DtDoc.toText() != chave.DtDoc.toText() || a.Ser != chave.Ser;
        if (mudou)
            q.ExcluirLancamentoQAF(a);
    }
    TDataSet *it = itens();
    // A situation that takes no items cannot keep an incentive entry, so saving the note with it
    // removes the entry under its current key; the buffer is passed along when there is one.
    if (documentoSemItens()) {
        if (it)
            q.ExcluirLancamentoQAFItens(chave, *it);
        else
            q.ExcluirLancamentoQAF(chave);
    } else if (it) {
        q.GravarLancamentoQAF(*doc, *it);
    }
    // Returning here skips the commit, so an entry already written or deleted above does not
    // outlive a note that was refused.
    if (!TFrmGenFormMan::ConfirmaRegistro())
        return false;
    t.confirma();
    return true;
}

void TfrmLancNF_GIAF::NavItemExcluirClick()
{
    TDataSet *doc = DataSetEditado();
    if (!doc || !doc->Active() || doc->IsEmpty() || !flgExcluir) {
        TfrmLancNF::NavItemExcluirClick();
        return;
    }
    TDM &dm = Padrao.dm();
    // The inherited deletion returns no result, so the row count tells whether it happened. From
    // 12 rows to 11 with no change pending, the transaction is committed; with 12 still there, the
    // entry's deletion is not committed either.
    const int antes = doc->RecordCount();
    try {
        // The note's entry goes with the note, in the same transaction.
        trabalho::TTransacao t(dm.sqlCon);
        documents::TGravacaoLancamentoQAF q = gravacaoQAF(dm);
        // The key is read while the note is still the current row; after the deletion the dataset
        // stands on another one.
        q.ExcluirLancamentoQAF(documents::TChaveLancamentoQAF::doDocumento(*doc));
        TfrmLancNF::NavItemExcluirClick();
        if (doc->RecordCount() < antes && static_cast<TClientDataSet *>(doc)->ChangeCount() == 0)
            t.confirma();
    } catch (const TavirError &e) {
        MessageBox(this, QStringLiteral("Não foi possível excluir o registro.\r\n") + e.message(), QApplication::applicationDisplayName(),
                   TIconeMensagem::Erro);
    }
}

void TfrmLancNF_GIAF::dtsGenericoStateChange()
{
    TfrmLancNF::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    // State changes also arrive while the form is not enabled or its dataset is closed, when there
    // is nothing to base the tab rules on.
    if (!flgEnabled || !ds || !ds->Active())
        return;
    regrasAbas();
}

void TfrmLancNF_GIAF::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostradoGiaf;
    TfrmLancNF::showEvent(e);
    // With state 9 the set-up is skipped and the flag stays unset, so a later show can still do
    // it.
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostradoGiaf = true;
    Itens.PgcFilhos->setTabText(Itens.PgcFilhos->indexOf(TshItem02()), QStringLiteral("Itens incentivados"));
    // The items grid: number, code, description, CFOP, the values, sub-apuração and indicator.
    const std::pair<const char *, const char *> colunas[] = {
        {"NUM_ITEM", "Núm."},          {"COD_ITEM", "Item"},       {"DESCR_ITEM_I", "Descrição"},
        {"CFOP", "CFOP"},              {"DESCR_CFOP", "Descrição CFOP"}, {"VL_CONT_I", "Vl. contab."}, {"VL_BC_ICMS_I", "ICMS base cálc."},
        {"ALIQ_ICMS", "ICMS (alíq. %)"}, {"VL_ICMS_I", "ICMS"},    {"VL_BC_ST_I", "ICMS-ST base cálc."},
        {"VL_ICMS_ST_I", "ICMS-ST"},   {"VL_BC_IPI", "IPI base cálc."}, {"VL_IPI_I", "IPI"},
        {"IND_AP", "Sub-apuração"},    {"IND_ESP", "Indicador especial"}};
    // One table drives both the columns shown and their captions, so the two cannot drift apart:
    // "VL_IPI_I" becomes the field TA01_VL_IPI_I with the caption "IPI". DESCR_CFOP is the
    // calculated column added in the constructor.
    QStringList campos;
    for (const auto &[campo, titulo] : colunas)
        campos << cta01(campo);
    TPadraoLancamento::mostraColunas(Itens.DbgTableItensView[1], campos);
    for (const auto &[campo, titulo] : colunas)
        TPadraoLancamento::tituloColuna(Itens.DbgTableItensView[1], cta01(campo), QString::fromUtf8(titulo));
    regrasAbas();
}

void TfrmLancNF_GIAF::closeEvent(QCloseEvent *e)
{
    TfrmLancNF::closeEvent(e);
    // A refused close keeps the form in use, so its items must stay in the buffer.
    if (!e->isAccepted())
        return;
    // The item buffer is scratch data: it is emptied whenever a GIAF form closes.
    try {
        TDM &dm = Padrao.dm();
        trabalho::TTransacao t(dm.sqlCon);
        trabalho::TComando(dm.sqlCon).executa(QStringLiteral("DELETE FROM TA01_ITEMDOCUMENTO"));
        t.confirma();
        // The rows have just been deleted by a statement, so the dataset's own pending changes are
        // dropped before it closes: they refer to rows that no longer exist.
        if (auto *it = dynamic_cast<TClientDataSet *>(itens()); it && it->Active()) {
            it->CancelUpdates();
            it->Close();
        }
    } catch (const TavirError &) {
        // A buffer left full is emptied at the next close.
    }
    // Outside the try block, so the shared situation list comes back even when the buffer could
    // not be emptied.
    restringeSituacoes(false);
}

// --- The item form -----------------------------------------------------------------------------

TfrmLancNFItem_GIAF::TfrmLancNFItem_GIAF(TDM &pDM, TDMCombos *pCombos, QWidget *pPai)
    : TFrmGenFormManEdit(pPai), Padrao(*this, pDM, pCombos)
{
    using entrada::TPosicao;
    setObjectName(QStringLiteral("frmLancNFItem_GIAF"));
    setWindowTitle(QStringLiteral("Itens incentivados"));
    resize(820, 460);
    PgcPage->setTabText(PgcPage->indexOf(TshDados), QStringLiteral("Itens do Documento"));
    TDataSource *f = &DtsGenerico;
    QWidget *p = TshDados;
    // One suffix names both the editor and its field: "CFOP" gives dbeCFOP over TA01_CFOP. A size
    // of 0 sets no limit on the typed length.
    const auto ed = [&](int l, int c, const QString &r, const char *sufixo, int tamanho) {
        TDBEdit *e = entrada::editor(p, f, TPosicao{l, c}, r, QStringLiteral("dbe") + QLatin1String(sufixo), cta01(sufixo));
        if (tamanho > 0)
            e->setMaxLength(tamanho);
        return e;
    };
    dbeNUM_ITEM = ed(0, 0, QStringLiteral("Núm."), "NUM_ITEM", 0);
    dbeCOD_ITEM = entrada::editor(p, f, TPosicao{0, 1}, QStringLiteral("Item"), QStringLiteral("dbeCOD_ITEM"), cta01("COD_ITEM"),
                                  TTipoEditor::botao);
    txtDescricao = entrada::caixa(p, TPosicao{0, 2}, QStringLiteral("Descrição"), QStringLiteral("txtDescricao"), 2);
    dbeCFOP = ed(1, 0, QStringLiteral("CFOP"), "CFOP", 4);
    dlcCFOP = entrada::lookup(p, f, TPosicao{1, 1}, QString(), QStringLiteral("dlcCFOP"), cta01("CFOP"), 3);
    dbeVL_BC_ICMS_I = ed(2, 0, QStringLiteral("ICMS base cálc."), "VL_BC_ICMS_I", 10);
    dbeALIQ_ICMS = ed(2, 1, QStringLiteral("ICMS (alíq. %)"), "ALIQ_ICMS", 4);
    dbeVL_ICMS_I = ed(2, 2, QStringLiteral("ICMS"), "VL_ICMS_I", 10);
    dbeVL_BC_ST_I = ed(3, 0, QStringLiteral("ICMS-ST base cálc."), "VL_BC_ST_I", 10);
    dbeVL_ICMS_ST_I = ed(3, 1, QStringLiteral("ICMS-ST"), "VL_ICMS_ST_I", 10);
    dbeVL_BC_IPI = ed(4, 0, QStringLiteral("IPI base cálc."), "VL_BC_IPI", 10);
    dbeVL_IPI_I = ed(4, 1, QStringLiteral("IPI"), "VL_IPI_I", 10);
    dbeVL_CONT_I = ed(4, 2, QStringLiteral("Vl. contab."), "VL_CONT_I", 10);
    dbeIND_AP = ed(5, 0, QStringLiteral("Sub-apuração"), "IND_AP", 0);
    dlcIND_AP = entrada::lookup(p, f, TPosicao{5, 1}, QString(), QStringLiteral("dlcIND_AP"), cta01("IND_AP"), 3);
    dbeIND_ESP = ed(6, 0, QStringLiteral("Indicador especial de incentivo (entrada / saída)"), "IND_ESP", 1);
    dlcIND_ESP = entrada::lookup(p, f, TPosicao{6, 1}, QString(), QStringLiteral("dlcIND_ESP"), cta01("IND_ESP"), 3);
    dbeIND_PETR_I = ed(7, 0, QStringLiteral("Operação c/ combustível"), "IND_PETR_I", 1);
    dlcIND_PETR_I = entrada::lookup(p, f, TPosicao{7, 1}, QString(), QStringLiteral("dlcIND_PETR_I"), cta01("IND_PETR_I"), 3);
    static_cast<QBoxLayout *>(TshDados->layout())->addStretch(1);

    Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    Padrao.ligaLookup(dlcIND_AP, QStringLiteral("LookUpIndicadorApuracaoParcialCaldrim"));
    Padrao.ligaLookup(dlcIND_ESP, QStringLiteral("LookUpInd_Especial"));
    Padrao.ligaLookup(dlcIND_PETR_I, QStringLiteral("LookUpIndOperCombustivel"));
    // The form restricts the CFOP and special-indicator lists: they go back as they are now.
    Padrao.registraLista(kCFOP);
    Padrao.registraLista(kEspecial);
    Padrao.ligaChaveDigitada(dbeCFOP);
    // The code cannot be typed: it comes from the selector or is removed with the Delete key, and
    // both refresh the description, which is a plain box not bound to a field.
    dbeCOD_ITEM->setReadOnly(true);
    Padrao.ligaSeletor(dbeCOD_ITEM, 21, 2, QStringLiteral("T112_COD_ITEM"), {}, [this] { atualizarDesc(); });
    Padrao.ligaTeclaDelete(dbeCOD_ITEM, [this] { atualizarDesc(); });
}

TfrmLancNFItem_GIAF::~TfrmLancNFItem_GIAF()
{
    // Covers a form destroyed without an accepted close; the lists are shared, so a narrowed one
    // would otherwise stay narrowed for other forms.
    Padrao.restauraListas();
}

void TfrmLancNFItem_GIAF::atualizarDesc()
{
    const QString codigo = Padrao.texto(cta01("COD_ITEM"));
    // An empty code and "0" both stand for no item, so the database is not asked.
    if (codigo.isEmpty() || codigo == QLatin1String("0")) {
        txtDescricao->clear();
        return;
    }
    try {
        // The code and the period are bound: a code is never part of the statement's text.
        trabalho::TComando cmd(Padrao.dm().sqlCon);
        const FbValue v = cmd.valor(QStringLiteral("SELECT FIRST 1 T829_DESCR_ITEM FROM T829_QAFITEMINCENTIVADO "
                                                   "WHERE T829_COD_ITEM = :C AND T000_MOVIMENTO = :M"),
                                    {{"C", FbValue(codigo)}, {"M", FbValue(Padrao.dm().MovimentoAberto())}});
        txtDescricao->setText(v.isNull() ? QString() : v.toText());
        // The items grid of the note shows the description the item had when it was typed.
        if (Padrao.editando() && !v.isNull())
            if (TField *d = Padrao.campo(cta01("DESCR_ITEM_I")); d && d->AsString() != v.toText())
                d->setAsString(v.toText().left(d->Size() > 0 ? d->Size() : 255));
    } catch (const TavirError &) {
        txtDescricao->clear();
    }
}

void TfrmLancNFItem_GIAF::dbeCOD_ITEMPropertiesButtonClick()
{
    QString codigo;
    // A selection that was given up leaves the code as it was; the description is refreshed in
    // either case.
    if (Padrao.editando() && Padrao.escolheChave(21, 2, QStringLiteral("T112_COD_ITEM"), codigo))
        DataSetEditado()->FieldByName(cta01("COD_ITEM")).setAsString(codigo);
    atualizarDesc();
}

void TfrmLancNFItem_GIAF::configuraEditores()
{
    TDataSet *ds = DataSetEditado();
    const bool edicao = Padrao.editando();
    // Kept apart from edicao because the item's code may be chosen only while inserting, whereas
    // the values can be changed in both states.
    const bool insercao = ds && ds->State() == TDataSetState::dsInsert;
    for (QWidget *w : std::initializer_list<QWidget *>{dbeCFOP, dlcCFOP, dbeVL_BC_ICMS_I, dbeALIQ_ICMS, dbeVL_ICMS_I, dbeVL_BC_ST_I,
                                                       dbeVL_ICMS_ST_I, dbeVL_BC_IPI, dbeVL_IPI_I, dbeVL_CONT_I, dbeIND_ESP,
                                                       dlcIND_ESP, dbeIND_PETR_I, dlcIND_PETR_I})
        w->setEnabled(edicao);
    // Number and code are fixed once the item exists; the sub-apuração is only shown.
    dbeNUM_ITEM->setEnabled(false);
    dbeCOD_ITEM->setEnabled(insercao);
    dbeIND_AP->setEnabled(false);
    dlcIND_AP->setEnabled(false);
    Padrao.pintaCaixas({txtDescricao}, dlcCFOP);
}

void TfrmLancNFItem_GIAF::NavItemNovoClick()
{
    TDataSet *ds = DataSetEditado();
    // The dataset may already be in insert when this is called, and starting another insert would
    // disturb the item under way. The state is checked again below because the framework may not
    // have started one.
    if (!ds || ds->State() != TDataSetState::dsInsert)
        TFrmGenFormManEdit::NavItemNovoClick();
    ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsInsert)
        return;
    ds->FieldByName(cta01("NUM_ITEM")).setAsInteger(documents::ProximoNumeroItem(*ds));
    txtDescricao->clear();
    configuraEditores();
    // Focus is set only on an editor that can take it; when the item is created before the window
    // is shown, this step is skipped.
    if (dbeCOD_ITEM->isEnabled() && isVisible())
        dbeCOD_ITEM->setFocus();
}

void TfrmLancNFItem_GIAF::NavItemAlterarClick()
{
    TDataSet *ds = DataSetEditado();
    if (!ds || ds->State() != TDataSetState::dsEdit)
        TFrmGenFormManEdit::NavItemAlterarClick();
    configuraEditores();
    atualizarDesc();
}

bool TfrmLancNFItem_GIAF::ValidaRegistroEmEdicao()
{
    TDataSet *item = DataSetEditado();
    if (!item)
        return true;
    TEdicaoQAF edicao(Padrao.dm());
    return Edicao.ValidaRegistroEmEdicaoPadrao({}, [&](TGenericContextoValidacao &pContexto, const QString &) {
        TDataSet *qaf = edicao.reabre("cdsQAF");
        TDataSet *lancamentos = edicao.reabre("cdsQAFLanc");
        const std::optional<std::pair<FbValue, FbValue>> ligacao = ligacaoQAF(*item);
        // An item without a link has no stored line to compare with, so nothing is prepared for it
        // and the validation goes on without the quadro.
        if (!edicao.edita(qaf) || !lancamentos || !ligacao)
            return;
        const FbValue movimento = item->FieldByName(QStringLiteral("T000_MOVIMENTO")).Value();
        if (!editaLancamentoQAF(edicao, *lancamentos, movimento, *ligacao))
            return;
        // This dataset is not reopened like the other two; it is used only if already open, and
        // searched after the entry has been located and put in edit.
        TDataSet *itensQAF = Padrao.dm().FindComponent(QStringLiteral("cdsQAFLancItem"));
        if (!itensQAF || !itensQAF->Active())
            return;
        // The item number completes the key: the period, the entry's sequence and the increment
        // are shared by all the items of one note.
        if (!itensQAF->Locate(QStringLiteral("T000_MOVIMENTO;T001_SEQUENCIAL;T002_1_INCREMENTO;T814_NUM_ITEM"),
                              TVariantArray{movimento, ligacao->first, ligacao->second, item->FieldByName(cta01("NUM_ITEM")).Value()}) ||
            !edicao.edita(itensQAF))
            return;
        // The typed values replace the stored ones for the duration of the check, again by suffix:
        // TA01_CFOP goes to T814_CFOP.
        for (const char *c : {"COD_ITEM", "CFOP", "VL_BC_ICMS_I", "ALIQ_ICMS", "VL_ICMS_I", "IND_AP", "IND_ESP", "VL_CONT_I"})
            copiaCampo(*itensQAF, QStringLiteral("T814_") + QLatin1String(c), *item, cta01(c));
        pContexto.preparaRegistrosE026(QStringLiteral("E026"));
    });
}

void TfrmLancNFItem_GIAF::dtsGenericoStateChange()
{
    TFrmGenFormManEdit::dtsGenericoStateChange();
    TDataSet *ds = DataSetEditado();
    if (!flgEnabled || !ds || !ds->Active())
        return;
    configuraEditores();
}

void TfrmLancNFItem_GIAF::showEvent(QShowEvent *e)
{
    const bool primeira = !m_mostrado;
    TFrmGenFormManEdit::showEvent(e);
    if (!primeira || EstadoDataSet() == 9)
        return;
    m_mostrado = true;
    // The CFOP list of the note's model and direction, by the menu code it was opened under.
    const int codigo = int(Padrao.codigoMenu());
    int operacao = 0;
    QString modelo;
    // Code 295 gives operation 0 with model "04", and 299 gives operation 1 with model "55". Any
    // other code leaves the model empty, and the CFOP list is then not filtered.
    switch (codigo) {
    case 292: case 294: modelo = QStringLiteral("01"); break;
    case 295: modelo = QStringLiteral("04"); break;
    case 296: case 297: modelo = QStringLiteral("55"); break;
    case 298: operacao = 1; modelo = QStringLiteral("01"); break;
    case 299: operacao = 1; modelo = QStringLiteral("55"); break;
    default: break;
    }
    if (TMemData *cfops = Padrao.lista(kCFOP); cfops && Padrao.combos() && !modelo.isEmpty()) {
        Padrao.combos()->FiltrarCFOPMDataSet(*cfops, operacao, modelo);
        // Tied again after the filter, as is done for the special indicator below, so that the
        // lookup works over the narrowed list.
        Padrao.ligaLookup(dlcCFOP, QStringLiteral("LookUpCFOP"));
    }
    // Code 0 ("Item não incluído neste tipo de incentivo") is not offered here.
    if (TMemData *esp = Padrao.lista(kEspecial); esp && esp->Active()) {
        // An earlier restriction is removed first so that the loop sees the whole list. The rows
        // are then chosen one by one: from the codes 0, 1 and 2 only 1 and 2 are registered and
        // stay visible.
        esp->LimparFiltroProgramado();
        esp->setProgramado(true);
        for (esp->First(); !esp->Eof(); esp->Next()) {
            const QString c = esp->FieldByName(QStringLiteral("CODIGO")).AsString().trimmed();
            if (c == QLatin1String("1") || c == QLatin1String("2"))
                esp->AdicionaRegistro(esp->RecIdCorrente());
        }
        esp->setFiltered(true);
        esp->First();
        Padrao.ligaLookup(dlcIND_ESP, QStringLiteral("LookUpInd_Especial"));
    }
    TPadraoLancamento::mostraColunas(DbgPesquisa, {cta01("NUM_ITEM"), cta01("COD_ITEM"), cta01("CFOP"), cta01("VL_CONT_I")});
    configuraEditores();
    atualizarDesc();
}

void TfrmLancNFItem_GIAF::closeEvent(QCloseEvent *e)
{
    TFrmGenFormManEdit::closeEvent(e);
    // A refused close keeps the narrowed lists, since the form goes on using them.
    if (e->isAccepted())
        Padrao.restauraListas();
}

// Makes the forms available by class name, so a name given here has to match the one they are
// requested by. The factories pass no parent widget, which leaves the new form's lifetime to
// whoever asked for it.
void registraFormsGIAF(TColecaoForms &pColecao)
{
    using TFabrica = std::function<QWidget *(TDM &, TDMCombos *)>;
    const std::pair<const char *, TFabrica> formas[] = {
        {"TfrmLancNF_Entrada_GIAF", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNF_Entrada_GIAF(d, c); }},
        {"TfrmLancNF_Saida_GIAF", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNF_Saida_GIAF(d, c); }},
        {"TfrmLancNFItem_GIAF", [](TDM &d, TDMCombos *c) -> QWidget * { return new TfrmLancNFItem_GIAF(d, c); }},
    };
    for (const auto &[classe, fabrica] : formas)
        pColecao.registraClasseDM(QLatin1String(classe), fabrica);
}

} // namespace tavir
