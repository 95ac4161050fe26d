// Evaluation of compiled expressions: the list's execute, the field look-ups, the value of a
// field, and the logical, relational and arithmetic operators.

#include "rules/exp_fzs.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "rules/avaliacao_p.h"
#include "rules/exp_fz_avaliacao_p.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/modo_arredondamento.h"
#include "rules/plano_regras_p.h"
#include "rules/rt_contexto.h"
#include "rules/servicos_validador.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <QCollator>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <string>

namespace tavir {

namespace internal {

TValor valorVazio() { return TValor{QLatin1Char('C'), QString(), 0}; }

TValor valorLogico(bool v) { return TValor{QLatin1Char('C'), v ? QStringLiteral("T") : QStringLiteral("F"), 0}; }


QString textoDecimal(long double n) { return floatParaTextoDecimal(0, 2, n); }

QString textoInteiro(long double n) { return floatParaTextoDecimal(0, 0, n); }

int casasDoCampo(const TExpFzs &lista) { return lista.fCampo && lista.fCampo->Decimal > 0 ? 2 : 0; }

QString textoDoCampo(const TExpFzs &lista, long double n) { return floatParaTextoDecimal(0, casasDoCampo(lista), n); }

TValor valorNumerico(long double n, int casas)
{
    TValor v{QLatin1Char('N'), TTextoValor(), n};
    v.ValueS.defineNumero(n, casas);
    return v;
}

int casasDaDivisao(const TExpFzs &lista)
{
    if (!lista.fCampo)
        return 4;
    // The quotient keeps 4 - d decimals for a field of d decimals, and never fewer than the
    // field's own, so a field of 3 or more decimals is not rounded coarser than it is written.
    const int d = lista.fCampo->Decimal;
    return std::max(4 - d, d);
}

long double arredondaDivisao(const TExpFzs &lista, long double valor)
{
    return arredondaCasasModoAtual(valor, casasDaDivisao(lista));
}

} // namespace internal

using namespace internal;

namespace {

// Texts compared the way the record files' users read them: pt-BR collation without regard to
// letter case; texts equal but for letter case are equal, and only they.
int comparaTextoSemCaixa(const QString &a, const QString &b)
{
    // comparaSemCaixa is 0 exactly where QString's comparison without case is.
    if (comparaSemCaixa(a, b) == 0)
        return 0;
    thread_local const QCollator collator = [] {
        QCollator c(QLocale(QLocale::Portuguese, QLocale::Brazil));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    const int r = collator.compare(a, b);
    return r != 0 ? r : QString::compare(a, b, Qt::CaseInsensitive);
}

long double numeroParcial(const QString &texto)
{
    long double v = 0;
    tentaTextoParaFloat(texto, v);
    return v;
}

} // namespace

// --- Shared operations of the nodes -----------------------------------------------------------

TContextoZET *TExpFz::obtemContexto() const { return fOwner ? fOwner->Contexto() : nullptr; }

TServicosValidador *TExpFz::obtemValidador() const
{
    const TContextoZET *ctx = obtemContexto();
    return ctx ? ctx->ServicosValidador : nullptr;
}

namespace {

// TExpFz::obtemValorCampo, written in place where a field reference reads its field (most nodes
// a line computes are those): no call and no saved registers around it.
[[gnu::always_inline]] inline void leValorCampo(const TExpFzs *fOwner, int pIndiceCampo, TValor &value,
                                                bool pTextoAdiado)
{
    const TCampoZET *campo = fOwner->getCampo(pIndiceCampo);
    const TrtCampo &rt = campo->RefCampoRunTime ? *campo->RefCampoRunTime : gemeo(*campo);
    value.Tipo = campo->Tipo;
    if (campo->Tipo == QLatin1Char('C')) {
        value.ValueN = 0;
        value.ValueS = rt.Valor();
    } else if (!rt.IsNull()) {
        // The number first: a field still holding the bytes it was read from is read from them;
        // its text is decoded only when a rule reads it, when the field keeps it long enough.
        value.ValueN = rt.NumeroDoValor();
        if (pTextoAdiado && fOwner->leCamposDiretos())
            value.ValueS.defineTextoDoCampo(&rt);
        else
            value.ValueS = rt.Valor();
    } else {
        value.ValueN = 0;
        value.ValueS.clear();
    }
}

} // namespace

void TExpFz::obtemValorCampo(int pIndiceCampo, TValor &value, bool pTextoAdiado) const
{
    leValorCampo(fOwner, pIndiceCampo, value, pTextoAdiado);
}

bool TExpFz::ehNulo(const TValor &value)
{
    return !value.ValueS.numeroPorEscrever() && textoVazio(value.ValueS) && value.ValueN <= 0.000001L;
}

void TExpFz::levantaErroAvaliacao(const QString &pMensagem) const
{
    QString texto = QStringLiteral("Erro no avaliador de expressão.\r\n Condição: ") + fExp;
    if (fOwner && fOwner->fCampo)
        texto += QStringLiteral("\r\n Registro: ") + fOwner->fCampo->IdRegistro() + QStringLiteral("\r\n Campo: ") +
                 QString::number(fOwner->fCampo->Id());
    else
        texto += QStringLiteral("\r\n Não há instancia do objeto Campo.");
    texto += linhaAtual(*this);
    texto += QStringLiteral("\r\n") + pMensagem;
    throw EAvaliacaoExpressao(texto, QStringLiteral("expressão %1").arg(fExp));
}

namespace internal {

QString linhaAtual(const TExpFz &no)
{
    if (const TServicosValidador *v = no.obtemValidador())
        if (const std::optional<qint64> recNo = v->RecNoLinhaAtual())
            return QStringLiteral("\r\n Linha: ") + QString::number(*recNo);
    return {};
}

} // namespace internal

// --- TExpFzs ---------------------------------------------------------------------------------

namespace {

// How every list of the process evaluates, and who watches (tests). Each node's own evaluation
// unless a test asks for the evaluation by kinds, which gives the same values but costs more
// instructions on the test layout's files.
constexpr unsigned kPorPrograma = 1;
constexpr unsigned kObservado = 2;
constexpr unsigned kSemPlanos = 4;
std::atomic<unsigned> modoAvaliacao{0u};
TObservadorAvaliacao observador;

} // namespace

TCampoZET *TExpFzs::getCampoContexto(int pIndiceCampo) const
{
    if (!m_owner)
        throw EAvaliacaoExpressao(QStringLiteral("A lista de expressões não pertence a um contexto: não há campos."));
    return m_owner->Campos().getCampoZET(pIndiceCampo);
}

TCampoZET *TExpFzs::getCampoOutroArquivo(int pIndiceCampo) const
{
    TCampoZET *campo = getCampoContexto(pIndiceCampo);
    const TServicosValidador *v = m_owner->ServicosValidador;
    TContextoZET *outro = v ? v->ContextoOutroArquivo() : nullptr;
    if (!outro)
        return campo;
    const TRegistroZET *registro = m_owner->Registros().getById(campo->IdRegistro());
    const QString obrigatoriedade(m_owner->DadosAplicacao().Obrigatoriedade);
    if (posicaoTexto(obrigatoriedade, registro->Obrigatoriedades, 1) == 0)
        return outro->Campos().getCampoZET(pIndiceCampo);
    return campo;
}

inline const TValor *TExpFzs::valorPorPlano(int pIndExp)
{
    if (!m_planos) [[unlikely]]
        preparaPlanos();
    if (m_planos->avalia(*this, pIndExp) < 0)
        return nullptr;
    return &m_lista[static_cast<size_t>(pIndExp)]->fValor;
}

const TValor &TExpFzs::execute(int pIndExp, TCampoZET *pCampo, TRegra *pRegra)
{
    // The state first, the look at the second file last: only the list and the root are then
    // kept across that call, and the usual evaluation saves no more registers than it needs.
    if (!m_mensagensErro.isEmpty() || !m_regrasErro.isEmpty()) [[unlikely]]
        limpaMensagens();
    fIndCondicaoCase = -1;
    fToleranciaMinima = 0;
    fToleranciaMaxima = 0;
    fRegistraMensagens = true;
    fCampo = pCampo;
    fRegra = pRegra;
    const TServicosValidador *v = m_owner ? m_owner->ServicosValidador : nullptr;
    m_outroArquivo = v && v->ContextoOutroArquivo();
    m_camposDiretos = m_outroArquivo || !m_owner ? nullptr : &m_owner->Campos();
    // The usual evaluation answers with one look at the mode: a logical root through its plan,
    // when the plan decides it and the fields are read in the context's own list.
    if (modoAvaliacao.load(std::memory_order_relaxed) == 0) [[likely]] {
        TExpFz *raiz = getItem(pIndExp);
        if (m_camposDiretos && raiz->fValor.Tipo.isNull())
            if (const TValor *porPlano = valorPorPlano(pIndExp))
                return *porPlano;
        return raiz->valorAtual();
    }
    return executeNoModo(pIndExp, pCampo, pRegra);
}

void TExpFzs::preparaPlanos() { m_planos = std::make_unique<TPlanosRegras>(*this); }

int TExpFzs::planosCompilados() const { return m_planos ? m_planos->planosCompilados() : 0; }

void TExpFzs::limpaMensagens()
{
    m_mensagensErro.clear();
    m_regrasErro.clear();
}

const TValor &TExpFzs::executeNoModo(int pIndExp, TCampoZET *pCampo, TRegra *pRegra)
{
    const unsigned modo = modoAvaliacao.load(std::memory_order_relaxed);
    const bool programa = (modo & kPorPrograma) != 0;
    if (programa && m_tiposPrograma.size() != m_lista.size()) [[unlikely]]
        TProgramaFz::preparaTipos(*this);
    const TValor *porPlano = nullptr;
    if (!programa && !(modo & kSemPlanos) && m_camposDiretos && getItem(pIndExp)->fValor.Tipo.isNull())
        porPlano = valorPorPlano(pIndExp);
    const TValor &valor = porPlano      ? *porPlano
                          : programa    ? TProgramaFz::valor(*this, pIndExp)
                                        : getItem(pIndExp)->valorAtual();
    if (modo & kObservado)
        observador(*this, pIndExp, pCampo, pRegra, valor, m_mensagensErro, m_regrasErro);
    return valor;
}

void TExpFzs::defineAvaliacaoPorPrograma(bool pPrograma)
{
    if (pPrograma)
        modoAvaliacao.fetch_or(kPorPrograma);
    else
        modoAvaliacao.fetch_and(~kPorPrograma);
}

void TExpFzs::defineAvaliacaoPorPlanos(bool pPlanos)
{
    if (pPlanos)
        modoAvaliacao.fetch_and(~kSemPlanos);
    else
        modoAvaliacao.fetch_or(kSemPlanos);
}

bool TExpFzs::avaliacaoPorPrograma() { return (modoAvaliacao.load(std::memory_order_relaxed) & kPorPrograma) != 0; }

void TExpFzs::defineObservador(TObservadorAvaliacao pObservador)
{
    modoAvaliacao.fetch_and(~kObservado);
    observador = std::move(pObservador);
    if (observador)
        modoAvaliacao.fetch_or(kObservado);
}

// --- Field reference -------------------------------------------------------------------------

void TExpFz_Fator_RegCmp::avaliar(TValor &value) { leValorCampo(fOwner, fCmp_Ind, value, fTextoAdiado); }

// --- Logical operators -----------------------------------------------------------------------

void TExpFz_NOT::avaliar(TValor &value)
{
    const TValor &operando = fOwner->getItem(fIndOperand)->valorAtual();
    defineLogico(value, !operando.ValueS.ehCaractere(u'T'));
    value.Tipo = operando.Tipo;
    value.ValueN = operando.ValueN;
}

void TExpFz_AND::avaliar(TValor &value)
{
    const TValor &esquerdo = fOwner->getItem(fLeftOperand)->valorAtual();
    value = esquerdo.ValueS.ehCaractere(u'T') ? fOwner->getItem(fRightOperand)->valorAtual() : esquerdo;
}

void TExpFz_OR::avaliar(TValor &value)
{
    const TValor &esquerdo = fOwner->getItem(fLeftOperand)->valorAtual();
    value = esquerdo.ValueS.ehCaractere(u'F') ? fOwner->getItem(fRightOperand)->valorAtual() : esquerdo;
}

// --- Relations -------------------------------------------------------------------------------

namespace {

// The numbers of a record file have at most six decimals: on that grid a difference is the exact
// decimal one, whatever binary rounding left of the operands and of their sums.
constexpr long double kGradeDecimal = 1e6L;

int comparaNumeros(const TExpFzs &lista, long double a, long double b)
{
    // Equal numbers differ by nothing, within any precision (the most frequent answer of a rule).
    if (a == b)
        return 0;
    // A precision finer than the grid is the grid's step.
    const long double precisao = std::max<long double>(lista.fPrecisao, 1 / kGradeDecimal);
    const long double d = a - b;
    // Far from the precision the binary difference answers; near it, the difference on the grid.
    if (d >= 2 * precisao)
        return 1;
    if (-d >= 2 * precisao)
        return -1;
    if (d < precisao / 2 && -d < precisao / 2)
        return 0;
    const long double passos = std::round(d * kGradeDecimal);
    const long double limite = std::round(precisao * kGradeDecimal);
    if (passos >= limite)
        return 1;
    if (-passos >= limite)
        return -1;
    return 0;
}

} // namespace

bool internal::relacaoNumerica(const TExpFzs &lista, Relacao r, long double eN, long double dN)
{
    const int c = comparaNumeros(lista, eN, dN);
    bool resultado = false;
    switch (r) {
    case Relacao::eq: resultado = c == 0; break;
    case Relacao::ne: return c != 0;
    case Relacao::gt: return c > 0;
    case Relacao::lt: return c < 0;
    case Relacao::ge: resultado = c >= 0; break;
    case Relacao::le: resultado = c <= 0; break;
    }
    if (resultado || lista.fToleranciaMaxima == 0)
        return resultado;
    // Within the margins of a TOLERANCE: the left value may lie up to min below the right
    // one and up to max above it.
    const long double abaixo = dN - lista.fToleranciaMinima;
    const long double acima = dN + lista.fToleranciaMaxima;
    switch (r) {
    case Relacao::eq: return comparaNumeros(lista, eN, abaixo) >= 0 && comparaNumeros(lista, eN, acima) <= 0;
    case Relacao::ge: return comparaNumeros(lista, eN, abaixo) >= 0;
    case Relacao::le: return comparaNumeros(lista, eN, acima) <= 0;
    default: return false;
    }
}

namespace {

// numeroDaData of the value's text; a part of a date (an integer whose text is not written yet)
// read from its digits, its text left unwritten.
long double numeroDaDataDoValor(const TTextoValor &pTexto)
{
    long double n = 0, data = 0;
    int largura = 0;
    if (pTexto.inteiroPorEscrever(n, largura) && numeroDaDataDoInteiro(n, largura, data))
        return data;
    return numeroDaData(pTexto);
}

int comparaDatas(const TExpFzs &lista, const TValor &e, const TValor &d, Relacao r)
{
    // A number's text is never blank: it need not be written to be told so.
    const bool eVazia = !e.ValueS.numeroPorEscrever() && textoVazio(e.ValueS);
    const bool dVazia = !d.ValueS.numeroPorEscrever() && textoVazio(d.ValueS);
    if (eVazia && dVazia)
        return 0;
    if (eVazia || dVazia)
        return r == Relacao::lt ? 1 : -1;
    return comparaNumeros(lista, numeroDaDataDoValor(e.ValueS), numeroDaDataDoValor(d.ValueS));
}

bool relacao(const TExpFzs &lista, Relacao r, const TValor &e, const TValor &d)
{
    // Operands of different types are compared as numbers read from their texts: a text on the
    // left as a number (0 when it is none), a date on the left on the numbers of both texts,
    // otherwise the right one's text as a number.
    QChar tipo = e.Tipo;
    long double eN = e.ValueN;
    long double dN = d.ValueN;
    if (e.Tipo != d.Tipo) {
        if (e.Tipo == QLatin1Char('C')) {
            long double v = 0;
            eN = tentaTextoParaFloat(e.ValueS, v) ? v : 0;
            tipo = QLatin1Char('N');
        } else if (e.Tipo == QLatin1Char('D')) {
            eN = numeroParcial(e.ValueS);
            dN = numeroParcial(d.ValueS);
        } else {
            dN = numeroParcial(d.ValueS);
        }
    }
    if (tipo == QLatin1Char('C')) {
        switch (r) {
        case Relacao::eq: return comparaTextoSemCaixa(e.ValueS, d.ValueS) == 0;
        case Relacao::ne: return comparaTextoSemCaixa(e.ValueS, d.ValueS) != 0;
        case Relacao::ge: return comparaTextoSemCaixa(e.ValueS, d.ValueS) >= 0;
        case Relacao::le: return comparaTextoSemCaixa(e.ValueS, d.ValueS) <= 0;
        case Relacao::gt: return QString::compare(e.ValueS, d.ValueS) > 0;
        case Relacao::lt: return QString::compare(e.ValueS, d.ValueS) < 0;
        }
    }
    if (tipo == QLatin1Char('N'))
        return relacaoNumerica(lista, r, eN, dN);
    switch (r) {
    case Relacao::eq: return comparaNumeros(lista, eN, dN) == 0;
    case Relacao::ne: return comparaNumeros(lista, eN, dN) != 0;
    case Relacao::gt: return comparaDatas(lista, e, d, r) > 0;
    case Relacao::lt: return comparaDatas(lista, e, d, r) < 0;
    case Relacao::ge: return comparaDatas(lista, e, d, r) >= 0;
    case Relacao::le: return comparaDatas(lista, e, d, r) <= 0;
    }
    return false;
}

} // namespace

bool internal::relacaoDosValores(const TExpFzs &lista, Relacao r, const TValor &e, const TValor &d)
{
    return relacao(lista, r, e, d);
}

namespace {

void avaliaRelacao(const TExpFz_R &no, Relacao r, TValor &value)
{
    const TValor &esquerdo = no.fOwner->getItem(no.fLeftOperand)->valorAtual();
    const TValor &direito = no.fOwner->getItem(no.fRightOperand)->valorAtual();
    defineLogico(value, relacao(*no.fOwner, r, esquerdo, direito));
}

// The order of the items of a split list: by size, then unit by unit; only equality matters.
struct MenorItem
{
    bool operator()(QStringView a, QStringView b) const
    {
        if (a.size() != b.size())
            return a.size() < b.size();
        return std::char_traits<char16_t>::compare(a.utf16(), b.utf16(), static_cast<size_t>(a.size())) < 0;
    }
};

// "," + item + "," occurs in "," + lista + ",", without building either text.
bool itemDaLista(QStringView lista, QStringView item)
{
    const QChar virgula = QLatin1Char(',');
    const qsizetype n = item.size();
    for (qsizetype p = 0; p + n <= lista.size(); ++p) {
        p = lista.indexOf(item, p, Qt::CaseSensitive);
        if (p < 0)
            return false;
        if ((p == 0 || lista[p - 1] == virgula) && (p + n == lista.size() || lista[p + n] == virgula))
            return true;
    }
    return false;
}

} // namespace

void TExpFz_Req::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::eq, value); }
void TExpFz_Rne::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::ne, value); }
void TExpFz_Rgt::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::gt, value); }
void TExpFz_Rlt::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::lt, value); }
void TExpFz_Rge::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::ge, value); }
void TExpFz_Rle::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::le, value); }

bool TExpFz_R::naLista(bool &pEsquerdaVazia)
{
    TExpFz *noLista = fOwner->getItem(fRightOperand);
    // Read in place: a field's text is not taken into the operand's value to be looked up.
    const QStringView item = fOwner->getItem(fLeftOperand)->valorAtual().ValueS.vista();
    const QString &lista = noLista->valorAtual().ValueS.texto();
    pEsquerdaVazia = item.isEmpty();
    // A list written in the rule is split once; an item with a comma spans several items.
    const int codigoNo = noLista->codigo();
    if ((codigoNo != 37 && codigoNo != 38) ||
        std::char_traits<char16_t>::find(item.utf16(), static_cast<size_t>(item.size()), u',') != nullptr)
        return itemDaLista(lista, item);
    if (!m_listaPronta || m_listaSeparada.constData() != lista.constData() || m_listaSeparada.size() != lista.size()) {
        m_itensLista.clear();
        const QStringView texto(lista);
        qsizetype inicio = 0;
        for (;;) {
            const qsizetype virgula = texto.indexOf(QLatin1Char(','), inicio);
            m_itensLista.push_back(texto.mid(inicio, (virgula < 0 ? texto.size() : virgula) - inicio).toString());
            if (virgula < 0)
                break;
            inicio = virgula + 1;
        }
        std::sort(m_itensLista.begin(), m_itensLista.end(), MenorItem());
        m_listaSeparada = lista;
        m_listaPronta = true;
    }
    return std::binary_search(m_itensLista.begin(), m_itensLista.end(), item, MenorItem());
}

void TExpFz_Rin::avaliar(TValor &value)
{
    bool vazia = false;
    const bool achou = naLista(vazia);
    defineLogico(value, !vazia && achou);
}

void TExpFz_Rni::avaliar(TValor &value)
{
    bool vazia = false;
    const bool achou = naLista(vazia);
    defineLogico(value, vazia || !achou);
}

// --- Arithmetic ------------------------------------------------------------------------------

namespace {

enum class Operacao { soma, subtracao, produto, divisao };

// The result of an operation: its number, written with 2 decimals when not 0; "0" when either
// operand has a text; otherwise the left operand's (empty) text.
void textoDoNumero(TValor &value, long double n, const TValor &esquerdo, const TValor &direito)
{
    value.ValueN = n;
    if (n != 0)
        value.ValueS.defineNumero(n, 2);
    else if (!esquerdo.ValueS.isEmpty() || !direito.ValueS.isEmpty())
        value.ValueS = QStringLiteral("0");
    else
        value.ValueS = esquerdo.ValueS;
    value.Tipo = QLatin1Char('N');
}

// The left value with the right text after its own. Two texts that are not empty are written
// into the node's own storage.
void junta(TValor &value, const TValor &esquerdo, const TValor &direito, TTextoAlternado &pJuncao)
{
    const QString &e = esquerdo.ValueS.texto();
    const QString &d = direito.ValueS.texto();
    if (e.isEmpty() || d.isEmpty()) {
        value = esquerdo;
        value.ValueS += d;
    } else {
        // The operands are other nodes' values, never the storage written.
        char16_t *texto = value.ValueS.paraEscrever(e.size() + d.size(), pJuncao);
        std::char_traits<char16_t>::copy(texto, QStringView(e).utf16(), static_cast<size_t>(e.size()));
        std::char_traits<char16_t>::copy(texto + e.size(), QStringView(d).utf16(), static_cast<size_t>(d.size()));
        value.ValueN = esquerdo.ValueN;
    }
    value.Tipo = QLatin1Char('C');
}

// The operation over the operands' values; a sum with a text joins the texts (pJuncao).
void calculaAritmetica(const TExpFzs &lista, Operacao op, TValor &value, const TValor &esquerdo,
                       const TValor &direito, TTextoAlternado *pJuncao)
{
    long double n = 0;
    switch (op) {
    case Operacao::soma:
        if (esquerdo.Tipo == QLatin1Char('C') || direito.Tipo == QLatin1Char('C')) {
            junta(value, esquerdo, direito, *pJuncao);
            return;
        }
        n = esquerdo.ValueN + direito.ValueN;
        break;
    case Operacao::subtracao: n = esquerdo.ValueN - direito.ValueN; break;
    case Operacao::produto: n = esquerdo.ValueN * direito.ValueN; break;
    case Operacao::divisao:
        n = direito.ValueN == 0 ? 0 : arredondaDivisao(lista, esquerdo.ValueN / direito.ValueN);
        break;
    }
    textoDoNumero(value, n, esquerdo, direito);
}

void avaliaAritmetica(const TExpFz_OpBinaria &no, Operacao op, TValor &value, TTextoAlternado *pJuncao = nullptr)
{
    const TValor &esquerdo = no.fOwner->getItem(no.fLeftOperand)->valorAtual();
    const TValor &direito = no.fOwner->getItem(no.fRightOperand)->valorAtual();
    calculaAritmetica(*no.fOwner, op, value, esquerdo, direito, pJuncao);
}

} // namespace

void TExpFz_Eads::avaliar(TValor &value)
{
    junta(value, fOwner->getItem(fLeftOperand)->valorAtual(), fOwner->getItem(fRightOperand)->valorAtual(), m_juncao);
}

void TExpFz_Eadn::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::soma, value, &m_juncao); }
void TExpFz_Esb::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::subtracao, value); }
void TExpFz_Tmu::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::produto, value); }
void TExpFz_Tdv::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::divisao, value); }

// --- The evaluation by node kinds ------------------------------------------------------------

namespace {

// The kinds TProgramaFz computes itself; tpNo: the node computes its value, and its operands with
// it. A factor stays with its node: the messages its expression records must come before it looks
// at their count; so does $, whose node reads its two operands in an order of the compiler's.
enum TipoPrograma : std::uint8_t {
    tpNo,
    tpCampo,
    tpNot,
    tpAnd,
    tpOr,
    tpReq,
    tpRne,
    tpRgt,
    tpRlt,
    tpRge,
    tpRle,
    tpDoisOperandos, // both operands, left then right, then the node (IN, NOT IN)
    tpEadn,
    tpEsb,
    tpTmu,
    tpTdv,
    tpIif,
    tpCase,
    tpSubstr,
    tpUnario, // the one operand, then the node (ISNULL ... TRIM)
    tpTolerancia,
    tpPrecisao,
};

std::uint8_t tipoPrograma(int pCodigo)
{
    switch (pCodigo) {
    case 3: return tpNot;
    case 5: return tpOr;
    case 6: return tpAnd;
    case 8: return tpReq;
    case 9: return tpRgt;
    case 10: return tpRlt;
    case 11: return tpRge;
    case 12: return tpRle;
    case 13: return tpRne;
    case 14:
    case 15: return tpDoisOperandos;
    case 18: return tpEadn;
    case 19: return tpEsb;
    case 21: return tpTmu;
    case 22: return tpTdv;
    case 24: return tpCampo;
    case 35: return tpIif;
    case 36: return tpCase;
    case 39: return tpSubstr;
    case 49: return tpTolerancia;
    case 64: return tpPrecisao;
    default: return pCodigo >= 51 && pCodigo <= 60 ? tpUnario : tpNo;
    }
}

} // namespace

void TProgramaFz::preparaTipos(TExpFzs &l)
{
    l.m_tiposPrograma.clear();
    for (const auto &no : l.m_lista)
        l.m_tiposPrograma.push_back(tipoPrograma(no->codigo()));
}

const TValor &TProgramaFz::calcula(TExpFzs &l, TExpFz *no, int i)
{
    TValor &v = no->fValor;
    const std::uint8_t tipo = l.m_tiposPrograma[static_cast<size_t>(i)];
    if (tipo == tpNo)
        return no->valorAtual();
    // What each kind's avaliar does, with the operands computed here; a failed evaluation leaves no
    // value cached, as valorAtual leaves none.
    try {
        switch (tipo) {
        case tpCampo: {
            const auto *c = static_cast<const TExpFz_Fator_RegCmp *>(no);
            leValorCampo(&l, c->fCmp_Ind, v, c->fTextoAdiado);
            break;
        }
        case tpNot: {
            const TValor &o = valor(l, static_cast<const TExpFz_OpUnaria *>(no)->fIndOperand);
            defineLogico(v, !o.ValueS.ehCaractere(u'T'));
            v.Tipo = o.Tipo;
            v.ValueN = o.ValueN;
            break;
        }
        case tpAnd:
        case tpOr: {
            const auto *b = static_cast<const TExpFz_OpBinaria *>(no);
            const TValor &e = valor(l, b->fLeftOperand);
            v = e.ValueS.ehCaractere(tipo == tpAnd ? u'T' : u'F') ? valor(l, b->fRightOperand) : e;
            break;
        }
        case tpReq:
        case tpRne:
        case tpRgt:
        case tpRlt:
        case tpRge:
        case tpRle: {
            static constexpr Relacao kRelacoes[] = {Relacao::eq, Relacao::ne, Relacao::gt,
                                                    Relacao::lt, Relacao::ge, Relacao::le};
            const auto *b = static_cast<const TExpFz_OpBinaria *>(no);
            const TValor &e = valor(l, b->fLeftOperand);
            const TValor &d = valor(l, b->fRightOperand);
            defineLogico(v, relacao(l, kRelacoes[tipo - tpReq], e, d));
            break;
        }
        case tpDoisOperandos: {
            const auto *b = static_cast<const TExpFz_OpBinaria *>(no);
            valor(l, b->fLeftOperand);
            valor(l, b->fRightOperand);
            no->avaliar(v);
            break;
        }
        case tpEadn:
        case tpEsb:
        case tpTmu:
        case tpTdv: {
            const auto *b = static_cast<const TExpFz_OpBinaria *>(no);
            const TValor &e = valor(l, b->fLeftOperand);
            const TValor &d = valor(l, b->fRightOperand);
            if (tipo == tpEadn && (e.Tipo == QLatin1Char('C') || d.Tipo == QLatin1Char('C'))) {
                no->avaliar(v); // the join writes into the node's own storage
                break;
            }
            static constexpr Operacao kOperacoes[] = {Operacao::soma, Operacao::subtracao, Operacao::produto,
                                                      Operacao::divisao};
            calculaAritmetica(l, kOperacoes[tipo - tpEadn], v, e, d, nullptr);
            break;
        }
        case tpIif: {
            const auto *f = static_cast<const TExpFz_Fator_Iif *>(no);
            const bool verdade = valor(l, f->fExpCondicao).ValueS.ehVerdade();
            v = valor(l, verdade ? f->fExpVerdadeiro : f->fExpFalso);
            textoDeCampo(l, v);
            break;
        }
        case tpCase: {
            const auto *f = static_cast<const TExpFz_Fator_Case *>(no);
            Restaura<int> caso(l.fIndCondicaoCase, l.fIndCondicaoCase);
            bool escolhido = false;
            for (int k = 0; k < f->fCondicoes.Count() && !escolhido; ++k) {
                bool verdade = false;
                {
                    Restaura<bool> semMensagens(l.fRegistraMensagens, false);
                    verdade = valor(l, f->fCondicoes.getItem(k)).ValueS.ehVerdade();
                }
                if (verdade) {
                    l.fIndCondicaoCase = f->fCondicoes.getItem(k);
                    v = valor(l, f->fExpressoes.getItem(k));
                    textoDeCampo(l, v);
                    escolhido = true;
                }
            }
            if (escolhido)
                break;
            if (f->fExpElse == -1) {
                defineLogico(v, false);
                break;
            }
            l.fIndCondicaoCase = -1;
            v = valor(l, f->fExpElse);
            textoDeCampo(l, v);
            break;
        }
        case tpSubstr:
            valor(l, static_cast<const TExpFz_Fator_Substr *>(no)->fIndExp);
            no->avaliar(v);
            break;
        case tpUnario:
            valor(l, static_cast<const TExpFz_OpUnaria *>(no)->fIndOperand);
            no->avaliar(v);
            break;
        case tpTolerancia: {
            const auto *t = static_cast<const TExpFz_Fator_Tolerance *>(no);
            {
                Restaura<double> minima(l.fToleranciaMinima, t->fTolMin);
                Restaura<double> maxima(l.fToleranciaMaxima, t->fTolMax);
                v = valor(l, t->fIndExp);
            }
            v.Tipo = QLatin1Char('C');
            break;
        }
        case tpPrecisao: {
            const auto *p = static_cast<const TExpFz_Fator_Precision *>(no);
            Restaura<double> precisao(l.fPrecisao, p->fPrecisao);
            v = valor(l, p->fIndExp);
            break;
        }
        default: no->avaliar(v); break;
        }
    } catch (...) {
        v.Tipo = QChar();
        throw;
    }
    return v;
}

} // namespace tavir
