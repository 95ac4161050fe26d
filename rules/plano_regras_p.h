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
class TrtCampo;
class TValor;

namespace internal {

//! The logical roots of one node list, each compiled the first time it is evaluated into a plan:
//! a tree of steps over the list's nodes, laid out as one array of instructions in evaluation
//! order, which one loop runs without a call per node: the logical results pass from one
//! instruction to the next in one register, the short circuits of AND, OR, IIF, CASE and NOT are
//! jumps, and each value an instruction computes is left in its step's slot for the one that reads
//! it. A field is read where it is, a text as the bytes of the line (or the field's units) and a
//! part of it as a view of them; only the list's own nodes that the shapes below do not know are
//! evaluated by the nodes themselves, as operands.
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
        if (r >= m_raizes.size() || m_raizes[r].inicio == kSemPlano)
            return -1;
        return avaliaPlano(pLista, m_raizes[r]);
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
        anoMes,    // a: the field (YEARMONTH); its node's cached value read and written
        aaaammdd,  // campo (REGYMD); aux: 1 when the field is DDMMYYYY; the node's cached value read and written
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

    //! What each root has: where its instructions start, or kSemPlano / kAinda; how often its plan
    //! decided it and left it undecided (a plan that mostly leaves its root to the nodes only adds
    //! its own work to theirs, and is dropped); whether it changes the list's evaluation state
    //! (margins, precision, CASE branch, messages), given back when it stops undecided or raises;
    //! the rule a root with factors was compiled for (a factor is the rule's), or nullptr.
    struct Raiz
    {
        std::int32_t inicio = kAinda;
        std::uint16_t decididas = 0;
        std::uint16_t indecisas = 0;
        bool mudaEstado = false;
        const TRegra *regra = nullptr;
    };

    //! The instructions of the plans. A logical instruction leaves its result (0 or 1) in the
    //! loop's register; a value instruction leaves the value of its step in the step's slot.
    enum class Instr : std::uint8_t {
        // logical leaves: the node's cached value when it has one, else computed and cached
        relacao,
        naLista,
        ehNulo,
        constante,
        // a logical node of other nodes: its first instruction reads its cached value, and then
        // jumps to salto, its last instruction, which goes on as it would have; that one caches
        // the register (testa also reads a leaf's before its operands, and jumps to the leaf)
        testa,
        guarda,
        guardaNegado, // NOT: the register is negated first
        // ... and with the evaluation state, kept in the slot guardado of the saved ones and given
        // back
        entraTolerancia,
        saiTolerancia,
        entraPrecisao,
        saiPrecisao,
        entraCaso,
        saiCaso,
        entraFator, // the count of the messages before the factor's expression
        saiFator,
        // jumps
        seFalso,   // jumps to salto when the register is 0
        seVerdade, // jumps to salto when the register is 1
        salta,
        falso,    // the register becomes 0 (a CASE that no branch chose, with no ELSE)
        ramoCaso, // salto: the condition's node index, or -1 for ELSE
        semMensagens,
        comMensagens,
        // values
        campo,
        exige, // a constant that must be a number before the next operand is computed
        no,
        aritmetica,
        percentualCacheado, // the node's cached value, and a jump to salto, when it has one
        percentual,
        parte,
        apara,
        anoMes, // the node's cached value, else worked out from the field's digits or by the node
        aaaammdd, // the same for REGYMD
        fim,
    };
    // Instrucao::flags: the operands a (b) are fields read in place.
    static constexpr std::uint8_t kCampoA = 1;
    static constexpr std::uint8_t kCampoB = 2;
    // ... and the value must be a number (of type N) before the next operand is computed.
    static constexpr std::uint8_t kExigeNumero = 4;
    static constexpr std::uint8_t kExigeNumeroN = 8;
    // A logical node's last instruction (one no other jumps just past) jumps to salto when the
    // result is 0 (1): the AND (OR, IIF, CASE) that reads it looks at it there.
    static constexpr std::uint8_t kSeFalso = 16;
    static constexpr std::uint8_t kSeVerdade = 32;
    // The last instruction of a root's plan: the register is the root's value.
    static constexpr std::uint8_t kUltima = 64;
    //! The most saved state items a plan keeps at once.
    static constexpr int kGuardados = 16;

    struct Instrucao
    {
        TExpFz *no = nullptr;
        std::int32_t passo = -1;
        std::int32_t salto = -1;
        Instr op = Instr::fim;
        std::uint8_t flags = 0;
        std::int16_t guardado = 0;
    };

    int avaliaPlano(TExpFzs &pLista, Raiz &pRaiz);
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

    //! Lays out the instructions of logical step pPasso (of value step pPasso, whose value must
    //! meet pExige); pGuardados: the saved state slots in use. False when a plan would keep more
    //! than kGuardados.
    bool emiteLogico(std::int32_t pPasso, int pGuardados);
    void emiteValor(std::int32_t pPasso, std::uint8_t pExige);
    //! The instructions of the operands of a step, in the order it reads them; the flags of the
    //! fields it reads in place.
    std::uint8_t emiteOperandos(std::int32_t pA, std::int32_t pB, std::uint8_t pExigeA);
    size_t emite(Instr pOp, std::int32_t pPasso, std::uint8_t pFlags = 0, std::int32_t pSalto = -1);
    //! A jump to be made when the register is 0 (pSeFalso) or 1, after the last instruction laid out:
    //! made by that instruction when it is a logical leaf, else by one of its own. Where it jumps is
    //! written later into the salto of the instruction returned.
    size_t emiteDesvio(bool pSeFalso);
    //! The value step and those it reads cache no node's value, and raise only where they read
    //! the number of a field (leNumeroDeCampo) whose text is no number.
    bool semEfeito(std::int32_t pPasso) const;
    //! The value step or one it reads is a field of numbers or dates, read as a number.
    bool leNumeroDeCampo(std::int32_t pPasso) const;
    //! The logical step or one it reads is a factor.
    bool temPassoFator(std::int32_t pPasso) const;

    //! Runs the instructions from pInicio: 1, 0, or -1 when undecided.
    int executa(TExpFzs &pLista, std::int32_t pInicio);
    //! The same for a plan that changes the evaluation state, which it gives back when it stops
    //! undecided or raises.
    [[gnu::noinline]] int executaGuardandoEstado(TExpFzs &pLista, std::int32_t pInicio);
    //! The value of operand step pPasso of an instruction: a field read in place, or the value an
    //! earlier instruction left in its slot.
    const Valor *operando(TExpFzs &pLista, std::int32_t pPasso, bool pCampo);
    int calculaRelacao(TExpFzs &pLista, const Passo &p, std::uint8_t pFlags);
    int calculaNaLista(TExpFzs &pLista, const Passo &p, std::uint8_t pFlags);
    int calculaEhNulo(TExpFzs &pLista, const Passo &p, std::uint8_t pFlags);
    //! The value of value step pPasso, written into its slot, or nullptr when undecided.
    const Valor *calculaValor(TExpFzs &pLista, Instr pOp, std::int32_t pPasso, std::uint8_t pFlags);
    [[gnu::noinline]] const Valor *calculaOutroValor(TExpFzs &pLista, Instr pOp, std::int32_t pPasso,
                                                     std::uint8_t pFlags);
    static bool satisfaz(const Valor *v, std::uint8_t pExige);
    //! A field as its reference reads it, into v unless read already this line.
    const Valor *leCampo(TExpFzs &pLista, const Passo &p, Valor &v);
    //! The text of field step p as leCampo reads it, without its number; empty when leCampo has
    //! none (a field outside the context's list).
    Texto textoDoCampo(TExpFzs &pLista, const Passo &p) const;
    //! The field's current text, its bytes or its units.
    static Texto textoDe(const TrtCampo &pCampo);
    //! Every unit of t (8 at most) is a digit, written into d.
    static bool digitosDe(const Texto &t, int (&d)[8]);
    static void deNo(Valor &v, const TValor &pValor);
    int relacao(const TExpFzs &pLista, const Passo &p, const Valor &e, const Valor &d) const;
    int naLista(const Passo &p, const Texto &pItem) const;
    static bool texto(const Valor &v, Texto &pTexto);

    std::vector<Raiz> m_raizes;
    //! The values of the fields the plans read, each read once a line (as a field reference caches
    //! its value until the list's values are cleared): the list's generation of values when read.
    std::vector<Valor> m_valoresCampos;
    std::vector<std::uint64_t> m_geracaoCampos;
    //! The slot of each field reference node in those, or -1.
    std::vector<std::int32_t> m_campoDoNo;
    std::vector<Passo> m_passos;
    //! The value each value step computed last (its slot), and where the value is: there, in the
    //! field's slot, or the constant's.
    std::vector<Valor> m_valores;
    std::vector<const Valor *> m_resultados;
    //! CASE: condition and value step of each branch, one after the other.
    std::vector<std::int32_t> m_casos;
    //! The items of the lists of IN, each list sorted by size, then byte by byte.
    std::vector<std::string> m_itens;
    std::vector<Instrucao> m_codigo;
    //! The root being laid out changes the evaluation state; its first instruction.
    bool m_emiteEstado = false;
    size_t m_inicioRaiz = 0;
    //! The root being compiled reads a factor.
    bool m_temFator = false;
    int m_compilados = 0;
};

} // namespace internal
} // namespace tavir
