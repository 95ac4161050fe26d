// The fingerprint set of the read keys: the same answers as a set of the texts.

#include "rules/impressoes_chaves.h"

#include <QSet>
#include <QString>

#include <gtest/gtest.h>

#include <random>

using namespace tavir;

TEST(ImpressoesChaves, RespondeComoUmConjuntoDosTextos)
{
    std::mt19937_64 aleatorio(7);
    TImpressoesChaves impressoes;
    QSet<QString> textos;
    EXPECT_FALSE(impressoes.contem(u"qualquer"));
    // Keys of the record files' shape: digits, letters, the key separator, many lengths, and
    // texts that differ in one character or only by their length.
    for (int i = 0; i < 300000; ++i) {
        QString t;
        const int n = static_cast<int>(aleatorio() % 40);
        for (int k = 0; k < n; ++k)
            t += QChar(static_cast<char16_t>(aleatorio() % 4 == 0 ? u'\u00F8' : u'0' + aleatorio() % 43));
        if (i % 3 == 0) {
            EXPECT_EQ(impressoes.contem(t), textos.contains(t)) << t.toStdString();
        } else {
            impressoes.insere(t);
            textos.insert(t);
        }
    }
    EXPECT_EQ(impressoes.Count(), textos.size());
    for (const QString &t : std::as_const(textos)) {
        ASSERT_TRUE(impressoes.contem(t));
        ASSERT_EQ(impressoes.contem(t + QLatin1Char('0')), textos.contains(t + QLatin1Char('0')));
    }
    EXPECT_FALSE(impressoes.contem(QStringLiteral("0ø1øP1ø55ø00ø1ø1234ø05032014")));
    impressoes.insere(QStringLiteral("0ø1øP1ø55ø00ø1ø1234ø05032014"));
    EXPECT_TRUE(impressoes.contem(QStringLiteral("0ø1øP1ø55ø00ø1ø1234ø05032014")));
    EXPECT_FALSE(impressoes.contem(QStringLiteral("0ø1øP1ø55ø00ø1ø1235ø05032014")));
    // 16 bytes a slot, at most twice the slots needed.
    EXPECT_LE(impressoes.bytes(), static_cast<qsizetype>(textos.size() + 1) * 16 * 2 * 8 / 7 + 64 * 16);
    impressoes.clear();
    EXPECT_EQ(impressoes.Count(), 0);
    EXPECT_EQ(impressoes.bytes(), 0);
    EXPECT_FALSE(impressoes.contem(QStringLiteral("0ø1øP1ø55ø00ø1ø1234ø05032014")));
}
