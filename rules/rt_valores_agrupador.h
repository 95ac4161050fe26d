#pragma once

#include "rules/tabela_virtual.h"
#include "rules/validator_utils.h"
#include "rules/valor.h"

#include <QString>

#include <functional>
#include <map>
#include <memory>

// The accumulators of the groupers of one validation: per grouper name, one sum per key or the
// last text per key. The validator composes the keys (the key text, then "ø" and the parent
// key when the grouper has one); the rules read them back through GET, GETMAX and GETMIN.

namespace tavir {

class TrtContexto;
class TrtListaValoresAgrupador;

//! The joiner between a key and its parent key.
inline constexpr char16_t kSeparadorChaveAgrupador = u'\u00F8';

//! Called for each key of an accumulator: text accumulators give the text and -1, numeric ones
//! an empty text and the sum. Setting pPare ends the walk after this call.
using TrtOnProcessaValorAgrupador =
    std::function<void(const QString &pChave, const QString &pValorS, long double pValorN, bool &pPare)>;

//! The accumulator of one grouper.
class TrtValoresAgrupador
{
public:
    //! Named "agrp_" + pNome, in the run-time context's memory or file mode.
    TrtValoresAgrupador(TrtListaValoresAgrupador *AOwner, const QString &pNome, TTipoValor pTipo);
    TrtValoresAgrupador(const TrtValoresAgrupador &) = delete;
    TrtValoresAgrupador &operator=(const TrtValoresAgrupador &) = delete;

    //! "agrp_" + the grouper name.
    const QString &Nome() const { return m_nome; }
    //! tvExtended: numeric sums; tvString: texts.
    TTipoValor Tipo() const { return m_tipo; }
    //! The number of distinct keys.
    qint64 Count() const { return static_cast<qint64>(m_valores.Count()); }
    //! The table of keys and values.
    TTabelaVirtual &ListValores() { return m_valores; }

    //! Adds to the key's sum (numeric accumulators).
    void add(const QString &pChave, long double pValor);
    //! Stores the key's text, replacing the earlier one (text accumulators).
    void addString(const QString &pChave, const QString &pValor);
    //! Empties the accumulator.
    void Clear();
    //! Clear; the values of Source are not copied.
    void assign(const TrtValoresAgrupador &Source);

    //! Calls pFuncao for every key, in arrival order; a callback may walk the same accumulator.
    void processarOcorrenciasAgrupador(const TrtOnProcessaValorAgrupador &pFuncao);
    //! The key's value: numeric 'N' with its two-decimal text, text 'C'; an absent key gives the
    //! empty 'C' value.
    TValor getValor(const QString &pChave);
    //! The value of the keys whose pQtdcaracter characters from pPosicao (1-based) equal pChave:
    //! the total of their sums, or the text of the last one; the empty 'C' value when none is.
    TValor getValor(const QString &pChave, int pPosicao, int pQtdcaracter);
    //! Of the keys that start with pChave, the rest of the one with the largest value (at most
    //! 100 characters); ties go to the later key; empty when no key starts so.
    QString getGrupoMaior(const QString &pChave);
    //! The same for the smallest value.
    QString getGrupoMenor(const QString &pChave);

private:
    QString grupoExtremo(const QString &pChave, bool pMaior);

    TrtListaValoresAgrupador *m_owner;
    QString m_nome;
    TTipoValor m_tipo;
    TTabelaVirtual m_valores;
    int m_iteracoes = 0;
};

//! An accumulator of a list found by name once and kept while neither the list's set of
//! accumulators nor the name has changed since (the name is held, so it cannot change in place).
class TRefAgrupador
{
public:
    //! The accumulator of that name, or nullptr (as TrtListaValoresAgrupador::getItem).
    TrtValoresAgrupador *procura(const TrtListaValoresAgrupador &pLista, const QString &pNome);
    //! The accumulator of that name, created of pTipo when missing.
    TrtValoresAgrupador &obtem(TrtListaValoresAgrupador &pLista, const QString &pNome, TTipoValor pTipo);
    //! Forgets what it found.
    void esquece() { m_lista = nullptr; }

private:
    bool valida(const TrtListaValoresAgrupador &pLista, const QString &pNome) const;
    void guarda(const TrtListaValoresAgrupador &pLista, const QString &pNome, TrtValoresAgrupador *pAgrupador);

    const TrtListaValoresAgrupador *m_lista = nullptr;
    quint64 m_geracao = 0;
    QString m_nome;
    TrtValoresAgrupador *m_agrupador = nullptr;
};

//! The accumulators of a run-time context, by grouper name regardless of letter case.
class TrtListaValoresAgrupador
{
public:
    explicit TrtListaValoresAgrupador(TrtContexto *AOwner);
    ~TrtListaValoresAgrupador();
    TrtListaValoresAgrupador(const TrtListaValoresAgrupador &) = delete;
    TrtListaValoresAgrupador &operator=(const TrtListaValoresAgrupador &) = delete;

    //! The run-time context (may be nullptr: a list of its own, in memory).
    TrtContexto *Owner() const { return m_owner; }
    //! The number of accumulators.
    int Count() const { return static_cast<int>(m_agrupadores.size()); }
    //! The accumulator of that name, or nullptr.
    TrtValoresAgrupador *getItem(const QString &pNome) const;
    //! Adds to the key's sum in the accumulator of that name, created numeric when missing.
    void addValor(const QString &pNome, const QString &pChave, long double pValor);
    //! Stores the key's text in the accumulator of that name, created as text when missing.
    void addValorString(const QString &pNome, const QString &pChave, const QString &pValor);
    //! Frees every accumulator.
    void Clear();
    //! Clear, then an empty accumulator of the same kind for each one of Source.
    void assign(const TrtListaValoresAgrupador &Source);
    //! Writes every accumulator in name order, "Agrupador: " + name, then "           key=value"
    //! per key, to a Windows-1252 file (replacing it).
    void imprimeAgrupadores(const QString &pFileName);
    //! Changes whenever an accumulator is added or removed; no two lists share a value.
    quint64 Geracao() const { return m_geracao; }

private:
    friend class TrtValoresAgrupador;
    friend class TRefAgrupador;
    struct MenorSemCaixa
    {
        bool operator()(const QString &a, const QString &b) const { return comparaSemCaixa(a, b) < 0; }
    };
    TrtValoresAgrupador &obtem(const QString &pNome, TTipoValor pTipo);
    bool memoria() const;
    std::shared_ptr<TPastaTabelasVirtuais> pasta() const;

    TrtContexto *m_owner;
    void mudou();

    std::map<QString, std::unique_ptr<TrtValoresAgrupador>, MenorSemCaixa> m_agrupadores;
    quint64 m_geracao = 0;
};

} // namespace tavir
