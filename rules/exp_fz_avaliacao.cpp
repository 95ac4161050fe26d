// Evaluation of compiled expressions: the list's execute, the field look-ups, the value of a
// field, and the logical, relational and arithmetic operators.

#include "rules/exp_fzs.h"

#include "layout/campo_zet.h"
#include "layout/contexto_zet.h"
#include "layout/registro_zet.h"
#include "rules/avaliacao_p.h"
#include "rules/exp_fz_avaliacao_p.h"
#include "rules/modo_arredondamento.h"
#include "rules/rt_contexto.h"
#include "rules/servicos_validador.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#include <QCollator>
#include <QLocale>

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
    if (QString::compare(a, b, Qt::CaseInsensitive) == 0)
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

enum class Relacao { eq, ne, gt, lt, ge, le };

} // namespace

// --- Shared operations of the nodes -----------------------------------------------------------

TContextoZET *TExpFz::obtemContexto() const { return fOwner ? fOwner->Contexto() : nullptr; }

TServicosValidador *TExpFz::obtemValidador() const
{
    const TContextoZET *ctx = obtemContexto();
    return ctx ? ctx->ServicosValidador : nullptr;
}

void TExpFz::obtemValorCampo(int pIndiceCampo, TValor &value) const
{
    const TCampoZET *campo = fOwner->getCampo(pIndiceCampo);
    const TrtCampo &rt = gemeo(*campo);
    const QString &texto = rt.Valor();
    value.Tipo = campo->Tipo;
    value.ValueS.clear();
    value.ValueN = 0;
    if (campo->Tipo != QLatin1Char('C')) {
        if (!texto.isEmpty()) {
            value.ValueN = rt.NumeroDoValor();
            value.ValueS = texto;
        }
    } else {
        value.ValueS = texto;
    }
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

TValor TExpFzs::execute(int pIndExp, TCampoZET *pCampo, TRegra *pRegra)
{
    const TServicosValidador *v = m_owner ? m_owner->ServicosValidador : nullptr;
    m_procGetCampo = v && v->ContextoOutroArquivo() ? &TExpFzs::getCampoOutroArquivo : &TExpFzs::getCampoContexto;
    m_mensagensErro.clear();
    m_regrasErro.clear();
    fIndCondicaoCase = -1;
    fToleranciaMinima = 0;
    fToleranciaMaxima = 0;
    fRegistraMensagens = true;
    fCampo = pCampo;
    fRegra = pRegra;
    TValor resultado;
    getItem(pIndExp)->obtemValor(resultado);
    return resultado;
}

// --- Field reference -------------------------------------------------------------------------

void TExpFz_Fator_RegCmp::avaliar(TValor &value) { obtemValorCampo(fCmp_Ind, value); }

// --- Logical operators -----------------------------------------------------------------------

void TExpFz_NOT::avaliar(TValor &value)
{
    fOwner->getItem(fIndOperand)->obtemValor(value);
    value.ValueS = value.ValueS == QLatin1String("T") ? QStringLiteral("F") : QStringLiteral("T");
}

void TExpFz_AND::avaliar(TValor &value)
{
    fOwner->getItem(fLeftOperand)->obtemValor(value);
    if (value.ValueS == QLatin1String("T"))
        fOwner->getItem(fRightOperand)->obtemValor(value);
}

void TExpFz_OR::avaliar(TValor &value)
{
    fOwner->getItem(fLeftOperand)->obtemValor(value);
    if (value.ValueS == QLatin1String("F"))
        fOwner->getItem(fRightOperand)->obtemValor(value);
}

// --- Relations -------------------------------------------------------------------------------

namespace {

int comparaNumeros(const TExpFzs &lista, long double a, long double b)
{
    const long double precisao = lista.fPrecisao;
    if (a - b >= precisao)
        return 1;
    if (b - a >= precisao)
        return -1;
    return 0;
}

int comparaDatas(const TExpFzs &lista, const TValor &e, const TValor &d, Relacao r)
{
    const bool eVazia = textoVazio(e.ValueS);
    const bool dVazia = textoVazio(d.ValueS);
    if (eVazia && dVazia)
        return 0;
    if (eVazia || dVazia)
        return r == Relacao::lt ? 1 : -1;
    return comparaNumeros(lista, numeroDaData(e.ValueS), numeroDaData(d.ValueS));
}

void harmonizaTipos(TValor &e, TValor &d)
{
    if (e.Tipo == QLatin1Char('C')) {
        long double v = 0;
        e.ValueN = tentaTextoParaFloat(e.ValueS, v) ? v : 0;
        e.Tipo = QLatin1Char('N');
    } else if (e.Tipo == QLatin1Char('D')) {
        e.ValueN = numeroParcial(e.ValueS);
        d.ValueN = numeroParcial(d.ValueS);
    } else {
        d.ValueN = numeroParcial(d.ValueS);
    }
}

bool relacao(const TExpFzs &lista, Relacao r, TValor &e, TValor &d)
{
    if (e.Tipo != d.Tipo)
        harmonizaTipos(e, d);
    if (e.Tipo == QLatin1Char('C')) {
        switch (r) {
        case Relacao::eq: return comparaTextoSemCaixa(e.ValueS, d.ValueS) == 0;
        case Relacao::ne: return comparaTextoSemCaixa(e.ValueS, d.ValueS) != 0;
        case Relacao::ge: return comparaTextoSemCaixa(e.ValueS, d.ValueS) >= 0;
        case Relacao::le: return comparaTextoSemCaixa(e.ValueS, d.ValueS) <= 0;
        case Relacao::gt: return QString::compare(e.ValueS, d.ValueS) > 0;
        case Relacao::lt: return QString::compare(e.ValueS, d.ValueS) < 0;
        }
    }
    if (e.Tipo == QLatin1Char('N')) {
        const int c = comparaNumeros(lista, e.ValueN, d.ValueN);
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
        const long double abaixo = d.ValueN - lista.fToleranciaMinima;
        const long double acima = d.ValueN + lista.fToleranciaMaxima;
        switch (r) {
        case Relacao::eq: return comparaNumeros(lista, e.ValueN, abaixo) >= 0 && comparaNumeros(lista, e.ValueN, acima) <= 0;
        case Relacao::ge: return comparaNumeros(lista, e.ValueN, abaixo) >= 0;
        case Relacao::le: return comparaNumeros(lista, e.ValueN, acima) <= 0;
        default: return false;
        }
    }
    switch (r) {
    case Relacao::eq: return comparaNumeros(lista, e.ValueN, d.ValueN) == 0;
    case Relacao::ne: return comparaNumeros(lista, e.ValueN, d.ValueN) != 0;
    case Relacao::gt: return comparaDatas(lista, e, d, r) > 0;
    case Relacao::lt: return comparaDatas(lista, e, d, r) < 0;
    case Relacao::ge: return comparaDatas(lista, e, d, r) >= 0;
    case Relacao::le: return comparaDatas(lista, e, d, r) <= 0;
    }
    return false;
}

void avaliaRelacao(TExpFz_R &no, Relacao r, TValor &value)
{
    no.fOwner->getItem(no.fLeftOperand)->obtemValor(no.fvleft);
    no.fOwner->getItem(no.fRightOperand)->obtemValor(no.fvright);
    value = valorLogico(relacao(*no.fOwner, r, no.fvleft, no.fvright));
}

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

bool naLista(TExpFz_R &no)
{
    no.fOwner->getItem(no.fLeftOperand)->obtemValor(no.fvleft);
    no.fOwner->getItem(no.fRightOperand)->obtemValor(no.fvright);
    return itemDaLista(no.fvright.ValueS.texto(), no.fvleft.ValueS.texto());
}

} // namespace

void TExpFz_Req::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::eq, value); }
void TExpFz_Rne::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::ne, value); }
void TExpFz_Rgt::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::gt, value); }
void TExpFz_Rlt::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::lt, value); }
void TExpFz_Rge::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::ge, value); }
void TExpFz_Rle::avaliar(TValor &value) { avaliaRelacao(*this, Relacao::le, value); }

void TExpFz_Rin::avaliar(TValor &value)
{
    const bool achou = naLista(*this);
    value = valorLogico(!fvleft.ValueS.isEmpty() && achou);
}

void TExpFz_Rni::avaliar(TValor &value)
{
    const bool achou = naLista(*this);
    value = valorLogico(fvleft.ValueS.isEmpty() || !achou);
}

// --- Arithmetic ------------------------------------------------------------------------------

namespace {

enum class Operacao { soma, subtracao, produto, divisao };

void textoDoNumero(TValor &value, const TValor &esquerdo, const TValor &direito)
{
    if (value.ValueN != 0)
        value.ValueS.defineNumero(value.ValueN, 2);
    else if (!esquerdo.ValueS.isEmpty() || !direito.ValueS.isEmpty())
        value.ValueS = QStringLiteral("0");
    value.Tipo = QLatin1Char('N');
}

void junta(TValor &value, const TValor &direito)
{
    value.ValueS += direito.ValueS;
    value.Tipo = QLatin1Char('C');
}

void avaliaAritmetica(const TExpFz_OpBinaria &no, Operacao op, TValor &value)
{
    no.fOwner->getItem(no.fLeftOperand)->obtemValor(value);
    const TValor esquerdo = value;
    TValor direito;
    no.fOwner->getItem(no.fRightOperand)->obtemValor(direito);
    switch (op) {
    case Operacao::soma:
        if (esquerdo.Tipo == QLatin1Char('C') || direito.Tipo == QLatin1Char('C')) {
            junta(value, direito);
            return;
        }
        value.ValueN = esquerdo.ValueN + direito.ValueN;
        break;
    case Operacao::subtracao: value.ValueN = esquerdo.ValueN - direito.ValueN; break;
    case Operacao::produto: value.ValueN = esquerdo.ValueN * direito.ValueN; break;
    case Operacao::divisao:
        value.ValueN = direito.ValueN == 0 ? 0 : arredondaDivisao(*no.fOwner, esquerdo.ValueN / direito.ValueN);
        break;
    }
    textoDoNumero(value, esquerdo, direito);
}

} // namespace

void TExpFz_Eads::avaliar(TValor &value)
{
    fOwner->getItem(fLeftOperand)->obtemValor(value);
    TValor direito;
    fOwner->getItem(fRightOperand)->obtemValor(direito);
    junta(value, direito);
}

void TExpFz_Eadn::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::soma, value); }
void TExpFz_Esb::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::subtracao, value); }
void TExpFz_Tmu::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::produto, value); }
void TExpFz_Tdv::avaliar(TValor &value) { avaliaAritmetica(*this, Operacao::divisao, value); }

} // namespace tavir
