/*
 * Holds, copies, links and stores the rules that say how generated lines are filled. The rules
 * form an owning tree: the rule set owns record rules, which own interactions, which own field
 * rules and a key relation. Record rules, interactions and field rules reach the layout context
 * through their owners. Parent and child links between record rules are plain pointers laid over
 * that tree, so they are made after a load or a copy, once the whole list stands. The text section
 * carries both written and compiled expressions, the XML only the written ones, and both loaders
 * append to the rules already held.
 */
#include "layout/regras_geracao.h"

#include "layout/campo_zet.h"
#include "layout/contexto_enumerator.h"
#include "layout/contexto_zet.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "layout/leitura_xml_p.h"
#include "layout/registro_zet.h"
#include "platform/errors/errors.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

namespace tavir {

namespace {

// Builds the exception without throwing it; the caller throws what it gets back.
ERangeError foraDoIntervalo(int Index) { return ERangeError(QStringLiteral("Índice fora do intervalo: %1").arg(Index)); }

QString sn(bool valor) { return valor ? QStringLiteral("S") : QStringLiteral("N"); }

template <class T>
T *itemOuNada(const std::vector<std::unique_ptr<T>> &lista, int Index)
{
    // Index is tested for a negative value before the size, so -1 and an index equal to the size
    // both give nullptr instead of reading outside the vector.
    return Index >= 0 && Index < static_cast<int>(lista.size()) ? lista[Index].get() : nullptr;
}

// The item that stood there is handed back, not freed: callers may still hold it.
template <class T>
std::unique_ptr<T> poeItem(std::vector<std::unique_ptr<T>> &lista, int Index, std::unique_ptr<T> valor)
{
    // The test comes before the swap, so a bad index leaves the list as it was. The new item was
    // taken by value and is destroyed as the exception leaves.
    if (Index < 0 || Index >= static_cast<int>(lista.size()))
        throw foraDoIntervalo(Index);
    // After the swap valor holds the old item. Owner pointers inside the items are not touched, so
    // the new item must have been built with the right owner beforehand.
    std::swap(lista[Index], valor);
    return valor;
}

} // namespace

// --- TcaCampo --------------------------------------------------------------------------------

TcaCampo::TcaCampo(TcaInteracao *pcaInteracao)
    : m_owner(pcaInteracao), m_expressionFzs(pcaInteracao ? pcaInteracao->ContextoZET() : nullptr)
{
}

// Climbs owner by owner: field rule, interaction, record rule, rule set. A null owner at any step
// gives nullptr, so callers must test the result.
TContextoZET *TcaCampo::ContextoZET() const { return m_owner ? m_owner->ContextoZET() : nullptr; }

// Read through Campo on every call, so the savers write the name the layout's field has at that
// moment, not the one kept from addCampo.
QString TcaCampo::NomeCampo() const { return Campo ? Campo->Nome() : m_nomeCampo; }

regra_geracao::TTipoValor TcaCampo::getTipoValor(const QString &Value)
{
    // Folding the case once lets the tests below compare with upper-case text only: "Funcao"
    // becomes "FUNCAO" and gives tvFuncao.
    const QString v = Value.toUpper();
    if (v == QLatin1String("CHAVE") || v == QLatin1String("H"))
        return regra_geracao::tvChave;
    if (v == QLatin1String("AGRUPADOR") || v == QLatin1String("A"))
        return regra_geracao::tvAgrupador;
    if (v == QLatin1String("FUNCAO") || v == QLatin1String("F"))
        return regra_geracao::tvFuncao;
    // "CONSTANTE" and "C" have no test of their own. They end here together with empty and unknown
    // text, so a misspelt kind is read as a constant and raises no error.
    return regra_geracao::tvConstante;
}

// The long form is what both savers write. The overload that takes a text must go on accepting
// each word returned here, or a saved rule would come back as another kind.
QString TcaCampo::getTipoValor(regra_geracao::TTipoValor Value)
{
    switch (Value) {
    case regra_geracao::tvChave: return QStringLiteral("chave");
    case regra_geracao::tvAgrupador: return QStringLiteral("agrupador");
    case regra_geracao::tvFuncao: return QStringLiteral("funcao");
    // The constant shares the return after the switch, which also gives a result for a value
    // outside the enum.
    case regra_geracao::tvConstante: break;
    }
    return QStringLiteral("constante");
}

// "C" is taken by the constant, so the key kind uses "H". The text overload of getTipoValor reads
// these letters back, "C" through its fallback.
QString TcaCampo::getTipoValorChr(regra_geracao::TTipoValor Value)
{
    switch (Value) {
    case regra_geracao::tvChave: return QStringLiteral("H");
    case regra_geracao::tvAgrupador: return QStringLiteral("A");
    case regra_geracao::tvFuncao: return QStringLiteral("F");
    case regra_geracao::tvConstante: break;
    }
    return QStringLiteral("C");
}

// --- TcaRelacaoAgrupadorCampoChave -----------------------------------------------------------

void TcaRelacaoAgrupadorCampoChave::Assign(const TcaRelacaoAgrupadorCampoChave &Source)
{
    // Without this test Clear would empty Source before its entries could be copied.
    if (&Source == this)
        return;
    Clear();
    // Entries are made anew through add, so that their Owner is this relation and not Source.
    for (const auto &e : Source.m_itens)
        add(e->NomeCampoChave, e->TemValorFixo, e->ValorFixo, e->OrdemAgrupador);
}

// Names are not checked for duplicates. A second entry with the same name is kept, but
// getAgrupadorCampoChaveByName stops at the first one, so the second can be reached only by index.
int TcaRelacaoAgrupadorCampoChave::add(const QString &pNomeCampoChave, bool pTemValorFixo, const QString &pValorFixo,
                                       int pOrdemAgrupador)
{
    auto e = std::make_unique<TcaAgrupadorCampoChave>(this);
    e->NomeCampoChave = pNomeCampoChave;
    e->TemValorFixo = pTemValorFixo;
    e->ValorFixo = pValorFixo;
    e->OrdemAgrupador = pOrdemAgrupador;
    m_itens.push_back(std::move(e));
    // The new entry is the last one: with two entries already there, Count() is now 3 and the
    // index returned is 2.
    return Count() - 1;
}

TcaAgrupadorCampoChave *TcaRelacaoAgrupadorCampoChave::getAgrupadorCampoChaveByName(const QString &pName) const
{
    for (const auto &e : m_itens)
        if (e->NomeCampoChave == pName)
            return e.get();
    return nullptr;
}

TcaAgrupadorCampoChave *TcaRelacaoAgrupadorCampoChave::getAgrupadorCampoChave(int Index) const
{
    return itemOuNada(m_itens, Index);
}

std::unique_ptr<TcaAgrupadorCampoChave>
TcaRelacaoAgrupadorCampoChave::setAgrupadorCampoChave(int Index, std::unique_ptr<TcaAgrupadorCampoChave> Value)
{
    return poeItem(m_itens, Index, std::move(Value));
}

// --- TcaInteracao ----------------------------------------------------------------------------

TcaInteracao::TcaInteracao(TcaRegistro *pcaRegistro)
    : m_owner(pcaRegistro), m_relacao(std::make_unique<TcaRelacaoAgrupadorCampoChave>(this)),
      m_expressionFzs(pcaRegistro ? pcaRegistro->ContextoZET() : nullptr)
{
    // Clear dereferences m_relacao, which the initializer list has already created at this point.
    Clear();
}

// Runs in the destructor's body, while m_relacao and the other members are still alive.
TcaInteracao::~TcaInteracao() { Clear(); }

TContextoZET *TcaInteracao::ContextoZET() const { return m_owner ? m_owner->ContextoZET() : nullptr; }

// Gives the state of a new interaction but keeps the owner. The relation is emptied, not replaced,
// so references from RelacaoAgrupadorCamposChave stay valid, while pointers from getCampo do not.
void TcaInteracao::Clear()
{
    codigo = 0;
    codigoInteracaoPai = 0;
    temControleUltimoRegistro = false;
    processaRegistrosFilhos = false;
    condicaoExecucao.clear();
    condicaoExecucaoCrv.clear();
    // -1 means no compiled condition; 0 would not do as the empty value, because the class keeps
    // -1 for "no root".
    condicaoExecucaoFz = -1;
    agrupadorChave.clear();
    m_campos.clear();
    m_expressionFzs.Clear();
    m_relacao->Clear();
}

void TcaInteracao::Assign(const TcaInteracao &Source)
{
    if (&Source == this)
        return;
    Clear();
    codigo = Source.codigo;
    codigoInteracaoPai = Source.codigoInteracaoPai;
    temControleUltimoRegistro = Source.temControleUltimoRegistro;
    processaRegistrosFilhos = Source.processaRegistrosFilhos;
    condicaoExecucao = Source.condicaoExecucao;
    condicaoExecucaoCrv = Source.condicaoExecucaoCrv;
    condicaoExecucaoFz = Source.condicaoExecucaoFz;
    agrupadorChave = Source.agrupadorChave;
    for (const auto &origem : Source.m_campos) {
        // Going through addCampo looks the field up again in this interaction's own context
        // instead of copying Source's Campo pointer, so a copy made for another layout points at
        // that layout's fields. The owner's record id must therefore be set before this call.
        TcaCampo *copia =
            getCampo(addCampo(origem->NomeCampo(), origem->TipoValor, origem->Valor, origem->ValorUltimoRegistro));
        // addCampo takes only the expressions as written, so the code forms, the roots and the
        // nodes are copied by hand.
        copia->ValorCrv = origem->ValorCrv;
        copia->ValorUltimoRegistroCrv = origem->ValorUltimoRegistroCrv;
        copia->ValorFz = origem->ValorFz;
        copia->ValorUltimoRegistroFz = origem->ValorUltimoRegistroFz;
        // ValorFz and ValorUltimoRegistroFz are roots of the expressions held here, so roots and
        // nodes must be copied together.
        copia->m_expressionFzs.Assign(origem->m_expressionFzs);
    }
    m_relacao->Assign(*Source.m_relacao);
    m_expressionFzs.Assign(Source.m_expressionFzs);
}

int TcaInteracao::addCampo(const QString &pNome, regra_geracao::TTipoValor pTipoValor, const QString &pValor,
                           const QString &pValorUltimoRegistro)
{
    auto campo = std::make_unique<TcaCampo>(this);
    campo->TipoValor = pTipoValor;
    // Only grouper names are folded to upper case. Constants and expressions keep their case,
    // since it may be part of the value.
    campo->Valor = pTipoValor == regra_geracao::tvAgrupador ? pValor.toUpper() : pValor;
    campo->ValorUltimoRegistro = pValorUltimoRegistro;
    // Kept even when the lookup below succeeds; it is the name shown whenever Campo is nullptr.
    campo->m_nomeCampo = pNome;
    TContextoZET *ctx = ContextoZET();
    const QString idRegistro = m_owner ? m_owner->IdRegistro() : QString();
    // The field is searched by record id and name together. With no context, or no such field, the
    // rule is still added, with Campo at nullptr, so callers must test Campo before using it.
    campo->Campo = ctx ? ctx->Campos().getCampoByName(idRegistro, pNome) : nullptr;
    m_campos.push_back(std::move(campo));
    return Count() - 1;
}

TcaCampo *TcaInteracao::getCampo(int Index) const { return itemOuNada(m_campos, Index); }

std::unique_ptr<TcaCampo> TcaInteracao::setCampo(int Index, std::unique_ptr<TcaCampo> pCampo)
{
    return poeItem(m_campos, Index, std::move(pCampo));
}

// --- TcaRegistro -----------------------------------------------------------------------------

TcaRegistro::TcaRegistro(TcaRegrasGeracao *pcaRegrasGeracao) : m_owner(pcaRegrasGeracao) {}

// Child pointers are only dropped here; the child rules belong to the rule set and are freed by
// it.
TcaRegistro::~TcaRegistro() { Clear(); }

TContextoZET *TcaRegistro::ContextoZET() const { return m_owner ? m_owner->ContextoZET() : nullptr; }

// A nullptr removes the record type but leaves the last known id, so a rule whose type the layout
// lacks can still be saved under its id.
void TcaRegistro::setRegistroZET(TRegistroZET *pRegistro)
{
    m_registroZET = pRegistro;
    if (pRegistro)
        m_idRegistro = pRegistro->Id();
}

QString TcaRegistro::IdRegistro() const { return m_registroZET ? m_registroZET->Id() : m_idRegistro; }

TcaRegistro *TcaRegistro::caRegistroPai() const
{
    // The parent comes from the record type's IdPai, not from the links made by
    // montaRegistrosFilhos, so this also works before linking. A record type without IdPai is a
    // top-level one.
    if (!m_registroZET || m_registroZET->IdPai.isEmpty() || !m_owner)
        return nullptr;
    return m_owner->getcaRegistroPorId(m_registroZET->IdPai);
}

// The owner is kept, so the rule can be filled again by Assign in the same rule set.
void TcaRegistro::Clear()
{
    m_filho = false;
    m_registroZET = nullptr;
    m_idRegistro.clear();
    m_interacoes.clear();
    m_filhos.clear();
    CondicaoExclusao.clear();
}

void TcaRegistro::Assign(const TcaRegistro &Source)
{
    if (&Source == this)
        return;
    Clear();
    // Taken before the lookup: if the context does not know the id, setRegistroZET receives
    // nullptr and this value stays. It also has to precede the interactions, whose addCampo asks
    // this rule for its record id.
    m_idRegistro = Source.IdRegistro();
    if (TContextoZET *ctx = ContextoZET())
        setRegistroZET(ctx->Registros().getByIdRegistro(m_idRegistro));
    // Each copy starts as a new interaction owned by this rule. Source's children are not copied,
    // because those pointers lead to rules in Source's own set.
    for (const auto &i : Source.m_interacoes)
        getInteracao(addInteracao())->Assign(*i);
    CondicaoExclusao = Source.CondicaoExclusao;
}

// The copy is not added to any list: the caller owns it and must place it. Its owner serves to
// find the context in which the record type is looked up.
std::unique_ptr<TcaRegistro> TcaRegistro::Clone(TcaRegrasGeracao *pcaRegrasGeracao) const
{
    auto copia = std::make_unique<TcaRegistro>(pcaRegrasGeracao ? pcaRegrasGeracao : m_owner);
    copia->Assign(*this);
    return copia;
}

int TcaRegistro::addInteracao()
{
    m_interacoes.push_back(std::make_unique<TcaInteracao>(this));
    return Count() - 1;
}

TcaInteracao *TcaRegistro::getInteracao(int Index) const { return itemOuNada(m_interacoes, Index); }

std::unique_ptr<TcaInteracao> TcaRegistro::setInteracao(int Index, std::unique_ptr<TcaInteracao> pInteracao)
{
    return poeItem(m_interacoes, Index, std::move(pInteracao));
}

TcaRegistro *TcaRegistro::getcaRegistroFilho(int index) const
{
    return index >= 0 && index < CountcaRegistrosFilhos() ? m_filhos[index] : nullptr;
}

void TcaRegistro::montaRegistrosFilhos()
{
    // A rule that already has children is left as it is, so calling this again adds no duplicates.
    if (!m_registroZET || !m_registroZET->TemFilhos() || !m_filhos.empty() || !m_owner)
        return;
    const TRegistrosZET &registros = ContextoZET()->Registros();
    // Children follow the order of the record types in the layout, not the order of the rules.
    for (int i = 0; i < registros.Count(); ++i) {
        const TRegistroZET *r = registros.getRegistro(i);
        if (r->IdPai != m_registroZET->Id())
            continue;
        // Only a rule not yet claimed is taken, so a rule is linked here to one parent. With rules
        // A, A, B, B, where B's parent type is A, the first A takes the first B and the second A
        // takes the second B. The test against this keeps a rule from becoming its own child.
        if (TcaRegistro *filho = m_owner->getcaRegistroNaoFilho(r->Id()); filho && filho != this) {
            filho->m_filho = true;
            m_filhos.push_back(filho);
        }
    }
}

// --- TcaRegrasGeracao ------------------------------------------------------------------------

TcaRegrasGeracao::TcaRegrasGeracao(TContextoZET *pContexto) : m_contexto(pContexto) {}

TcaRegrasGeracao::~TcaRegrasGeracao() { Clear(); }

void TcaRegrasGeracao::Clear()
{
    // The rules point at each other as children: forget every link before any rule goes.
    for (const auto &r : m_registros)
        r->m_filhos.clear();
    m_registros.clear();
}

void TcaRegrasGeracao::Assign(const TcaRegrasGeracao &Source)
{
    if (&Source == this)
        return;
    Clear();
    // Clone leaves the children out, so all clones are put in the list first and then linked among
    // themselves.
    for (const auto &r : Source.m_registros)
        m_registros.push_back(r->Clone(this));
    montaRegistrosFilhos();
}

int TcaRegrasGeracao::addcaRegistro(const QString &pIdcaRegistro)
{
    auto registro = std::make_unique<TcaRegistro>(this);
    // Stored before the lookup so that the id survives when there is no context or the record type
    // is unknown.
    registro->m_idRegistro = pIdcaRegistro;
    if (m_contexto)
        registro->setRegistroZET(m_contexto->Registros().getByIdRegistro(pIdcaRegistro));
    m_registros.push_back(std::move(registro));
    return Count() - 1;
}

TcaRegistro *TcaRegrasGeracao::getcaRegistro(int Index) const { return itemOuNada(m_registros, Index); }

std::unique_ptr<TcaRegistro> TcaRegrasGeracao::setcaRegistro(int Index, std::unique_ptr<TcaRegistro> Value)
{
    // A bad index throws here, before any child link is changed.
    std::unique_ptr<TcaRegistro> anterior = poeItem(m_registros, Index, std::move(Value));
    // The rule handed back leaves the rules: no parent keeps it as a child.
    for (const auto &r : m_registros)
        std::erase(r->m_filhos, anterior.get());
    // Without the reset, getcaRegistroNaoFilho would pass over this rule if it were put back into
    // the list.
    anterior->m_filho = false;
    return anterior;
}

// Rules without a record type are never found, even when their stored id matches. If several rules
// share the type, the first in the list is returned, child or not.
TcaRegistro *TcaRegrasGeracao::getcaRegistroPorId(const QString &id) const
{
    for (const auto &r : m_registros)
        if (r->m_registroZET && r->m_registroZET->Id() == id)
            return r.get();
    return nullptr;
}

// Differs from getcaRegistroPorId in skipping rules already claimed, which lets successive parents
// receive successive rules of the same type.
TcaRegistro *TcaRegrasGeracao::getcaRegistroNaoFilho(const QString &id) const
{
    for (const auto &r : m_registros)
        if (r->m_registroZET && r->m_registroZET->Id() == id && !r->m_filho)
            return r.get();
    return nullptr;
}

void TcaRegrasGeracao::montaRegistrosFilhos()
{
    // List order matters: an earlier parent rule chooses first among the unclaimed child rules.
    for (const auto &r : m_registros)
        r->montaRegistrosFilhos();
}

// The section is positional: values have no names, so each read must match, in order and in line
// breaks, what salvarRegrasGeracaoTxt writes.
bool TcaRegrasGeracao::carregarRegrasGeracaoTxt(TContextoEnumerator &pCtxEnu, QString &pErro)
{
    const bool lido = internal::executaSecao(pErro, [&] {
        const QString regras = QStringLiteral("regras de geração");
        const QString interacoes = QStringLiteral("interações de regra de geração");
        const QString chaves = QStringLiteral("campos chave de interação");
        const QString campos = QStringLiteral("campos de interação");
        // Expressions stand on a line of their own, so the line break is passed before the value
        // is read.
        auto linha = [&pCtxEnu] {
            pCtxEnu.skipNewLine();
            return pCtxEnu.Next();
        };
        pCtxEnu.skipNewLine();
        const int qtdRegras = internal::lerQuantidade(pCtxEnu, regras);
        for (int r = 0; r < qtdRegras; ++r) {
            internal::exigeMais(pCtxEnu, regras);
            pCtxEnu.skipNewLine();
            // addcaRegistro returns an index, which getcaRegistro turns into the pointer used from
            // here on.
            TcaRegistro *registro = getcaRegistro(addcaRegistro(pCtxEnu.Next()));
            registro->CondicaoExclusao = pCtxEnu.Next();
            const int qtdInteracoes = internal::lerQuantidade(pCtxEnu, interacoes);
            for (int i = 0; i < qtdInteracoes; ++i) {
                internal::exigeMais(pCtxEnu, interacoes);
                TcaInteracao *interacao = registro->getInteracao(registro->addInteracao());
                pCtxEnu.skipNewLine();
                interacao->codigo = pCtxEnu.NextInteger();
                interacao->codigoInteracaoPai = pCtxEnu.NextInteger();
                interacao->processaRegistrosFilhos = internal::lerMarcador(pCtxEnu);
                interacao->temControleUltimoRegistro = internal::lerMarcador(pCtxEnu);
                interacao->agrupadorChave = pCtxEnu.Next();
                // The key count is present only when there is a grouper. The saver makes the same
                // test; if the two differed, every later value would be read from the wrong place.
                if (!interacao->agrupadorChave.isEmpty()) {
                    const int qtdChaves = internal::lerQuantidade(pCtxEnu, chaves);
                    for (int k = 0; k < qtdChaves; ++k) {
                        internal::exigeMais(pCtxEnu, chaves);
                        // Values are read into locals one statement at a time because C++ does not
                        // fix the order in which call arguments are evaluated; reading them inside
                        // the add call could swap the name and the fixed value.
                        const QString nome = pCtxEnu.Next();
                        const bool temValorFixo = internal::lerMarcador(pCtxEnu);
                        const QString valorFixo = pCtxEnu.Next();
                        const int ordem = pCtxEnu.NextInteger();
                        interacao->RelacaoAgrupadorCamposChave().add(nome, temValorFixo, valorFixo, ordem);
                    }
                }
                interacao->condicaoExecucao = linha();
                interacao->condicaoExecucaoCrv = linha();
                pCtxEnu.skipNewLine();
                interacao->condicaoExecucaoFz = pCtxEnu.NextInteger();
                interacao->ExpressionFzs().carregaTxt(pCtxEnu);
                pCtxEnu.skipNewLine();
                const int qtdCampos = internal::lerQuantidade(pCtxEnu, campos);
                for (int c = 0; c < qtdCampos; ++c) {
                    internal::exigeMais(pCtxEnu, campos);
                    pCtxEnu.skipNewLine();
                    // Read into locals for the same reason as the key entries: the reading order
                    // must not depend on argument evaluation.
                    const QString nome = pCtxEnu.Next();
                    const regra_geracao::TTipoValor tipo = TcaCampo::getTipoValor(pCtxEnu.Next());
                    const QString valor = linha();
                    const QString valorUltimo = linha();
                    TcaCampo *campo = interacao->getCampo(interacao->addCampo(nome, tipo, valor, valorUltimo));
                    // The compiled parts come after addCampo, which accepts only the written
                    // forms: code form and root of the value, the same pair for the last
                    // occurrence, then the nodes.
                    campo->ValorCrv = linha();
                    pCtxEnu.skipNewLine();
                    campo->ValorFz = pCtxEnu.NextInteger();
                    campo->ValorUltimoRegistroCrv = linha();
                    pCtxEnu.skipNewLine();
                    campo->ValorUltimoRegistroFz = pCtxEnu.NextInteger();
                    campo->ExpressionFzs().carregaTxt(pCtxEnu);
                }
            }
        }
    });
    // Linking waits for the whole section, since a child rule may come later in the text than its
    // parent.
    if (lido)
        montaRegistrosFilhos();
    return lido;
}

bool TcaRegrasGeracao::salvarRegrasGeracaoTxt(TContextoEnumerator &pCtxEnu, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        auto linha = [&pCtxEnu](const QString &valor) {
            pCtxEnu.addNewLine();
            pCtxEnu.add(valor);
        };
        pCtxEnu.addNewLine();
        // Each list is preceded by its size, which is how the loader knows where it ends: with two
        // rules, 2 is written first and then two rule blocks.
        pCtxEnu.addInteger(Count());
        for (const auto &registro : m_registros) {
            pCtxEnu.addNewLine();
            // Id, exclusion condition and number of interactions share one line; the loader skips
            // no line break between them.
            pCtxEnu.add(registro->IdRegistro());
            pCtxEnu.add(registro->CondicaoExclusao);
            pCtxEnu.addInteger(registro->Count());
            for (int i = 0; i < registro->Count(); ++i) {
                const TcaInteracao *interacao = registro->getInteracao(i);
                pCtxEnu.addNewLine();
                pCtxEnu.addInteger(interacao->codigo);
                pCtxEnu.addInteger(interacao->codigoInteracaoPai);
                pCtxEnu.add(sn(interacao->processaRegistrosFilhos));
                pCtxEnu.add(sn(interacao->temControleUltimoRegistro));
                pCtxEnu.add(interacao->agrupadorChave);
                // Must stay the same test as in the loader, because nothing else in the text tells
                // whether a key count follows.
                if (!interacao->agrupadorChave.isEmpty()) {
                    const TcaRelacaoAgrupadorCampoChave &relacao = interacao->RelacaoAgrupadorCamposChave();
                    pCtxEnu.addInteger(relacao.Count());
                    for (int k = 0; k < relacao.Count(); ++k) {
                        const TcaAgrupadorCampoChave *e = relacao.getAgrupadorCampoChave(k);
                        pCtxEnu.add(e->NomeCampoChave);
                        pCtxEnu.add(sn(e->TemValorFixo));
                        pCtxEnu.add(e->ValorFixo);
                        pCtxEnu.addInteger(e->OrdemAgrupador);
                    }
                }
                linha(interacao->condicaoExecucao);
                linha(interacao->condicaoExecucaoCrv);
                pCtxEnu.addNewLine();
                pCtxEnu.addInteger(interacao->condicaoExecucaoFz);
                interacao->ExpressionFzs().saveTxt(pCtxEnu);
                pCtxEnu.addNewLine();
                pCtxEnu.addInteger(interacao->Count());
                for (int c = 0; c < interacao->Count(); ++c) {
                    const TcaCampo *campo = interacao->getCampo(c);
                    pCtxEnu.addNewLine();
                    pCtxEnu.add(campo->NomeCampo());
                    // Writes the long word; the loader would also accept the one-letter form.
                    pCtxEnu.add(TcaCampo::getTipoValor(campo->TipoValor));
                    linha(campo->Valor);
                    linha(campo->ValorUltimoRegistro);
                    linha(campo->ValorCrv);
                    pCtxEnu.addNewLine();
                    pCtxEnu.addInteger(campo->ValorFz);
                    linha(campo->ValorUltimoRegistroCrv);
                    pCtxEnu.addNewLine();
                    pCtxEnu.addInteger(campo->ValorUltimoRegistroFz);
                    campo->ExpressionFzs().saveTxt(pCtxEnu);
                }
            }
        }
    });
}

bool TcaRegrasGeracao::carregarRegrasGeracao(const QDomDocument &pXML, QString &pErro)
{
    const bool lido = internal::executaSecao(pErro, [&] {
        for (const QDomElement &e :
             internal::elementosPorCaminho(pXML, {QStringLiteral("registros"), QStringLiteral("registro")})) {
            TcaRegistro *registro = getcaRegistro(addcaRegistro(internal::primeiroAtributo(e)));
            registro->CondicaoExclusao = obtemValorAtributoXML(e, QStringLiteral("condicaoexclusao"));
            for (const QDomElement &ei : internal::filhos(e)) {
                // The saver puts condicaoexclusao and qtdinteracoes beside the interactions, so
                // other tags are passed over. The number of interactions comes from the elements
                // found, not from qtdinteracoes.
                if (ei.tagName() != QLatin1String("interacao"))
                    continue;
                TcaInteracao *interacao = registro->getInteracao(registro->addInteracao());
                interacao->processaRegistrosFilhos =
                    obtemValorAtributoXMLBooleano(ei, QStringLiteral("processaregistrosfilhos"));
                interacao->temControleUltimoRegistro =
                    obtemValorAtributoXMLBooleano(ei, QStringLiteral("temcontroleultimoregistro"));
                interacao->codigo = obtemValorAtributoXMLInteiro(ei, QStringLiteral("codigo"));
                interacao->codigoInteracaoPai = obtemValorAtributoXMLInteiro(ei, QStringLiteral("codigointeracaopai"));
                interacao->agrupadorChave = obtemValorAtributoXML(ei, QStringLiteral("agrupadorchave"));
                if (!tiraEspacos(interacao->agrupadorChave).isEmpty()) {
                    for (const QDomElement &ec :
                         internal::filhos(obtemAtributoXML(ei, QStringLiteral("relacaoagrupadorcamposchave")))) {
                        // Only an exact "S" sets the flag. Without it valorfixo is not looked up
                        // and the entry gets an empty fixed value.
                        const bool temValorFixo = obtemValorAtributoXML(ec, QStringLiteral("temvalorfixo")) ==
                                                  QLatin1String("S");
                        interacao->RelacaoAgrupadorCamposChave().add(
                            internal::primeiroAtributo(ec), temValorFixo,
                            temValorFixo ? obtemValorAtributoXML(ec, QStringLiteral("valorfixo")) : QString(),
                            obtemValorAtributoXMLInteiro(ec, QStringLiteral("ordemcampoagrupador")));
                    }
                }
                // Only the written condition is set. The code form stays empty and the root stays
                // -1, as the interaction's constructor left them; the same holds for the field
                // rules below.
                interacao->condicaoExecucao = obtemValorAtributoXML(ei, QStringLiteral("condicaoexecucao"));
                // Field rules take their index from the order of the elements. The field is found
                // by nome, and the id attribute that the saver writes is not used.
                for (const QDomElement &ef : internal::filhos(obtemAtributoXML(ei, QStringLiteral("campos"))))
                    interacao->addCampo(obtemValorAtributoXML(ef, QStringLiteral("nome")),
                                        TcaCampo::getTipoValor(obtemValorAtributoXML(ef, QStringLiteral("tipovalor"))),
                                        obtemValorAtributoXML(ef, QStringLiteral("valor")),
                                        obtemValorAtributoXML(ef, QStringLiteral("valorultimoregistro")));
            }
        }
    });
    // As with the text section, links are made once all elements are read, so a child rule may
    // stand before or after its parent.
    if (lido)
        montaRegistrosFilhos();
    return lido;
}

bool TcaRegrasGeracao::salvarRegrasGeracao(QStringList &pXML, QString &pErro) const
{
    return internal::executaSecao(pErro, [&] {
        using internal::atributoXML;
        using internal::elementoXML;
        const QString divisor(23, QLatin1Char('='));
        pXML << internal::declaracaoXML() << QStringLiteral("<registros>");
        for (const auto &registro : m_registros) {
            const QString id = atributoXML(registro->IdRegistro());
            // The two-argument arg replaces both markers in one pass, so a "%2" inside the id is
            // not expanded again. For id 5, xx holds 23 equal signs, a space, 5, a space and 23
            // more equal signs.
            pXML << QStringLiteral("  <registro id=\"%1\" xx=\"%2 %1 %2\">").arg(id, divisor);
            if (!tiraEspacos(registro->CondicaoExclusao).isEmpty())
                pXML << elementoXML(4, "condicaoexclusao", registro->CondicaoExclusao);
            pXML << elementoXML(4, "qtdinteracoes", QString::number(registro->Count()));
            for (int i = 0; i < registro->Count(); ++i) {
                const TcaInteracao *interacao = registro->getInteracao(i);
                // A 1-based position within the record rule: the interaction at index 0 gets id 1.
                // The loader takes the interaction's code from codigo, not from this id.
                pXML << QStringLiteral(" <interacao id=\"%1\">").arg(i + 1);
                pXML << elementoXML(2, "codigo", QString::number(interacao->codigo))
                     << elementoXML(2, "codigointeracaopai", QString::number(interacao->codigoInteracaoPai))
                     << elementoXML(2, "processaregistrosfilhos", sn(interacao->processaRegistrosFilhos))
                     << elementoXML(2, "temcontroleultimoregistro", sn(interacao->temControleUltimoRegistro))
                     << elementoXML(2, "agrupadorchave", interacao->agrupadorChave);
                if (!interacao->agrupadorChave.isEmpty()) {
                    const TcaRelacaoAgrupadorCampoChave &relacao = interacao->RelacaoAgrupadorCamposChave();
                    pXML << QStringLiteral("    <relacaoagrupadorcamposchave>");
                    for (int k = 0; k < relacao.Count(); ++k) {
                        const TcaAgrupadorCampoChave *e = relacao.getAgrupadorCampoChave(k);
                        pXML << QStringLiteral("      <campochave id=\"%1\">").arg(atributoXML(e->NomeCampoChave));
                        pXML << elementoXML(8, "temvalorfixo", sn(e->TemValorFixo));
                        // Either the fixed value or the key part's position is written, chosen by
                        // the flag just above, which the loader tests before it reads valorfixo.
                        if (e->TemValorFixo)
                            pXML << elementoXML(8, "valorfixo", e->ValorFixo);
                        else
                            pXML << elementoXML(8, "ordemcampoagrupador", QString::number(e->OrdemAgrupador));
                        pXML << QStringLiteral("      </campochave>");
                    }
                    pXML << QStringLiteral("    </relacaoagrupadorcamposchave>");
                }
                if (!tiraEspacos(interacao->condicaoExecucao).isEmpty())
                    pXML << elementoXML(2, "condicaoexecucao", interacao->condicaoExecucao);
                pXML << QStringLiteral("  <campos>");
                for (int c = 0; c < interacao->Count(); ++c) {
                    const TcaCampo *campo = interacao->getCampo(c);
                    // A rule whose field the layout lacks has no Campo, so it gets id 0; its nome
                    // is still written and is enough to load it again.
                    pXML << QStringLiteral("  <campo id=\"%1\">").arg(campo->Campo ? campo->Campo->Id() : 0);
                    pXML << elementoXML(4, "nome", campo->NomeCampo())
                         << elementoXML(4, "tipovalor", TcaCampo::getTipoValor(campo->TipoValor))
                         << elementoXML(4, "valor", campo->Valor);
                    if (!campo->ValorUltimoRegistro.isEmpty())
                        pXML << elementoXML(4, "valorultimoregistro", campo->ValorUltimoRegistro);
                    pXML << QStringLiteral("  </campo>");
                }
                pXML << QStringLiteral("  </campos>") << QStringLiteral(" </interacao>");
            }
            pXML << QStringLiteral("  </registro>");
        }
        pXML << QStringLiteral("</registros>");
    });
}

} // namespace tavir
