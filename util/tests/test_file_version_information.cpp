/*
 * Checks the version information read from files, using the running test program as the sample
 * whose values are known. Build macros supply the expected texts and flags, so the checks follow
 * the build's settings. GetInfo fills the object and replaces what an earlier call left, and the
 * getters then answer from it. The cutting of a version into parts is tested without any file,
 * through a subclass that sets the text directly.
 */
#include "util/file_version_information.h"

#include "platform/errors/errors.h"
#include "tools/testsupport/test_support.h"

#include <QCoreApplication>
#include <QFile>
#include <QStringList>

#include <gtest/gtest.h>

using tavir::EConvertError;
using tavir::TFileVersionInformation;

namespace {

// The build's version in four parts, as the programs report it.
QString expectedVersion()
{
    QStringList parts = QString::fromLatin1(TAVIR_TEST_PROJECT_VERSION).split(QLatin1Char('.'));
    while (parts.size() < 4)
        parts.append(QStringLiteral("0"));
    return parts.join(QLatin1Char('.'));
}

// FileType is left out on purpose: a file without version information can still have a type, and
// the callers check that themselves.
void expectNoVersion(const TFileVersionInformation &info)
{
    for (const QString &text : {info.CompanyName(), info.FileDescription(), info.FileVersion(), info.InternalName(),
                                info.LegalCopyRight(), info.LegalTradeMarks(), info.OriginalFileName(),
                                info.ProductName(), info.ProductVersion(), info.SpecialBuildStr(),
                                info.PrivateBuildStr(), info.FileFunction()})
        EXPECT_TRUE(text.isEmpty()) << text.toStdString();
    EXPECT_FALSE(info.DebugBuild() || info.PreRelease() || info.PrivateBuild() || info.SpecialBuild());
}

// A version text set directly, to look at how it is cut.
struct FixedVersion : TFileVersionInformation
{
    // GetInfo is not called, so the other fields stay as a new object has them and only the
    // version getters have something to work on.
    explicit FixedVersion(const char *version) { fFileVersion = QString::fromLatin1(version); }
};

} // namespace

TEST(FileVersionInformation, TheRunningProgramCarriesTheBuildsVersion)
{
    TFileVersionInformation info;
    // An object that has not loaded anything answers with empty texts and false flags, not with an
    // error.
    expectNoVersion(info);
    info.GetInfo(QCoreApplication::applicationFilePath());
    EXPECT_EQ(info.FileVersion(), expectedVersion());
    EXPECT_EQ(info.GetFileVersion(), expectedVersion());
    EXPECT_EQ(info.ProductName(), QStringLiteral("TAVIR"));
    EXPECT_EQ(info.FileFunction(), QStringLiteral("Application"));
    EXPECT_EQ(info.InternalName(), QStringLiteral("test_util_version"));
    EXPECT_FALSE(info.FileType().isEmpty());
    const QStringList parts = expectedVersion().split(QLatin1Char('.'));
    EXPECT_EQ(info.FileMajorVersion(), parts[0]);
    EXPECT_EQ(info.FileBuildVersion(), parts[3]);
    EXPECT_EQ(info.FileNumericVersion(), parts[0].toInt() * 10000 + parts[1].toInt() * 100 + parts[2].toInt());
    // The macro is a number, so it is turned into a bool before it is compared with the flag.
    EXPECT_EQ(info.DebugBuild(), TAVIR_TEST_DEBUG_BUILD != 0);

    // Reached through a link it is still the same program.
    const QString link = tavir::test::tempDir() + QStringLiteral("/programa");
    ASSERT_TRUE(QFile::link(QCoreApplication::applicationFilePath(), link));
    // A second object is used so that the version cannot be one left over from the first load.
    TFileVersionInformation viaLink;
    viaLink.GetInfo(link);
    EXPECT_EQ(viaLink.FileVersion(), expectedVersion());
}

TEST(FileVersionInformation, TheRunningProgramCarriesTheBuildsTexts)
{
    // The build's settings, with the year of the build in place of %Y in the copyright.
    const QString copyright = QString::fromUtf8(TAVIR_TEST_LEGAL_COPYRIGHT)
                                  .replace(QStringLiteral("%Y"), QStringLiteral(TAVIR_TEST_BUILD_YEAR));
    TFileVersionInformation info;
    info.GetInfo(QCoreApplication::applicationFilePath());
    EXPECT_EQ(info.CompanyName(), QString::fromUtf8(TAVIR_TEST_COMPANY_NAME));
    EXPECT_EQ(info.FileDescription(), QString::fromUtf8(TAVIR_TEST_FILE_DESCRIPTION));
    EXPECT_EQ(info.LegalCopyRight(), copyright);
    EXPECT_EQ(info.LegalTradeMarks(), QString::fromUtf8(TAVIR_TEST_LEGAL_TRADEMARKS));
    EXPECT_EQ(info.OriginalFileName(), QStringLiteral("test_util_version"));
    EXPECT_EQ(info.ProductVersion(), expectedVersion());
    EXPECT_EQ(info.PrivateBuildStr(), QString::fromUtf8(TAVIR_TEST_PRIVATE_BUILD));
    EXPECT_EQ(info.SpecialBuildStr(), QString::fromUtf8(TAVIR_TEST_SPECIAL_BUILD));
    // The flag follows the text: it is set exactly when the build gave a private text, and the
    // special build below works the same way.
    EXPECT_EQ(info.PrivateBuild(), !info.PrivateBuildStr().isEmpty());
    EXPECT_EQ(info.SpecialBuild(), !info.SpecialBuildStr().isEmpty());
    EXPECT_EQ(info.PreRelease(), TAVIR_TEST_PRE_RELEASE != 0);

    // Every program of ours names its maker and a description, and its copyright carries the year.
    EXPECT_FALSE(info.CompanyName().isEmpty());
    EXPECT_FALSE(info.FileDescription().isEmpty());
    EXPECT_TRUE(info.LegalCopyRight().startsWith(QStringLiteral("© "))) << info.LegalCopyRight().toStdString();
    EXPECT_TRUE(info.LegalCopyRight().contains(QStringLiteral(TAVIR_TEST_BUILD_YEAR)));
    // A placeholder still in the text would mean that the year was not filled in when the program
    // was built.
    EXPECT_FALSE(info.LegalCopyRight().contains(QStringLiteral("%Y")));
}

TEST(FileVersionInformation, OtherFilesCarryNoVersion)
{
    const QString text = tavir::test::tempDir() + QStringLiteral("/leia.txt");
    QFile f(text);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write("texto\r\n");
    // Closing writes out QFile's buffer, so GetInfo finds the complete file.
    f.close();

    TFileVersionInformation info;
    // The program's own version is loaded first, so that the next call has something to clear.
    info.GetInfo(QCoreApplication::applicationFilePath());
    info.GetInfo(text); // nothing of the previous file stays
    EXPECT_FALSE(info.FileType().isEmpty());
    expectNoVersion(info);

    // An outside program or library: a type, but no version, so no numeric version either.
    info.GetInfo(QStringLiteral("/bin/sh"));
    EXPECT_FALSE(info.FileType().isEmpty());
    expectNoVersion(info);
    // The version is empty here, and the numeric form raises an error instead of returning 0,
    // which could pass for a real version.
    EXPECT_THROW(info.FileNumericVersion(), EConvertError);

    // A missing file raises no error. The empty type is what sets it apart from an existing file
    // without a version.
    info.GetInfo(tavir::test::tempDir() + QStringLiteral("/nao_existe.exe"));
    EXPECT_TRUE(info.FileType().isEmpty());
    expectNoVersion(info);
}

TEST(FileVersionInformation, VersionParts)
{
    struct Row { const char *version; const char *major, *minor, *release, *build; int numeric; };
    const Row rows[] = {
        {"10.4.1.250", "10", "4", "1", "250", 100401},
        {"3.2.0.17", "3", "2", "0", "17", 30200},
        {"1.2.3.4.5", "1", "2", "3", "4.5", 10203},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.version);
        const FixedVersion v(r.version);
        EXPECT_EQ(v.FileMajorVersion(), QString::fromLatin1(r.major));
        EXPECT_EQ(v.FileMinorVersion(), QString::fromLatin1(r.minor));
        EXPECT_EQ(v.FileReleaseVersion(), QString::fromLatin1(r.release));
        EXPECT_EQ(v.GetFileBuildVersion(), QString::fromLatin1(r.build));
        EXPECT_EQ(v.FileNumericVersion(), r.numeric);
    }
    // The numeric form needs major, minor and release, all as numbers. "2.1" has no release and
    // "1.x.0.0" has a minor that cannot be converted.
    for (const char *bad : {"", "7", "1.x.0.0", "2.1"}) {
        SCOPED_TRACE(bad);
        EXPECT_THROW(FixedVersion(bad).FileNumericVersion(), EConvertError);
    }
    // The major part is what stands before the first dot, so a version without a dot has an empty
    // one, not "7".
    EXPECT_TRUE(FixedVersion("7").FileMajorVersion().isEmpty());
}

TEST(FileVersionInformation, FileFunctionNames)
{
    // The subtype matters for types 3, 4 and 5 here. Types 3 and 4 look it up and give an empty
    // name for an unknown one, such as 3 with 11; type 5 prints it as eight hexadecimal digits, so
    // 0x2A ends in 0000002A. Type 0 has a name of its own, while the unknown type 6 gives an empty
    // text.
    struct Row { quint32 type, subtype; const char *name; };
    const Row rows[] = {{0, 0, "Unknown"}, {1, 0, "Application"}, {2, 0, "DLL"}, {3, 8, "InstallableDriver"},
                        {3, 10, "Communications Driver"}, {3, 11, ""}, {4, 3, "Truetype Font"}, {4, 4, ""},
                        {5, 0x2A, "Virtual Defice Identifier = 0000002A"}, {6, 0, ""}, {7, 0, "Static-link Library"}};
    for (const Row &r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(TFileVersionInformation::fileFunctionName(r.type, r.subtype), QString::fromLatin1(r.name));
    }
}
