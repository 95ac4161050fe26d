/*
 * Implements conditions as a two-level tree: a condition owns its rules in order, and a rule owns
 * its factors. Rules and factors are filled by their constructors or by the text reader, copied
 * deeply, searched by name or id, and walked by index or enumerator. The text reader and writer
 * are a matched pair that must keep the same value order and line breaks. A value added to a rule
 * has to be carried through its clearing, copying, reading and writing together.
 */
#include "layout/condicao.h"

#include "layout/contexto_enumerator.h"
#include "layout/layout_error.h"
#include "layout/leitura_txt_p.h"
#include "rules/validator_utils.h"

namespace tavir {

// Folding to upper case happens only on construction; Assign and the text reader store the rule
// texts as they come. The two texts use different folding functions, so they are not
// interchangeable.
TFator::TFator(const QString &pIdfator, const QString &pRegraFator, const QString &pRegraFatorCrv, int pRegraFatorFz,
               const QString &pMensagemFator, const QString &pDocumentacaoFator)
    : Idfator(pIdfator), RegraFator(pRegraFator.toUpper()), RegraFatorCrv(maiusculasAscii(pRegraFatorCrv)),
      RegraFatorFz(pRegraFatorFz), MensagemFator(pMensagemFator), DocumentacaoFator(pDocumentacaoFator)
{
}

void TFator::Assign(const TFator &pSource)
{
    Idfator = pSource.Idfator;
    RegraFator = pSource.RegraFator;
    RegraFatorCrv = pSource.RegraFatorCrv;
    RegraFatorFz = pSource.RegraFatorFz;
    MensagemFator = pSource.MensagemFator;
    DocumentacaoFator = pSource.DocumentacaoFator;
}

TRegra::TRegra(const QString &pNome, const QString &pTipoValidacao, const QString &pPerfilValidacao,
               const QString &pObrigatoriedade, const QString &pRegraGeral, const QString &pRegraGeralCrv,
               int pRegraGeralFz, const QString &pMensagemGeral, const QString &pDocumentacaoGeral,
               const QString &pIdRegistroObrigatorio, const QString &pIdRegistroCritica,
               const QString &pIdCampoCritica, const QString &pIdCampoRegra)
    : Nome(pNome), TipoValidacao(pTipoValidacao), PerfilValidacao(pPerfilValidacao),
      Obrigatoriedade(pObrigatoriedade), RegraGeral(pRegraGeral.toUpper()),
      RegraGeralCrv(maiusculasAscii(pRegraGeralCrv)), RegraGeralFz(pRegraGeralFz), MensagemGeral(pMensagemGeral),
      DocumentacaoGeral(pDocumentacaoGeral),
      IdRegistroObrigatorio(pIdRegistroObrigatorio), IdRegistroCritica(pIdRegistroCritica),
      IdCampoCritica(pIdCampoCritica), IdCampoRegra(pIdCampoRegra)
{
}

// The cleared RegraGeralFz is -1, not 0. Clearing also destroys the factors, so pointers from
// getItem or getFator die with them.
void TRegra::Clear()
{
    m_fatores.clear();
    Nome.clear();
    TipoValidacao.clear();
    PerfilValidacao.clear();
    Obrigatoriedade.clear();
    RegraGeral.clear();
    RegraGeralCrv.clear();
    RegraGeralFz = -1;
    MensagemGeral.clear();
    DocumentacaoGeral.clear();
    IdRegistroObrigatorio.clear();
    IdRegistroCritica.clear();
    IdCampoCritica.clear();
    IdCampoRegra.clear();
}

namespace {

// Copying through the constructor folds the rule texts again: a factor read as "x > 1" is copied
// as "X > 1".
std::unique_ptr<TFator> copiaFator(const TFator &f)
{
    return std::make_unique<TFator>(f.Idfator, f.RegraFator, f.RegraFatorCrv, f.RegraFatorFz, f.MensagemFator,
                                    f.DocumentacaoFator);
}

// Plain member assignment, so a rule's general texts keep their letter case. The factors are not
// copied here; Assign does that itself.
void copiaValores(TRegra &destino, const TRegra &origem)
{
    destino.Nome = origem.Nome;
    destino.TipoValidacao = origem.TipoValidacao;
    destino.PerfilValidacao = origem.PerfilValidacao;
    destino.Obrigatoriedade = origem.Obrigatoriedade;
    destino.RegraGeral = origem.RegraGeral;
    destino.RegraGeralCrv = origem.RegraGeralCrv;
    destino.RegraGeralFz = origem.RegraGeralFz;
    destino.MensagemGeral = origem.MensagemGeral;
    destino.DocumentacaoGeral = origem.DocumentacaoGeral;
    destino.IdRegistroObrigatorio = origem.IdRegistroObrigatorio;
    destino.IdRegistroCritica = origem.IdRegistroCritica;
    destino.IdCampoCritica = origem.IdCampoCritica;
    destino.IdCampoRegra = origem.IdCampoRegra;
}

} // namespace

void TRegra::Assign(const TRegra &Source)
{
    // Without this test, Clear would empty the source before the copy.
    if (&Source == this)
        return;
    Clear();
    // Factors are copied in order, so an index means the same factor in both rules.
    for (int i = 0; i < Source.Count(); ++i)
        addFator(copiaFator(*Source.getItem(i)));
    copiaValores(*this, Source);
}

std::unique_ptr<TRegra> TRegra::Clone() const
{
    // The rule's own texts stay as they are, so a copied context checks exactly what the
    // original did; the factors are copied as Assign copies them.
    auto copia = std::make_unique<TRegra>();
    copia->Assign(*this);
    return copia;
}

int TRegra::addFator(std::unique_ptr<TFator> pFator)
{
    // The vector holds pointers, so a TFator pointer given out earlier stays valid when the list
    // grows.
    m_fatores.push_back(std::move(pFator));
    return Count() - 1;
}

TFator *TRegra::getItem(int Index) const
{
    // A bad index raises, whereas an unknown id in getFator just gives nullptr.
    if (Index < 0 || Index >= Count())
        throw EListError::foraDaLista(Index, Count());
    return m_fatores[Index].get();
}

// Overwrites the factor in place, so existing pointers to it stay valid and now see the new
// values. Letter case is kept, unlike in a copied rule.
void TRegra::setItem(int Index, const TFator &pFator) { getItem(Index)->Assign(pFator); }

TFator *TRegra::getFator(const QString &Id) const
{
    const int i = indexOfFator(Id);
    return i < 0 ? nullptr : m_fatores[i].get();
}

int TRegra::indexOfFator(const QString &pId) const
{
    // Linear search with exact case; with duplicate ids the first one wins.
    for (int i = 0; i < Count(); ++i)
        if (m_fatores[i]->Idfator == pId)
            return i;
    return -1;
}

TRegraEnumerator TRegra::getEnumerator() const { return TRegraEnumerator(this); }

// Each text is a set of one-character codes, and all three must contain the code asked for. With
// the texts "AB", "X" and "S", the codes B, X, S apply, but B, Y, S do not. An empty text matches
// no code, and letter case counts.
bool TRegra::aplicavel(QChar pTipoValidacao, QChar pPerfilValidacao, QChar pObrigatoriedade) const
{
    return TipoValidacao.contains(pTipoValidacao) && PerfilValidacao.contains(pPerfilValidacao) &&
           Obrigatoriedade.contains(pObrigatoriedade);
}

void TCondicao::Clear() { m_regras.clear(); }

void TCondicao::Assign(const TCondicao &Source)
{
    if (&Source == this)
        return;
    Clear();
    // Clone gives this condition its own rules and factors, so later changes to either side do not
    // reach the other.
    for (const auto &r : Source.m_regras)
        addRegra(r->Clone());
}

// Appends a blank rule and returns it for filling in place, as carregaTxt does; the condition
// keeps ownership.
TRegra *TCondicao::addRegra()
{
    m_regras.push_back(std::make_unique<TRegra>());
    return m_regras.back().get();
}

int TCondicao::addRegra(std::unique_ptr<TRegra> pRegra)
{
    m_regras.push_back(std::move(pRegra));
    return Count() - 1;
}

void TCondicao::foraDaLista(int Index) const
{
    throw EListError::foraDaLista(Index, Count());
}

// Goes through TRegra::Assign, so the old rule object stays but its factors are replaced.
void TCondicao::setItem(int Index, const TRegra &pRegra) { getItem(Index)->Assign(pRegra); }

int TCondicao::indexOfRegra(const QString &pNomeRegra) const
{
    for (int i = 0; i < Count(); ++i)
        if (m_regras[i]->Nome == pNomeRegra)
            return i;
    return -1;
}

TCondicaoEnumerator TCondicao::getEnumerator() const { return TCondicaoEnumerator(this); }

// Adds to the rules already present; a caller that wants a fresh condition has to call Clear
// first.
void TCondicao::carregaTxt(TContextoEnumerator &pCtxEnu)
{
    const QString regras = QStringLiteral("regras de condição");
    const QString fatores = QStringLiteral("fatores de regra");
    pCtxEnu.skipNewLine();
    const int qtdRegras = internal::lerQuantidade(pCtxEnu, regras);
    for (int i = 0; i < qtdRegras; ++i) {
        internal::exigeMais(pCtxEnu, regras);
        // The rule joins the list before its values are read, so a read that raises leaves a
        // partly filled rule behind. A factor is added only once it is complete.
        TRegra *r = addRegra();
        // No line break is skipped before the name: it follows the rule count, or the last value
        // of the previous rule, on the same line.
        r->Nome = pCtxEnu.Next();
        pCtxEnu.skipNewLine();
        r->TipoValidacao = pCtxEnu.Next();
        r->PerfilValidacao = pCtxEnu.Next();
        r->Obrigatoriedade = pCtxEnu.Next();
        // Stored as read, without the upper-casing done by the constructor.
        r->RegraGeral = pCtxEnu.Next();
        r->RegraGeralCrv = pCtxEnu.Next();
        r->RegraGeralFz = pCtxEnu.NextInteger();
        r->MensagemGeral = pCtxEnu.Next();
        r->DocumentacaoGeral = pCtxEnu.Next();
        r->IdRegistroObrigatorio = pCtxEnu.Next();
        r->IdRegistroCritica = pCtxEnu.Next();
        r->IdCampoCritica = pCtxEnu.Next();
        r->IdCampoRegra = pCtxEnu.Next();
        pCtxEnu.skipNewLine();
        const int qtdFatores = internal::lerQuantidade(pCtxEnu, fatores);
        for (int j = 0; j < qtdFatores; ++j) {
            internal::exigeMais(pCtxEnu, fatores);
            auto f = std::make_unique<TFator>();
            // Each of the six factor values sits on its own line, unlike the rule values, which
            // share one.
            pCtxEnu.skipNewLine();
            f->Idfator = pCtxEnu.Next();
            pCtxEnu.skipNewLine();
            f->RegraFator = pCtxEnu.Next();
            pCtxEnu.skipNewLine();
            f->RegraFatorCrv = pCtxEnu.Next();
            pCtxEnu.skipNewLine();
            f->RegraFatorFz = pCtxEnu.NextInteger();
            pCtxEnu.skipNewLine();
            f->MensagemFator = pCtxEnu.Next();
            pCtxEnu.skipNewLine();
            f->DocumentacaoFator = pCtxEnu.Next();
            r->addFator(std::move(f));
        }
    }
}

void TCondicao::salvaTxt(TContextoEnumerator &pCtxEnu) const
{
    // An empty condition still writes a line break and a 0, which the reader takes as no rules.
    pCtxEnu.addNewLine();
    pCtxEnu.addInteger(Count());
    for (const auto &r : m_regras) {
        pCtxEnu.add(r->Nome);
        pCtxEnu.addNewLine();
        pCtxEnu.add(r->TipoValidacao);
        pCtxEnu.add(r->PerfilValidacao);
        pCtxEnu.add(r->Obrigatoriedade);
        pCtxEnu.add(r->RegraGeral);
        pCtxEnu.add(r->RegraGeralCrv);
        pCtxEnu.addInteger(r->RegraGeralFz);
        pCtxEnu.add(r->MensagemGeral);
        pCtxEnu.add(r->DocumentacaoGeral);
        pCtxEnu.add(r->IdRegistroObrigatorio);
        pCtxEnu.add(r->IdRegistroCritica);
        pCtxEnu.add(r->IdCampoCritica);
        pCtxEnu.add(r->IdCampoRegra);
        pCtxEnu.addNewLine();
        pCtxEnu.addInteger(r->Count());
        for (int j = 0; j < r->Count(); ++j) {
            const TFator *f = r->getItem(j);
            pCtxEnu.addNewLine();
            pCtxEnu.add(f->Idfator);
            pCtxEnu.addNewLine();
            pCtxEnu.add(f->RegraFator);
            pCtxEnu.addNewLine();
            pCtxEnu.add(f->RegraFatorCrv);
            pCtxEnu.addNewLine();
            pCtxEnu.addInteger(f->RegraFatorFz);
            pCtxEnu.addNewLine();
            pCtxEnu.add(f->MensagemFator);
            pCtxEnu.addNewLine();
            pCtxEnu.add(f->DocumentacaoFator);
        }
    }
}

// With three factors, position 1 moves to 2 and gives true; at 2 the position stays and further
// calls keep giving false. Count is read on each call, so factors appended during the walk are
// also visited. The enumerator only points at the rule, which must outlive it.
bool TRegraEnumerator::moveNext()
{
    if (m_posicao < m_regra->Count() - 1) {
        ++m_posicao;
        return true;
    }
    return false;
}

bool TCondicaoEnumerator::moveNext()
{
    // Works like the rule enumerator, one level up; rules appended during the walk are reached
    // too.
    if (m_posicao < m_condicao->Count() - 1) {
        ++m_posicao;
        return true;
    }
    return false;
}

} // namespace tavir
