// The checks of the fields of one line: presence, format, size, listed values and reference
// tables; the field functions (check digits, value lists, sums, key tables, rules, grouping
// functions, check against another field's list); rules; record keys.

#include "rules/validador_zet.h"

#include "layout/campo_zet.h"
#include "layout/condicao.h"
#include "layout/contexto_zet.h"
#include "layout/funcao_agrupador.h"
#include "layout/funcao_campo_zet.h"
#include "layout/layout_error.h"
#include "layout/registro_zet.h"
#include "layout/tabela_referencia.h"
#include "platform/text/win1252.h"
#include "rules/exp_fz_funcoes.h"
#include "rules/hash_texto.h"
#include "rules/inscricao_estadual.h"
#include "rules/rt_contexto.h"
#include "rules/rt_valores_agrupador.h"
#include "rules/validador_zet_p.h"
#include "rules/validator_utils.h"
#include "util/text_routines.h"

#if defined(__SSE2__) && defined(__x86_64__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <bit>
#include <cfenv>
#include <cstring>
#include <limits>

namespace tavir {

using internal::VerificacaoCampo;

namespace {

bool ehDigito(QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); }

constexpr quint64 kCadaByte = 0x0101010101010101ULL;

// The words of bytes below are read with the first byte in the lowest.
static_assert(std::endian::native == std::endian::little);

// The eight bytes at p as one word, the first in the lowest byte.
[[gnu::always_inline]] inline quint64 palavra(const unsigned char *p)
{
    quint64 w;
    std::memcpy(&w, p, 8);
    return w;
}

// The byte of the lowest bit set of w, which is not 0 (std::countr_zero also tells 0 apart).
[[gnu::always_inline]] inline int primeiroByte(quint64 w) { return __builtin_ctzll(w) / 8; }

// The integer of pTam digits at pIni of the n units at v; -1 when a unit is no digit. The units are
// a text's (char16_t) or the Windows-1252 bytes of one (unsigned char): a byte is an ASCII digit
// exactly when the character it decodes to is that digit.
template <typename Unidade>
int numero(const Unidade *v, qsizetype n, qsizetype pIni, qsizetype pTam)
{
    if (pIni + pTam > n)
        return -1;
    int r = 0;
    for (qsizetype i = pIni; i < pIni + pTam; ++i) {
        const unsigned d = static_cast<unsigned>(v[i]) - u'0';
        if (d > 9)
            return -1;
        r = r * 10 + static_cast<int>(d);
    }
    return r;
}

bool anoBissexto(int ano) { return (ano % 4 == 0 && ano % 100 != 0) || ano % 400 == 0; }

int diasDoMes(int mes, int ano)
{
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return mes == 2 && anoBissexto(ano) ? 29 : dias[mes - 1];
}

bool mesValido(int mes) { return mes >= 1 && mes <= 12; }
bool anoValido(int ano) { return ano >= 1 && ano <= 9999; }

bool dataValida(int dia, int mes, int ano)
{
    return anoValido(ano) && mesValido(mes) && dia >= 1 && dia <= diasDoMes(mes, ano);
}

bool formatoNumericoValido(QStringView v, int pDecimal, int pDecimalFormato)
{
    qsizetype virgula = -1;
    for (qsizetype i = 0; i < v.size(); ++i) {
        const QChar c = v[i];
        if (c == QLatin1Char(',')) {
            if (virgula >= 0 || i == 0)
                return false;
            virgula = i;
        } else if (!ehDigito(c)) {
            return false;
        }
    }
    if (pDecimal == 0 && virgula >= 0)
        return false;
    if (pDecimalFormato > 0 && v != QLatin1String("0")) {
        const qsizetype casas = virgula < 0 ? 0 : v.size() - virgula - 1;
        // a mask of one decimal accepts one; otherwise two up to the mask's decimals
        if (casas < std::min(2, pDecimalFormato) || casas > pDecimalFormato)
            return false;
    }
    return true;
}

bool formatoTextoValido(QStringView v)
{
    for (QChar c : v) {
        const char16_t u = c.unicode();
        if (u != u'\t' && (u < 0x20 || u > 0xFF) && u != 0x2013)
            return false;
    }
    return true;
}

// The date and time formats over the n units at v (see numero).
template <typename Unidade>
bool formatoDataValido(const Unidade *v, qsizetype n, const QString &pFormato)
{
    switch (n) {
    case 2:
        return pFormato == QLatin1String("MM") && mesValido(numero(v, n, 0, 2));
    case 4:
        return pFormato == QLatin1String("YYYY") && anoValido(numero(v, n, 0, 4));
    case 6:
        if (pFormato == QLatin1String("YYYYMM"))
            return anoValido(numero(v, n, 0, 4)) && mesValido(numero(v, n, 4, 2));
        if (pFormato == QLatin1String("MMYYYY"))
            return mesValido(numero(v, n, 0, 2)) && anoValido(numero(v, n, 2, 4));
        return false;
    case 8:
        if (pFormato == QLatin1String("DDMMYYYY"))
            return dataValida(numero(v, n, 0, 2), numero(v, n, 2, 2), numero(v, n, 4, 4));
        return dataValida(numero(v, n, 6, 2), numero(v, n, 4, 2), numero(v, n, 0, 4));
    default:
        return false;
    }
}

template <typename Unidade>
bool formatoHoraValido(const Unidade *v, qsizetype n)
{
    const int h = numero(v, n, 0, 2);
    const int m = numero(v, n, 2, 2);
    const int s = numero(v, n, 4, 2);
    return h >= 0 && h <= 23 && m >= 0 && m <= 60 && s >= 0 && s <= 60;
}

// formatoDataValido with the format told apart once per run.
template <typename Unidade>
bool formatoDataValido(const Unidade *v, qsizetype n, internal::FormaData pForma)
{
    using internal::FormaData;
    switch (n) {
    case 2:
        return pForma == FormaData::MM && mesValido(numero(v, n, 0, 2));
    case 4:
        return pForma == FormaData::YYYY && anoValido(numero(v, n, 0, 4));
    case 6:
        if (pForma == FormaData::YYYYMM)
            return anoValido(numero(v, n, 0, 4)) && mesValido(numero(v, n, 4, 2));
        if (pForma == FormaData::MMYYYY)
            return mesValido(numero(v, n, 0, 2)) && anoValido(numero(v, n, 2, 4));
        return false;
    case 8:
        if (pForma == FormaData::DDMMYYYY)
            return dataValida(numero(v, n, 0, 2), numero(v, n, 2, 2), numero(v, n, 4, 4));
        return dataValida(numero(v, n, 6, 2), numero(v, n, 4, 2), numero(v, n, 0, 4));
    default:
        return false;
    }
}

const char16_t *unidades(QStringView v) { return reinterpret_cast<const char16_t *>(v.utf16()); }

bool formatoDataValido(QStringView v, const QString &pFormato) { return formatoDataValido(unidades(v), v.size(), pFormato); }

bool formatoHoraValido(QStringView v) { return formatoHoraValido(unidades(v), v.size()); }

// "|" + valor + "|" occurs in the list of valid values, without building that text.
bool constaNaLista(const QString &pLista, const QString &pValor)
{
    const QChar barra = QLatin1Char('|');
    const qsizetype n = pValor.size();
    if (!pValor.contains(barra)) {
        // A value without a bar can only be one whole item: each bar followed, n units later, by
        // another is compared with it.
        const QChar *l = pLista.constData();
        const QChar *v = pValor.constData();
        const qsizetype fim = pLista.size() - n - 1;
        for (qsizetype q = 0; q < fim; ++q)
            if (l[q] == barra && l[q + n + 1] == barra && std::equal(v, v + n, l + q + 1))
                return true;
        return false;
    }
    qsizetype p = 0;
    while ((p = pLista.indexOf(pValor, p)) >= 0) {
        const qsizetype fim = p + pValor.size();
        if (p > 0 && pLista.at(p - 1) == barra && fim < pLista.size() && pLista.at(fim) == barra)
            return true;
        ++p;
    }
    return false;
}

// QString::contains for the few letters of a rule's kinds, without the call.
bool contem(const QString &pTexto, QChar c) { return std::find(pTexto.cbegin(), pTexto.cend(), c) != pTexto.cend(); }

// The kinds of check digit that are verified (and can fail); any other passes without a word.
bool temDigitoVerificado(TTipoDigitoCampoZET pTipo)
{
    return pTipo == TTipoDigitoCampoZET::tdcsCNPJ || pTipo == TTipoDigitoCampoZET::tdcsCPF ||
           pTipo == TTipoDigitoCampoZET::tdcsCRC || pTipo == TTipoDigitoCampoZET::tdcsIE;
}

// The letters of the rule and of the application searched again, and kept.
[[gnu::noinline]] const TRegra::TAplicacao &reaplicacao(const TRegra &pRegra, const TDadosAplicacao &pDados)
{
    TRegra::TAplicacao &a = pRegra.Aplicacao;
    a.LetrasTipo = pRegra.TipoValidacao;
    a.LetrasPerfil = pRegra.PerfilValidacao;
    a.LetrasObrigatoriedade = pRegra.Obrigatoriedade;
    a.TipoValidacao = pDados.TipoValidacao;
    a.PerfilValidacao = pDados.PerfilValidacao;
    a.Obrigatoriedade = pDados.Obrigatoriedade;
    a.Roda =
        contem(pRegra.TipoValidacao, pDados.TipoValidacao) && contem(pRegra.PerfilValidacao, pDados.PerfilValidacao);
    a.Executa = a.Roda && contem(pRegra.Obrigatoriedade, pDados.Obrigatoriedade);
    a.Pronta = true;
    return a;
}

// Whether the rule runs for the application's letters, searched only when they or the rule's
// letters changed since the last line.
inline const TRegra::TAplicacao &aplicacao(const TRegra &pRegra, const TDadosAplicacao &pDados)
{
    const TRegra::TAplicacao &a = pRegra.Aplicacao;
    if (a.Pronta && a.TipoValidacao == pDados.TipoValidacao && a.PerfilValidacao == pDados.PerfilValidacao &&
        a.Obrigatoriedade == pDados.Obrigatoriedade && mesmoTexto(a.LetrasTipo, pRegra.TipoValidacao) &&
        mesmoTexto(a.LetrasPerfil, pRegra.PerfilValidacao) &&
        mesmoTexto(a.LetrasObrigatoriedade, pRegra.Obrigatoriedade))
        return a;
    return reaplicacao(pRegra, pDados);
}

// A run of pTam equal digits.
bool repeticao(const QString &v, int pTam)
{
    if (v.size() != pTam || !ehDigito(v.at(0)))
        return false;
    for (QChar c : v)
        if (c != v.at(0))
            return false;
    return true;
}

// The key of a value in a value list.
QString chaveLista(const TCampoZET &pCampo, const QString &pValor)
{
    if (pCampo.Tipo == QLatin1Char('D'))
        return pValor.size() == 6 ? pValor.mid(2, 4) + pValor.left(2) : pValor;
    if (pCampo.Tipo == QLatin1Char('C'))
        return pValor.trimmed();
    return tiraZerosEsquerda(pValor);
}

// The text of an expression value.
QString textoValor(const TValor &v)
{
    if (v.Tipo == QLatin1Char('N') && v.ValueS.isEmpty())
        return floatParaTexto(v.ValueN);
    return v.ValueS;
}

} // namespace

namespace internal {

bool regraAplicavel(const TRegra &pRegra, const TDadosAplicacao &pDados)
{
    return aplicacao(pRegra, pDados).Executa;
}

bool formatoValido(QChar pTipoFormato, const QString &pFormato, int pDecimal, int pDecimalFormato,
                   const QString &pValor, bool pLeituraCapsula)
{
    switch (pTipoFormato.unicode()) {
    case u'9':
        return formatoNumericoValido(pValor, pDecimal, pDecimalFormato);
    case u'C':
        return pLeituraCapsula || formatoTextoValido(pValor);
    case u'D':
        return formatoDataValido(pValor, pFormato);
    case u'T':
        return formatoHoraValido(pValor);
    default:
        return true;
    }
}

} // namespace internal

namespace internal {

namespace {

// The Windows-1252 bytes from 80 to 9F (hex) whose character the free-text format allows: the
// undefined 81, 8D, 8F, 90 and 9D decode to the C1 control of the same code, at or below FF, and
// 96 to the en dash. The others decode to characters above FF that it refuses.
constexpr quint32 kAltosDeTexto = (1u << 0x01) | (1u << 0x0D) | (1u << 0x0F) | (1u << 0x10) | (1u << 0x1D) |
                                  (1u << 0x16);

// The free-text format allows the character of a byte: the tab, 20 to 7F, A0 to FF (each its own
// character) and those of kAltosDeTexto.
constexpr bool byteDeTexto(unsigned char b)
{
    if (b < 0x20)
        return b == '\t';
    if (b < 0x80 || b >= 0xA0)
        return true;
    return (kAltosDeTexto >> (b - 0x80)) & 1u;
}

// The top bit of each byte of w that is no ASCII digit. The digits become 0 to 9 by the xor, and
// a byte of 10 or more below 80 (hex) gets its top bit from the addition; the low seven bits are
// added alone, so that nothing carries into the next byte.
[[gnu::always_inline]] inline quint64 naoDigitos(quint64 w)
{
    const quint64 x = w ^ (0x30 * kCadaByte);
    return (((x & (0x7F * kCadaByte)) + 0x76 * kCadaByte) | x) & (0x80 * kCadaByte);
}

// Folds the bytes of w marked in pNaoDigitos, which start at the byte pInicio of the value, into
// the place of the comma found so far: false when one of them is no comma or a second comma.
[[gnu::always_inline]] inline bool acumulaVirgula(quint64 w, quint64 pNaoDigitos, qsizetype pInicio,
                                                  qsizetype &pVirgula)
{
    if (pNaoDigitos == 0)
        return true;
    const int k = primeiroByte(pNaoDigitos);
    if ((pNaoDigitos & (pNaoDigitos - 1)) != 0 || ((w >> (8 * k)) & 0xFF) != ',' || pVirgula >= 0)
        return false;
    pVirgula = pInicio + k;
    return true;
}

// internal::virgulaEntreDigitos: fewer than eight bytes in one word, more in words of eight, the
// last overlapping the one before. ComFolga: the bytes are a field value's (palavraAte8).
template <bool ComFolga = false>
[[gnu::always_inline]] inline qsizetype virgulaDosBytes(const unsigned char *p, qsizetype n)
{
    if (n < 8) {
        if (n == 0)
            return -1;
        // The zero byte past the n is no digit: the first byte that is none is that one, or a comma
        // after which that one is the next.
        const quint64 w = palavraAte8<ComFolga>(p, n);
        const quint64 marcas = naoDigitos(w);
        const int k = primeiroByte(marcas);
        if (k == n)
            return -1;
        if (((w >> (8 * k)) & 0xFF) != ',' || primeiroByte(marcas & (marcas - 1)) != n)
            return kNaoNumero;
        return k;
    }
    qsizetype virgula = -1;
    qsizetype i = 0;
    for (; i + 8 <= n; i += 8) {
        const quint64 w = palavra(p + i);
        if (!acumulaVirgula(w, naoDigitos(w), i, virgula))
            return kNaoNumero;
    }
    if (i < n) {
        // The last eight bytes, without those the words before read already.
        const quint64 w = palavra(p + n - 8);
        if (!acumulaVirgula(w, naoDigitos(w) & (~quint64(0) << (8 * (i - (n - 8)))), n - 8, virgula))
            return kNaoNumero;
    }
    return virgula;
}

// formatoValido of the field a check was prepared from, read from the n units at p: a text's
// UTF-16 units, or the Windows-1252 bytes of a text (one byte per character). The numeric, date
// and time formats look only for ASCII digits and the comma, which a byte is exactly when its
// character is; the free-text format asks what each byte decodes to. ComFolga: the bytes are a
// field value's (palavraAte8).
template <typename Unidade, bool ComFolga = false>
[[gnu::always_inline]] inline bool formatoPreparadoValido(const VerificacaoCampo &pVerificacao, const Unidade *p,
                                                           qsizetype n, bool pLeituraCapsula)
{
    const auto digito = [](Unidade c) { return static_cast<Unidade>(c - '0') <= 9; };
    // Most fields are numbers: their format is told apart first.
    if (pVerificacao.tipoFormato == u'9') {
        // Digits and at most one comma, not the first; as formatoNumericoValido.
        qsizetype virgula = -1;
        if constexpr (sizeof(Unidade) == 1) {
            virgula = virgulaDosBytes<ComFolga>(p, n);
            if (virgula == kNaoNumero || virgula == 0)
                return false;
        } else {
            qsizetype i = 0;
            while (i < n && digito(p[i]))
                ++i;
            if (i < n) {
                if (p[i] != ',' || i == 0)
                    return false;
                virgula = i++;
                while (i < n && digito(p[i]))
                    ++i;
                if (i < n)
                    return false;
            }
        }
        // The decimals a field allows, told apart once per run (see preparaVerificacao).
        if (virgula < 0)
            return pVerificacao.inteiroValido || (n == 1 && p[0] == '0');
        const qsizetype casas = n - virgula - 1;
        return casas >= pVerificacao.casasMinimas && casas <= pVerificacao.casasMaximas;
    }
    switch (pVerificacao.tipoFormato) {
    case u'C':
        if (pLeituraCapsula)
            return true;
        for (qsizetype i = 0; i < n; ++i) {
            if constexpr (sizeof(Unidade) == 1) {
                // Most bytes are 20 to 7F: only the others are looked at closer.
                if (static_cast<unsigned char>(p[i] - 0x20) >= 0x60 && !byteDeTexto(p[i]))
                    return false;
            } else {
                const char16_t u = p[i];
                if ((u < 0x20 || u > 0xFF) && u != u'\t' && u != 0x2013)
                    return false;
            }
        }
        return true;
    case u'D':
        return formatoDataValido(p, n, pVerificacao.formaData);
    case u'T':
        return formatoHoraValido(p, n);
    default:
        return true;
    }
}

[[gnu::always_inline]] inline bool formatoPreparadoValido(const VerificacaoCampo &pVerificacao, QStringView pValor,
                                                           bool pLeituraCapsula)
{
    return formatoPreparadoValido(pVerificacao, unidades(pValor), pValor.size(), pLeituraCapsula);
}

[[gnu::always_inline]] inline const unsigned char *bytes(QByteArrayView v)
{
    return reinterpret_cast<const unsigned char *>(v.data());
}

} // namespace

VerificacaoCampo preparaVerificacao(TCampoZET &pCampo)
{
    VerificacaoCampo v;
    v.campo = &pCampo;
    v.rt = pCampo.RefCampoRunTime;
    v.tipoFormato = pCampo.TipoFormato().unicode();
    v.obrigatorio = pCampo.Obrigatorio;
    v.temReferencia = !pCampo.Referencia.isEmpty();
    v.soFormatoETamanho = v.rt && v.rt->ValorPadraoIsNull() && !v.temReferencia;
    v.doProprioValor = v.rt && (!v.temReferencia || v.rt->ReferenciaDoProprioValor());
    // As formatoNumericoValido: a comma only with decimals; with a mask of decimals, a number other
    // than "0" has one decimal for a mask of one, otherwise two up to the mask's decimals.
    const int decimalFormato = pCampo.DecimalFormato();
    v.inteiroValido = decimalFormato <= 0;
    if (pCampo.Decimal == 0) {
        v.casasMinimas = std::numeric_limits<qsizetype>::max();
        v.casasMaximas = 0;
    } else if (decimalFormato > 0) {
        v.casasMinimas = std::min(2, decimalFormato);
        v.casasMaximas = decimalFormato;
    } else {
        v.casasMinimas = 0;
        v.casasMaximas = std::numeric_limits<qsizetype>::max();
    }
    if (pCampo.Tamanho > 0) {
        const int ajuste = pCampo.Tipo == QLatin1Char('N') && pCampo.Decimal > 0 ? 1 : 0;
        v.tamanhoMinimo = qsizetype(pCampo.Preenchido) + ajuste;
        v.tamanhoMaximo = qsizetype(pCampo.Tamanho) + ajuste;
    } else {
        v.tamanhoMinimo = 0;
        v.tamanhoMaximo = std::numeric_limits<qsizetype>::max();
    }
    static const std::pair<QLatin1String, FormaData> kFormas[] = {
        {QLatin1String("MM"), FormaData::MM},         {QLatin1String("YYYY"), FormaData::YYYY},
        {QLatin1String("YYYYMM"), FormaData::YYYYMM}, {QLatin1String("MMYYYY"), FormaData::MMYYYY},
        {QLatin1String("DDMMYYYY"), FormaData::DDMMYYYY}};
    for (const auto &[formato, forma] : kFormas)
        if (pCampo.Formato == formato)
            v.formaData = forma;
    const QString &lista = pCampo.ValorPadrao;
    for (qsizetype barra = lista.indexOf(QLatin1Char('|')); barra >= 0;) {
        const qsizetype proxima = lista.indexOf(QLatin1Char('|'), barra + 1);
        if (proxima < 0)
            break;
        v.itensValorPadrao.push_back(lista.mid(barra + 1, proxima - barra - 1));
        barra = proxima;
    }
    // A character Windows-1252 cannot write is the text of no byte: such an item equals no value
    // read from a file and has no byte form.
    for (const QString &item : v.itensValorPadrao)
        if (text::isWin1252(item))
            v.itensValorPadraoBytes.push_back(text::toWin1252(item));
    for (const QByteArray &item : v.itensValorPadraoBytes)
        if (item.size() >= 1 && item.size() <= 8)
            v.itensCurtosBytes.push_back({palavraCurta(bytes(item), item.size()), item.size()});
    return v;
}

bool constaNosItens(const VerificacaoCampo &pVerificacao, const QString &pValor)
{
    // An item has no bar, so a value equal to one has none either; a value with a bar may span
    // items, and the list is searched as text.
    for (const QString &item : pVerificacao.itensValorPadrao)
        if (item.size() == pValor.size() && std::equal(item.cbegin(), item.cend(), pValor.cbegin()))
            return true;
    return contem(pValor, QLatin1Char('|')) && constaNaLista(pVerificacao.campo->ValorPadrao, pValor);
}

namespace {

template <bool ComFolga = false>
[[gnu::always_inline]] inline bool consta(const VerificacaoCampo &pVerificacao, QByteArrayView pBytes)
{
    // Each byte decodes to one character and no two bytes to the same one: the text equals an item
    // exactly when the bytes equal the item's bytes; up to eight of them, as one word.
    const qsizetype n = pBytes.size();
    if (n >= 1 && n <= 8) {
        const quint64 w = palavraAte8<ComFolga>(bytes(pBytes), n);
        for (const VerificacaoCampo::ItemCurto &item : pVerificacao.itensCurtosBytes)
            if (item.palavra == w && item.tamanho == n)
                return true;
        return false;
    }
    // (An empty value may have no storage: memcmp is never given its null pointer.)
    for (const QByteArray &item : pVerificacao.itensValorPadraoBytes)
        if (item.size() == n && (n == 0 || std::memcmp(item.constData(), pBytes.data(), size_t(n)) == 0))
            return true;
    return false;
}

} // namespace

bool constaNosItensBytes(const VerificacaoCampo &pVerificacao, QByteArrayView pBytes)
{
    return consta(pVerificacao, pBytes);
}

qsizetype virgulaEntreDigitos(const unsigned char *p, qsizetype n) { return virgulaDosBytes(p, n); }

bool formatoCampoValido(const VerificacaoCampo &pVerificacao, QStringView pValor, bool pLeituraCapsula)
{
    return formatoPreparadoValido(pVerificacao, pValor, pLeituraCapsula);
}

bool formatoCampoValido(const VerificacaoCampo &pVerificacao, QByteArrayView pBytes, bool pLeituraCapsula)
{
    return formatoPreparadoValido(pVerificacao, bytes(pBytes), pBytes.size(), pLeituraCapsula);
}

namespace {

// The size check of campoSemCritica over a value of pTamanho characters: of units of its text, or
// of bytes of a value read from a file (Windows-1252 is one byte per character).
[[gnu::always_inline]] inline bool tamanhoValido(const VerificacaoCampo &pVerificacao, qsizetype pTamanho)
{
    return pTamanho >= pVerificacao.tamanhoMinimo && pTamanho <= pVerificacao.tamanhoMaximo;
}

// semCritica of a value that was not read from a file (a text the program gave: the record's id on
// every line, and few others), out of the loop over the fields.
[[gnu::noinline]] bool textoSemCritica(const VerificacaoCampo &pVerificacao, const TrtCampo *rt, bool pLeituraCapsula,
                                       bool pSoFormato)
{
    const QString &valor = rt->Valor();
    // The checks of the value alone let it through again: only the reference may say otherwise.
    if (!pVerificacao.textoAprovado.isEmpty() && mesmoTexto(valor, pVerificacao.textoAprovado))
        return pSoFormato || !pVerificacao.temReferencia || rt->valorNaTabRef();
    if (!formatoPreparadoValido(pVerificacao, valor, pLeituraCapsula))
        return false;
    if (pSoFormato)
        return true;
    if (!rt->ValorPadraoIsNull() && !constaNosItens(pVerificacao, valor))
        return false;
    if (!tamanhoValido(pVerificacao, valor.size()))
        return false;
    // Passed under the strictest flags, so under any. A storage the field alone holds may be
    // written in place: it is not kept, which would make the next write take another one.
    if (!pLeituraCapsula && !valor.isEmpty() && !valor.isDetached())
        pVerificacao.textoAprovado = valor;
    return !pVerificacao.temReferencia || rt->valorNaTabRef();
}

// True when validarEstruturaCampo would find nothing to say of the field; false when it must run
// to tell (and write the critiques).
[[gnu::always_inline]] inline bool semCritica(const VerificacaoCampo &pVerificacao, bool pLeituraCapsula,
                                              bool pSoFormato)
{
    const TrtCampo *rt = pVerificacao.rt;
    if (!rt)
        return true;
    if (rt->IsNull())
        return !pVerificacao.obrigatorio;
    if (!rt->TemBytesDoValor()) [[unlikely]]
        return textoSemCritica(pVerificacao, rt, pLeituraCapsula, pSoFormato);
    // Read from the bytes the text is (or would be) decoded from, one byte per character; only a
    // value with a bar in a list of values is searched in the list's text.
    const QByteArrayView b = rt->BytesDoValor();
    // A field whose checks read its own value alone (most: format and size) answers the same of
    // the same bytes. A column often holds the same few bytes line after line: those that passed
    // every check under the strictest flags pass again.
    if (pVerificacao.doProprioValor && b.size() >= 1 && b.size() <= 8) {
        const qsizetype n = b.size();
        const quint64 w = palavraComFolga(bytes(b), n);
        if (w == pVerificacao.palavraAprovada && n == pVerificacao.tamanhoAprovado)
            return true;
        if (!formatoPreparadoValido<unsigned char, true>(pVerificacao, bytes(b), n, pLeituraCapsula))
            return false;
        if (pSoFormato)
            return true;
        if (!pVerificacao.soFormatoETamanho) {
            if (!rt->ValorPadraoIsNull() && !consta<true>(pVerificacao, b) &&
                (!b.contains('|') || !constaNosItens(pVerificacao, rt->Valor())))
                return false;
            if (!tamanhoValido(pVerificacao, n))
                return false;
            if (pVerificacao.temReferencia && !rt->valorNaTabRef())
                return false;
        } else if (!tamanhoValido(pVerificacao, n)) {
            return false;
        }
        if (!pLeituraCapsula) {
            pVerificacao.palavraAprovada = w;
            pVerificacao.tamanhoAprovado = n;
        }
        return true;
    }
    if (!formatoPreparadoValido<unsigned char, true>(pVerificacao, bytes(b), b.size(), pLeituraCapsula))
        return false;
    if (pVerificacao.soFormatoETamanho)
        return pSoFormato || tamanhoValido(pVerificacao, b.size());
    if (pSoFormato)
        return true;
    if (!rt->ValorPadraoIsNull() && !consta<true>(pVerificacao, b) &&
        (!b.contains('|') || !constaNosItens(pVerificacao, rt->Valor())))
        return false;
    if (!tamanhoValido(pVerificacao, b.size()))
        return false;
    return !pVerificacao.temReferencia || rt->valorNaTabRef();
}

} // namespace

bool campoSemCritica(const VerificacaoCampo &pVerificacao, bool pLeituraCapsula, bool pSoFormato)
{
    return semCritica(pVerificacao, pLeituraCapsula, pSoFormato);
}

} // namespace internal

bool TValidadorZET::formatoValido(TCampoZET *pCampo, const QString &pValor) const
{
    return internal::formatoValido(pCampo->TipoFormato(), pCampo->Formato, pCampo->Decimal, pCampo->DecimalFormato(),
                                   pValor, m_contexto->DadosAplicacao().ExecutandoLeituraCapsula);
}

void TValidadorZET::preparaVerificacoesCampos()
{
    m_verificacoes.clear();
    m_camposComFuncao.clear();
    TRegistrosZET &regs = m_contexto->Registros();
    for (int i = 0; i < regs.Count(); ++i) {
        TRegistroZET *r = regs.getRegistro(i);
        const size_t ordem = static_cast<size_t>(r->Ordem());
        if (ordem >= m_verificacoes.size()) {
            m_verificacoes.resize(ordem + 1);
            m_camposComFuncao.resize(ordem + 1);
        }
        std::vector<VerificacaoCampo> &v = m_verificacoes[ordem];
        std::vector<int> &comFuncao = m_camposComFuncao[ordem];
        v.clear();
        comFuncao.clear();
        for (TCampoZET *c : camposDoRegistro(r)) {
            if (c->Funcao())
                comFuncao.push_back(static_cast<int>(v.size()));
            v.push_back(internal::preparaVerificacao(*c));
        }
    }
}

void TValidadorZET::validarCampos()
{
    m_houveErroEstrutural = false;
    TRegistroZET *r = m_regAtu;
    // The record's fields as the run's index holds them, without a checked look-up each.
    const std::vector<TCampoZET *> &campos = camposDoRegistro(r);
    const int n = std::min({r->CamposCount(), r->Count(), static_cast<int>(campos.size())});
    const TDadosAplicacao &dados = m_contexto->DadosAplicacao();
    const size_t ordem = static_cast<size_t>(r->Ordem());
    const std::vector<int> *comFuncao = nullptr;
    if (ordem < m_verificacoes.size() && m_verificacoes[ordem].size() == campos.size()) {
        comFuncao = &m_camposComFuncao[ordem];
        // A field the prepared check passes has nothing to say; any other is checked in full.
        // The application's flags are read again after each full check, as it reads them: a
        // handler of a critique may change them, and nothing else runs in between.
        const VerificacaoCampo *v = m_verificacoes[ordem].data();
        bool capsula = dados.ExecutandoLeituraCapsula;
        bool soFormato = dados.ExecutandoCalculosAutomaticos || capsula;
        for (int i = 0; i < n; ++i) {
            if (internal::semCritica(v[i], capsula, soFormato))
                continue;
            if (!validarEstruturaCampo(campos[static_cast<size_t>(i)]))
                m_houveErroEstrutural = true;
            capsula = dados.ExecutandoLeituraCapsula;
            soFormato = dados.ExecutandoCalculosAutomaticos || capsula;
        }
    } else {
        for (int i = 0; i < n; ++i)
            if (!validarEstruturaCampo(campos[static_cast<size_t>(i)]))
                m_houveErroEstrutural = true;
    }
    if (m_houveErroEstrutural) {
        // The field's critique is the fault's: the group's break rules, which would read the
        // field again, do not run.
        r->RefRegistroRunTime->setErroLayout(true);
        return;
    }
    if (dados.ExecutandoLeituraCapsula)
        return;
    if (comFuncao) {
        // Only the fields with a function are visited (the layout does not change in a run), each
        // with the plan of its grouping functions.
        const std::vector<std::vector<PlanoAgrupador>> *planos =
            ordem < m_planosAgrupadores.size() && m_planosAgrupadores[ordem].size() == campos.size()
                ? &m_planosAgrupadores[ordem]
                : nullptr;
        for (const int i : *comFuncao) {
            if (i >= n)
                break;
            TCampoZET *c = campos[static_cast<size_t>(i)];
            m_planoAtual = planos ? &(*planos)[static_cast<size_t>(i)] : nullptr;
            m_campoDoPlano = c;
            executarFuncoesCampo(c);
        }
        m_planoAtual = nullptr;
        return;
    }
    for (int i = 0; i < n; ++i) {
        TCampoZET *c = campos[static_cast<size_t>(i)];
        if (c->Funcao())
            executarFuncoesCampo(c);
    }
}

// False on a structural failure.
bool TValidadorZET::validarEstruturaCampo(TCampoZET *pCampo)
{
    TrtCampo *rt = pCampo->RefCampoRunTime;
    if (!rt)
        return true;
    const qint64 linha = m_linhaAtual;
    // The line's offset is asked of the reader only for a critique.
    const QString &valor = rt->Valor();
    if (rt->IsNull()) {
        if (!pCampo->Obrigatorio)
            return true;
        if (pCampo->Tipo == QLatin1Char('N') && pCampo->Decimal == 2)
            erroValidacao(QStringLiteral("E- Este campo deve ser preenchido.  Na ausência de valor preencha com \"0,00\"."),
                          QString(), pCampo, m_regAtu, linha, offsetAtual());
        else
            erroValidacao(QStringLiteral("E- Este campo deve ser preenchido. "), QString(), pCampo, m_regAtu, linha,
                          offsetAtual());
        return false;
    }
    if (!formatoValido(pCampo, valor)) {
        erroValidacao(QStringLiteral("E- O formato deste campo não confere com o estabelecido no leiaute (") +
                          pCampo->DescricaoFormato() + QStringLiteral(")."),
                      QString(), pCampo, m_regAtu, linha, offsetAtual());
        return false;
    }
    const TDadosAplicacao &dados = m_contexto->DadosAplicacao();
    if (dados.ExecutandoCalculosAutomaticos || dados.ExecutandoLeituraCapsula)
        return true;
    bool ok = true;
    if (!rt->ValorPadraoIsNull() && !constaNaLista(pCampo->ValorPadrao, valor))
        erroValidacao(rt->MsgValorPadrao(), QString(), pCampo, m_regAtu, linha, offsetAtual());
    if (pCampo->Tamanho > 0) {
        const qsizetype tamanho = valor.size() - (pCampo->Tipo == QLatin1Char('N') && pCampo->Decimal > 0 ? 1 : 0);
        if (tamanho > pCampo->Tamanho) {
            erroValidacao(QStringLiteral("E- A quantidade de caracteres informada é superior à máxima permitida. "),
                          QString(), pCampo, m_regAtu, linha, offsetAtual());
            ok = false;
        }
        if (tamanho < pCampo->Preenchido)
            erroValidacao(QStringLiteral("B- A quantidade de caracteres é inferior à mínima requerida (") +
                              QString::number(pCampo->Preenchido) + QStringLiteral("). "),
                          QString(), pCampo, m_regAtu, linha, offsetAtual());
    }
    if (!pCampo->Referencia.isEmpty()) {
        QString msg;
        if (!rt->validaRegraTabRef(msg))
            erroValidacao(msg, QString(), pCampo, m_regAtu, linha, offsetAtual());
    }
    return ok;
}

void TValidadorZET::executarFuncoesCampo(TCampoZET *pCampo)
{
    TFuncaoCampoZET *f = pCampo->Funcao();
    TrtCampo *rt = pCampo->RefCampoRunTime;
    if (!rt)
        return;
    const TDadosAplicacao &dados = m_contexto->DadosAplicacao();
    // The text as it is before the checks and rules run, taken only when something below reads
    // it: a field read from a file and read by nothing else stays undecoded, and a running sum
    // alone reads the number, which the field gives from its bytes. The check against another
    // field's list asks only whether the value is blank, told from the bytes too.
    const bool leValor = !rt->IsNull() && (rt->ListaValor() || rt->TabelaVirtual());
    const QString valor = leValor ? rt->Valor() : QString();
    const bool checaLista = rt->CampoChecarLista() && (f->Verificar_vazioChecarLista || !rt->ValorEmBranco());
    if (!rt->IsNull()) {
        if (temDigitoVerificado(rt->TipoDigito()) && !dados.ExecutandoCalculosAutomaticos &&
            !verificaDigito(pCampo, rt))
            return;
        if (TListaValor *lv = rt->ListaValor()) {
            const QString chave = chaveLista(*pCampo, valor);
            if (f->OrdenadoLista) {
                bool menor;
                if (pCampo->Tipo == QLatin1Char('N')) {
                    const QString &ultimo = lv->UltimoValorInserido();
                    menor = textoParaFloatDef(chave, 0) < (ultimo.isEmpty() ? 0 : textoParaFloatDef(ultimo, 0));
                } else {
                    menor = QString::compare(chave, lv->UltimoValorInserido(), Qt::CaseSensitive) < 0;
                }
                if (menor)
                    erroValidacao(QStringLiteral("F- Os valores informados não estão em ordem crescente. "), QString(),
                                  pCampo, m_regAtu, m_linhaAtual, offsetAtual());
                else
                    lv->setUltimoValorInserido(chave);
                return;
            }
            if (f->UnicidadeLista && lv->consultar(chave)) {
                erroValidacao(QStringLiteral("E- Os dados de identificação do registro estão coincidentes (chave "
                                             "duplicada). "),
                              QString(), pCampo, m_regAtu, m_linhaAtual, offsetAtual());
                return;
            }
            lv->add(chave);
        }
        if (f->Soma) {
            // The field still holding this very text has its number read once for the line: the
            // rules and accumulators that read it next find it read.
            rt->fazerSoma(!leValor || mesmoTexto(rt->Valor(), valor) ? rt->NumeroDoValor() : textoParaFloat(valor));
        }
        if (TTabelaVirtual *tv = rt->TabelaVirtual())
            tv->addS(chaveRegistro(), valor);
    }
    if (!dados.ExecutandoCalculosAutomaticos && f->Condicao())
        executarRegras(m_regAtu, pCampo, f->Condicao());
    if (f->Agrupadores())
        processaAgrupadores(pCampo, valor);
    if (!dados.ExecutandoCalculosAutomaticos && !dados.ExecutandoLeituraCapsula && checaLista)
        checarListaCampo(pCampo, rt);
}

// False (with the critique) when the check digit fails.
bool TValidadorZET::verificaDigito(TCampoZET *pCampo, TrtCampo *pRt)
{
    if (!temDigitoVerificado(pRt->TipoDigito()))
        return true; // no check digit: the text is not read
    const QString &v = pRt->Valor();
    bool ok = true;
    switch (pRt->TipoDigito()) {
    case TTipoDigitoCampoZET::tdcsCNPJ:
        ok = cnpjValido(v) || (repeticao(v, 14) && arquivoDeTeste());
        break;
    case TTipoDigitoCampoZET::tdcsCPF:
        ok = cpfValido(v) || (repeticao(v, 11) && arquivoDeTeste());
        break;
    case TTipoDigitoCampoZET::tdcsCRC:
        ok = crcValido(v) || (repeticao(v, 10) && arquivoDeTeste());
        break;
    case TTipoDigitoCampoZET::tdcsIE: {
        const TFuncaoCampoZET *f = pCampo->Funcao();
        if (f->TipoDigitoExpressaoUF.isEmpty()) {
            erroValidacao(QStringLiteral("B- Indique a UF à qual a IE informada tem vínculo. "), QString(), pCampo,
                          m_regAtu, m_linhaAtual, offsetAtual());
            return false;
        }
        const QString uf = f->TipoDigitoExpressaoUFFz >= 0
                               ? textoValor(m_regAtu->ExpressionFzs().execute(f->TipoDigitoExpressaoUFFz, pCampo, nullptr))
                               : QString();
        // The application is still asked for the fiscal period; the state rules do not depend on it.
        obtemDadosAplicacao(QStringLiteral("periodoFiscal"), QString());
        if (validaInscricaoEstadual(uf, v))
            break;
        // A state of the state table whose registration rule the system does not have: its
        // registration is not refused for that (the state code itself is checked by its table).
        if (!uf.isEmpty() && uf != QLatin1String("EX") && !temRegraInscricaoEstadual(uf)) {
            const TTabelaReferencia *ufs = m_contexto->TabelasReferencia().obtemTabRef(QStringLiteral("DV_UF"));
            if (ufs && ufs->temCodigo(uf))
                break;
        }
        const bool repetida = repeticao(v, 14) || repeticao(v, 9);
        if (m_regAtu->Id() == QLatin1String("0000")) {
            const TrtCampo *c6 = campoRunTimeAtual(6);
            const TrtCampo *c19 = campoRunTimeAtual(19);
            ok = repetida && ((c6 && repeticao(c6->Valor(), 14)) || (c19 && repeticao(c19->Valor(), 11)));
        } else {
            ok = repetida && arquivoDeTeste();
        }
        break;
    }
    default:
        break;
    }
    if (!ok)
        erroValidacao(QStringLiteral("B- O conteúdo informado não atende a regra de formação deste campo. "), QString(),
                      pCampo, m_regAtu, m_linhaAtual, offsetAtual());
    return ok;
}

bool TValidadorZET::arquivoDeTeste()
{
    const TCampoZET *c = campoPorId(QStringLiteral("0000"), 8);
    if (!c || !c->RefCampoRunTime)
        return false;
    const QString &v = c->RefCampoRunTime->Valor();
    return repeticao(v, 14) || repeticao(v, 9);
}

TCampoZET *TValidadorZET::campoPorId(const QString &pIdRegistro, int pId)
{
    TRegistroZET *r = m_contexto->Registros().getById(pIdRegistro);
    if (m_validadorOutroArquivo && m_validadorOutroArquivo->Contexto() &&
        !r->Obrigatoriedades.contains(m_contexto->DadosAplicacao().Obrigatoriedade))
        r = m_validadorOutroArquivo->Contexto()->Registros().getById(pIdRegistro);
    return r->getCampoById(pId);
}

void TValidadorZET::checarListaCampo(TCampoZET *pCampo, TrtCampo *pRt)
{
    const TFuncaoCampoZET *f = pCampo->Funcao();
    const TCampoZET *outro = pRt->CampoChecarLista();
    bool ok = false;
    if (outro->Funcao() && outro->RefCampoRunTime && outro->RefCampoRunTime->ListaValor())
        ok = outro->RefCampoRunTime->ListaValor()->consultarValorDe(*pRt) == f->Resultado_erroChecarLista;
    if (!ok)
        erroValidacao(f->MensagemChecarLista, QString(), pCampo, m_regAtu, m_linhaAtual, offsetAtual());
}

void TValidadorZET::executarRegras(TRegistroZET *pRegistro, TCampoZET *pCampo, TCondicao *pCondicao)
{
    const TDadosAplicacao &dados = m_contexto->DadosAplicacao();
    for (int i = 0; i < pCondicao->Count(); ++i) {
        TRegra *regra = pCondicao->getItem(i);
        const TRegra::TAplicacao &aplica = aplicacao(*regra, dados);
        if (!aplica.Roda)
            continue;
        bool executa = aplica.Executa;
        if (OnExecutaRegraValidacao) {
            internal::EscopoChamador escopo(*this);
            OnExecutaRegraValidacao(pRegistro, pCampo, pCondicao, regra, executa);
        }
        if (!executa)
            continue;
        // The rule's text goes only into a critique: built when one is made.
        auto textoRegra = [regra] { return regra->Nome + QStringLiteral("\r\n") + regra->RegraGeral; };
        try {
            TExpFzs &exp = pRegistro->ExpressionFzs();
            const TValor &v = exp.execute(regra->RegraGeralFz, pCampo, regra);
            if (v.ValueS.ehVerdade())
                continue;
            TRegistroZET *regCritica = pRegistro;
            TCampoZET *campoCritica = pCampo;
            if (!regra->IdRegistroCritica.isEmpty())
                if (TRegistroZET *r = m_contexto->Registros().getByIdRegistro(regra->IdRegistroCritica))
                    regCritica = r;
            if (!regra->IdCampoCritica.isEmpty())
                if (TCampoZET *c = m_contexto->Campos().getCampoByName(regCritica->Id(), regra->IdCampoCritica))
                    campoCritica = c;
            const TrtRegistro *rt = regCritica->RefRegistroRunTime;
            const qint64 linha = rt ? static_cast<qint64>(rt->UltRegLidoRecNo()) : m_linhaAtual;
            const qint64 offset = rt ? static_cast<qint64>(rt->UltRegLidoOffset()) : offsetAtual();
            const QStringList mensagens = exp.MensagensErro();
            const QStringList regras = exp.RegrasErro();
            if (!mensagens.isEmpty()) {
                for (int m = 0; m < mensagens.size(); ++m)
                    erroValidacao(mensagens.at(m), regra->Nome + QStringLiteral("\r\n") + regras.value(m), campoCritica,
                                  regCritica, linha, offset);
            } else if (!regra->MensagemGeral.isEmpty()) {
                erroValidacao(regra->MensagemGeral, textoRegra(), campoCritica, regCritica, linha, offset);
            } else {
                erroValidacao(QStringLiteral("Falta definir mensagem de erro para regra \"") + regra->Nome +
                                  QLatin1Char('"'),
                              textoRegra(), campoCritica, regCritica, linha, offset);
            }
        } catch (const internal::EAbortoValidacao &) {
            throw;
        } catch (const std::exception &e) {
            erroValidacao(mensagemDe(e), textoRegra(), pCampo, pRegistro, m_linhaAtual, offsetAtual());
            throw internal::EAbortoValidacao();
        }
    }
}

namespace {

constexpr int kModoNaoLido = -2; // not a rounding mode

// Whether the expressions of an accumulator nothing reads can be left unrun on this line: made of
// nodes that cannot fail, their fields exist (told when the run prepared) and those read as
// numbers hold one (or nothing).
bool podeSaltar(const TAgrupadorNaoLido &pNaoLido, int &pModo)
{
    if (!pNaoLido.SemFalha)
        return false;
    for (const TrtCampo *rt : pNaoLido.Numeros) {
        // Empty or not, told from the bytes of a value read from a file without decoding them.
        if (rt->TemBytesDoValor() ? rt->BytesDoValor().isEmpty() : rt->Valor().isEmpty())
            continue;
        // A text already read as a number is one, and so are the few bytes that spell one, seen
        // without reading the number; otherwise it is read now, as the nodes would.
        if (rt->NumeroSemFalha())
            continue;
        if (pModo == kModoNaoLido)
            pModo = modoFenvAtual();
        if (!rt->NumeroLidoNoModo(pModo)) {
            try {
                rt->NumeroDoValor();
            } catch (const std::exception &) {
                return false; // the expressions run and fail as they always did
            }
        }
    }
    return true;
}

// Feeds one accumulator from its expressions; pGuarda false runs them without storing the value.
void alimentaAgrupador(TrtListaValoresAgrupador &acumuladores, TFuncaoAgrupador *g, TCampoZET *pCampo, bool pGuarda)
{
    TExpFzs &exp = g->ExpressionFzs();
    exp.ClearValues();
    // Nothing of this line is kept in the nodes once the accumulator is fed: a field's text
    // held there would make the field copy its next value.
    struct Limpa
    {
        TExpFzs &e;
        ~Limpa() { e.ClearValues(); }
    } limpa{exp};
    if (g->CondicaoFz != -1 && exp.execute(g->CondicaoFz, pCampo, nullptr).ValueS != QLatin1String("T"))
        return;
    // Keys and values are taken in their text form: an empty one (an empty field, or arithmetic
    // on empty fields) leaves the accumulator alone. An increment adds the value's number, so a
    // text value adds 0 whatever its text spells.
    QString chave = g->ChaveFz >= 0 ? exp.execute(g->ChaveFz, pCampo, nullptr).ValueS.texto() : QString();
    if (g->ChavePaiFz != -1) {
        // Read in place: a node's value stays as it is until the list's values are cleared.
        const TValor &pai = exp.execute(g->ChavePaiFz, pCampo, nullptr);
        // Composed in texts kept from call to call: the key of the last call, when the
        // accumulator kept it, stays there.
        thread_local TTextoAlternado textos;
        QString &composta = textos.paraEscrever();
        composta.reserve(chave.size() + 1 + pai.ValueS.size());
        composta += chave;
        composta += QChar(kSeparadorChaveAgrupador);
        composta += pai.ValueS.texto();
        chave = composta;
    }
    if (chave.isEmpty() || g->SomaFz < 0)
        return;
    const TValor &valor = exp.execute(g->SomaFz, pCampo, nullptr);
    if (valor.ValueS.isEmpty() || !pGuarda)
        return;
    // The accumulator is found by name once, not on every line.
    if (g->OperacaoAgrupador == oaIncremento)
        g->Acumulador.obtem(acumuladores, g->Nome, tvExtended).add(chave, valor.ValueN);
    else
        g->Acumulador.obtem(acumuladores, g->Nome, tvString).addString(chave, valor.ValueS);
}

// One grouping function of the line: left unrun when nothing reads its accumulator and its
// expressions cannot fail on this line, otherwise run, storing the value only when it is read.
[[gnu::always_inline]] inline void alimentaAgrupadorNaoLido(TrtListaValoresAgrupador &acumuladores,
                                                            TFuncaoAgrupador *g, TCampoZET *pCampo,
                                                            const TAgrupadorNaoLido *pNaoLido, int &modo)
{
    if (pNaoLido && podeSaltar(*pNaoLido, modo))
        return;
    alimentaAgrupador(acumuladores, g, pCampo, !pNaoLido);
}

} // namespace

void TValidadorZET::processaAgrupadores(TCampoZET *pCampo, const QString &)
{
    if (!m_contexto)
        return;
    // In the validation loop the field's grouping functions were looked up once for the run.
    if (m_emLaco && m_planoAtual && m_campoDoPlano == pCampo && !m_planoAtual->empty()) {
        TrtListaValoresAgrupador &acumuladores = m_contexto->ContextoRunTime().ListaValoresAgrupador();
        int modo = kModoNaoLido; // the rounding mode, asked once
        for (const PlanoAgrupador &p : *m_planoAtual)
            alimentaAgrupadorNaoLido(acumuladores, p.agrupador, pCampo, p.naoLido, modo);
        return;
    }
    alimentaAgrupadores(*m_contexto, pCampo, m_emLaco ? &m_agrupadoresNaoLidos : nullptr);
}

const TAgrupadorNaoLido *TValidadorZET::naoLido(const std::vector<TAgrupadorNaoLido> &pNaoLidos,
                                                const TFuncaoAgrupador *pAgrupador)
{
    const auto it = std::lower_bound(pNaoLidos.begin(), pNaoLidos.end(), pAgrupador,
                                     [](const TAgrupadorNaoLido &n, const TFuncaoAgrupador *a) { return n.Agrupador < a; });
    return it != pNaoLidos.end() && it->Agrupador == pAgrupador ? &*it : nullptr;
}

void TValidadorZET::alimentaAgrupadores(TContextoZET &pContexto, TCampoZET *pCampo,
                                        const std::vector<TAgrupadorNaoLido> *pNaoAlimentar)
{
    TFuncaoAgrupadores *ags = pCampo && pCampo->Funcao() ? pCampo->Funcao()->Agrupadores() : nullptr;
    if (!ags)
        return;
    TrtListaValoresAgrupador &acumuladores = pContexto.ContextoRunTime().ListaValoresAgrupador();
    int modo = kModoNaoLido; // the rounding mode, asked once
    for (int i = 0; i < ags->Count(); ++i) {
        TFuncaoAgrupador *g = ags->getItem(i);
        // An accumulator nobody reads is not stored, but its expressions still run, so that a
        // failure there ends the run the same way, unless they cannot fail on this line.
        alimentaAgrupadorNaoLido(acumuladores, g, pCampo, pNaoAlimentar ? naoLido(*pNaoAlimentar, g) : nullptr, modo);
    }
}

const QString &TValidadorZET::chaveRegistro()
{
    if (m_chaveConstruida)
        return m_chaveRegistro;
    m_chaveRegistro.truncate(0);
    if (const TrtRegistro *rt = m_regAtu ? m_regAtu->RefRegistroRunTime : nullptr) {
        for (const TCampoZET *c : rt->ListaCamposChave()) {
            const QStringView v = c->RefCampoRunTime ? QStringView(c->RefCampoRunTime->Valor()).trimmed() : QStringView();
            if (!m_chaveRegistro.isEmpty())
                m_chaveRegistro += QChar(kSeparadorChaveAgrupador);
            m_chaveRegistro += v;
        }
    }
    m_chaveConstruida = true;
    return m_chaveRegistro;
}

bool TValidadorZET::chaveDuplicada()
{
    if (m_regAtu->CamposChave.isEmpty())
        return false;
    // In memory a key is kept by its line's place: an earlier key with its hash part is read again.
    // There the key's characters are most often all bytes: it is looked up as those.
    TChavesConfirmadas::Confirmacao *releitura = releituraDaChave();
    if (releitura) {
        const qsizetype n = chaveLatin1DosCampos();
        if (n >= 0)
            return m_regAtu->RefRegistroRunTime->chaveRepetida(
                QLatin1StringView(reinterpret_cast<const char *>(m_chaveLatin1.data()), n), inicioLinhaAtual(),
                *releitura);
    }
    if (!chaveMaiusculaDosCampos())
        maiusculasEm(m_chaveMaiuscula, chaveRegistro());
    if (releitura)
        return m_regAtu->RefRegistroRunTime->chaveRepetida(m_chaveMaiuscula, inicioLinhaAtual(), *releitura);
    return m_regAtu->RefRegistroRunTime->chaveRepetida(m_chaveMaiuscula);
}

namespace {

// The upper case of each unit written at d, as maiusculasEm gives it for the units below 80 (hex)
// and from C0 to FE but DF; false at any other unit, which maiusculasEm leaves to Qt. A byte is
// its own character but from 80 to 9F, where it decodes to one of those others and the byte
// itself is one of them too.
// Destino: char16_t, or unsigned char for a key kept as Latin-1 bytes (every unit written is below
// 100 hex).
template <typename Unidade, typename Destino>
bool escreveMaiusculas(Destino *&d, const Unidade *p, qsizetype t)
{
    for (qsizetype i = 0; i < t; ++i) {
        const char16_t u = p[i];
        if (u >= 0x80 && (u < 0xC0 || u > 0xFE || u == 0xDF))
            return false;
        *d++ = static_cast<Destino>((u >= u'a' && u <= u'z') || (u >= 0xE0 && u != 0xF7) ? char16_t(u - 0x20) : u);
    }
    return true;
}

// The eight bytes of w, all below 80 (hex), in upper case: a byte from 'a' up gets its top bit
// from the first addition, one above 'z' from the second too, and those of 'a' to 'z' lose 20.
[[gnu::always_inline]] inline quint64 maiusculasAscii(quint64 w)
{
    const quint64 minusculas = (w + 0x1F * kCadaByte) & ~(w + 0x05 * kCadaByte) & (0x80 * kCadaByte);
    return w - (minusculas >> 2);
}

// The eight bytes of w as eight units at d.
[[gnu::always_inline]] inline void escreveUnidades(char16_t *d, quint64 w)
{
#if defined(__SSE2__) && defined(__x86_64__)
    const __m128i v = _mm_cvtsi64_si128(static_cast<long long>(w));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(d), _mm_unpacklo_epi8(v, _mm_setzero_si128()));
#else
    for (int i = 0; i < 8; ++i)
        d[i] = static_cast<char16_t>((w >> (8 * i)) & 0xFF);
#endif
}

// The eight bytes of w at d.
[[gnu::always_inline]] inline void escreveUnidades(unsigned char *d, quint64 w) { std::memcpy(d, &w, 8); }

// escreveMaiusculas of t bytes all below 80 (hex), eight at a time, without moving d: each word
// is written as eight units, so that up to eight units past d + t are written too, for which
// there must be room. False at a byte from 80 up, which escreveMaiusculas reads instead.
// ComFolga: the bytes start a field value's (palavraAte8 reads its first eight bytes, readable
// whatever its size); none then writes eight zero units.
template <bool ComFolga, typename Destino>
[[gnu::always_inline]] inline bool escreveMaiusculasAscii(Destino *d, const unsigned char *p, qsizetype t)
{
    constexpr quint64 topos = 0x80 * kCadaByte;
    if (t <= 8) {
        if (!ComFolga && t == 0)
            return true;
        const quint64 w = palavraAte8<ComFolga>(p, t);
        if (w & topos)
            return false;
        escreveUnidades(d, maiusculasAscii(w));
        return true;
    }
    qsizetype i = 0;
    for (; i + 8 <= t; i += 8) {
        const quint64 w = palavra(p + i);
        if (w & topos)
            return false;
        escreveUnidades(d + i, maiusculasAscii(w));
    }
    if (i < t) {
        const quint64 w = palavra(p + t - 8);
        if (w & topos)
            return false;
        escreveUnidades(d + t - 8, maiusculasAscii(w));
    }
    return true;
}

template <bool ComFolga = false, typename Destino>
[[gnu::always_inline]] inline bool maiusculasDosBytes(Destino *&d, const unsigned char *p, qsizetype t)
{
    if (escreveMaiusculasAscii<ComFolga>(d, p, t)) {
        d += t;
        return true;
    }
    return escreveMaiusculas(d, p, t);
}

// The key's parts in upper case written at d, each trimmed, a separator between them (only after
// something: an empty first part adds none); false at a unit maiusculasEm leaves to Qt. Cabe(t)
// makes room for a part of t units, moving d and inicio.
template <typename Destino, typename Cabe>
bool escreveChaveDosCampos(const QList<TCampoZET *> &campos, Destino *&d, Destino *const &inicio, Cabe &&cabe)
{
    constexpr auto separador = static_cast<Destino>(kSeparadorChaveAgrupador - 0x20); // its upper case
    static_assert(kSeparadorChaveAgrupador >= 0xE0 && kSeparadorChaveAgrupador <= 0xFE && kSeparadorChaveAgrupador != 0xF7);
    for (const TCampoZET *c : campos) {
        const TrtCampo *rc = c->RefCampoRunTime;
        if (rc && rc->TemBytesDoValor()) {
            // The bytes of the text, trimmed as the text would be.
            const QByteArrayView b = rc->BytesDoValor();
            const auto *p = reinterpret_cast<const unsigned char *>(b.data());
            qsizetype ini = 0, fim = b.size();
            // Most parts start and end with a byte above the blank and below 80 (hex), never blank.
            const auto naoBranco = [](unsigned char c) { return static_cast<unsigned char>(c - 0x21) < 0x5F; };
            if (fim == 0 || !naoBranco(p[0]) || !naoBranco(p[fim - 1])) {
                while (ini < fim && byteWin1252EmBranco(p[ini]))
                    ++ini;
                while (fim > ini && byteWin1252EmBranco(p[fim - 1]))
                    --fim;
            }
            cabe(fim - ini);
            if (d != inicio)
                *d++ = separador;
            // Only a value's first eight bytes are sure to be readable (BytesDoValor): a part the
            // trimming starts later may end at the end of a copy's storage, and is read without a
            // word past its end.
            if (!(ini == 0 ? maiusculasDosBytes<true>(d, p, fim) : maiusculasDosBytes<false>(d, p + ini, fim - ini)))
                return false;
        } else {
            QStringView v = rc ? QStringView(rc->Valor()) : QStringView();
            // Trimmed only when an end may be blank: a unit above the blank and below 0x80 never is.
            if (!v.isEmpty() && !(v.front().unicode() > 0x20 && v.front().unicode() < 0x80 &&
                                  v.back().unicode() > 0x20 && v.back().unicode() < 0x80))
                v = v.trimmed();
            cabe(v.size());
            if (d != inicio)
                *d++ = separador;
            if (!escreveMaiusculas(d, v.utf16(), v.size()))
                return false;
        }
    }
    return true;
}

} // namespace

bool internal::escreveMaiusculasDosBytes(char16_t *&d, const unsigned char *p, qsizetype t)
{
    return maiusculasDosBytes(d, p, t);
}

bool internal::escreveMaiusculasDosBytes(unsigned char *&d, const unsigned char *p, qsizetype t)
{
    return maiusculasDosBytes(d, p, t);
}

// maiusculasEm(chaveRegistro()) written straight from the key fields into the key's storage kept
// from line to line, which is then given its size; false when a unit is one maiusculasEm leaves
// to Qt.
bool TValidadorZET::chaveMaiusculaDosCampos()
{
    const TrtRegistro *rt = m_regAtu->RefRegistroRunTime;
    if (!rt)
        return false;
    const QList<TCampoZET *> &campos = rt->ListaCamposChave();
    // The storage, of its own, grows only when a part (a separator, the part and the eight units
    // a word of bytes writes at once) does not fit: the units written so far are kept as its text.
    QString::DataPointer &dp = m_chaveMaiuscula.data_ptr();
    if (dp.needsDetach()) {
        dp.size = 0;
        m_chaveMaiuscula.reserve(64);
    }
    char16_t *inicio = dp.data();
    char16_t *d = inicio;
    qsizetype capacidade = dp.constAllocatedCapacity() - dp.freeSpaceAtBegin();
    const auto cabe = [&](qsizetype pTamanho) {
        const qsizetype escritos = d - inicio;
        if (capacidade - escritos >= pTamanho + 9)
            return;
        dp.size = escritos;
        m_chaveMaiuscula.reserve(2 * (escritos + pTamanho + 9));
        inicio = dp.data();
        d = inicio + escritos;
        capacidade = dp.constAllocatedCapacity() - dp.freeSpaceAtBegin();
    };
    if (!escreveChaveDosCampos(campos, d, inicio, cabe))
        return false;
    const qsizetype n = d - inicio;
    dp.size = n;
    inicio[n] = u'\0';
    return true;
}

// chaveMaiusculaDosCampos written as Latin-1 bytes into m_chaveLatin1, whose size stays its room:
// the key's length, or -1 when a unit is one maiusculasEm leaves to Qt.
qsizetype TValidadorZET::chaveLatin1DosCampos()
{
    const TrtRegistro *rt = m_regAtu->RefRegistroRunTime;
    if (!rt)
        return -1;
    std::vector<unsigned char> &b = m_chaveLatin1;
    if (b.size() < 64)
        b.resize(64);
    unsigned char *inicio = b.data();
    unsigned char *d = inicio;
    // Room for a separator, the part and the eight bytes a word writes at once.
    const auto cabe = [&](qsizetype pTamanho) {
        const qsizetype escritos = d - inicio;
        if (static_cast<qsizetype>(b.size()) - escritos >= pTamanho + 9)
            return;
        b.resize(static_cast<size_t>(2 * (escritos + pTamanho + 9)));
        inicio = b.data();
        d = inicio + escritos;
    };
    if (!escreveChaveDosCampos(rt->ListaCamposChave(), d, inicio, cabe))
        return -1;
    return d - inicio;
}

} // namespace tavir
