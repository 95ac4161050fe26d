// The flat plans of the logical roots of a node list: compiled once, the first time a root is
// evaluated, and run in place of the nodes' own evaluation whenever they can answer exactly.

#include "rules/plano_regras_p.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "rules/exp_fz_avaliacao_p.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/exp_fzs.h"
#include "rules/rt_contexto.h"
#include "rules/validator_utils.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <iterator>
#include <string_view>

namespace tavir::internal {

namespace {

// Deeper expressions are left to the nodes.
constexpr int kProfundidadeMaxima = 64;
// The longest item of a list of IN a plan looks up.
constexpr qsizetype kItemMaximo = 128;

bool menorItem(std::string_view a, std::string_view b)
{
    if (a.size() != b.size())
        return a.size() < b.size();
    return a < b;
}

// The node or a node it reads (to any depth) is a FACTOR, whose messages a plan records only
// where it computes the factor itself.
bool temFator(const TExpFzs &pLista, int pNo, int pProfundidade)
{
    if (pProfundidade > kProfundidadeMaxima)
        return true;
    const TExpFz *no = pLista.getItem(pNo);
    if (no->codigo() == 34)
        return true;
    QList<int> operandos;
    no->coletaOperandos(operandos);
    for (int o : operandos)
        if (o >= 0 && temFator(pLista, o, pProfundidade + 1))
            return true;
    return false;
}

// The texts of n units are equal without regard to letter case, as the relations compare them (1
// or 0), or -1 when that takes more than ASCII: a character of a Windows-1252 byte at or above 80
// (hex) never folds onto an ASCII one, any other character might.
template <class A, class B>
int igualSemCaixaDe(const A *a, bool aBytes, const B *b, bool bBytes, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t u = static_cast<char16_t>(a[i]);
        const char16_t v = static_cast<char16_t>(b[i]);
        if (u >= 0x80 || v >= 0x80) {
            if (u >= 0x80 && v >= 0x80)
                return -1;
            // One of them is ASCII: the other, of a byte, is not its letter in any case.
            if ((u >= 0x80 && !aBytes) || (v >= 0x80 && !bBytes))
                return -1;
            return 0;
        }
        if (u != v && minusculaAscii(u) != minusculaAscii(v))
            return 0;
    }
    return 1;
}

} // namespace

TPlanosRegras::TPlanosRegras(const TExpFzs &pLista)
    : m_raizes(static_cast<size_t>(pLista.Count())), m_campoDoNo(static_cast<size_t>(pLista.Count()), -1)
{
}

int TPlanosRegras::planosCompilados() const { return m_compilados; }

// --- Compilation ------------------------------------------------------------------------------

std::int32_t TPlanosRegras::novoPasso(Op pOp, TExpFzs &pLista, int pNo, std::int32_t pA, std::int32_t pB)
{
    Passo p;
    p.op = pOp;
    p.no = pLista.getItem(pNo);
    p.a = pA;
    p.b = pB;
    m_passos.push_back(p);
    return static_cast<std::int32_t>(m_passos.size() - 1);
}

std::int32_t TPlanosRegras::compilaOperandos(Op pOp, TExpFzs &pLista, int pNo, int pEsquerdo, int pDireito,
                                             bool pLogicos, int pProfundidade)
{
    auto compilaUm = [&](int pOperando) {
        return pLogicos ? compilaLogico(pLista, pOperando, pProfundidade + 1)
                        : compilaValor(pLista, pOperando, pProfundidade + 1);
    };
    const std::int32_t e = compilaUm(pEsquerdo);
    if (e < 0)
        return -1;
    std::int32_t d = -1;
    if (pDireito != kSemOperando && (d = compilaUm(pDireito)) < 0)
        return -1;
    return novoPasso(pOp, pLista, pNo, e, d);
}

int TPlanosRegras::compila(TExpFzs &pLista, int pRaiz)
{
    const size_t passos = m_passos.size();
    const size_t casos = m_casos.size();
    const size_t itens = m_itens.size();
    const size_t codigo = m_codigo.size();
    m_temFator = false;
    m_emiteEstado = false;
    m_inicioRaiz = codigo;
    std::int32_t passo = -1;
    try {
        passo = compilaLogico(pLista, pRaiz, 0);
    } catch (const std::exception &) {
        passo = -1; // an operand outside the list or a field outside the context: the nodes say so
    }
    Raiz &raiz = m_raizes[static_cast<size_t>(pRaiz)];
    if (passo < 0 || !emiteLogico(passo, 0)) {
        m_passos.resize(passos);
        m_casos.resize(casos);
        m_itens.resize(itens);
        m_codigo.resize(codigo);
        raiz.inicio = kSemPlano;
        return kSemPlano;
    }
    // The root's plan runs only when the root has no cached value: its own look at it is skipped,
    // and its last instruction answers.
    m_codigo.back().flags |= kUltima;
    emite(Instr::fim, -1);
    raiz.inicio = static_cast<std::int32_t>(codigo);
    if (m_codigo[codigo].op == Instr::testa && m_codigo[codigo].passo == passo)
        ++raiz.inicio;
    raiz.mudaEstado = m_emiteEstado;
    raiz.regra = m_temFator ? pLista.fRegra : nullptr;
    m_valores.resize(m_passos.size());
    m_resultados.resize(m_passos.size(), nullptr);
    // A constant's value never changes: its step's is written once, and read in its slot (which
    // moved if the slots grew).
    for (size_t i = 0; i < m_passos.size(); ++i)
        if (m_passos[i].op == Op::constante) {
            if (i >= passos)
                deNo(m_valores[i], m_passos[i].no->fValor);
            m_resultados[i] = &m_valores[i];
        }
    ++m_compilados;
    return raiz.inicio;
}

std::int32_t TPlanosRegras::compilaLogico(TExpFzs &pLista, int pNo, int pProfundidade)
{
    if (pProfundidade > kProfundidadeMaxima)
        return -1;
    TExpFz *no = pLista.getItem(pNo);
    const int codigo = no->codigo();
    const int p = pProfundidade;
    switch (codigo) {
    case 37:
    case 38: {
        // "T" or "F": its value, always cached, is read as a logical node's.
        const TValor &v = no->fValor;
        if (v.Tipo != QLatin1Char('C') || v.ValueN != 0 || (v.ValueS != QLatin1String("T") && v.ValueS != QLatin1String("F")))
            return -1;
        return novoPasso(Op::constante, pLista, pNo);
    }
    case 3:
        return compilaOperandos(Op::nao, pLista, pNo, static_cast<TExpFz_OpUnaria *>(no)->fIndOperand, kSemOperando,
                                true, p);
    case 5:
    case 6: {
        const auto *b = static_cast<TExpFz_OpBinaria *>(no);
        return compilaOperandos(codigo == 6 ? Op::e : Op::ou, pLista, pNo, b->fLeftOperand, b->fRightOperand, true, p);
    }
    case 8:
    case 9:
    case 10:
    case 11:
    case 12:
    case 13: {
        static constexpr Relacao kRelacoes[] = {Relacao::eq, Relacao::gt, Relacao::lt,
                                                Relacao::ge, Relacao::le, Relacao::ne};
        const auto *b = static_cast<TExpFz_OpBinaria *>(no);
        const std::int32_t i = compilaOperandos(Op::relacao, pLista, pNo, b->fLeftOperand, b->fRightOperand, false, p);
        if (i >= 0)
            m_passos[static_cast<size_t>(i)].aux = static_cast<std::uint8_t>(kRelacoes[codigo - 8]);
        return i;
    }
    case 14:
    case 15: return compilaNaLista(pLista, pNo, p);
    case 51:
        return compilaOperandos(Op::ehNulo, pLista, pNo, static_cast<TExpFz_OpUnaria *>(no)->fIndOperand, kSemOperando,
                                false, p);
    case 35: {
        const auto *f = static_cast<TExpFz_Fator_Iif *>(no);
        const std::int32_t i =
            compilaOperandos(Op::se, pLista, pNo, f->fExpCondicao, f->fExpVerdadeiro, true, p);
        const std::int32_t x = i < 0 ? -1 : compilaLogico(pLista, f->fExpFalso, p + 1);
        if (x < 0)
            return -1;
        m_passos[static_cast<size_t>(i)].c = x;
        return i;
    }
    case 36: return compilaCaso(pLista, pNo, p);
    case 49: {
        const auto *t = static_cast<TExpFz_Fator_Tolerance *>(no);
        const std::int32_t i = compilaOperandos(Op::tolerancia, pLista, pNo, t->fIndExp, kSemOperando, true, p);
        if (i >= 0) {
            m_passos[static_cast<size_t>(i)].margemMinima = t->fTolMin;
            m_passos[static_cast<size_t>(i)].margemMaxima = t->fTolMax;
        }
        return i;
    }
    case 64: {
        const auto *t = static_cast<TExpFz_Fator_Precision *>(no);
        const std::int32_t i = compilaOperandos(Op::precisao, pLista, pNo, t->fIndExp, kSemOperando, true, p);
        if (i >= 0)
            m_passos[static_cast<size_t>(i)].margemMinima = t->fPrecisao;
        return i;
    }
    case 34: {
        // The factor of the rule being evaluated; one inside another's expression is left to the
        // nodes (its messages decide what the outer one records).
        if (!pLista.fRegra)
            return -1;
        const TFator *fator = pLista.fRegra->getItem(static_cast<TExpFz_Fator_Factor *>(no)->fIndFactor);
        if (!fator || fator->RegraFatorFz < 0 || temFator(pLista, fator->RegraFatorFz, 0))
            return -1;
        const std::int32_t i = compilaOperandos(Op::fator, pLista, pNo, fator->RegraFatorFz, kSemOperando, true, p);
        if (i >= 0) {
            m_temFator = true;
            m_passos[static_cast<size_t>(i)].fator = fator;
        }
        return i;
    }
    default: return -1;
    }
}

std::int32_t TPlanosRegras::compilaNaLista(TExpFzs &pLista, int pNo, int pProfundidade)
{
    // A list written in the rule, split once as the node splits it.
    const auto *b = static_cast<TExpFz_OpBinaria *>(pLista.getItem(pNo));
    const TExpFz *lista = pLista.getItem(b->fRightOperand);
    if (lista->codigo() != 37 && lista->codigo() != 38)
        return -1;
    const QString &texto = lista->fValor.ValueS.texto();
    const std::int32_t primeiro = static_cast<std::int32_t>(m_itens.size());
    qsizetype inicio = 0;
    for (;;) {
        const qsizetype virgula = texto.indexOf(QLatin1Char(','), inicio);
        const QStringView item = QStringView(texto).mid(inicio, (virgula < 0 ? texto.size() : virgula) - inicio);
        if (item.size() > kItemMaximo)
            return -1;
        std::string bytes;
        for (QChar c : item) {
            if (c.unicode() >= 0x80)
                return -1;
            bytes.push_back(static_cast<char>(c.unicode()));
        }
        m_itens.push_back(std::move(bytes));
        if (virgula < 0)
            break;
        inicio = virgula + 1;
    }
    std::sort(m_itens.begin() + primeiro, m_itens.end(),
              [](const std::string &x, const std::string &y) { return menorItem(x, y); });
    const std::int32_t i =
        compilaOperandos(Op::naLista, pLista, pNo, b->fLeftOperand, kSemOperando, false, pProfundidade);
    if (i >= 0) {
        Passo &p = m_passos[static_cast<size_t>(i)];
        p.aux = pLista.getItem(pNo)->codigo() == 15 ? 1 : 0;
        p.inicio = primeiro;
        p.fim = static_cast<std::int32_t>(m_itens.size());
    }
    return i;
}

std::int32_t TPlanosRegras::compilaCaso(TExpFzs &pLista, int pNo, int pProfundidade)
{
    const auto *f = static_cast<TExpFz_Fator_Case *>(pLista.getItem(pNo));
    if (f->fCondicoes.Count() != f->fExpressoes.Count())
        return -1;
    std::vector<std::int32_t> ramos;
    for (int k = 0; k < f->fCondicoes.Count(); ++k) {
        const std::int32_t c = compilaLogico(pLista, f->fCondicoes.getItem(k), pProfundidade + 1);
        const std::int32_t v = c < 0 ? -1 : compilaLogico(pLista, f->fExpressoes.getItem(k), pProfundidade + 1);
        if (v < 0)
            return -1;
        ramos.push_back(c);
        ramos.push_back(v);
    }
    std::int32_t senao = -1;
    if (f->fExpElse != -1 && (senao = compilaLogico(pLista, f->fExpElse, pProfundidade + 1)) < 0)
        return -1;
    const std::int32_t i = novoPasso(Op::caso, pLista, pNo);
    Passo &p = m_passos[static_cast<size_t>(i)];
    p.inicio = static_cast<std::int32_t>(m_casos.size());
    m_casos.insert(m_casos.end(), ramos.begin(), ramos.end());
    p.fim = static_cast<std::int32_t>(m_casos.size());
    p.c = senao;
    return i;
}

std::int32_t TPlanosRegras::compilaValor(TExpFzs &pLista, int pNo, int pProfundidade)
{
    if (pProfundidade > kProfundidadeMaxima)
        return -1;
    TExpFz *no = pLista.getItem(pNo);
    const int codigo = no->codigo();
    switch (codigo) {
    case 24: {
        const TCampoZET *campo = pLista.getCampoContexto(static_cast<TExpFz_Fator_RegCmp *>(no)->fCmp_Ind);
        std::int32_t &slot = m_campoDoNo[static_cast<size_t>(pNo)];
        if (slot < 0) {
            slot = static_cast<std::int32_t>(m_valoresCampos.size());
            m_valoresCampos.emplace_back();
            m_geracaoCampos.push_back(0);
        }
        const std::int32_t i = novoPasso(Op::campo, pLista, pNo);
        m_passos[static_cast<size_t>(i)].campo = campo;
        m_passos[static_cast<size_t>(i)].inicio = slot;
        return i;
    }
    case 37:
    case 38: return novoPasso(Op::constante, pLista, pNo);
    case 18:
    case 19:
    case 21: {
        const auto *b = static_cast<TExpFz_OpBinaria *>(no);
        return compilaOperandos(codigo == 18 ? Op::soma : codigo == 19 ? Op::subtracao : Op::produto, pLista, pNo,
                                b->fLeftOperand, b->fRightOperand, false, pProfundidade);
    }
    case 39: {
        const auto *s = static_cast<TExpFz_Fator_Substr *>(no);
        const std::int32_t i = compilaOperandos(Op::parte, pLista, pNo, s->fIndExp, kSemOperando, false, pProfundidade);
        if (i >= 0) {
            m_passos[static_cast<size_t>(i)].inicio = s->fPosIni;
            m_passos[static_cast<size_t>(i)].fim = s->fTam;
        }
        return i;
    }
    case 40: {
        const auto *pc = static_cast<TExpFz_Fator_Percentual *>(no);
        return compilaOperandos(Op::percentual, pLista, pNo, pc->fExpBase, pc->fExpPerc, false, pProfundidade);
    }
    case 25: {
        // REGYMD of a DDMMYYYY field of 8 digits is worked out from them; of any other, by the node.
        const TCampoZET *campo = pLista.getCampoContexto(static_cast<TExpFz_Fator_RegCmp *>(no)->fCmp_Ind);
        const std::int32_t i = novoPasso(Op::aaaammdd, pLista, pNo);
        m_passos[static_cast<size_t>(i)].campo = campo;
        m_passos[static_cast<size_t>(i)].aux = campo->Formato == QLatin1String("DDMMYYYY") ? 1 : 0;
        return i;
    }
    case 57:
        // YEARMONTH of a field is worked out from the field's digits; of anything else, by the node.
        if (pLista.getItem(static_cast<TExpFz_OpUnaria *>(no)->fIndOperand)->codigo() == 24)
            return compilaOperandos(Op::anoMes, pLista, pNo, static_cast<TExpFz_OpUnaria *>(no)->fIndOperand,
                                    kSemOperando, false, pProfundidade);
        return novoPasso(Op::no, pLista, pNo);
    case 60:
        return compilaOperandos(Op::apara, pLista, pNo, static_cast<TExpFz_OpUnaria *>(no)->fIndOperand, kSemOperando,
                                false, pProfundidade);
    default:
        // Any other value is the node's own, evaluated by itself where the plan reads it.
        if (temFator(pLista, pNo, pProfundidade))
            return -1;
        return novoPasso(Op::no, pLista, pNo);
    }
}

// --- Layout of the instructions ---------------------------------------------------------------

size_t TPlanosRegras::emite(Instr pOp, std::int32_t pPasso, std::uint8_t pFlags, std::int32_t pSalto)
{
    Instrucao i;
    i.op = pOp;
    i.passo = pPasso;
    i.no = pPasso >= 0 ? m_passos[static_cast<size_t>(pPasso)].no : nullptr;
    i.flags = pFlags;
    i.salto = pSalto;
    m_codigo.push_back(i);
    return m_codigo.size() - 1;
}

bool TPlanosRegras::temPassoFator(std::int32_t pPasso) const
{
    // Only logical steps hold factors (a value evaluated by its node holds none).
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    switch (p.op) {
    case Op::fator: return true;
    case Op::e:
    case Op::ou:
    case Op::nao:
    case Op::se:
    case Op::tolerancia:
    case Op::precisao:
        return temPassoFator(p.a) || (p.b >= 0 && temPassoFator(p.b)) || (p.c >= 0 && temPassoFator(p.c));
    case Op::caso:
        for (std::int32_t k = p.inicio; k < p.fim; ++k)
            if (temPassoFator(m_casos[static_cast<size_t>(k)]))
                return true;
        return p.c >= 0 && temPassoFator(p.c);
    default: return false;
    }
}

size_t TPlanosRegras::emiteDesvio(bool pSeFalso)
{
    Instrucao &ultima = m_codigo.back();
    // The last instruction of a logical node: a leaf, or one that caches a node of others.
    bool folha = false;
    switch (ultima.op) {
    case Instr::relacao:
    case Instr::naLista:
    case Instr::ehNulo:
    case Instr::constante:
    case Instr::guarda:
    case Instr::guardaNegado:
    case Instr::saiTolerancia:
    case Instr::saiPrecisao:
    case Instr::saiCaso:
    case Instr::saiFator: folha = true; break;
    default: break;
    }
    // One that an instruction jumps just past keeps its way on: the jump is then an instruction
    // of its own, where both ways meet (a salto that holds an index or a slot counts too).
    const auto depois = static_cast<std::int32_t>(m_codigo.size());
    bool ninguemSalta = true;
    for (size_t k = m_inicioRaiz; k < m_codigo.size(); ++k)
        if (m_codigo[k].salto == depois)
            ninguemSalta = false;
    if (folha && ninguemSalta && !(ultima.flags & (kSeFalso | kSeVerdade))) {
        ultima.flags |= pSeFalso ? kSeFalso : kSeVerdade;
        return m_codigo.size() - 1;
    }
    return emite(pSeFalso ? Instr::seFalso : Instr::seVerdade, -1);
}

bool TPlanosRegras::semEfeito(std::int32_t pPasso) const
{
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    switch (p.op) {
    case Op::campo:
    case Op::constante: return true;
    case Op::soma:
    case Op::subtracao:
    case Op::produto: return semEfeito(p.a) && semEfeito(p.b);
    case Op::parte:
    case Op::apara: return semEfeito(p.a);
    default: return false; // a node's own evaluation, a percentage's cached value
    }
}

bool TPlanosRegras::leNumeroDeCampo(std::int32_t pPasso) const
{
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    switch (p.op) {
    case Op::campo: return p.campo->Tipo != QLatin1Char('C');
    case Op::soma:
    case Op::subtracao:
    case Op::produto: return leNumeroDeCampo(p.a) || leNumeroDeCampo(p.b);
    case Op::parte:
    case Op::apara: return leNumeroDeCampo(p.a);
    default: return false;
    }
}

std::uint8_t TPlanosRegras::emiteOperandos(std::int32_t pA, std::int32_t pB, std::uint8_t pExigeA)
{
    // A field or a constant is read by the step itself: after the right operand is computed, in
    // its place, when that computation caches nothing and raises nothing the nodes would not
    // raise first. The nodes compute the left one first: a right one that may raise (it reads a
    // field whose text may be no number) comes after a left field that may raise too, and after
    // the look at a left one that the node makes before computing the right one (the base of a
    // percentage must be a number).
    const bool bSemEfeito = pB < 0 || semEfeito(pB);
    const Op opA = m_passos[static_cast<size_t>(pA)].op;
    const bool bDepois = bSemEfeito && (pB < 0 || !leNumeroDeCampo(pB) ||
                                        (!leNumeroDeCampo(pA) && !(pExigeA & kExigeNumeroN)));
    std::uint8_t flags = 0;
    if (opA == Op::campo && bDepois)
        flags |= kCampoA;
    else if (opA != Op::constante || (!bDepois && pExigeA))
        emiteValor(pA, bDepois ? 0 : pExigeA);
    if (pB >= 0) {
        const Op opB = m_passos[static_cast<size_t>(pB)].op;
        if (opB == Op::campo)
            flags |= kCampoB;
        else if (opB != Op::constante)
            emiteValor(pB, 0);
    }
    return flags;
}

void TPlanosRegras::emiteValor(std::int32_t pPasso, std::uint8_t pExige)
{
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    switch (p.op) {
    case Op::campo: emite(Instr::campo, pPasso, pExige); return;
    case Op::constante:
        // Its value is in its slot; only what it must be is looked at.
        if (pExige)
            emite(Instr::exige, pPasso, pExige);
        return;
    case Op::soma:
    case Op::subtracao:
    case Op::produto: {
        const std::uint8_t f = emiteOperandos(p.a, p.b, kExigeNumero);
        emite(Instr::aritmetica, pPasso, f | pExige);
        return;
    }
    case Op::percentual: {
        // A cached value is read first, and the operands are then not computed.
        const size_t cacheado = emite(Instr::percentualCacheado, pPasso, pExige);
        const std::uint8_t f = emiteOperandos(p.a, p.b, kExigeNumeroN);
        emite(Instr::percentual, pPasso, f | pExige);
        m_codigo[cacheado].salto = static_cast<std::int32_t>(m_codigo.size());
        return;
    }
    case Op::parte: emite(Instr::parte, pPasso, emiteOperandos(p.a, -1, 0) | pExige); return;
    case Op::apara: emite(Instr::apara, pPasso, emiteOperandos(p.a, -1, 0) | pExige); return;
    case Op::anoMes: emite(Instr::anoMes, pPasso, emiteOperandos(p.a, -1, 0) | pExige); return;
    case Op::aaaammdd: emite(Instr::aaaammdd, pPasso, pExige); return;
    default: emite(Instr::no, pPasso, pExige); return;
    }
}

bool TPlanosRegras::emiteLogico(std::int32_t pPasso, int pGuardados)
{
    // Copied: the steps do not change while laid out, but a reference would be read again after
    // every call.
    const Passo p = m_passos[static_cast<size_t>(pPasso)];
    auto aqui = [this] { return static_cast<std::int32_t>(m_codigo.size()); };
    switch (p.op) {
    case Op::relacao:
    case Op::naLista:
    case Op::ehNulo: {
        // The node's cached value is read before its operands are computed when computing them
        // caches or may raise; operands that cache nothing are computed anyway (the leaf then reads
        // its cached value, and one that stops the plan leaves to the nodes what they would
        // answer the same). Those raise only where a field's text is no number, and a leaf
        // cached in this line has read its fields already.
        const bool operandosSimples = semEfeito(p.a) && (p.op != Op::relacao || semEfeito(p.b));
        const size_t testa = operandosSimples ? 0 : emite(Instr::testa, pPasso);
        const std::uint8_t f = emiteOperandos(p.a, p.op == Op::relacao ? p.b : -1, 0);
        // A cached value found first goes on from the leaf.
        if (!operandosSimples)
            m_codigo[testa].salto = aqui();
        emite(p.op == Op::relacao ? Instr::relacao : p.op == Op::naLista ? Instr::naLista : Instr::ehNulo, pPasso, f);
        return true;
    }
    case Op::constante: emite(Instr::constante, pPasso); return true;
    default: break;
    }
    // A node of other logical nodes: its first instruction reads its cached value, which skips
    // them all, and its last one caches the value.
    Instr entrada = Instr::testa;
    Instr saida = Instr::guarda;
    int guardados = 0; // the saved state slots it uses
    switch (p.op) {
    case Op::nao: saida = Instr::guardaNegado; break;
    case Op::caso:
        // The branch being evaluated and the switch of the messages are read by factors alone.
        if (!temPassoFator(pPasso))
            break;
        entrada = Instr::entraCaso;
        saida = Instr::saiCaso;
        guardados = 2; // the branch's condition, then the messages' switch
        break;
    case Op::tolerancia:
        entrada = Instr::entraTolerancia;
        saida = Instr::saiTolerancia;
        guardados = 2;
        break;
    case Op::precisao:
        entrada = Instr::entraPrecisao;
        saida = Instr::saiPrecisao;
        guardados = 1;
        break;
    case Op::fator:
        entrada = Instr::entraFator;
        saida = Instr::saiFator;
        guardados = 1;
        break;
    case Op::e:
    case Op::ou:
    case Op::se: break;
    default: return false;
    }
    if (pGuardados + guardados > kGuardados)
        return false;
    if (entrada != Instr::testa && entrada != Instr::entraFator)
        m_emiteEstado = true;
    const size_t inicio = emite(entrada, pPasso);
    m_codigo[inicio].guardado = static_cast<std::int16_t>(pGuardados);
    const int dentro = pGuardados + guardados;
    bool cabe = true;
    switch (p.op) {
    case Op::e:
    case Op::ou: {
        cabe = emiteLogico(p.a, dentro);
        const size_t atalho = emiteDesvio(p.op == Op::e);
        cabe = cabe && emiteLogico(p.b, dentro);
        m_codigo[atalho].salto = aqui();
        break;
    }
    case Op::se: {
        cabe = emiteLogico(p.a, dentro);
        const size_t falso = emiteDesvio(true);
        cabe = cabe && emiteLogico(p.b, dentro);
        const size_t fim = emite(Instr::salta, -1);
        m_codigo[falso].salto = aqui();
        cabe = cabe && emiteLogico(p.c, dentro);
        m_codigo[fim].salto = aqui();
        break;
    }
    case Op::caso: {
        const bool estado = entrada == Instr::entraCaso;
        std::vector<size_t> fins;
        for (std::int32_t k = p.inicio; k < p.fim && cabe; k += 2) {
            const std::int32_t condicao = m_casos[static_cast<size_t>(k)];
            if (estado)
                m_codigo[emite(Instr::semMensagens, -1)].guardado = static_cast<std::int16_t>(pGuardados + 1);
            cabe = emiteLogico(condicao, dentro);
            if (estado)
                m_codigo[emite(Instr::comMensagens, -1)].guardado = static_cast<std::int16_t>(pGuardados + 1);
            const size_t proximo = emiteDesvio(true);
            if (estado)
                emite(Instr::ramoCaso, -1, 0, m_passos[static_cast<size_t>(condicao)].no->fIndex);
            cabe = cabe && emiteLogico(m_casos[static_cast<size_t>(k + 1)], dentro);
            fins.push_back(emite(Instr::salta, -1));
            m_codigo[proximo].salto = aqui();
        }
        if (p.c < 0) {
            emite(Instr::falso, -1);
        } else {
            if (estado)
                emite(Instr::ramoCaso, -1, 0, -1);
            cabe = cabe && emiteLogico(p.c, dentro);
        }
        for (size_t f : fins)
            m_codigo[f].salto = aqui();
        break;
    }
    default:
        // NOT, TOLERANCE, PRECISION, FACTOR: one operand.
        cabe = emiteLogico(p.a, dentro);
        break;
    }
    // A cached value found first goes to the last instruction, which then caches nothing but
    // makes the jump of the node that reads this one.
    m_codigo[inicio].salto = aqui();
    m_codigo[emite(saida, pPasso)].guardado = static_cast<std::int16_t>(pGuardados);
    return cabe;
}

// --- Evaluation -------------------------------------------------------------------------------

[[gnu::always_inline]] inline void TPlanosRegras::deNo(Valor &v, const TValor &pValor)
{
    v.tipo = pValor.Tipo.unicode();
    v.temTexto = true;
    v.temNumero = true;
    v.numero = pValor.ValueN;
    v.doNo = &pValor;
}

[[gnu::always_inline]] inline bool TPlanosRegras::texto(const Valor &v, Texto &pTexto)
{
    if (v.doNo) {
        const QStringView t = v.doNo->ValueS.vista();
        pTexto = Texto{t.utf16(), t.size(), false};
        return true;
    }
    if (!v.temTexto)
        return false;
    pTexto = v.texto;
    return true;
}

int TPlanosRegras::avaliaPlano(TExpFzs &pLista, Raiz &pRaiz)
{
    if (pRaiz.inicio == kAinda) [[unlikely]] {
        if (compila(pLista, static_cast<int>(&pRaiz - m_raizes.data())) == kSemPlano)
            return -1;
    }
    if (pRaiz.regra && pRaiz.regra != pLista.fRegra)
        return -1;
    // What raises here raises at the same step of the nodes' evaluation.
    const int v = pRaiz.mudaEstado ? executaGuardandoEstado(pLista, pRaiz.inicio) : executa(pLista, pRaiz.inicio);
    if (v >= 0) {
        if (pRaiz.decididas < 0xFFFF)
            ++pRaiz.decididas;
    } else if (++pRaiz.indecisas >= 32 && pRaiz.indecisas > pRaiz.decididas) {
        pRaiz.inicio = kSemPlano;
    }
    return v;
}

[[gnu::always_inline]] inline const TPlanosRegras::Valor *TPlanosRegras::leCampo(TExpFzs &pLista, const Passo &p,
                                                                            Valor &v)
{
    // The value the field reference cached, when it did; else the field's, read once a line.
    if (!p.no->fValor.Tipo.isNull()) {
        deNo(v, p.no->fValor);
        return &v;
    }
    const size_t slot = static_cast<size_t>(p.inicio);
    Valor &c = m_valoresCampos[slot];
    if (m_geracaoCampos[slot] == pLista.m_geracaoValores)
        return &c;
    // As the field reference reads it: a text field's text; the number of any other one, and
    // its text, unless it is empty.
    const TrtCampo *rt = p.campo->RefCampoRunTime;
    if (!rt)
        return nullptr;
    c.tipo = p.campo->Tipo.unicode();
    c.temTexto = true;
    c.temNumero = true;
    c.doNo = nullptr;
    c.numero = 0;
    c.texto = Texto{};
    if (c.tipo == u'C' || !rt->IsNull()) {
        if (c.tipo != u'C')
            c.numero = rt->NumeroDoValor();
        if (rt->TemBytesDoValor()) {
            const QByteArrayView b = rt->BytesDoValor();
            c.texto = Texto{b.data(), b.size(), true};
        } else {
            const QString &t = rt->Valor();
            c.texto = Texto{t.utf16(), t.size(), false};
        }
    }
    m_geracaoCampos[slot] = pLista.m_geracaoValores;
    return &c;
}

TPlanosRegras::Texto TPlanosRegras::textoDoCampo(TExpFzs &pLista, const Passo &p) const
{
    // As leCampo reads it: the reference's cached value, the field's read this line, or the field's.
    if (!p.no->fValor.Tipo.isNull()) {
        const QStringView t = p.no->fValor.ValueS.vista();
        return Texto{t.utf16(), t.size(), false};
    }
    const size_t slot = static_cast<size_t>(p.inicio);
    if (m_geracaoCampos[slot] == pLista.m_geracaoValores)
        return m_valoresCampos[slot].texto;
    const TrtCampo *rt = p.campo->RefCampoRunTime;
    if (!rt || (p.campo->Tipo != QLatin1Char('C') && rt->IsNull()))
        return Texto{};
    return textoDe(*rt);
}

[[gnu::always_inline]] inline TPlanosRegras::Texto TPlanosRegras::textoDe(const TrtCampo &pCampo)
{
    if (pCampo.TemBytesDoValor()) {
        const QByteArrayView b = pCampo.BytesDoValor();
        return Texto{b.data(), b.size(), true};
    }
    const QString &t = pCampo.Valor();
    return Texto{t.utf16(), t.size(), false};
}

[[gnu::always_inline]] inline bool TPlanosRegras::digitosDe(const Texto &t, int (&d)[8])
{
    for (qsizetype k = 0; k < t.tamanho; ++k) {
        const unsigned u = static_cast<unsigned>(t.unidade(k)) - u'0';
        if (u > 9)
            return false;
        d[k] = static_cast<int>(u);
    }
    return true;
}

[[gnu::always_inline]] inline const TPlanosRegras::Valor *TPlanosRegras::operando(TExpFzs &pLista,
                                                                             std::int32_t pPasso, bool pCampo)
{
    const size_t i = static_cast<size_t>(pPasso);
    if (pCampo)
        return leCampo(pLista, m_passos[i], m_valores[i]);
    return m_resultados[i];
}

[[gnu::always_inline]] inline bool TPlanosRegras::satisfaz(const Valor *v, std::uint8_t pExige)
{
    if (!v)
        return false;
    if ((pExige & kExigeNumero) && !v->temNumero)
        return false;
    if ((pExige & kExigeNumeroN) && (v->tipo != u'N' || !v->temNumero))
        return false;
    return true;
}

[[gnu::always_inline]] inline int TPlanosRegras::relacao(const TExpFzs &pLista, const Passo &p, const Valor &e, const Valor &d) const
{
    const Relacao r = static_cast<Relacao>(p.aux);
    // Two values the nodes hold (constants, values the nodes computed): as the nodes relate them.
    if (e.doNo && d.doNo)
        return relacaoDosValores(pLista, r, *e.doNo, *d.doNo);
    // Operands of different types are read as numbers from their texts, and dates by their
    // digits: left to the nodes.
    if (e.tipo != d.tipo)
        return -1;
    if (e.tipo == u'N')
        return relacaoNumerica(pLista, r, e.numero, d.numero);
    if (e.tipo != u'C' || (r != Relacao::eq && r != Relacao::ne))
        return -1;
    Texto a, b;
    if (!texto(e, a) || !texto(d, b))
        return -1;
    int igual = 0;
    if (a.tamanho == b.tamanho) {
        if (a.bytes)
            igual = b.bytes ? igualSemCaixaDe(static_cast<const unsigned char *>(a.dados), true,
                                              static_cast<const unsigned char *>(b.dados), true, a.tamanho)
                            : igualSemCaixaDe(static_cast<const unsigned char *>(a.dados), true,
                                              static_cast<const char16_t *>(b.dados), false, a.tamanho);
        else
            igual = b.bytes ? igualSemCaixaDe(static_cast<const char16_t *>(a.dados), false,
                                              static_cast<const unsigned char *>(b.dados), true, a.tamanho)
                            : igualSemCaixaDe(static_cast<const char16_t *>(a.dados), false,
                                              static_cast<const char16_t *>(b.dados), false, a.tamanho);
    }
    // Folding keeps every character one unit: texts of other sizes differ.
    if (igual < 0)
        return -1;
    return (r == Relacao::eq) == (igual == 1);
}

[[gnu::always_inline]] inline int TPlanosRegras::calculaRelacao(TExpFzs &pLista, const Passo &p, std::uint8_t pFlags)
{
    const Valor *e = operando(pLista, p.a, pFlags & kCampoA);
    const Valor *d = e ? operando(pLista, p.b, pFlags & kCampoB) : nullptr;
    if (!d)
        return -1;
    if (e->tipo == u'N' && d->tipo == u'N' && e->numero == d->numero) {
        // Equal numbers, as relacaoNumerica answers them without a margin to look at.
        const Relacao r = static_cast<Relacao>(p.aux);
        return r == Relacao::eq || r == Relacao::ge || r == Relacao::le;
    }
    return relacao(pLista, p, *e, *d);
}

int TPlanosRegras::calculaNaLista(TExpFzs &pLista, const Passo &p, std::uint8_t pFlags)
{
    const Valor *v = operando(pLista, p.a, pFlags & kCampoA);
    Texto item;
    if (!v || !texto(*v, item))
        return -1;
    if (item.tamanho == 0)
        return p.aux ? 1 : 0;
    const int achou = naLista(p, item);
    if (achou < 0)
        return -1;
    return p.aux ? !achou : achou;
}

int TPlanosRegras::calculaEhNulo(TExpFzs &pLista, const Passo &p, std::uint8_t pFlags)
{
    const Valor *v = operando(pLista, p.a, pFlags & kCampoA);
    if (!v)
        return -1;
    if (v->doNo)
        return v->doNo->ValueS.isEmpty() && v->doNo->ValueN <= 0.000001L;
    if (!v->temTexto)
        return -1;
    if (v->texto.tamanho != 0)
        return 0;
    // An empty text reads as the number 0.
    return !v->temNumero || v->numero <= 0.000001L;
}

const TPlanosRegras::Valor *TPlanosRegras::calculaOutroValor(TExpFzs &pLista, Instr pOp, std::int32_t pPasso,
                                                             std::uint8_t pFlags)
{
    return calculaValor(pLista, pOp, pPasso, pFlags);
}

[[gnu::always_inline]] inline const TPlanosRegras::Valor *TPlanosRegras::calculaValor(TExpFzs &pLista, Instr pOp,
                                                                                 std::int32_t pPasso,
                                                                                 std::uint8_t pFlags)
{
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    Valor &v = m_valores[static_cast<size_t>(pPasso)];
    switch (pOp) {
    case Instr::campo: return leCampo(pLista, p, v);
    case Instr::exige: return m_resultados[static_cast<size_t>(pPasso)];
    case Instr::no: deNo(v, p.no->valorAtual()); return &v;
    case Instr::aritmetica: {
        const Valor *e = operando(pLista, p.a, pFlags & kCampoA);
        if (!e || !e->temNumero)
            return nullptr;
        const Valor *d = operando(pLista, p.b, pFlags & kCampoB);
        if (!d || !d->temNumero)
            return nullptr;
        // A sum with a text joins the texts.
        if (p.op == Op::soma && (e->tipo == u'C' || d->tipo == u'C'))
            return nullptr;
        v.tipo = u'N';
        v.temTexto = false;
        v.temNumero = true;
        v.doNo = nullptr;
        v.numero = p.op == Op::soma        ? e->numero + d->numero
                   : p.op == Op::subtracao ? e->numero - d->numero
                                           : e->numero * d->numero;
        return &v;
    }
    case Instr::percentualCacheado:
        // The node's rounding and decimals depend on the field of the evaluation that computed
        // it first: its value is cached, as the node caches it, for every later reader.
        if (p.no->fValor.Tipo.isNull())
            return nullptr;
        deNo(v, p.no->fValor);
        return &v;
    case Instr::percentual: {
        // Operands that are not numbers raise in the node: left to it.
        const Valor *b = operando(pLista, p.a, pFlags & kCampoA);
        if (!b || b->tipo != u'N' || !b->temNumero)
            return nullptr;
        const Valor *q = operando(pLista, p.b, pFlags & kCampoB);
        if (!q || q->tipo != u'N' || !q->temNumero)
            return nullptr;
        TValor &cache = p.no->fValor;
        const long double n = arredondaDivisao(pLista, b->numero * q->numero / 100);
        cache.ValueN = n;
        cache.ValueS.defineNumero(n, casasDoCampo(pLista));
        cache.Tipo = QLatin1Char('N');
        deNo(v, cache);
        return &v;
    }
    case Instr::parte: {
        const Valor *x = operando(pLista, p.a, pFlags & kCampoA);
        Texto t;
        if (!x || !texto(*x, t))
            return nullptr;
        // QString::mid(first position - 1, size); no size, no text.
        const qsizetype inicio = std::max(p.inicio, 1) - 1;
        qsizetype n = 0;
        if (p.fim > 0 && inicio < t.tamanho)
            n = std::min<qsizetype>(p.fim, t.tamanho - inicio);
        v.tipo = u'C';
        v.temTexto = true;
        v.temNumero = false;
        v.doNo = nullptr;
        v.texto = t;
        v.texto.tamanho = n;
        if (n > 0)
            v.texto.dados = t.bytes ? static_cast<const void *>(static_cast<const char *>(t.dados) + inicio)
                                    : static_cast<const void *>(static_cast<const char16_t *>(t.dados) + inicio);
        return &v;
    }
    case Instr::apara: {
        const Valor *x = operando(pLista, p.a, pFlags & kCampoA);
        Texto t;
        if (!x || !texto(*x, t))
            return nullptr;
        qsizetype inicio = 0;
        qsizetype fim = t.tamanho;
        while (inicio < fim && t.unidade(inicio) <= u' ')
            ++inicio;
        while (fim > inicio && t.unidade(fim - 1) <= u' ')
            --fim;
        v.tipo = u'C';
        v.temTexto = true;
        v.temNumero = true;
        v.doNo = nullptr;
        v.numero = 0;
        v.texto = t;
        v.texto.tamanho = fim - inicio;
        v.texto.dados = t.bytes ? static_cast<const void *>(static_cast<const char *>(t.dados) + inicio)
                                : static_cast<const void *>(static_cast<const char16_t *>(t.dados) + inicio);
        return &v;
    }
    case Instr::anoMes: {
        // The node's value: a text of 8 or 6 digits read as anoMesDaData reads it, and written as
        // the node writes it; any other text, an empty one too, is left to the node, which reads
        // its field itself. The node reads the field's number only to raise where it is none, and
        // digits alone always are one: the field's text is read here without its number.
        TValor &cache = p.no->fValor;
        if (cache.Tipo.isNull()) {
            const Texto t = textoDoCampo(pLista, m_passos[static_cast<size_t>(p.a)]);
            int d[8] = {};
            if ((t.tamanho != 8 && t.tamanho != 6) || !digitosDe(t, d)) {
                deNo(v, p.no->valorAtual());
                return &v;
            }
            const int n = static_cast<int>(dataDosDigitos(d, t.tamanho) / 100);
            const TValor &doCampo = m_passos[static_cast<size_t>(p.a)].no->fValor;
            cache.Tipo = doCampo.Tipo.isNull() ? m_passos[static_cast<size_t>(p.a)].campo->Tipo : doCampo.Tipo;
            cache.ValueN = n;
            cache.ValueS.defineInteiro(n, 2);
        }
        deNo(v, cache);
        return &v;
    }
    case Instr::aaaammdd: {
        // The node's value for a date field (another type raises in the node) of 8 digits, as it
        // writes it; any other text, an empty one too, is left to the node. The node reads the
        // field's number only to raise where it is none, and digits alone always are one.
        TValor &cache = p.no->fValor;
        if (cache.Tipo.isNull()) {
            const TrtCampo *rt = p.campo->RefCampoRunTime;
            int d[8] = {};
            bool digitos = p.aux && rt && p.campo->Tipo == QLatin1Char('D') && !rt->IsNull();
            if (digitos) {
                const Texto t = textoDe(*rt);
                digitos = t.tamanho == 8 && digitosDe(t, d);
            }
            if (!digitos) {
                deNo(v, p.no->valorAtual());
                return &v;
            }
            cache.Tipo = p.campo->Tipo;
            static_cast<TExpFz_Fator_RegYmd *>(p.no)->defineDosDigitos(cache, d);
        }
        deNo(v, cache);
        return &v;
    }
    default: return nullptr;
    }
}

int TPlanosRegras::executaGuardandoEstado(TExpFzs &pLista, std::int32_t pInicio)
{
    // The state the plan changes, given back when it stops undecided or raises (on the way of a
    // decision every change is given back by the instruction that ends it).
    const int caso = pLista.fIndCondicaoCase;
    const double minima = pLista.fToleranciaMinima;
    const double maxima = pLista.fToleranciaMaxima;
    const double precisao = pLista.fPrecisao;
    const bool mensagens = pLista.fRegistraMensagens;
    auto restaura = [&] {
        pLista.fIndCondicaoCase = caso;
        pLista.fToleranciaMinima = minima;
        pLista.fToleranciaMaxima = maxima;
        pLista.fPrecisao = precisao;
        pLista.fRegistraMensagens = mensagens;
    };
    int r = -1;
    try {
        r = executa(pLista, pInicio);
    } catch (...) {
        restaura();
        throw;
    }
    if (r < 0)
        restaura();
    return r;
}

int TPlanosRegras::executa(TExpFzs &pLista, std::int32_t pInicio)
{
    union Guardado
    {
        double d;
        qsizetype n;
        int i;
        bool b;
    };
    Guardado guardados[kGuardados];
    const Instrucao *const codigo = m_codigo.data();
    const Instrucao *i = codigo + pInicio;
    int r = 0;
    const Valor *v = nullptr;
    // The instructions are threaded: each one goes straight to the code of the next.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wpedantic"
    static const void *const kRotulos[] = {&&em_relacao, &&em_naLista, &&em_ehNulo, &&em_constante, &&em_testa, &&em_guarda, &&em_guardaNegado, &&em_entraTolerancia, &&em_saiTolerancia, &&em_entraPrecisao, &&em_saiPrecisao, &&em_entraCaso, &&em_saiCaso, &&em_entraFator, &&em_saiFator, &&em_seFalso, &&em_seVerdade, &&em_salta, &&em_falso, &&em_ramoCaso, &&em_semMensagens, &&em_comMensagens, &&em_campo, &&em_exige, &&em_no, &&em_aritmetica, &&em_percentualCacheado, &&em_percentual, &&em_parte, &&em_apara, &&em_anoMes, &&em_aaaammdd, &&em_fim};
    static_assert(std::size(kRotulos) == static_cast<size_t>(Instr::fim) + 1, "one label per instruction, in order");
#define PROXIMA goto *kRotulos[static_cast<unsigned>(i->op)]
    for (;;) {
        PROXIMA;
        em_relacao: {
            TValor &cache = i->no->fValor;
            if (!cache.Tipo.isNull()) {
                r = cache.ValueS.ehVerdade() ? 1 : 0;
                goto folha;
            }
            r = calculaRelacao(pLista, m_passos[static_cast<size_t>(i->passo)], i->flags);
            if (r < 0)
                return -1;
            defineLogico(cache, r != 0);
            goto folha;
        }
        em_naLista:
        em_ehNulo:
        em_constante: {
            TValor &cache = i->no->fValor;
            if (!cache.Tipo.isNull()) {
                r = cache.ValueS.ehVerdade() ? 1 : 0;
                goto folha;
            }
            const Passo &p = m_passos[static_cast<size_t>(i->passo)];
            r = i->op == Instr::naLista ? calculaNaLista(pLista, p, i->flags)
                : i->op == Instr::ehNulo ? calculaEhNulo(pLista, p, i->flags)
                                         : -1; // a constant is always cached
            if (r < 0)
                return -1;
            defineLogico(cache, r != 0);
            goto folha;
        }
        em_testa:
            if (!i->no->fValor.Tipo.isNull())
                goto cacheado;
            ++i;
            PROXIMA;
        em_guardaNegado: r = !r; goto guarda;
        em_guarda: goto guarda;
        em_entraTolerancia: {
            if (!i->no->fValor.Tipo.isNull())
                goto cacheado;
            const Passo &p = m_passos[static_cast<size_t>(i->passo)];
            guardados[i->guardado].d = pLista.fToleranciaMinima;
            guardados[i->guardado + 1].d = pLista.fToleranciaMaxima;
            pLista.fToleranciaMinima = p.margemMinima;
            pLista.fToleranciaMaxima = p.margemMaxima;
            ++i;
            PROXIMA;
        }
        em_saiTolerancia:
            pLista.fToleranciaMinima = guardados[i->guardado].d;
            pLista.fToleranciaMaxima = guardados[i->guardado + 1].d;
            goto guarda;
        em_entraPrecisao:
            if (!i->no->fValor.Tipo.isNull())
                goto cacheado;
            guardados[i->guardado].d = pLista.fPrecisao;
            pLista.fPrecisao = m_passos[static_cast<size_t>(i->passo)].margemMinima;
            ++i;
            PROXIMA;
        em_saiPrecisao: pLista.fPrecisao = guardados[i->guardado].d; goto guarda;
        em_entraCaso:
            if (!i->no->fValor.Tipo.isNull())
                goto cacheado;
            guardados[i->guardado].i = pLista.fIndCondicaoCase;
            ++i;
            PROXIMA;
        em_saiCaso: pLista.fIndCondicaoCase = guardados[i->guardado].i; goto guarda;
        em_entraFator:
            if (!i->no->fValor.Tipo.isNull())
                goto cacheado;
            guardados[i->guardado].n = pLista.m_mensagensErro.size();
            ++i;
            PROXIMA;
        em_saiFator:
            if (r == 0 && pLista.fRegistraMensagens)
                TExpFz_Fator_Factor::registraFalha(pLista, *m_passos[static_cast<size_t>(i->passo)].fator,
                                                   guardados[i->guardado].n);
            goto guarda;
        em_seFalso: i = r ? i + 1 : codigo + i->salto; PROXIMA;
        em_seVerdade: i = r ? codigo + i->salto : i + 1; PROXIMA;
        em_salta: i = codigo + i->salto; PROXIMA;
        em_falso:
            r = 0;
            ++i;
            PROXIMA;
        em_ramoCaso:
            pLista.fIndCondicaoCase = i->salto;
            ++i;
            PROXIMA;
        em_semMensagens:
            guardados[i->guardado].b = pLista.fRegistraMensagens;
            pLista.fRegistraMensagens = false;
            ++i;
            PROXIMA;
        em_comMensagens:
            pLista.fRegistraMensagens = guardados[i->guardado].b;
            ++i;
            PROXIMA;
        em_campo: {
            const size_t k = static_cast<size_t>(i->passo);
            v = leCampo(pLista, m_passos[k], m_valores[k]);
            goto valor;
        }
        em_percentualCacheado:
            v = calculaOutroValor(pLista, i->op, i->passo, i->flags);
            if (v) {
                if (!satisfaz(v, i->flags))
                    return -1;
                m_resultados[static_cast<size_t>(i->passo)] = v;
                i = codigo + i->salto;
            } else {
                ++i;
            }
            PROXIMA;
        // The usual values computed here, the others by a call.
        em_no: v = calculaValor(pLista, Instr::no, i->passo, i->flags); goto valor;
        em_aritmetica: v = calculaValor(pLista, Instr::aritmetica, i->passo, i->flags); goto valor;
        em_parte: v = calculaValor(pLista, Instr::parte, i->passo, i->flags); goto valor;
        em_exige:
        em_percentual:
        em_apara:
        em_anoMes:
        em_aaaammdd: v = calculaOutroValor(pLista, i->op, i->passo, i->flags); goto valor;
        em_fim: return r;
    cacheado:
        // A logical node evaluated already: its value, and on from its last instruction (a leaf's
        // own, or the one that caches a node of others), as that instruction would have gone on.
        r = i->no->fValor.ValueS.ehVerdade() ? 1 : 0;
        i = codigo + i->salto;
        goto folha;
    guarda:
        defineLogico(i->no->fValor, r != 0);
        goto folha;
    valor:
        if (!satisfaz(v, i->flags))
            return -1;
        m_resultados[static_cast<size_t>(i->passo)] = v;
        ++i;
        PROXIMA;
    folha:
        // A logical node's result: the jump of the node that reads it, or the root's value.
        if (i->flags & (kSeFalso | kSeVerdade | kUltima)) {
            if (i->flags & kUltima)
                return r;
            if ((r == 0) == ((i->flags & kSeFalso) != 0)) {
                i = codigo + i->salto;
                PROXIMA;
            }
        }
        ++i;
    }
#undef PROXIMA
#pragma GCC diagnostic pop
}

int TPlanosRegras::naLista(const Passo &p, const Texto &pItem) const
{
    // An item with a comma spans items of the list: left to the nodes. One with a character
    // outside ASCII equals none of the list's.
    char item[kItemMaximo];
    bool ascii = true;
    for (qsizetype i = 0; i < pItem.tamanho; ++i) {
        const char16_t u = pItem.unidade(i);
        if (u == u',')
            return -1;
        if (u >= 0x80)
            ascii = false;
        else if (i < kItemMaximo)
            item[i] = static_cast<char>(u);
    }
    if (!ascii || pItem.tamanho > kItemMaximo)
        return 0;
    const std::string_view procurado(item, static_cast<size_t>(pItem.tamanho));
    const auto inicio = m_itens.begin() + p.inicio;
    const auto fim = m_itens.begin() + p.fim;
    const auto it = std::lower_bound(inicio, fim, procurado,
                                     [](const std::string &x, std::string_view y) { return menorItem(x, y); });
    return it != fim && std::string_view(*it) == procurado ? 1 : 0;
}

} // namespace tavir::internal
