#pragma once

#include <QString>

// The version information of a program file. Our own programs carry the version the build gave
// them; any other file carries none, so its version texts stay empty.

namespace tavir {

class TFileVersionInformation
{
public:
    //! Empty texts and false flags until GetInfo runs.
    TFileVersionInformation() = default;

    //! Fills the properties from the file; a missing file or one without version leaves them empty.
    void GetInfo(const QString &AppName);

    //! The system's name for the kind of file ("executable", "plain text document"...).
    const QString &FileType() const { return fFileType; }
    //! The version string "CompanyName".
    const QString &CompanyName() const { return fCompanyName; }
    //! The version string "FileDescription".
    const QString &FileDescription() const { return fFileDescription; }
    //! Four numbers separated by "." (3.2.0.17).
    const QString &FileVersion() const { return fFileVersion; }
    //! The version string "InternalName".
    const QString &InternalName() const { return fInternalName; }
    //! The version string "LegalCopyRight".
    const QString &LegalCopyRight() const { return fLegalCopyRight; }
    //! The version string "LegalTradeMarks".
    const QString &LegalTradeMarks() const { return fLegalTradeMarks; }
    //! The version string "OriginalFileName".
    const QString &OriginalFileName() const { return fOriginalFileName; }
    //! The version string "ProductName".
    const QString &ProductName() const { return fProductName; }
    //! The version string "ProductVersion".
    const QString &ProductVersion() const { return fProductVersion; }
    //! The version string "SpecialBuild".
    const QString &SpecialBuildStr() const { return fSpecialBuildStr; }
    //! The version string "PrivateBuild".
    const QString &PrivateBuildStr() const { return fPrivateBuildStr; }
    //! The kind of program file ("Application", "DLL"...).
    const QString &FileFunction() const { return fFileFunction; }
    //! Built for debugging.
    bool DebugBuild() const { return fDebugBuild; }
    //! A pre-release build.
    bool PreRelease() const { return fPreRelease; }
    //! A private build.
    bool PrivateBuild() const { return fPrivateBuild; }
    //! A special build.
    bool SpecialBuild() const { return fSpecialBuild; }

    //! The text before the first "." of FileVersion.
    QString FileMajorVersion() const;
    //! The text between the first and the second ".".
    QString FileMinorVersion() const;
    //! The text between the second and the third ".".
    QString FileReleaseVersion() const;
    //! The text after the third ".".
    QString FileBuildVersion() const;
    //! major × 10000 + minor × 100 + release; raises EConvertError when a part is not an integer.
    int FileNumericVersion() const;

    //! Same as FileVersion.
    const QString &GetFileVersion() const { return fFileVersion; }
    //! Same as FileMajorVersion.
    QString GetFileMajorVersion() const { return FileMajorVersion(); }
    //! Same as FileMinorVersion.
    QString GetFileMinorVersion() const { return FileMinorVersion(); }
    //! Same as FileReleaseVersion.
    QString GetFileReleaseVersion() const { return FileReleaseVersion(); }
    //! Same as FileBuildVersion.
    QString GetFileBuildVersion() const { return FileBuildVersion(); }
    //! Same as FileNumericVersion.
    int GetFileNumericVersion() const { return FileNumericVersion(); }
    //! Same as DebugBuild.
    bool GetDebugBuild() const { return fDebugBuild; }
    //! Same as PreRelease.
    bool GetPreRelease() const { return fPreRelease; }

    //! The kind of a program file by its type and subtype codes (1 "Application", 2 "DLL"...).
    static QString fileFunctionName(quint32 fileType, quint32 fileSubtype);

protected:
    QString fFileType;
    QString fCompanyName;
    QString fFileDescription;
    QString fFileVersion;
    QString fInternalName;
    QString fLegalCopyRight;
    QString fLegalTradeMarks;
    QString fOriginalFileName;
    QString fProductName;
    QString fProductVersion;
    QString fSpecialBuildStr;
    QString fPrivateBuildStr;
    QString fFileFunction;
    bool fDebugBuild = false;
    bool fPreRelease = false;
    bool fPrivateBuild = false;
    bool fSpecialBuild = false;

private:
    QString versionPart(int index) const;
};

} // namespace tavir
