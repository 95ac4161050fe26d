/*
 * Gives the signer's tests their file handling: a folder named after the running test, whole-file
 * writing and reading, and comparison with recorded output. The folder name comes from gtest's
 * current test, so that call belongs inside a running test. The comparison works on raw bytes, so
 * line endings count, and one environment variable turns it from checking into recording.
 */
#pragma once

#include "tools/testsupport/test_support.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QString>

#include <gtest/gtest.h>

namespace tavir::test {

//! A fresh folder of the running test, named after it.
inline QString pastaDoTeste(const char *prefixo)
{
    const auto *info = ::testing::UnitTest::GetInstance()->current_test_info();
    const QString pasta = tempDir() + QLatin1Char('/') + QLatin1String(prefixo) + QLatin1Char('_')
                          + QLatin1String(info->test_suite_name()) + QLatin1Char('_') + QLatin1String(info->name());
    // Emptying first lets a test list the folder exactly; a second call with the same prefix in
    // one test wipes what the first one held.
    QDir(pasta).removeRecursively();
    QDir().mkpath(pasta);
    return pasta;
}

inline void grava(const QString &nome, const QByteArray &dados)
{
    QFile f(nome);
    // A failed ASSERT leaves only this helper: the calling test is marked as failed but carries
    // on.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly)) << nome.toStdString();
    ASSERT_EQ(f.write(dados), dados.size());
}

//! The file's bytes; "<ausente>" when it cannot be read.
inline QByteArray le(const QString &nome)
{
    QFile f(nome);
    // The marker keeps an unreadable file apart from an empty one, which gives zero bytes.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<ausente>");
}

//! Compares with testdata/golden/signer/<nome>; TAVIR_GRAVA_GOLDEN=1 records it instead.
inline ::testing::AssertionResult igualAoGolden(const QString &nome, const QByteArray &bytes)
{
    const QString caminho = testData(QStringLiteral("golden/signer/") + nome);
    // Only the variable's presence is tested, so a value of 0 records too.
    if (qEnvironmentVariableIsSet("TAVIR_GRAVA_GOLDEN")) {
        QDir().mkpath(QFileInfo(caminho).absolutePath());
        QFile f(caminho);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return ::testing::AssertionFailure() << "cannot write " << caminho.toStdString();
        return ::testing::AssertionSuccess();
    }
    QFile f(caminho);
    if (!f.open(QIODevice::ReadOnly))
        return ::testing::AssertionFailure() << "missing " << caminho.toStdString()
                                             << "; record it with: TAVIR_GRAVA_GOLDEN=1 ctest --test-dir build -L signer";
    const QByteArray gravado = f.readAll();
    if (gravado != bytes)
        return ::testing::AssertionFailure() << nome.toStdString() << " differs:\nrecorded:\n"
                                             << gravado.toStdString() << "\nwritten:\n" << bytes.toStdString();
    return ::testing::AssertionSuccess();
}

} // namespace tavir::test
