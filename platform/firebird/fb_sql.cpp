/*
 * Scans SQL text one character at a time, without a grammar, to find parameters and to vet names.
 * The parser first asks sqlSkipQuotedOrComment() whether a quoted text or comment starts at the
 * current position and copies such a stretch unchanged, so a colon or question mark inside it is
 * not taken for a parameter. The identifier check is separate and shares only the character
 * classes.
 */
#include "platform/firebird/fb_sql.h"

#include "platform/firebird/fb_error.h"

namespace tavir {

namespace {

bool isAsciiLetter(QChar c) noexcept
{
    return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z');
}

bool isNameChar(QChar c) noexcept
{
    return isAsciiLetter(c) || (c >= u'0' && c <= u'9') || c == u'_' || c == u'$';
}

// A delimiter that is not an opening bracket closes itself, as in q'!text!'.
QChar closingOf(QChar open) noexcept
{
    switch (open.unicode()) {
    case u'(': return QChar(u')');
    case u'[': return QChar(u']');
    case u'{': return QChar(u'}');
    case u'<': return QChar(u'>');
    default: return open;
    }
}

} // namespace

qsizetype sqlSkipQuotedOrComment(QStringView sql, qsizetype pos) noexcept
{
    const qsizetype n = sql.size();
    if (pos >= n)
        return pos;
    const QChar c = sql[pos];
    if (c == u'\'' || c == u'"') {
        // A doubled quote inside stands for one quote.
        qsizetype i = pos + 1;
        while (i < n) {
            if (sql[i] == c) {
                // In 'a''b' the quotes at 2 and 3 are passed as a pair and the one at 5 ends the
                // text, so the result is 6.
                if (i + 1 < n && sql[i + 1] == c) {
                    i += 2;
                    continue;
                }
                return i + 1;
            }
            ++i;
        }
        return n;
    }
    // The character before must not belong to a name, or the last letter of an identifier ending
    // in q would be taken for the prefix.
    if ((c == u'q' || c == u'Q') && pos + 2 < n && sql[pos + 1] == u'\''
        && (pos == 0 || !isNameChar(sql[pos - 1]))) {
        const QChar close = closingOf(sql[pos + 2]);
        // Only the closing delimiter followed at once by a quote ends the text, so the apostrophe
        // in q'{it's}' is passed over.
        for (qsizetype i = pos + 3; i + 1 < n; ++i)
            if (sql[i] == close && sql[i + 1] == u'\'')
                return i + 2;
        return n;
    }
    if (c == u'-' && pos + 1 < n && sql[pos + 1] == u'-') {
        // The line break stays outside the comment and is copied as ordinary text by the caller.
        const qsizetype end = sql.indexOf(u'\n', pos + 2);
        return end < 0 ? n : end;
    }
    if (c == u'/' && pos + 1 < n && sql[pos + 1] == u'*') {
        const qsizetype end = sql.indexOf(u"*/", pos + 2);
        return end < 0 ? n : end + 2;
    }
    return pos;
}

FbParsedSql parseNamedParameters(QStringView sql)
{
    FbParsedSql out;
    out.sql.reserve(sql.size());
    const qsizetype n = sql.size();
    qsizetype i = 0;
    while (i < n) {
        const qsizetype skipped = sqlSkipQuotedOrComment(sql, i);
        // An unchanged position means nothing quoted starts here; any quoted text or comment moves
        // at least one character on, so the loop cannot stall.
        if (skipped != i) {
            out.sql.append(sql.mid(i, skipped - i));
            i = skipped;
            continue;
        }
        const QChar c = sql[i];
        if (c == u'?') {
            out.names.append(QString());
            out.sql.append(c);
            ++i;
            continue;
        }
        // "A = :id AND B = ?" becomes "A = ? AND B = ?" with the names "ID" and "". A colon
        // followed by a digit or a space is copied as it is.
        if (c == u':' && i + 1 < n && (isAsciiLetter(sql[i + 1]) || sql[i + 1] == u'_')) {
            qsizetype end = i + 1;
            while (end < n && isNameChar(sql[end]))
                ++end;
            out.names.append(sql.mid(i + 1, end - i - 1).toString().toUpper());
            out.sql.append(u'?');
            i = end;
            continue;
        }
        out.sql.append(c);
        ++i;
    }
    return out;
}

bool isValidSqlIdentifier(QStringView name) noexcept
{
    if (name.isEmpty() || name.size() > 31 || !isAsciiLetter(name[0]))
        return false;
    for (const QChar c : name)
        if (!isNameChar(c))
            return false;
    return true;
}

const QString &checkSqlIdentifier(const QString &name)
{
    if (!isValidSqlIdentifier(name))
        throw EDatabaseError(QStringLiteral("Nome inválido para a base de dados: \"%1\".").arg(name),
                             QStringLiteral("checkSqlIdentifier"));
    return name;
}

} // namespace tavir
