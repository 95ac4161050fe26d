#include "util/file_version_information.h"

#include "platform/format/numbers.h"

#include "tavir_build_version.h"

#include <QFileInfo>
#include <QMimeDatabase>

#include <iterator>

namespace tavir {

namespace {

QString runningExecutable()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

} // namespace

void TFileVersionInformation::GetInfo(const QString &AppName)
{
    for (QString *text : {&fFileType, &fCompanyName, &fFileDescription, &fFileVersion, &fInternalName,
                          &fLegalCopyRight, &fLegalTradeMarks, &fOriginalFileName, &fProductName,
                          &fProductVersion, &fSpecialBuildStr, &fPrivateBuildStr, &fFileFunction})
        text->clear();
    fDebugBuild = fPreRelease = fPrivateBuild = fSpecialBuild = false;

    const QFileInfo file(AppName);
    if (!file.exists())
        return;
    fFileType = QMimeDatabase().mimeTypeForFile(file).comment();

    // Only the running program is known to carry this build's version.
    if (file.canonicalFilePath() != runningExecutable())
        return;
    fCompanyName = QStringLiteral(TAVIR_BUILD_COMPANY_NAME);
    fFileDescription = QStringLiteral(TAVIR_BUILD_FILE_DESCRIPTION);
    fLegalCopyRight = QStringLiteral(TAVIR_BUILD_LEGAL_COPYRIGHT);
    fLegalTradeMarks = QStringLiteral(TAVIR_BUILD_LEGAL_TRADEMARKS);
    fProductName = QStringLiteral(TAVIR_BUILD_PRODUCT_NAME);
    fFileVersion = QStringLiteral(TAVIR_BUILD_FILE_VERSION);
    fProductVersion = fFileVersion;
    fInternalName = file.completeBaseName();
    fOriginalFileName = file.fileName();
    fPrivateBuildStr = QStringLiteral(TAVIR_BUILD_PRIVATE_BUILD);
    fSpecialBuildStr = QStringLiteral(TAVIR_BUILD_SPECIAL_BUILD);
    fFileFunction = fileFunctionName(1, 0);
    fDebugBuild = TAVIR_BUILD_DEBUG != 0;
    fPreRelease = TAVIR_BUILD_PRE_RELEASE != 0;
    fPrivateBuild = TAVIR_BUILD_PRIVATE != 0;
    fSpecialBuild = TAVIR_BUILD_SPECIAL != 0;
}

QString TFileVersionInformation::versionPart(int index) const
{
    if (!fFileVersion.contains(QLatin1Char('.')))
        return QString();
    return index < 3 ? fFileVersion.section(QLatin1Char('.'), index, index) : fFileVersion.section(QLatin1Char('.'), 3);
}

QString TFileVersionInformation::FileMajorVersion() const { return versionPart(0); }
QString TFileVersionInformation::FileMinorVersion() const { return versionPart(1); }
QString TFileVersionInformation::FileReleaseVersion() const { return versionPart(2); }
QString TFileVersionInformation::FileBuildVersion() const { return versionPart(3); }

int TFileVersionInformation::FileNumericVersion() const
{
    return format::strToInt(FileMajorVersion()) * 10000 + format::strToInt(FileMinorVersion()) * 100 +
           format::strToInt(FileReleaseVersion());
}

QString TFileVersionInformation::fileFunctionName(quint32 fileType, quint32 fileSubtype)
{
    static const char *const drivers[] = {"Unknown Driver",  "Printer Driver", "Keyboard Driver",   "Language Driver",
                                          "Display Driver",  "Mouse Driver",   "Network Driver",    "System Driver",
                                          "InstallableDriver", "Sound Driver", "Communications Driver"};
    static const char *const fonts[] = {"Unknown Font", "Raster Font", "Vector Font", "Truetype Font"};
    switch (fileType) {
    case 0:
        return QStringLiteral("Unknown");
    case 1:
        return QStringLiteral("Application");
    case 2:
        return QStringLiteral("DLL");
    case 3:
        return fileSubtype < std::size(drivers) ? QLatin1String(drivers[fileSubtype]) : QString();
    case 4:
        return fileSubtype < std::size(fonts) ? QLatin1String(fonts[fileSubtype]) : QString();
    case 5:
        return QStringLiteral("Virtual Defice Identifier = ") +
               QStringLiteral("%1").arg(fileSubtype, 8, 16, QLatin1Char('0')).toUpper();
    case 7:
        return QStringLiteral("Static-link Library");
    default:
        return QString();
    }
}

} // namespace tavir
