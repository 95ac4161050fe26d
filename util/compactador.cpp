/*
 * Turns a text into barcode symbols and back. Compactar cuts the input into digit and other runs,
 * rewrites each as numbers in base 250 and opens each segment with a mode symbol; Descompactar
 * finds the segments by those symbols and undoes them one by one. This works because packed values
 * use only symbols 0 to 249, which leaves the mode symbols and CharPad free as separators. The
 * FormataValor overloads stand apart and build fixed-width fields.
 */
#include "util/compactador.h"

#include "platform/format/numbers.h"
#include "util/messages.h"

#include <algorithm>

namespace tavir {

namespace {

bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// A base-250 number read least significant symbol first; wraps rather than overflow on garbage.
quint64 readBase250(QStringView symbols)
{
    quint64 value = 0, weight = 1;
    for (const QChar s : symbols) {
        value += weight * s.unicode();
        weight *= 250;
    }
    return value;
}

QString writeBase250(quint64 value, qsizetype minimum)
{
    // Symbols come out least significant first, as readBase250 expects: 1234567 gives 67, 188, 19.
    // The minimum adds zero symbols at the high end; value 0 with minimum 0 gives an empty string.
    QString out;
    while (value > 0 || out.size() < minimum) {
        out += QChar(static_cast<char16_t>(value % 250));
        value /= 250;
    }
    return out;
}

} // namespace

TCompactador::TCompactador(QObject *owner) : QObject(owner), m_parser(std::make_unique<TDataParser>()) {}

TCompactador::~TCompactador() = default;

QString TCompactador::Compactar(const QString &conteudo, bool preservarTexto) const
{
    // "AB12" with the text not preserved gives "N", 0xFE, 195, 4, three pads, 0xFD, 12. An empty
    // input gives the letter alone.
    QString out = preservarTexto ? QStringLiteral("S") : QStringLiteral("N");
    for (qsizetype i = 0; i < conteudo.size();) {
        const bool digits = isDigit(conteudo[i]);
        qsizetype end = i + BlocoAvaliacao();
        while (end < conteudo.size() && isDigit(conteudo[end]) == digits)
            ++end;
        const QStringView run = QStringView(conteudo).mid(i, end - i);
        if (digits) {
            out += CharModoNum();
            out += packDigits(run);
        } else {
            out += CharModoTexto();
            // Each text run is parsed alone, so its markers start afresh; Descompactar has to
            // unparse segment by segment as well.
            out += packText(m_parser->Parse(run.toString(), preservarTexto));
        }
        i = end;
    }
    return out;
}

QString TCompactador::packText(const QString &parsed) const
{
    // Seven base-51 digits stay below 51^7 = 897410677851, which fits in five symbols (250^5 =
    // 976562500000), so the pad count below is never negative. "AB" is 22 + 23 * 51 = 1195,
    // written as 195, 4 and three pads.
    QString out;
    for (qsizetype pos = 0; pos < parsed.size(); pos += TextoBlocoEntrada()) {
        // The first character is the least significant digit; a short piece is filled with index 0.
        quint64 value = 0, weight = 1;
        for (qsizetype k = pos; k < std::min<qsizetype>(pos + TextoBlocoEntrada(), parsed.size()); ++k) {
            value += weight * static_cast<quint64>(std::max(0, TDataParser::OrdAsciiVirtual(parsed[k])));
            weight *= static_cast<quint64>(TextoBaseOrigem());
        }
        QString block = writeBase250(value, 0);
        block += QString(TextoBlocoSaida() - block.size(), CharPad());
        out += block;
    }
    return out;
}

QString TCompactador::packDigits(QStringView digits) const
{
    QString out;
    for (qsizetype pos = 0; pos < digits.size(); pos += NumBlocoEntrada()) {
        const QStringView piece = digits.mid(pos, NumBlocoEntrada());
        const quint64 value = piece.toULongLong();
        // Full blocks have a fixed width of three symbols (10^7 is below 250^3), so unpackDigits
        // restores their leading zeros by filling up to seven digits. Only the last piece, of one
        // to seven digits, has an open length.
        if (pos + NumBlocoEntrada() < digits.size()) {
            out += writeBase250(value, NumBlocoSaida());
            continue;
        }
        // The value alone would lose the leading zeros of the last piece, so a pad and a count go
        // first. The count is one more than the zeros, except when all digits are zero, since the
        // value 0 then prints one itself: "0012" gives pad, 3, 12 and "000" gives pad, 3, 0.
        if (piece.startsWith(u'0')) {
            qsizetype zeros = 0;
            while (zeros < piece.size() && piece[zeros] == u'0')
                ++zeros;
            out += CharPad();
            out += QChar(static_cast<char16_t>(zeros == piece.size() ? zeros : zeros + 1));
        }
        out += writeBase250(value, 1);
    }
    return out;
}

QString TCompactador::Descompactar(const QString &conteudoCompactado) const
{
    if (conteudoCompactado.isEmpty() || (conteudoCompactado[0] != u'S' && conteudoCompactado[0] != u'N')) {
        showMessage(QStringLiteral("Arquivo inválido!"));
        return QString();
    }
    const bool preservado = conteudoCompactado[0] == u'S';
    QString out;
    const QStringView all(conteudoCompactado);
    qsizetype i = 1;
    while (i < all.size() && all[i] != CharModoTexto() && all[i] != CharModoNum())
        ++i; // nothing belongs before the first segment
    while (i < all.size()) {
        const bool text = all[i] == CharModoTexto();
        qsizetype end = i + 1;
        while (end < all.size() && all[end] != CharModoTexto() && all[end] != CharModoNum())
            ++end;
        const QStringView segment = all.mid(i + 1, end - i - 1);
        if (text) {
            const QString virtualText = unpackText(segment);
            out += preservado ? m_parser->Unparse(virtualText) : virtualText;
        } else {
            out += unpackDigits(segment);
        }
        i = end;
    }
    return out;
}

QString TCompactador::unpackText(QStringView symbols) const
{
    QString out;
    for (qsizetype pos = 0; pos < symbols.size(); pos += TextoBlocoSaida()) {
        QString used;
        for (const QChar s : symbols.mid(pos, TextoBlocoSaida()))
            if (s != CharPad())
                used += s;
        // Written in base 51 until nothing is left, so the index-0 filling vanishes.
        for (quint64 value = readBase250(used); value > 0; value /= static_cast<quint64>(TextoBaseOrigem()))
            out += TDataParser::CharAsciiVirtual(static_cast<int>(value % static_cast<quint64>(TextoBaseOrigem())));
    }
    return out;
}

QString TCompactador::unpackDigits(QStringView symbols) const
{
    if (symbols.isEmpty())
        return QString();
    QStringView full, last;
    int count = 1;
    // packDigits writes a pad only before the last piece, so it also marks where the full blocks
    // end.
    const qsizetype pad = symbols.indexOf(CharPad());
    if (pad >= 0) {
        full = symbols.left(pad);
        if (pad + 1 < symbols.size())
            count = symbols[pad + 1].unicode();
        last = symbols.mid(std::min(pad + 2, symbols.size()));
    } else {
        // Without a pad the last one to three symbols are the last piece: 3 symbols hold no full
        // block, 4 hold one.
        const qsizetype fullSymbols = (symbols.size() - 1) / NumBlocoSaida() * NumBlocoSaida();
        full = symbols.left(fullSymbols);
        last = symbols.mid(fullSymbols);
    }
    QString out;
    for (qsizetype pos = 0; pos < full.size(); pos += NumBlocoSaida())
        out += QString::number(readBase250(full.mid(pos, NumBlocoSaida()))).rightJustified(NumBlocoEntrada(), u'0');
    out += QString(std::max(0, count - 1), u'0');
    out += QString::number(readBase250(last));
    return out;
}

QString TCompactador::FormataValor(const QString &valor, int posicoes, bool substuirEspacosPorZero)
{
    // Blanks inside the text become "0" too, not just the filling: "AB 1" in 6 positions gives
    // "AB0100".
    QString out = valor.leftJustified(std::max(0, posicoes), u' ', true);
    if (substuirEspacosPorZero)
        out.replace(u' ', u'0');
    return out;
}

QString TCompactador::FormataValor(qint64 valor, int posicoes)
{
    QString out = QString::number(valor).rightJustified(posicoes, u' ');
    out.replace(u' ', u'0');
    out.remove(u',');
    out.remove(u'.');
    return out;
}

QString TCompactador::FormataValor(long double valor, int posicoes, int precisao)
{
    // One extra position makes room for the separator removed below: 12.5 with 6 positions and 2
    // decimals gives "001250".
    QString out = format::formatFixed(valor, std::max(0, precisao), 18, QChar(u',')).rightJustified(posicoes + 1, u' ');
    out.replace(u' ', u'0');
    out.remove(u',');
    out.remove(u'.');
    return out;
}

QString TCompactador::FormataValor(format::TDateTime valor)
{
    int year = 0, month = 0, day = 0;
    format::decodeDate(valor, year, month, day);
    return QString::number(day).rightJustified(2, u'0') + QString::number(month).rightJustified(2, u'0')
           + QString::number(year).rightJustified(4, u'0');
}

} // namespace tavir
