#include "rules/validator_utils.h"

#include <charconv>

#include "platform/errors/errors.h"
#include "platform/format/date_time.h"
#include "platform/format/numbers.h"
#include "rules/hash_texto.h"
#include "rules/modo_arredondamento.h"
#include "rules/numero_bytes_p.h"
#include "rules/potencia_dez_p.h"
#include "rules/valor.h"
#include "util/checksum.h"
#include "util/text_routines.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>

namespace tavir {

namespace {

QString convertErrorMessage(int position, const QString &text)
{
    return QStringLiteral("Erro de conversão na posição %1 de \"%2\"").arg(position).arg(text);
}

int code(QChar c) { return c.unicode() - u'0'; }

int dvModulo11(int sum)
{
    const int d = 11 - sum % 11;
    return d >= 10 ? 0 : d;
}

} // namespace

namespace {

// The code of a character of a text, or of a Windows-1252 byte: a byte from 80 (hex) up decodes
// to a character from 80 up too, so neither is a digit or a mark, and the text of the bytes is
// read exactly as the bytes are.
unsigned unidade(char16_t c) { return c; }
unsigned unidade(char c) { return static_cast<unsigned char>(c); }

// converteNumero for a mantissa of any size.
template <typename C>
long double converteNumeroLongo(const C *p, qsizetype n, int &position)
{
    // The mantissa is gathered as an integer while it is exact, so the one division at the end
    // gives the correctly rounded value.
    unsigned long long mantissa = 0;
    long double big = 0;
    bool exact = true;
    int scale = 0;
    bool afterMark = false;
    qsizetype i = 0;
    for (; i < n; ++i) {
        const unsigned c = unidade(p[i]);
        if (c >= u'0' && c <= u'9') {
            const int d = static_cast<int>(c - u'0');
            // mantissa * 10 + d still fits in 64 bits (the same test as mantissa <= (~0 - d) / 10).
            constexpr unsigned long long kLimite = ~0ULL / 10;
            if (exact && (mantissa < kLimite || (mantissa == kLimite && d <= static_cast<int>(~0ULL % 10)))) {
                mantissa = mantissa * 10 + d;
            } else {
                if (exact)
                    big = static_cast<long double>(mantissa);
                exact = false;
                big = big * 10 + d;
            }
            if (afterMark)
                ++scale;
        } else if (!afterMark && (c == u',' || c == u'.')) {
            afterMark = true;
        } else {
            break;
        }
    }
    position = i == n ? 0 : static_cast<int>(i + 1);
    const long double m = exact ? static_cast<long double>(mantissa) : big;
    return scale == 0 ? m : m / potenciaDeDez(scale);
}

// converteNumeroLongo out of line, so that its calls stay out of the routine that reads the
// usual numbers.
template <typename C>
[[gnu::noinline]] long double numeroLongoForaDeLinha(const C *p, qsizetype n, int &position)
{
    return converteNumeroLongo(p, n, position);
}

// converteNumero of the n units at p; pQualquerModo tells that the value is an integer of at most
// 19 digits, read exactly, so the same in every rounding mode. Written in place in each of its
// few callers, the text's reading among them.
template <typename C>
[[gnu::always_inline]] inline long double leNumero(const C *p, qsizetype n, int &position, bool &pQualquerModo)
{
    pQualquerModo = false;
    if (n == 0) {
        position = 1;
        return 0;
    }
    // Up to 19 digits the mantissa is exact in 64 bits: read straight from the characters, the
    // whole part and then the decimals. A longer one is read again by the routine that goes on in
    // long double.
    unsigned long long mantissa = 0;
    qsizetype i = 0;
    for (unsigned d; i < n && (d = unidade(p[i]) - u'0') <= 9; ++i)
        mantissa = mantissa * 10 + d;
    qsizetype digits = i;
    int scale = 0;
    if (i < n && (unidade(p[i]) == u',' || unidade(p[i]) == u'.')) {
        const qsizetype first = ++i;
        for (unsigned d; i < n && (d = unidade(p[i]) - u'0') <= 9; ++i)
            mantissa = mantissa * 10 + d;
        scale = static_cast<int>(i - first);
        digits += i - first;
    }
    if (digits > 19)
        return numeroLongoForaDeLinha(p, n, position);
    position = i == n ? 0 : static_cast<int>(i + 1);
    pQualquerModo = scale == 0;
    if (scale == 0)
        return static_cast<long double>(mantissa);
    // The power first (it may call pow): the mantissa is then converted and divided with nothing
    // else in the registers, and the result goes out as it is, not stored and read back.
    const long double divisor = potenciaDeDez(scale);
    return static_cast<long double>(mantissa) / divisor;
}

} // namespace

long double converteNumero(const QString &text, int &position)
{
    bool qualquerModo = false;
    return converteNumero(text, position, qualquerModo);
}

long double converteNumero(const QString &text, int &position, bool &pQualquerModo)
{
    return leNumero(reinterpret_cast<const char16_t *>(text.constData()), text.size(), position, pQualquerModo);
}

long double converteNumero(QStringView text, int &position, bool &pQualquerModo)
{
    return leNumero(text.utf16(), text.size(), position, pQualquerModo);
}

namespace internal {

// The digits over std::pow(10.0L, pCasas), out of line, for a rounding mode the table does not
// keep.
long double divideForaDaTabela(std::uint64_t pDigitos, int pCasas)
{
    return static_cast<long double>(static_cast<std::int64_t>(pDigitos)) / std::pow(10.0L, pCasas);
}

// leNumero out of line: its calls stay out of the reading of short numbers, where no value in the
// x87 registers then has to be stored around a call.
long double numeroLongoDosBytes(const char *p, qsizetype n, int &position, bool &pQualquerModo)
{
    return leNumero(p, n, position, pQualquerModo);
}

} // namespace internal

long double converteNumeroDosBytes(QByteArrayView pBytes, int &position, bool &pQualquerModo)
{
    return converteNumeroDosBytes(pBytes, position, pQualquerModo, modoFenvAtual());
}

long double converteNumeroDosBytes(QByteArrayView pBytes, int &position, bool &pQualquerModo, int pModo)
{
    return internal::numeroDosBytes(pBytes, position, pQualquerModo, pModo);
}

long double textoParaFloat(const QString &text)
{
    int position = 0;
    const long double v = converteNumero(text, position);
    if (position != 0)
        throw EConvertError(convertErrorMessage(position, text));
    return v;
}

long double textoParaFloatDef(const QString &text, long double def)
{
    int position = 0;
    const long double v = converteNumero(text, position);
    return position == 0 ? v : def;
}

bool tentaTextoParaFloat(const QString &text, long double &value)
{
    int position = 0;
    value = converteNumero(text, position);
    return position == 0;
}

int textoParaInteiro(const QString &text)
{
    int position = 0;
    const int v = format::valInt(text, position);
    if (position != 0)
        throw EConvertError(convertErrorMessage(position, text));
    return v;
}

int textoParaInteiroDef(const QString &text, int def)
{
    int position = 0;
    const int v = format::valInt(text, position);
    return position == 0 ? v : def;
}

void maiusculasEm(QString &pDestino, const QString &pTexto)
{
    // Below 0x80 and from 0xC0 to 0xFE (except ß) the upper case is one unit, found by
    // arithmetic; anything else is left to Qt.
    const char16_t *p = reinterpret_cast<const char16_t *>(pTexto.constData());
    const qsizetype n = pTexto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80 && (c < 0xC0 || c > 0xFE || c == 0xDF)) {
            pDestino = pTexto.toUpper();
            return;
        }
    }
    pDestino.resize(n);
    char16_t *d = reinterpret_cast<char16_t *>(pDestino.data());
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        d[i] = (c >= u'a' && c <= u'z') || (c >= 0xE0 && c != 0xF7) ? char16_t(c - 0x20) : c;
    }
}

void acrescentaMaiusculas(QString &pDestino, QStringView pTexto)
{
    // The same units as maiusculasEm finds by arithmetic; anything else is left to Qt.
    const char16_t *p = pTexto.utf16();
    const qsizetype n = pTexto.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        if (c >= 0x80 && (c < 0xC0 || c > 0xFE || c == 0xDF)) {
            pDestino += pTexto.toString().toUpper();
            return;
        }
    }
    const qsizetype antes = pDestino.size();
    // A view of the destination's own storage would not survive its growth.
    const std::less_equal<const char16_t *> ate;
    const char16_t *inicio = reinterpret_cast<const char16_t *>(pDestino.constData());
    if (n > 0 && ate(inicio, p) && ate(p, inicio + antes)) {
        acrescentaMaiusculas(pDestino, pTexto.toString());
        return;
    }
    pDestino.resize(antes + n);
    char16_t *d = reinterpret_cast<char16_t *>(pDestino.data()) + antes;
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = p[i];
        d[i] = (c >= u'a' && c <= u'z') || (c >= 0xE0 && c != 0xF7) ? char16_t(c - 0x20) : c;
    }
}

int comparaSemCaixa(QStringView a, QStringView b)
{
    // ASCII letters fold to their lower case, as QString's comparison does; anything else is left to it.
    const qsizetype n = std::min(a.size(), b.size());
    const char16_t *x = reinterpret_cast<const char16_t *>(a.data());
    const char16_t *y = reinterpret_cast<const char16_t *>(b.data());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t u = x[i], v = y[i];
        if (u >= 0x80 || v >= 0x80)
            return a.compare(b, Qt::CaseInsensitive);
        if (u == v)
            continue;
        u = minusculaAscii(u);
        v = minusculaAscii(v);
        if (u != v)
            return u < v ? -1 : 1;
    }
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

QString maiusculasAscii(const QString &text)
{
    QString r = text;
    for (QChar &c : r)
        if (c >= QLatin1Char('a') && c <= QLatin1Char('z'))
            c = QChar(c.unicode() - (u'a' - u'A'));
    return r;
}

QString tiraZerosEsquerda(const QString &text)
{
    const QString t = tiraEspacos(text);
    qsizetype i = 0;
    while (i < t.size() && t[i] == QLatin1Char('0'))
        ++i;
    if (i == t.size())
        return t;
    if (t[i] == QLatin1Char(',') && i > 0)
        --i;
    return t.mid(i);
}

namespace {

// text.mid(pos, n) as a view: nothing past the end.
QStringView trecho(const QString &text, qsizetype pos, qsizetype n)
{
    if (pos >= text.size())
        return {};
    return QStringView(text).mid(pos, std::min(n, text.size() - pos));
}

// textoParaInteiro of text.mid(pos, n), without copying it.
int inteiroDoTrecho(const QString &text, qsizetype pos, qsizetype n)
{
    const QStringView t = trecho(text, pos, n);
    int position = 0;
    const int v = format::valInt(t, position);
    if (position != 0)
        throw EConvertError(convertErrorMessage(position, t.toString()));
    return v;
}

} // namespace

QString normalizaData(const QString &text)
{
    if (text.size() == 6) {
        const int first = inteiroDoTrecho(text, 0, 2);
        int year = 0, month = 0;
        if (first >= 1 && first <= 12) {
            month = first;
            year = inteiroDoTrecho(text, 2, 4);
        } else {
            year = inteiroDoTrecho(text, 0, 4);
            month = inteiroDoTrecho(text, 4, 2);
        }
        return inteiroComZeros(year, 4) + inteiroComZeros(month, 2) + QStringLiteral("01");
    }
    const int year = inteiroDoTrecho(text, 4, 4);
    const int month = inteiroDoTrecho(text, 2, 2);
    const int day = inteiroDoTrecho(text, 0, 2);
    if (format::isValidDate(year, month, day)) {
        const QStringView a = trecho(text, 4, 4), m = trecho(text, 2, 2), d = trecho(text, 0, 2);
        QString r;
        r.reserve(a.size() + m.size() + d.size());
        r.append(a).append(m).append(d);
        return r;
    }
    return text;
}

namespace {

// The N units at p, as digits, into d; false when any is no digit ('0' to '9').
template <int N>
[[gnu::always_inline]] inline bool digitosDasUnidades(const char16_t *p, int (&d)[8])
{
    unsigned maior = 0;
    for (int i = 0; i < N; ++i) {
        const unsigned v = static_cast<unsigned>(p[i]) - u'0';
        maior = std::max(maior, v);
        d[i] = static_cast<int>(v);
    }
    return maior <= 9;
}

// normalizaData(text), eight digits, as a number, worked out from a text of 8 or 6 digits; false
// for any other text.
bool dataNormalizadaDosDigitos(const QString &text, qint64 &pNumero)
{
    const qsizetype n = text.size();
    if (n != 8 && n != 6)
        return false;
    // Each unit's digit, and at once whether any unit is no digit ('0' to '9'): a unit below '0'
    // wraps to a large value. Fixed counts, so the loops are laid out in full.
    const char16_t *p = reinterpret_cast<const char16_t *>(text.constData());
    int d[8] = {};
    const bool todosDigitos = n == 8 ? digitosDasUnidades<8>(p, d) : digitosDasUnidades<6>(p, d);
    if (!todosDigitos)
        return false;
    pNumero = dataDosDigitos(d, n);
    return true;
}

} // namespace

qint64 dataDosDigitos(const int (&d)[8], qsizetype n)
{
    const int par01 = d[0] * 10 + d[1];
    const int par23 = d[2] * 10 + d[3];
    const int par45 = d[4] * 10 + d[5];
    if (n == 6) {
        const bool mesPrimeiro = par01 >= 1 && par01 <= 12;
        const int ano = mesPrimeiro ? par23 * 100 + par45 : par01 * 100 + par23;
        const int mes = mesPrimeiro ? par01 : par45;
        return qint64(ano) * 10000 + mes * 100 + 1;
    }
    const int ano = par45 * 100 + d[6] * 10 + d[7], mes = par23, dia = par01;
    return format::isValidDate(ano, mes, dia) ? qint64(ano) * 10000 + mes * 100 + dia
                                              : qint64(dia) * 1000000 + mes * 10000 + ano;
}

bool numeroDaDataDoInteiro(long double pNumero, int pLargura, long double &pData)
{
    // The text is the integer's digits, with zeros in front up to the width.
    if (!(pNumero >= 0 && pNumero < 1e8L))
        return false;
    unsigned v = static_cast<unsigned>(pNumero);
    if (static_cast<long double>(v) != pNumero)
        return false; // a fraction, rounded in the text
    const int digitos = v >= 10000000 ? 8 : v >= 1000000 ? 7 : v >= 100000 ? 6 : 5; // 5: five or fewer
    const int n = std::max(digitos, pLargura);
    if (n != 8 && n != 6)
        return false;
    int d[8] = {};
    for (int i = n - 1; i >= 0; --i, v /= 10)
        d[i] = static_cast<int>(v % 10);
    pData = static_cast<long double>(dataDosDigitos(d, n));
    return true;
}

long double numeroDaData(const QString &text)
{
    qint64 n = 0;
    if (dataNormalizadaDosDigitos(text, n))
        return static_cast<long double>(n);
    return textoParaFloat(normalizaData(text));
}

int diaDaData(const QString &text) { return textoParaInteiro(normalizaData(text).mid(6, 2)); }
int mesDaData(const QString &text) { return textoParaInteiro(normalizaData(text).mid(4, 2)); }
int anoDaData(const QString &text) { return textoParaInteiro(normalizaData(text).mid(0, 4)); }

int mesAnoDaData(const QString &text)
{
    const QString n = normalizaData(text);
    return textoParaInteiro(n.mid(4, 2) + n.mid(0, 4));
}

int anoMesDaData(const QString &text)
{
    qint64 digitos = 0;
    if (dataNormalizadaDosDigitos(text, digitos))
        return static_cast<int>(digitos / 100);
    const QString n = normalizaData(text);
    return textoParaInteiro(n.mid(0, 4) + n.mid(4, 2));
}

QString zerosAEsquerda(const QString &text)
{
    QString s = text;
    for (QChar &c : s) {
        if (c != QLatin1Char(' '))
            break;
        c = QLatin1Char('0');
    }
    return s;
}

void escreveInteiroComZeros(QString &pTexto, long long value, int width)
{
    // As QString::arg(value, width) with its leading blanks made zeros: the zeros go before a
    // minus sign; a negative width pads with blanks after the digits.
    char digitos[24];
    const auto fim = std::to_chars(digitos, digitos + sizeof digitos, value).ptr;
    const qsizetype n = fim - digitos;
    const qsizetype largura = width < 0 ? -qsizetype(width) : qsizetype(width);
    const qsizetype total = std::max(n, largura);
    pTexto.resize(total);
    char16_t *d = reinterpret_cast<char16_t *>(pTexto.data());
    const qsizetype preenche = total - n;
    const qsizetype inicio = width < 0 ? 0 : preenche;
    std::fill_n(width < 0 ? d + n : d, preenche, width < 0 ? u' ' : u'0');
    for (qsizetype i = 0; i < n; ++i)
        d[inicio + i] = char16_t(digitos[i]);
}

QString inteiroComZeros(long long value, int width)
{
    QString s;
    escreveInteiroComZeros(s, value, width);
    return s;
}

QString floatParaTexto(long double value)
{
    QString s = format::formatFixed(value, 6);
    if (s.contains(QLatin1Char('.'))) {
        while (s.endsWith(QLatin1Char('0')))
            s.chop(1);
        if (s.endsWith(QLatin1Char('.')))
            s.chop(1);
    }
    return s;
}

namespace {

// pTexto right-aligned in pLargura characters, pPreenche in front, in its own storage.
void preencheAFrente(QString &pTexto, qsizetype pLargura, char16_t pPreenche)
{
    const qsizetype n = pTexto.size();
    if (n >= pLargura)
        return;
    pTexto.resize(pLargura);
    char16_t *d = reinterpret_cast<char16_t *>(pTexto.data());
    std::memmove(d + (pLargura - n), d, static_cast<size_t>(n) * sizeof(char16_t));
    std::fill_n(d, pLargura - n, pPreenche);
}

} // namespace

QString floatParaTextoInteiro(int width, long double value)
{
    // Zeros in front up to width (also before a minus sign, as a text argument is filled).
    QString s = format::formatFixed(value, 0);
    if (s.size() < width)
        s.prepend(QString(width - s.size(), QLatin1Char('0')));
    return s;
}

void escreveTextoDecimal(QString &pTexto, int intDigits, int decimals, long double value)
{
    // Right-aligned in at least intDigits + decimals + 1 characters: blanks in front, which
    // become zeros without decimals.
    const int width = intDigits + decimals + 1;
    format::formatFixedEm(pTexto, value, decimals, 18, QChar(u','));
    preencheAFrente(pTexto, width, decimals > 0 ? u' ' : u'0');
}

QString floatParaTextoDecimal(int intDigits, int decimals, long double value)
{
    QString s;
    escreveTextoDecimal(s, intDigits, decimals, value);
    return s;
}

bool TTextoValor::ehVerdadeLido() const
{
    const QString &t = texto();
    if (t.size() == 1) {
        switch (t.front().unicode()) {
        case u'T':
        case u't':
        case u'V':
        case u'v': return true;
        case u'F':
        case u'f': return false;
        default: break;
        }
    }
    return textoParaLogico(t);
}

namespace internal {

bool escreveInteiroComZeros(QString &pTexto, long double pNumero, int pLargura)
{
    // Below 10^17 formatFixedEm writes an integer's own digits: no rounding touches them.
    const long double modulo = std::fabs(pNumero);
    if (!(modulo < 1e17L) || modulo != std::floor(modulo))
        return false;
    char16_t digitos[20];
    int n = 0;
    for (quint64 y = static_cast<quint64>(modulo);; y /= 10) {
        digitos[n++] = static_cast<char16_t>(u'0' + y % 10);
        if (y < 10)
            break;
    }
    if (pNumero < 0 && modulo != 0)
        digitos[n++] = u'-';
    const qsizetype zeros = std::max(pLargura - n, 0);
    pTexto.resize(zeros + n);
    char16_t *d = reinterpret_cast<char16_t *>(pTexto.data());
    std::fill_n(d, zeros, u'0');
    for (int i = 0; i < n; ++i)
        d[zeros + i] = digitos[n - 1 - i];
    return true;
}

} // namespace internal

void TTextoValor::escreveNumero() const
{
    // Into the storage the value holds alone, when it holds one (soltaTextoPartilhado).
    if (m_largura > 0) {
        if (!internal::escreveInteiroComZeros(m_texto, m_numero, m_largura)) {
            format::formatFixedEm(m_texto, m_numero, 0);
            preencheAFrente(m_texto, m_largura, u'0');
        }
    } else {
        escreveTextoDecimal(m_texto, 0, m_casas, m_numero);
    }
    m_casas = -1;
}

int posicaoTexto(const QString &sub, const QString &text, int offset)
{
    if (sub.isEmpty() || text.isEmpty() || offset < 1 || offset - 1 + sub.size() > text.size())
        return 0;
    return static_cast<int>(text.indexOf(sub, offset - 1, Qt::CaseSensitive) + 1);
}

QString crcTexto(const QString &text)
{
    TChecksum checksum;
    return checksum.CRCString(text);
}

bool cpfValido(const QString &text)
{
    if (text.size() != 11 || text == QLatin1String("00000000000"))
        return false;
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 9; ++i) {
        s1 += code(text[i]) * (10 - i);
        s2 += code(text[i]) * (11 - i);
    }
    const int d1 = dvModulo11(s1);
    const int d2 = dvModulo11(s2 + 2 * d1);
    return code(text[9]) == d1 && code(text[10]) == d2;
}

bool cnpjValido(const QString &text)
{
    if (text.size() != 14 || text == QLatin1String("00000000000000"))
        return false;
    static constexpr int w1[] = {5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3, 2};
    static constexpr int w2[] = {6, 5, 4, 3, 2, 9, 8, 7, 6, 5, 4, 3};
    int s1 = 0, s2 = 0;
    for (int i = 0; i < 12; ++i) {
        s1 += code(text[i]) * w1[i];
        s2 += code(text[i]) * w2[i];
    }
    const int d1 = dvModulo11(s1);
    const int d2 = dvModulo11(s2 + 2 * d1);
    return code(text[12]) == d1 && code(text[13]) == d2;
}

bool crcValido(const QString &text)
{
    static const QString kStates = QStringLiteral("AC,AL,AM,AP,BA,CE,DF,ES,GO,MA,MG,MS,MT,PA,PB,DV,PI,PR,RJ,RN,RO,RR,RS,SC,SE,SP,TO,");
    static const QString kKinds = QStringLiteral("O,P,T,S,K,");
    if (text.size() != 10)
        return false;
    if (posicaoTexto(text.mid(0, 2) + QLatin1Char(','), kStates, 1) == 0)
        return false;
    if (format::strToFloatDef(text.mid(2, 6), -1) == -1)
        return false;
    if (posicaoTexto(text.mid(8, 1) + QLatin1Char(','), kKinds, 1) == 0)
        return false;
    return textoParaFloatDef(text.mid(9, 1), -1) != -1;
}

QDomNode obtemAtributoXML(const QDomNode &node, const QString &name)
{
    // Compared in place: an upper-cased copy of every child's name made the load of a layout
    // spend most of its time allocating.
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        if (c.nodeName().compare(name, Qt::CaseInsensitive) == 0)
            return c;
    return QDomNode();
}

QString obtemTextoNoXML(const QDomNode &node)
{
    if (node.isNull())
        return QString();
    return node.isElement() ? node.toElement().text() : node.nodeValue();
}

QString obtemValorAtributoXML(const QDomNode &node, const QString &name)
{
    return obtemTextoNoXML(obtemAtributoXML(node, name));
}

int obtemValorAtributoXMLInteiro(const QDomNode &node, const QString &name)
{
    return textoParaInteiroDef(obtemValorAtributoXML(node, name), 0);
}

bool obtemValorAtributoXMLBooleano(const QDomNode &node, const QString &name)
{
    const QString v = obtemValorAtributoXML(node, name);
    if (v == QLatin1String("S") || v == QLatin1String("Y") || v == QLatin1String("V"))
        return true;
    if (v.isEmpty() || v == QLatin1String("N") || v == QLatin1String("F"))
        return false;
    bool result = false;
    return format::tryStrToBool(v, result) && result;
}

QString formataTextoParaXML(const QString &text) { return text; }
QString formataTextoDeXML(const QString &text) { return text; }

} // namespace tavir
