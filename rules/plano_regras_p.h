#pragma once

#include <QtGlobal>

#include <cstdint>
#include <string>
#include <vector>

// The rules of a node list compiled into flat plans (not exported).

namespace tavir {

class TCampoZET;
class TExpFz;
class TExpFzs;
class TFator;
class TRegra;
class TValor;

namespace internal {

//! The logical roots of one node list, each compiled the first time it is evaluated into a plan:
//! an array of steps over the list's nodes, with no virtual call per node and no value copied per
//! step. A field is read where it is, a text as the bytes of the line (or the field's units) and
//! a part of it as a view of them; only the list's own nodes that the shapes below do not know
//! are evaluated by the nodes themselves, as operands.
//!
//! A plan answers what the nodes would answer, step for step: the same order, the same cached
//! values read (a node evaluated earlier in the line, even inside a TOLERANCE, keeps its value)
//! and written (every logical node a plan computes gets the value the node would have cached),
//! the same factor messages recorded. What a plan cannot decide exactly (operands of other types,
//! a relation of texts other than = and #, a character outside ASCII that could fold onto one, an
//! operand that raises) it leaves undecided, and the nodes evaluate the root, reading the values
//! the plan already cached.
class TPlanosRegras
{
public:
    explicit TPlanosRegras(const TExpFzs &pLista);

    //! The value of root pRaiz, which has none cached, written into the root's cached value: 1 true,
    //! 0 false; -1 when the root has no plan or the plan left it undecided (nothing is written then
    //! into the root, and the nodes evaluate it). The list reads its fields in its context's field
    //! list (no second file).
    int avalia(TExpFzs &pLista, int pRaiz)
    {
        const size_t r = static_cast<size_t>(pRaiz);
        if (r >= m_planoDaRaiz.size() || m_planoDaRaiz[r] == kSemPlano)
            return -1;
        return avaliaPlano(pLista, pRaiz);
    }

    //! The number of roots compiled into a plan so far (tests).
    int planosCompilados() const;

private:
    static constexpr std::int32_t kSemPlano = -1;
    static constexpr std::int32_t kAinda = -2; // not compiled yet

    enum class Op : std::uint8_t {
        // logical steps (their node's cached value is read first and written last)
        relacao,   // a: left value step, b: right value step, aux: the relation
        naLista,   // a: the item's value step, aux: 1 for NOT IN; items m_itens[inicio, fim)
        e,         // a, b
        ou,        // a, b
        nao,       // a
        ehNulo,    // a: value step
        se,        // a: condition, b: true, c: false
        caso,      // m_casos[inicio, fim): condition, value pairs; c: else or -1
        tolerancia, // a
        precisao,  // a
        fator,     // a: the factor's expression; fator
        // value steps
        campo,     // campo; inicio: its slot among the fields' values
        constante, // no
        soma,      // a, b
        subtracao, // a, b
        produto,   // a, b
        parte,     // a; inicio: first position, fim: size (SUBSTR)
        apara,     // a (TRIM)
        percentual, // a: the base, b: the percentage (%); its node's cached value read and written
        no,        // any other node, evaluated by itself
    };

    struct Passo
    {
        Op op = Op::no;
        std::uint8_t aux = 0;
        std::int32_t a = -1;
        std::int32_t b = -1;
        std::int32_t c = -1;
        std::int32_t inicio = 0;
        std::int32_t fim = 0;
        TExpFz *no = nullptr;
        const TCampoZET *campo = nullptr;
        const TFator *fator = nullptr;
        double margemMinima = 0; // TOLERANCE; PRECISION: the precision
        double margemMaxima = 0;
    };

    //! The text of a value, in place: Windows-1252 bytes or UTF-16 units.
    struct Texto
    {
        const void *dados = nullptr;
        qsizetype tamanho = 0;
        bool bytes = false;
        char16_t unidade(qsizetype i) const
        {
            return bytes ? char16_t(static_cast<const unsigned char *>(dados)[i]) : static_cast<const char16_t *>(dados)[i];
        }
    };

    //! The value of a value step.
    struct Valor
    {
        char16_t tipo = u'C';
        bool temTexto = true;  // false: a number whose text was not computed
        bool temNumero = true; // false: a text whose number was not computed
        Texto texto;
        long double numero = 0;
        const TValor *doNo = nullptr; // a node's own value, whose text is read when asked
    };

    int avaliaPlano(TExpFzs &pLista, int pRaiz);
    int compila(TExpFzs &pLista, int pRaiz);
    //! The step of a logical node, or -1.
    std::int32_t compilaLogico(TExpFzs &pLista, int pNo, int pProfundidade);
    //! The step of a value node, or -1.
    std::int32_t compilaValor(TExpFzs &pLista, int pNo, int pProfundidade);
    std::int32_t compilaNaLista(TExpFzs &pLista, int pNo, int pProfundidade);
    std::int32_t compilaCaso(TExpFzs &pLista, int pNo, int pProfundidade);
    //! The step pOp over the operand nodes (pDireito kSemOperando: one), compiled as logical nodes
    //! or as values, or -1.
    std::int32_t compilaOperandos(Op pOp, TExpFzs &pLista, int pNo, int pEsquerdo, int pDireito, bool pLogicos,
                                  int pProfundidade);
    std::int32_t novoPasso(Op pOp, TExpFzs &pLista, int pNo, std::int32_t pA = -1, std::int32_t pB = -1);
    static constexpr int kSemOperando = -1000;

    int logico(TExpFzs &pLista, std::int32_t pPasso);
    int calculaLogico(TExpFzs &pLista, const Passo &p);
    //! The value of a value step, written into its slot, or nullptr when undecided.
    const Valor *valor(TExpFzs &pLista, std::int32_t pPasso);
    //! The same, a field's and a constant's without a call.
    const Valor *valorRapido(TExpFzs &pLista, std::int32_t pPasso);
    //! A field as its reference reads it, into v unless read already this line.
    const Valor *leCampo(TExpFzs &pLista, const Passo &p, Valor &v);
    static void deNo(Valor &v, const TValor &pValor);
    int relacao(const TExpFzs &pLista, const Passo &p, const Valor &e, const Valor &d) const;
    int naLista(const Passo &p, const Texto &pItem) const;
    static bool texto(const Valor &v, Texto &pTexto);

    std::vector<std::int32_t> m_planoDaRaiz;
    //! How often each root's plan decided it and left it undecided: a plan that mostly leaves its
    //! root to the nodes only adds its own work to theirs, and is dropped.
    std::vector<std::uint16_t> m_decididas;
    std::vector<std::uint16_t> m_indecisas;
    //! The values of the fields the plans read, each read once a line (as a field reference caches
    //! its value until the list's values are cleared): the list's generation of values when read.
    std::vector<Valor> m_valoresCampos;
    std::vector<std::uint64_t> m_geracaoCampos;
    //! The slot of each field reference node in those, or -1.
    std::vector<std::int32_t> m_campoDoNo;
    //! The rule a root with factors was compiled for (a factor is the rule's), or nullptr.
    std::vector<const TRegra *> m_regraDaRaiz;
    std::vector<Passo> m_passos;
    //! The value each value step computed last (its slot).
    std::vector<Valor> m_valores;
    //! CASE: condition and value step of each branch, one after the other.
    std::vector<std::int32_t> m_casos;
    //! The items of the lists of IN, each list sorted by size, then byte by byte.
    std::vector<std::string> m_itens;
    //! The root being compiled reads a factor.
    bool m_temFator = false;
    int m_compilados = 0;
};

} // namespace internal
} // namespace tavir
