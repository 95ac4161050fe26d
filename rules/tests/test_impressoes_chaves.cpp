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

// The memory follows the keys closely at every size (no doubling), and a set emptied again and
// again, as the keys of one document are, keeps answering like a new one.
TEST(ImpressoesChaves, MemoriaAcompanhaAsChavesEEsvaziarNaoPerdeNada)
{
    TImpressoesChaves impressoes;
    for (int i = 0; i < 1500000; ++i) {
        const QString t = QStringLiteral("%1ø%2").arg(i, 9, 10, QLatin1Char('0')).arg(i % 7);
        ASSERT_TRUE(impressoes.insereNova(t)) << i;
        if (i % 3 == 0) {
            ASSERT_FALSE(impressoes.insereNova(t)) << i;
        }
        const qsizetype n = impressoes.Count();
        if (n >= 20000 && n % 10007 == 0) {
            // 12 bytes a slot, at least 7/9 of the slots in use (a few small tables aside).
            EXPECT_LE(impressoes.bytes(), n * 12 * 9 / 7 + 256 * 16 * 12) << n;
            EXPECT_LE(impressoes.bytes(), n * 16 + 256 * 16 * 12) << n;
            EXPECT_GE(impressoes.bytes(), n * 12) << n;
        }
    }
    EXPECT_EQ(impressoes.Count(), 1500000);
    EXPECT_TRUE(impressoes.contem(QStringLiteral("%1ø%2").arg(777777, 9, 10, QLatin1Char('0')).arg(777777 % 7)));
    EXPECT_FALSE(impressoes.contem(QStringLiteral("%1ø%2").arg(1500000, 9, 10, QLatin1Char('0')).arg(0)));

    TImpressoesChaves documento;
    for (int doc = 0; doc < 50; ++doc) {
        for (int i = 0; i < 300; ++i) {
            const QString t = QStringLiteral("%1|%2").arg(doc).arg(i);
            EXPECT_FALSE(documento.contem(t));
            EXPECT_TRUE(documento.insereNova(t));
            EXPECT_FALSE(documento.insereNova(QStringLiteral("%1|%2").arg(doc).arg(i / 2)));
        }
        EXPECT_EQ(documento.Count(), 300);
        EXPECT_TRUE(documento.contem(QStringLiteral("%1|299").arg(doc)));
        documento.clear();
        EXPECT_EQ(documento.Count(), 0);
        EXPECT_FALSE(documento.contem(QStringLiteral("%1|0").arg(doc)));
    }
}
