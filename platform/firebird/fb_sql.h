#pragma once

#include <QString>
#include <QStringList>
#include <QStringView>

// Lexical helpers over SQL text: what is a quoted literal or a comment, named parameters, and
// the names we allow to be written into a statement.

namespace tavir {

//! A statement with its named parameters turned into positional ones.
struct FbParsedSql
{
    //! The text with every ":NAME" outside quotes and comments replaced by "?".
    QString sql;
    //! For every "?" of `sql`, in order: the upper-cased name, or empty for a "?" of the source.
    QStringList names;
};

//! When a quoted text ('...', "...", q'{...}'), a "--" comment or a "/* */" comment starts at
//! `pos`, the position just after it (the end of the text when it is not closed); else `pos`.
qsizetype sqlSkipQuotedOrComment(QStringView sql, qsizetype pos) noexcept;

//! Finds ":NAME" parameters (a letter or "_" after the colon, then letters, digits, "_", "$")
//! outside quotes and comments; the same name may appear more than once.
FbParsedSql parseNamedParameters(QStringView sql);

//! True for a plain identifier: an ASCII letter, then ASCII letters, digits, "_" or "$",
//! at most 31 characters.
bool isValidSqlIdentifier(QStringView name) noexcept;
//! Returns the name when it is a plain identifier; raises EDatabaseError otherwise.
const QString &checkSqlIdentifier(const QString &name);

} // namespace tavir
