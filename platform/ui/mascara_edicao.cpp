/*
 * Translates picture masks into QLineEdit's input masks and takes the value to store back out of a
 * masked text. Both directions split the mask with the same helper, so they agree on where the
 * picture ends, and the way back converts the mask again to learn its literal flag and its blank.
 * The regular-expression validator stands apart from this path and shares no state with it.
 */
#include "platform/ui/mascara_edicao.h"

namespace tavir {

namespace {

// Characters with a meaning of their own in QLineEdit's input masks.
bool especialQt(QChar c)
{
    static const QString especiais = QStringLiteral("AaNnXx90Dd#HhBb><!;\\[]{}");
    return especiais.contains(c);
}

struct Partes
{
    QString figura;
    QString campos;
};

// The picture up to the first ";" that is not escaped, and the fields after it.
Partes separa(const QString &m)
{
    for (qsizetype i = 0; i < m.size(); ++i) {
        // An escaped character is stepped over together with its backslash, so "0\;0;0" splits
        // into the picture "0\;0" and the fields "0".
        if (m.at(i) == QLatin1Char('\\')) {
            ++i;
            continue;
        }
        if (m.at(i) == QLatin1Char(';'))
            return {m.left(i), m.mid(i + 1)};
    }
    return {m, QString()};
}

void literal(QString &out, QChar c)
{
    if (especialQt(c))
        out += QLatin1Char('\\');
    out += c;
}

} // namespace

TMascaraEdicao converteMascara(const QString &pMascara)
{
    TMascaraEdicao r;
    if (pMascara.isEmpty())
        return r;
    const Partes p = separa(pMascara);
    if (!p.campos.isEmpty()) {
        // Only a leading "0" drops the literals: "99/99;0;_" gives false and the blank "_", while
        // a bare "99/99" keeps both defaults.
        r.salvaLiterais = p.campos.at(0) != QLatin1Char('0');
        const qsizetype sep = p.campos.indexOf(QLatin1Char(';'));
        if (sep >= 0 && sep + 1 < p.campos.size())
            r.branco = p.campos.at(sep + 1);
    }
    QString out;
    const QString &f = p.figura;
    for (qsizetype i = 0; i < f.size(); ++i) {
        const QChar c = f.at(i);
        switch (c.unicode()) {
        case '\\':
            if (i + 1 < f.size())
                literal(out, f.at(++i));
            break;
        // The two digit codes change places: here 0 demands a digit and 9 allows a blank, and in
        // QLineEdit it is the other way round.
        case '0': out += QLatin1Char('9'); break;
        case '9': out += QLatin1Char('0'); break;
        case '#': out += QLatin1Char('#'); break;
        case 'L': out += QLatin1Char('A'); break;
        case 'l': out += QLatin1Char('a'); break;
        case 'A': out += QLatin1Char('N'); break;
        case 'a': out += QLatin1Char('n'); break;
        case 'C': out += QLatin1Char('X'); break;
        case 'c': out += QLatin1Char('x'); break;
        case '!': break;
        case '<':
            // "<>" is one code, so its ">" is consumed here; on the next turn it would switch the
            // rest to upper case.
            if (i + 1 < f.size() && f.at(i + 1) == QLatin1Char('>')) {
                out += QLatin1Char('!');
                ++i;
            } else {
                out += QLatin1Char('<');
            }
            break;
        case '>': out += QLatin1Char('>'); break;
        case '_': out += QLatin1Char(' '); break;
        default: literal(out, c); break;
        }
    }
    r.inputMask = out + QLatin1Char(';') + r.branco;
    return r;
}

// The text needs one character for each position of the mask, blanks and literals included,
// because both indexes advance together.
QString valorDaMascara(const QString &pMascara, const QString &pTexto)
{
    const TMascaraEdicao m = converteMascara(pMascara);
    if (m.inputMask.isEmpty() || m.salvaLiterais)
        return pTexto;
    // Walk the picture beside the text: keep what sits in input positions.
    const QString figura = separa(pMascara).figura;
    QString out;
    qsizetype t = 0;
    for (qsizetype i = 0; i < figura.size() && t < pTexto.size(); ++i) {
        const QChar c = figura.at(i);
        // Case and alignment codes occupy no place in the text, so only the picture's index moves.
        if (c == QLatin1Char('!') || c == QLatin1Char('>') || c == QLatin1Char('<'))
            continue;
        if (c == QLatin1Char('\\')) {
            ++i;
            ++t;
            continue;
        }
        if (QStringLiteral("09#LlAaCc").contains(c)) {
            // Blanks fall out wherever they stand: with "99/99;0;_" the text "1_/23" gives "123".
            if (pTexto.at(t) != m.branco)
                out += pTexto.at(t);
        }
        ++t;
    }
    while (out.endsWith(QLatin1Char(' ')))
        out.chop(1);
    return out;
}

TMascaraRegular::TMascaraRegular(const QString &pExpressao, std::function<QString(const QString &)> pCompleta, QObject *pPai)
    : QRegularExpressionValidator(QRegularExpression(pExpressao), pPai), m_expressao(pExpressao), m_completa(std::move(pCompleta))
{
}

void TMascaraRegular::fixup(QString &pTexto) const
{
    if (m_completa)
        pTexto = m_completa(pTexto);
}

} // namespace tavir
