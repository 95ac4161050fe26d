/*
 * Keeps compiled expressions as a flat list of nodes that name their operands by position, and
 * handles the nodes' creation, copying, clearing and form in the layout file. The base node fixes
 * the order of reading and writing and calls hooks that classes with operands or a field index
 * fill in. A node's value is cached under a type mark, and a null mark means it must be computed
 * again. The list finds nodes by text through a hash and gathers pointers to the cached values, so
 * clearing between evaluations is a plain pass over them; a change to the list must drop what was
 * gathered.
 */
#include "rules/exp_fzs.h"

#include "layout/contexto_enumerator.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "rules/plano_regras_p.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

namespace tavir {

using internal::gravaItem;
using internal::lerItemInteiro;

// --- TExpFzListInteger -----------------------------------------------------------------------

void TExpFzListInteger::foraDaLista(int index) const { throw EListError::foraDaLista(index, Count()); }

void TExpFzListInteger::setItem(int index, int Value)
{
    if (index < 0 || index >= Count())
        throw EListError::foraDaLista(index, Count());
    m_itens[index] = Value;
}

int TExpFzListInteger::add(int pValue)
{
    m_itens.append(pValue);
    return Count() - 1;
}

void TExpFzListInteger::Exchange(int Index1, int Index2)
{
    // Both indexes are checked before the swap, so a bad second index leaves the list as it was.
    if (Index1 < 0 || Index1 >= Count())
        throw EListError::foraDaLista(Index1, Count());
    if (Index2 < 0 || Index2 >= Count())
        throw EListError::foraDaLista(Index2, Count());
    m_itens.swapItemsAt(Index1, Index2);
}

void TExpFzListInteger::carregaTxt(TContextoEnumerator &pCtxEnu)
{
    const QString oQue = QStringLiteral("lista de índices");
    // The old items go before the count is read, so a read that fails midway leaves only the items
    // read so far.
    Clear();
    const int n = internal::lerQuantidade(pCtxEnu, oQue);
    for (int i = 0; i < n; ++i) {
        internal::exigeMais(pCtxEnu, oQue);
        m_itens.append(pCtxEnu.NextInteger());
    }
}

void TExpFzListInteger::saveTxt(TContextoEnumerator &pCtxEnu) const
{
    pCtxEnu.addInteger(Count());
    for (int v : m_itens)
        pCtxEnu.addInteger(v);
}

// --- TExpFz ----------------------------------------------------------------------------------

TExpFz::TExpFz(TExpFzs *pOwner, const QString &pExp) : fOwner(pOwner)
{
    // Clear empties the text, so it has to run before the text is set. During construction its
    // call to ClearValue reaches this class's version, not an override.
    TExpFz::Clear();
    fExp = pExp;
}

TExpFz::~TExpFz() = default;

QString TExpFz::ClassName() const { return nomeClasseNo(codigo()); }

void TExpFz::avaliar(TValor &value) { value = fValor; }

void TExpFz::Assign(const TExpFz &Source)
{
    // Clear would wipe the source before it is copied.
    if (&Source == this)
        return;
    // A virtual call: it also resets the derived class's fields, which the derived Assign then
    // fills. The index and the owner are left alone, as they belong to the node's place in its own
    // list.
    Clear();
    fValor = Source.fValor;
    fExp = Source.fExp;
}

void TExpFz::Clear()
{
    fExp.clear();
    fValor.ValueS.clear();
    fValor.ValueN = 0;
    ClearValue();
}

// Only the type mark is reset, which is what valorAtual tests; the old text and number stay until
// the next evaluation writes over them.
void TExpFz::ClearValue() { fValor.Tipo = QChar(); }

void TExpFz::coletaOperandos(QList<int> &) const {}

void TExpFz::carregaTxt(TContextoEnumerator &pCtxEnu)
{
    pCtxEnu.skipNewLine();
    pCtxEnu.Next(); // the class name: the node code already chose the class
    // Provisional: TExpFzs::add sets the index to the node's real position.
    fIndex = pCtxEnu.NextInteger();
    fExp = pCtxEnu.Next();
    carregaItensTxt(pCtxEnu);
    // Runs last because constants derive their value from the text just read.
    aposCarregar();
}

void TExpFz::saveTxt(TContextoEnumerator &pCtxEnu, bool pDep) const
{
    pCtxEnu.addNewLine();
    pCtxEnu.add(ClassName());
    pCtxEnu.addInteger(fIndex);
    pCtxEnu.add(fExp);
    saveItensTxt(pCtxEnu);
    if (pDep)
        saveDependenciasTxt(pCtxEnu);
}

void TExpFz::carregaItensTxt(TContextoEnumerator &) {}

void TExpFz::saveItensTxt(TContextoEnumerator &) const {}

void TExpFz::saveDependenciasTxt(TContextoEnumerator &) const {}

namespace {

// The dump form follows operands that lie inside the list.
void salvaOperando(const TExpFzs *lista, int indice, TContextoEnumerator &pCtxEnu)
{
    // An operand of -1 ends the recursion here. A node shared by two readers is written once under
    // each of them.
    if (lista && indice >= 0 && indice < lista->Count())
        lista->getItem(indice)->saveTxt(pCtxEnu, true);
}

} // namespace

// --- TExpFz_OpUnaria -------------------------------------------------------------------------

TExpFz_OpUnaria::TExpFz_OpUnaria(TExpFzs *pOwner, const QString &pExp, int pInd) : TExpFz(pOwner, pExp)
{
    fIndOperand = pInd;
}

void TExpFz_OpUnaria::Assign(const TExpFz &Source)
{
    // The base part goes first because it calls Clear, which sets the operand to -1; a source of
    // another class leaves it so.
    TExpFz::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_OpUnaria *>(&Source))
        fIndOperand = s->fIndOperand;
}

void TExpFz_OpUnaria::Clear()
{
    TExpFz::Clear();
    fIndOperand = -1;
}

void TExpFz_OpUnaria::coletaOperandos(QList<int> &pOperandos) const { pOperandos.append(fIndOperand); }

void TExpFz_OpUnaria::carregaItensTxt(TContextoEnumerator &pCtxEnu) { fIndOperand = lerItemInteiro(pCtxEnu); }

void TExpFz_OpUnaria::saveItensTxt(TContextoEnumerator &pCtxEnu) const { gravaItem(pCtxEnu, "Ind: ", fIndOperand); }

void TExpFz_OpUnaria::saveDependenciasTxt(TContextoEnumerator &pCtxEnu) const
{
    salvaOperando(fOwner, fIndOperand, pCtxEnu);
}

// --- TExpFz_OpBinaria ------------------------------------------------------------------------

TExpFz_OpBinaria::TExpFz_OpBinaria(TExpFzs *pOwner, const QString &pExp, int pLeft, int pRight)
    : TExpFz(pOwner, pExp)
{
    fLeftOperand = pLeft;
    fRightOperand = pRight;
}

void TExpFz_OpBinaria::Assign(const TExpFz &Source)
{
    TExpFz::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_OpBinaria *>(&Source)) {
        fLeftOperand = s->fLeftOperand;
        fRightOperand = s->fRightOperand;
    }
}

void TExpFz_OpBinaria::Clear()
{
    TExpFz::Clear();
    fLeftOperand = -1;
    fRightOperand = -1;
}

void TExpFz_OpBinaria::coletaOperandos(QList<int> &pOperandos) const
{
    // An absent operand is passed on as -1 too, which verificaNos accepts and skips.
    pOperandos.append(fLeftOperand);
    pOperandos.append(fRightOperand);
}

void TExpFz_OpBinaria::carregaItensTxt(TContextoEnumerator &pCtxEnu)
{
    // Left before right, the order in which saveItensTxt writes them.
    fLeftOperand = lerItemInteiro(pCtxEnu);
    fRightOperand = lerItemInteiro(pCtxEnu);
}

void TExpFz_OpBinaria::saveItensTxt(TContextoEnumerator &pCtxEnu) const
{
    gravaItem(pCtxEnu, "Left:", fLeftOperand);
    gravaItem(pCtxEnu, "Right:", fRightOperand);
}

void TExpFz_OpBinaria::saveDependenciasTxt(TContextoEnumerator &pCtxEnu) const
{
    salvaOperando(fOwner, fLeftOperand, pCtxEnu);
    salvaOperando(fOwner, fRightOperand, pCtxEnu);
}

// --- TExpFz_R --------------------------------------------------------------------------------

void TExpFz_R::Assign(const TExpFz &Source)
{
    TExpFz_OpBinaria::Assign(Source);
}

void TExpFz_R::Clear()
{
    TExpFz_OpBinaria::Clear();
    // The split list was derived from the right operand's text, so it must go when the operands
    // change. Assign needs no code of its own for this, since the base Assign calls this Clear;
    // the copy splits its list again when needed.
    m_listaSeparada = QString();
    m_itensLista.clear();
    m_listaPronta = false;
}

// --- Constants -------------------------------------------------------------------------------

TExpFz_Cnt::TExpFz_Cnt(TExpFzs *pOwner, const QString &pExp) : TExpFz_Fator(pOwner, pExp)
{
    // Keeps the value out of the list's ClearValues; it is computed from the text here and would
    // not be restored by an evaluation.
    m_valorFixo = true;
    aposCarregar();
}

// Called from the constructor and again after reading, when the text is known. The fallback -1
// marks a text that is no number: "12" becomes type 'N' with number 12, while "abc" stays type 'C'
// with number 0.
void TExpFz_Cnt::aposCarregar()
{
    fValor.Tipo = QLatin1Char('C');
    fValor.ValueS = tiraEspacos(fExp);
    fValor.ValueN = textoParaFloatDef(fValor.ValueS, -1);
    if (fValor.ValueN != -1)
        fValor.Tipo = QLatin1Char('N');
    else
        fValor.ValueN = 0;
}

TExpFz_Fator_Alfa::TExpFz_Fator_Alfa(TExpFzs *pOwner, const QString &pExp) : TExpFz_Fator(pOwner, pExp)
{
    m_valorFixo = true;
    aposCarregar();
}

void TExpFz_Fator_Alfa::aposCarregar()
{
    // The type stays 'C' even for digits: "12" keeps its text and also carries the number 12.
    fValor.Tipo = QLatin1Char('C');
    fValor.ValueS = tiraEspacos(fExp);
    fValor.ValueN = textoParaFloatDef(fValor.ValueS, 0);
}

// --- TExpFz_Fator_RegCmp ---------------------------------------------------------------------

TExpFz_Fator_RegCmp::TExpFz_Fator_RegCmp(TExpFzs *pOwner, const QString &pExp) : TExpFz_Fator(pOwner, pExp)
{
    // Sends the node to the group of values whose text ClearValues empties as well.
    m_soltaTexto = true;
}

TExpFz_Fator_RegCmp::TExpFz_Fator_RegCmp(TExpFzs *pOwner, const QString &pExp, int pCmp_Ind)
    : TExpFz_Fator_RegCmp(pOwner, pExp)
{
    fCmp_Ind = pCmp_Ind;
}

void TExpFz_Fator_RegCmp::Assign(const TExpFz &Source)
{
    TExpFz_Fator::Assign(Source);
    if (auto s = dynamic_cast<const TExpFz_Fator_RegCmp *>(&Source))
        fCmp_Ind = s->fCmp_Ind;
}

void TExpFz_Fator_RegCmp::Clear()
{
    TExpFz_Fator::Clear();
    fCmp_Ind = -1;
}

// TExpFzs::ClearValues does the same work directly on the value, without calling this, so the two
// must be changed together.
void TExpFz_Fator_RegCmp::ClearValue()
{
    TExpFz_Fator::ClearValue();
    fValor.ValueS.clear();
}

void TExpFz_Fator_RegCmp::carregaItensTxt(TContextoEnumerator &pCtxEnu) { fCmp_Ind = lerItemInteiro(pCtxEnu); }

void TExpFz_Fator_RegCmp::saveItensTxt(TContextoEnumerator &pCtxEnu) const { gravaItem(pCtxEnu, "Cmp_Ind", fCmp_Ind); }

// --- TExpFzs ---------------------------------------------------------------------------------

TExpFzs::TExpFzs(TContextoZET *pOwner) : m_owner(pOwner) {}

// Defined here because m_planos can only be destroyed where TPlanosRegras is a complete type.
TExpFzs::~TExpFzs() { Clear(); }

void TExpFzs::foraDaLista(int index) const { throw EListError::foraDaLista(index, Count()); }

int TExpFzs::add(std::unique_ptr<TExpFz> pExp)
{
    // Operands are positions, so a text already present must lead to its existing node; the new
    // one is freed on return and the list stays unchanged.
    const int existente = indexOfExp(pExp->fExp);
    if (existente >= 0)
        return existente;
    const int posicao = Count();
    pExp->fIndex = posicao;
    pExp->fOwner = this;
    // The key is taken before the move below, after which pExp is empty.
    m_indice.insert(pExp->fExp, posicao);
    m_lista.push_back(std::move(pExp));
    // The gathered pointers do not include the new node, and the plans were made for the shorter
    // list.
    m_limpezaPronta = false;
    m_planos.reset();
    return posicao;
}

int TExpFzs::indexOfExp(const QString &pExp) const
{
    const int i = m_indice.value(pExp, -1);
    // The hit is confirmed against the node itself, because the hash still holds the old text if a
    // node's text was changed.
    if (i >= 0 && i < Count() && m_lista[i]->fExp == pExp)
        return i;
    if (i < 0)
        return -1;
    // A node's text changed while in the list: index again and look once more.
    m_indice.clear();
    // Backwards, because insert replaces an existing key: with equal texts at 2 and 5, position 5
    // goes in first and 2 then replaces it, so the first node wins.
    for (int j = Count() - 1; j >= 0; --j)
        m_indice.insert(m_lista[j]->fExp, j);
    return m_indice.value(pExp, -1);
}

void TExpFzs::Clear()
{
    m_lista.clear();
    m_indice.clear();
    m_limpezaPronta = false;
    m_tiposPrograma.clear();
    m_planos.reset();
    // These point into the nodes just freed and must not outlive them.
    m_valoresLimpos.clear();
    m_textosSoltos.clear();
}

void TExpFzs::preparaLimpeza()
{
    m_valoresLimpos.clear();
    m_textosSoltos.clear();
    // The pointers stay valid while the list grows, since each node is a separate heap object and
    // only the owning pointers move.
    for (const auto &no : m_lista) {
        if (no->m_valorFixo)
            continue;
        // A field reference's value is forgotten with its text, in one pass over them.
        if (no->m_soltaTexto)
            m_textosSoltos.push_back(&no->fValor);
        else
            m_valoresLimpos.push_back(&no->fValor);
    }
    m_limpezaPronta = true;
}

void TExpFzs::ClearValues()
{
    // What each class's ClearValue does, without a virtual call per node nor a look at the kind
    // of each one.
    if (!m_limpezaPronta)
        preparaLimpeza();
    // Tells the plans that the field values they have read belong to an earlier round.
    ++m_geracaoValores;
#pragma GCC unroll 4
    for (TValor *v : m_valoresLimpos)
        v->Tipo = QChar();
    for (TValor *v : m_textosSoltos) {
        v->Tipo = QChar();
        v->ValueS.clear();
    }
}

// Copies the nodes only; the context, the tolerances and the other settings of the current run
// remain this list's own.
void TExpFzs::Assign(const TExpFzs &Source)
{
    if (&Source == this)
        return;
    Clear();
    m_lista.reserve(Source.m_lista.size());
    for (const auto &origem : Source.m_lista) {
        // Nodes are appended directly, not through add, which would drop a repeated text and shift
        // later positions: with equal texts at 1 and 3, an operand 4 would then point to the wrong
        // node.
        std::unique_ptr<TExpFz> copia = fabricaNo(origem->codigo(), this);
        copia->Assign(*origem);
        copia->fIndex = Count();
        // Keeps the first position of a repeated text, as indexOfExp promises.
        if (!m_indice.contains(copia->fExp))
            m_indice.insert(copia->fExp, copia->fIndex);
        m_lista.push_back(std::move(copia));
    }
}

} // namespace tavir
