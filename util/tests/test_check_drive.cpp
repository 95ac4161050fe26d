/*
 * Tests TCheckDrive on real paths under the temporary test folder: a writable folder, a file, a
 * missing path and a read-only folder. Each case makes its own checker, gives it a path with
 * setDrive and then reads the answers, so the cases do not depend on one another. Where the
 * machine decides the figures, ranges and sets of accepted values are checked instead of fixed
 * ones.
 */
#include "util/check_drive.h"

#include "tools/testsupport/print_qt.h"
#include "tools/testsupport/test_support.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using tavir::TCheckDrive;

namespace {

const QStringList kTypes{QStringLiteral("Unknown"), QStringLiteral("NoDrive"), QStringLiteral("Floppy"),
                         QStringLiteral("Fixed"),   QStringLiteral("Network"), QStringLiteral("CDROM"),
                         QStringLiteral("RAM")};

TEST(CheckDrive, ATemporaryFolderIsAWritableDrive)
{
    TCheckDrive drive;
    drive.setDrive(tavir::test::tempDir());
    EXPECT_TRUE(drive.ValidDrive());
    EXPECT_GT(drive.SizeBytes(), 0);
    // A full disk may have 0 bytes free, while its total size must be above 0.
    EXPECT_GE(drive.FreeBytes(), 0);
    EXPECT_LE(drive.FreeBytes(), drive.SizeBytes());
    EXPECT_TRUE(kTypes.contains(drive.DriveType())) << drive.DriveType().toStdString();
    EXPECT_NE(drive.DriveType(), QStringLiteral("NoDrive"));
    EXPECT_FALSE(drive.DiskFormat().isEmpty());
    EXPECT_LE(drive.DiskFormat().size(), 20);
    EXPECT_FALSE(drive.isProtected());
    // The probe leaves nothing behind.
    EXPECT_TRUE(QDir(tavir::test::tempDir())
                    .entryList(QStringList{QStringLiteral("#*")}, QDir::Files | QDir::Hidden)
                    .isEmpty());
}

TEST(CheckDrive, AFilePathChecksItsFolder)
{
    const QString file = tavir::test::tempDir() + QStringLiteral("/capsula.zip");
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    TCheckDrive drive;
    drive.setDrive(file);
    EXPECT_TRUE(drive.ValidDrive());
    EXPECT_FALSE(drive.isProtected());
}

TEST(CheckDrive, AMissingPathIsNoDrive)
{
    TCheckDrive drive;
    // A valid path comes first, so answers left over from it would show up in the checks after the
    // second setDrive.
    drive.setDrive(tavir::test::tempDir());
    ASSERT_TRUE(drive.ValidDrive());
    drive.setDrive(tavir::test::tempDir() + QStringLiteral("/nao/existe"));
    EXPECT_FALSE(drive.ValidDrive());
    EXPECT_FALSE(drive.Execute());
    // The value -1 keeps an unknown size apart from the 0 of a full disk.
    EXPECT_EQ(drive.SizeBytes(), -1);
    EXPECT_EQ(drive.FreeBytes(), -1);
    EXPECT_EQ(drive.DriveType(), QStringLiteral("NoDrive"));
    EXPECT_EQ(drive.VolumeLabel(), QString());
    EXPECT_EQ(drive.DiskFormat(), QString());
    EXPECT_EQ(drive.SerialNo(), QString());
}

TEST(CheckDrive, AReadOnlyFolderIsProtected)
{
    const QString folder = tavir::test::tempDir() + QStringLiteral("/somente_leitura");
    ASSERT_TRUE(QDir().mkpath(folder));
    // Mode 0555: everyone may list and enter the folder, nobody is granted writing.
    ASSERT_TRUE(QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                  QFileDevice::ExeGroup | QFileDevice::ReadOther |
                                                  QFileDevice::ExeOther));
    TCheckDrive drive;
    drive.setDrive(folder);
    EXPECT_TRUE(drive.ValidDrive());
    EXPECT_TRUE(drive.isProtected());
    // Finding the folder protected must not leave a probe file in it either.
    EXPECT_TRUE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot).isEmpty());
    // Gives the owner write access back, so the test leaves an ordinary folder behind.
    QFile::setPermissions(folder, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

} // namespace
