/*
 * Checks that textoVazio counts a text as empty when it is null, has no characters or holds only
 * U+0020, and that a tab, a line break or another Unicode space makes it non-empty.
 */
#include "platform/text/blanks.h"

#include <gtest/gtest.h>

using tavir::textoVazio;

TEST(Blanks, OnlyU0020IsABlank)
{
    struct Row { QString text; bool empty; };
    const Row rows[] = {
        {QString(), true},
        {QStringLiteral(""), true},
        {QStringLiteral("    "), true},
        {QStringLiteral("  x "), false},
        {QStringLiteral(" \t "), false},
        {QStringLiteral("\r\n"), false},
        {QString(QChar(0x00A0)), false}, // no-break space
        {QString(QChar(0x3000)), false}, // ideographic space
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text.toStdString());
        EXPECT_EQ(textoVazio(r.text), r.empty);
    }
}
