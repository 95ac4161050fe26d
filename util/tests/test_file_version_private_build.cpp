// The version information of a build made with the private, special and pre-release settings.

#include "util/file_version_information.h"

#include "tools/testsupport/test_support.h"

#include <QCoreApplication>
#include <QDate>
#include <QRegularExpression>

#include <gtest/gtest.h>

using tavir::TFileVersionInformation;

TEST(FileVersionInformation, PrivateAndSpecialBuildsAreMarked)
{
    TFileVersionInformation info;
    info.GetInfo(QCoreApplication::applicationFilePath());
    EXPECT_EQ(info.PrivateBuildStr(), QStringLiteral("Compilação para \"Fulano\" em C:\\temp"));
    EXPECT_TRUE(info.PrivateBuild());
    EXPECT_EQ(info.SpecialBuildStr(), QStringLiteral("Sem os módulos de transmissão"));
    EXPECT_TRUE(info.SpecialBuild());
    EXPECT_TRUE(info.PreRelease());
    EXPECT_FALSE(info.DebugBuild());

    // "%Y" became the year of the build, which is no later than today.
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("^© 2009-(\\d{4}) Secretaria de Teste$")).match(info.LegalCopyRight());
    ASSERT_TRUE(m.hasMatch()) << info.LegalCopyRight().toStdString();
    EXPECT_GE(m.captured(1).toInt(), 2009);
    EXPECT_LE(m.captured(1).toInt(), QDate::currentDate().year());

    // Another file carries none of it.
    info.GetInfo(QStringLiteral("/bin/sh"));
    EXPECT_TRUE(info.PrivateBuildStr().isEmpty() && info.SpecialBuildStr().isEmpty());
    EXPECT_FALSE(info.PrivateBuild() || info.SpecialBuild() || info.PreRelease());
}
