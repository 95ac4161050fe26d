/*
 * Finds a node or its text in a loaded XML document from a written path, and turns plain text into
 * HTML-ready text. A lookup splits the path into steps and hands them one by one to findStep, each
 * search starting at the node the previous one returned; obtemValorXML then flattens that node
 * with nodeText. The two encoders stand apart from the lookup and work on a copy. When both are
 * applied to one text, codificaHTML has to go first, or it would escape the "&" of the entities
 * the other one adds.
 */
#include "util/xml_routines.h"

#include "platform/format/numbers.h"
#include "util/messages.h"

#include <QStringList>

namespace tavir {

namespace {

// The text of a node: its own text plus that of all its descendants.
QString nodeText(const QDomNode &node)
{
    if (node.isNull())
        return QString();
    if (node.isElement())
        return node.toElement().text();
    if (node.isCharacterData())
        return node.nodeValue();
    // Reached for nodes that are neither elements nor character data, such as the document itself;
    // the children's texts are joined in document order with nothing between them.
    QString s;
    for (QDomNode c = node.firstChild(); !c.isNull(); c = c.nextSibling())
        s += nodeText(c);
    return s;
}

// Resolves one path step among the direct children of parent. The step's last character chooses
// the form, and the text before "(" or "[" must not be empty but is not compared with the child's
// name. A step that opens a parenthesis or bracket without closing it at the end is taken as a
// plain name.
QDomNode findStep(const QDomNode &parent, const QString &step)
{
    const QDomNodeList children = parent.childNodes();
    const qsizetype open = step.indexOf(QLatin1Char('('));
    if (open > 0 && step.endsWith(QLatin1Char(')'))) {
        // For "Arquivo(12)" open is 7 and the size 11, so two characters are taken from position
        // 8: "12".
        const QString value = step.mid(open + 1, step.size() - open - 2);
        QDomNode found;
        // There is no early exit: a later match replaces an earlier one, which is what makes the
        // last one win.
        for (int i = 0; i < children.count(); ++i) {
            const QDomNode c = children.at(i);
            // A child without the attribute simply does not match.
            if (c.isElement() && c.toElement().hasAttribute(QStringLiteral("tipo"))
                && c.toElement().attribute(QStringLiteral("tipo")) == value)
                found = c;
        }
        return found;
    }
    const qsizetype bracket = step.indexOf(QLatin1Char('['));
    if (bracket > 0 && step.endsWith(QLatin1Char(']'))) {
        bool ok = false;
        const int index = step.mid(bracket + 1, step.size() - bracket - 2).toInt(&ok);
        // A text that is not a number, a negative index or one past the end gives a null node.
        // Comments and text nodes count as positions too.
        if (!ok || index < 0 || index >= children.count())
            return QDomNode();
        return children.at(index);
    }
    for (int i = 0; i < children.count(); ++i) {
        const QDomNode c = children.at(i);
        if (c.nodeName().compare(step, Qt::CaseInsensitive) == 0)
            return c;
    }
    return QDomNode();
}

} // namespace

QDomNode localizaNoXML(const QString &path, const QDomDocument &document)
{
    QString p = path;
    // Each "." becomes a separator, even inside parentheses, so a value with a dot in it cannot be
    // written in a path.
    p.replace(QLatin1Char('.'), QLatin1Char(','));
    const QStringList steps = p.split(QLatin1Char(','));
    // split returns at least one item even for an empty path, so first() has something to read.
    QDomNode node = findStep(document, steps.first());
    if (node.isNull()) {
        showMessage(QStringLiteral("Este XML não representa um recibo válido.\n")
                    + QStringLiteral("O elemento \"%1\" não foi encontrado.").arg(steps.first()));
        return QDomNode();
    }
    // Below the root a missing step gives a null node without a message, so callers can probe for
    // optional elements quietly.
    for (qsizetype i = 1; i < steps.size(); ++i) {
        node = findStep(node, steps[i]);
        if (node.isNull())
            return QDomNode();
    }
    return node;
}

QString obtemValorXML(const QString &path, const QDomDocument &document, int kind)
{
    QString text = nodeText(localizaNoXML(path, document));
    // Beyond choosing the kind, the length test keeps the index size - 3 used below from going
    // negative.
    if (kind != 7 || text.size() <= 2)
        return text;
    // "1,234.56" style: thousands "," and "." before two decimals, into the program's form.
    constexpr QChar kHeld(0xE000);
    // The commas are parked on a private-use character so that the new decimal comma is not turned
    // into a dot with them. "1,234.56" becomes "1?234.56", then "1?234,56", then "1.234,56", where
    // "?" stands for the parked character. Only a dot exactly two digits from the end counts as
    // the decimal one.
    text.replace(QLatin1Char(','), kHeld);
    if (text[text.size() - 3] == QLatin1Char('.'))
        text[text.size() - 3] = QLatin1Char(',');
    text.replace(kHeld, QLatin1Char('.'));
    long double value = 0;
    if (format::tryStrToFloat(text, value))
        return format::formatFloat(u"#,##0.00", value);
    // Text that does not parse as a number is returned with its separators already exchanged.
    return text;
}

QString codificaHTML(const QString &text)
{
    QString s = text;
    // The ampersand must be replaced first; later it would also hit the entities just written,
    // turning "&lt;" into "&amp;lt;".
    s.replace(QLatin1Char('&'), QStringLiteral("&amp;"));
    s.replace(QLatin1Char('<'), QStringLiteral("&lt;"));
    s.replace(QLatin1Char('>'), QStringLiteral("&gt;"));
    s.replace(QLatin1Char('"'), QStringLiteral("&quot;"));
    s.replace(QChar(0x0096), QLatin1Char('-'));
    return s;
}

QString codificaAcentosHTML(const QString &text)
{
    struct Entity { char16_t ch; const char *name; };
    // Names are kept without "&" and ";", which are added on output. Markup characters are not in
    // the table, so tags in the text pass through unchanged.
    static constexpr Entity kEntities[] = {
        {u'Á', "Aacute"}, {u'á', "aacute"}, {u'Â', "Acirc"}, {u'â', "acirc"}, {u'À', "Agrave"}, {u'à', "agrave"},
        {u'Å', "Aring"}, {u'å', "aring"}, {u'Ã', "Atilde"}, {u'ã', "atilde"}, {u'Ä', "Auml"}, {u'ä', "auml"},
        {u'Æ', "AElig"}, {u'æ', "aelig"}, {u'É', "Eacute"}, {u'é', "eacute"}, {u'Ê', "Ecirc"}, {u'ê', "ecirc"},
        {u'È', "Egrave"}, {u'è', "egrave"}, {u'Ë', "Euml"}, {u'ë', "euml"}, {u'Ð', "ETH"}, {u'ð', "eth"},
        {u'Í', "Iacute"}, {u'í', "iacute"}, {u'Î', "Icirc"}, {u'î', "icirc"}, {u'Ì', "Igrave"}, {u'ì', "igrave"},
        {u'Ï', "Iuml"}, {u'ï', "iuml"}, {u'Ó', "Oacute"}, {u'ó', "oacute"}, {u'Ô', "Ocirc"}, {u'ô', "ocirc"},
        {u'Ò', "Ograve"}, {u'ò', "ograve"}, {u'Ø', "Oslash"}, {u'ø', "oslash"}, {u'Õ', "Otilde"}, {u'õ', "otilde"},
        {u'Ö', "Ouml"}, {u'ö', "ouml"}, {u'Ú', "Uacute"}, {u'ú', "uacute"}, {u'Û', "Ucirc"}, {u'û', "ucirc"},
        {u'Ù', "Ugrave"}, {u'ù', "ugrave"}, {u'Ü', "Uuml"}, {u'ü', "uuml"}, {u'Ç', "Ccedil"}, {u'ç', "ccedil"},
        {u'Ñ', "Ntilde"}, {u'ñ', "ntilde"}, {u'®', "reg"}, {u'©', "copy"}, {u'Ý', "Yacute"}, {u'ý', "yacute"},
        {u'Þ', "THORN"}, {u'þ', "thorn"}, {u'ß', "szlig"},
    };
    QString out;
    // A lower bound only: each entity is longer than the character it replaces, so the string may
    // still grow.
    out.reserve(text.size());
    for (QChar c : text) {
        const Entity *hit = nullptr;
        for (const Entity &e : kEntities)
            if (e.ch == c.unicode()) {
                hit = &e;
                break;
            }
        if (hit)
            out += QLatin1Char('&') + QLatin1String(hit->name) + QLatin1Char(';');
        else
            out += c;
    }
    return out;
}

} // namespace tavir
