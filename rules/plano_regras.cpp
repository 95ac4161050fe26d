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
    : m_planoDaRaiz(static_cast<size_t>(pLista.Count()), kAinda),
      m_decididas(static_cast<size_t>(pLista.Count()), 0),
      m_indecisas(static_cast<size_t>(pLista.Count()), 0),
      m_campoDoNo(static_cast<size_t>(pLista.Count()), -1),
      m_regraDaRaiz(static_cast<size_t>(pLista.Count()), nullptr)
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
    m_temFator = false;
    std::int32_t inicio = -1;
    try {
        inicio = compilaLogico(pLista, pRaiz, 0);
    } catch (const std::exception &) {
        inicio = -1; // an operand outside the list or a field outside the context: the nodes say so
    }
    const size_t r = static_cast<size_t>(pRaiz);
    if (inicio < 0) {
        m_passos.resize(passos);
        m_casos.resize(casos);
        m_itens.resize(itens);
        m_planoDaRaiz[r] = kSemPlano;
        return kSemPlano;
    }
    m_planoDaRaiz[r] = inicio;
    m_regraDaRaiz[r] = m_temFator ? pLista.fRegra : nullptr;
    m_valores.resize(m_passos.size());
    // A constant's value never changes: its step's is written once.
    for (size_t i = passos; i < m_passos.size(); ++i)
        if (m_passos[i].op == Op::constante)
            deNo(m_valores[i], m_passos[i].no->fValor);
    ++m_compilados;
    return inicio;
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

int TPlanosRegras::avaliaPlano(TExpFzs &pLista, int pRaiz)
{
    const size_t r = static_cast<size_t>(pRaiz);
    std::int32_t inicio = m_planoDaRaiz[r];
    if (inicio == kAinda) [[unlikely]] {
        inicio = compila(pLista, pRaiz);
        if (inicio == kSemPlano)
            return -1;
    }
    if (m_regraDaRaiz[r] && m_regraDaRaiz[r] != pLista.fRegra)
        return -1;
    // What raises here raises at the same step of the nodes' evaluation.
    const int v = logico(pLista, inicio);
    if (v >= 0) {
        if (m_decididas[r] < 0xFFFF)
            ++m_decididas[r];
    } else if (++m_indecisas[r] >= 32 && m_indecisas[r] > m_decididas[r]) {
        m_planoDaRaiz[r] = kSemPlano;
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

[[gnu::always_inline]] inline const TPlanosRegras::Valor *TPlanosRegras::valorRapido(TExpFzs &pLista,
                                                                                std::int32_t pPasso)
{
    // A field and a constant, the usual operands, read without a call.
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    if (p.op == Op::campo)
        return leCampo(pLista, p, m_valores[static_cast<size_t>(pPasso)]);
    if (p.op == Op::constante)
        return &m_valores[static_cast<size_t>(pPasso)];
    return valor(pLista, pPasso);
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

[[gnu::always_inline]] inline int TPlanosRegras::calculaLogico(TExpFzs &pLista, const Passo &p)
{
    switch (p.op) {
    case Op::relacao: {
        const Valor *e = valorRapido(pLista, p.a);
        const Valor *d = e ? valorRapido(pLista, p.b) : nullptr;
        if (!d)
            return -1;
        if (e->tipo == u'N' && d->tipo == u'N' && e->numero == d->numero) {
            // Equal numbers, as relacaoNumerica answers them without a margin to look at.
            const Relacao r = static_cast<Relacao>(p.aux);
            return r == Relacao::eq || r == Relacao::ge || r == Relacao::le;
        }
        return relacao(pLista, p, *e, *d);
    }
    case Op::naLista: {
        const Valor *v = valorRapido(pLista, p.a);
        Texto item;
        if (!v || !texto(*v, item))
            return -1;
        const bool vazia = item.tamanho == 0;
        if (vazia)
            return p.aux ? 1 : 0;
        const int achou = naLista(p, item);
        if (achou < 0)
            return -1;
        return p.aux ? !achou : achou;
    }
    case Op::e: {
        const int e = logico(pLista, p.a);
        return e <= 0 ? e : logico(pLista, p.b);
    }
    case Op::ou: {
        const int e = logico(pLista, p.a);
        return e != 0 ? e : logico(pLista, p.b);
    }
    case Op::nao: {
        const int e = logico(pLista, p.a);
        return e < 0 ? e : !e;
    }
    case Op::ehNulo: {
        const Valor *v = valor(pLista, p.a);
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
    case Op::se: {
        const int c = logico(pLista, p.a);
        return c < 0 ? c : logico(pLista, c ? p.b : p.c);
    }
    case Op::caso: {
        Restaura<int> caso(pLista.fIndCondicaoCase, pLista.fIndCondicaoCase);
        for (std::int32_t k = p.inicio; k < p.fim; k += 2) {
            const std::int32_t condicao = m_casos[static_cast<size_t>(k)];
            int verdade = 0;
            {
                Restaura<bool> semMensagens(pLista.fRegistraMensagens, false);
                verdade = logico(pLista, condicao);
            }
            if (verdade < 0)
                return -1;
            if (verdade) {
                pLista.fIndCondicaoCase = m_passos[static_cast<size_t>(condicao)].no->fIndex;
                return logico(pLista, m_casos[static_cast<size_t>(k + 1)]);
            }
        }
        if (p.c < 0)
            return 0;
        pLista.fIndCondicaoCase = -1;
        return logico(pLista, p.c);
    }
    case Op::tolerancia: {
        Restaura<double> minima(pLista.fToleranciaMinima, p.margemMinima);
        Restaura<double> maxima(pLista.fToleranciaMaxima, p.margemMaxima);
        return logico(pLista, p.a);
    }
    case Op::precisao: {
        Restaura<double> precisao(pLista.fPrecisao, p.margemMinima);
        return logico(pLista, p.a);
    }
    case Op::fator: {
        const qsizetype antes = pLista.m_mensagensErro.size();
        const int r = logico(pLista, p.a);
        if (r == 0 && pLista.fRegistraMensagens)
            TExpFz_Fator_Factor::registraFalha(pLista, *p.fator, antes);
        return r;
    }
    default: return -1; // a constant is always cached
    }
}

int TPlanosRegras::logico(TExpFzs &pLista, std::int32_t pPasso)
{
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    TValor &cache = p.no->fValor;
    if (!cache.Tipo.isNull())
        return cache.ValueS.ehVerdade() ? 1 : 0;
    const int r = calculaLogico(pLista, p);
    if (r >= 0)
        defineLogico(cache, r != 0);
    return r;
}

const TPlanosRegras::Valor *TPlanosRegras::valor(TExpFzs &pLista, std::int32_t pPasso)
{
    const Passo &p = m_passos[static_cast<size_t>(pPasso)];
    Valor &v = m_valores[static_cast<size_t>(pPasso)];
    switch (p.op) {
    case Op::campo: return leCampo(pLista, p, v);
    case Op::constante: return &v; // written when compiled
    case Op::no: deNo(v, p.no->valorAtual()); return &v;
    case Op::soma:
    case Op::subtracao:
    case Op::produto: {
        const Valor *e = valorRapido(pLista, p.a);
        if (!e || !e->temNumero)
            return nullptr;
        const Valor *d = valorRapido(pLista, p.b);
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
    case Op::percentual: {
        // The node's rounding and decimals depend on the field of the evaluation that computed
        // it first: its value is cached, as the node caches it, for every later reader.
        TValor &cache = p.no->fValor;
        if (cache.Tipo.isNull()) {
            // Operands that are not numbers raise in the node: left to it.
            const Valor *b = valorRapido(pLista, p.a);
            if (!b || b->tipo != u'N' || !b->temNumero)
                return nullptr;
            const Valor *q = valorRapido(pLista, p.b);
            if (!q || q->tipo != u'N' || !q->temNumero)
                return nullptr;
            const long double n = arredondaDivisao(pLista, b->numero * q->numero / 100);
            cache.ValueN = n;
            cache.ValueS.defineNumero(n, casasDoCampo(pLista));
            cache.Tipo = QLatin1Char('N');
        }
        deNo(v, cache);
        return &v;
    }
    case Op::parte: {
        const Valor *x = valor(pLista, p.a);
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
    case Op::apara: {
        const Valor *x = valor(pLista, p.a);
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
    default: return nullptr;
    }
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
