/*
 * Fills one version record from either of two sources: a note section inside an ELF file or, for
 * the running executable when it has no note, the macros of the current build. GetInfo clears the
 * record, sets the file type, then tries the note before the macros; any other file keeps empty
 * version texts. The section headers are walked through a reader that remembers its first failure,
 * so damaged input ends in an empty note. The getters for the version parts and the numeric
 * version work on the stored version text and therefore need an earlier GetInfo.
 */
#include "util/file_version_information.h"

#include "platform/format/numbers.h"

#include "tavir_build_version.h"

#include <QFile>
#include <QHash>
#include <QFileInfo>
#include <QMimeDatabase>

#include <iterator>

namespace tavir {

namespace {

// On Linux /proc/self/exe links to the executable of the current process. Resolving the link gives
// a path GetInfo can compare with another canonical path; the result is empty when it cannot be
// resolved.
QString runningExecutable()
{
    return QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
}

// Little-endian integers of an ELF file, bounds checked.
struct LeitorElf
{
    QFile &f;
    // Goes false at the first failed read and stays false, so a caller can do several reads and
    // test once afterwards.
    bool ok = true;

    QByteArray le(qint64 pos, qint64 n)
    {
        // Offsets and sizes come from the file itself: one read is capped at 1048576 bytes, and an
        // offset that became negative in the conversion to qint64 is refused.
        if (!ok || pos < 0 || n < 0 || n > (1 << 20) || !f.seek(pos)) {
            ok = false;
            return {};
        }
        QByteArray b = f.read(n);
        if (b.size() != n)
            ok = false;
        return b;
    }
    quint64 numero(qint64 pos, int bytes)
    {
        const QByteArray b = le(pos, bytes);
        quint64 v = 0;
        // The highest byte comes last in the file and is taken first: bytes 10 02 give 0x02, then
        // 0x0210 = 528. After a failed read the loop starts at -1, so the short array is not
        // indexed and the result is 0.
        for (int i = ok ? bytes - 1 : -1; i >= 0; --i)
            v = (v << 8) | quint8(b.at(i));
        return v;
    }
};

// The text of a file's version note: section ".note.tavir.versao", owner "TAVIR", type 1,
// "Name=value" lines (cmake's tavir_nota_versao); empty when it has none or is no ELF file.
QByteArray notaVersao(const QString &pArquivo)
{
    QFile f(pArquivo);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    LeitorElf e{f};
    const QByteArray ident = e.le(0, 16);
    // Byte 5 is the data encoding, 1 for little-endian, the only order numero can assemble. Byte
    // 4, tested next, is the class: 1 for 32-bit, 2 for 64-bit.
    if (!e.ok || !ident.startsWith("\x7f" "ELF") || ident.at(5) != 1)
        return {};
    const bool b64 = ident.at(4) == 2;
    if (!b64 && ident.at(4) != 1)
        return {};
    const int w = b64 ? 8 : 4;
    // The two classes place these header fields differently, and the section table's offset is 8
    // bytes wide in one and 4 in the other.
    const quint64 shoff = e.numero(b64 ? 0x28 : 0x20, w);
    const quint64 shentsize = e.numero(b64 ? 0x3A : 0x2E, 2);
    const quint64 shnum = e.numero(b64 ? 0x3C : 0x30, 2);
    const quint64 shstrndx = e.numero(b64 ? 0x3E : 0x32, 2);
    // An entry may be larger than the standard header, since shentsize is used as the step, but
    // not smaller, or the fields read by secao would run into the next entry.
    if (!e.ok || shnum == 0 || shstrndx >= shnum || shentsize < quint64(b64 ? 64 : 40))
        return {};
    // Offset and size of a section by its header.
    const auto secao = [&](quint64 i, quint64 &offset, quint64 &size) {
        // With the table at 0x1000 and entries of 64 bytes, section 3 has its header at 0x10C0.
        const qint64 h = qint64(shoff + i * shentsize);
        offset = e.numero(h + (b64 ? 0x18 : 0x10), w);
        size = e.numero(h + (b64 ? 0x20 : 0x14), w);
        // The first field is not the name but its offset in the section-name table.
        return qint64(e.numero(h, 4));
    };
    quint64 strOffset = 0, strSize = 0;
    secao(shstrndx, strOffset, strSize);
    // When this table cannot be read e.ok is false, the loop below does not start and the result
    // is empty.
    const QByteArray nomes = e.le(qint64(strOffset), qint64(strSize));
    for (quint64 i = 0; e.ok && i < shnum; ++i) {
        quint64 offset = 0, size = 0;
        const qint64 nome = secao(i, offset, size);
        if (!e.ok || nome < 0 || nome >= nomes.size() ||
            QByteArrayView(nomes.constData() + nome) != QByteArrayView(".note.tavir.versao"))
            continue;
        // The notes of the section: sizes and type, the owner's name, the text, each 4-aligned.
        const QByteArray dados = e.le(qint64(offset), qint64(size));
        qsizetype p = 0;
        // Each note begins with three 4-byte words, so fewer than 12 remaining bytes end the
        // section.
        while (e.ok && p + 12 <= dados.size()) {
            const auto u32 = [&](qsizetype at) {
                return quint32(quint8(dados[at])) | quint32(quint8(dados[at + 1])) << 8 | quint32(quint8(dados[at + 2])) << 16 |
                       quint32(quint8(dados[at + 3])) << 24;
            };
            const qsizetype nomeTam = u32(p), descTam = u32(p + 4);
            const quint32 tipo = u32(p + 8);
            // Rounds the owner's length up to a multiple of 4: 6 becomes 8, so for a note at 0 the
            // text starts at 20.
            const qsizetype desc = p + 12 + ((nomeTam + 3) & ~qsizetype(3));
            if (nomeTam < 0 || descTam < 0 || desc + descTam > dados.size())
                break;
            // The owner's length counts its closing NUL, hence 6 bytes for five letters.
            if (tipo == 1 && QByteArrayView(dados.constData() + p + 12, nomeTam) == QByteArrayView("TAVIR\0", 6))
                return dados.mid(desc, descTam);
            // A text of 45 bytes starting at 20 is padded to 48, which puts the next note at 68.
            p = desc + ((descTam + 3) & ~qsizetype(3));
        }
    }
    return {};
}

} // namespace

void TFileVersionInformation::GetInfo(const QString &AppName)
{
    // Everything is reset first so that an object used for a second file shows nothing of the
    // previous one, even on the early returns below.
    for (QString *text : {&fFileType, &fCompanyName, &fFileDescription, &fFileVersion, &fInternalName,
                          &fLegalCopyRight, &fLegalTradeMarks, &fOriginalFileName, &fProductName,
                          &fProductVersion, &fSpecialBuildStr, &fPrivateBuildStr, &fFileFunction})
        text->clear();
    fDebugBuild = fPreRelease = fPrivateBuild = fSpecialBuild = false;

    const QFileInfo file(AppName);
    if (!file.exists())
        return;
    // Set before any version is looked for, so an existing file without one still has its type.
    fFileType = QMimeDatabase().mimeTypeForFile(file).comment();

    // Our programs and libraries carry their version in a note of their own.
    const QByteArray nota = notaVersao(AppName);
    if (!nota.isEmpty()) {
        QHash<QString, QString> v;
        for (const QByteArray &linha : nota.split('\n')) {
            // Only the first "=" separates, so a value may contain more of them. Lines without "="
            // or without a name are skipped, and a repeated name keeps its last value.
            const qsizetype igual = linha.indexOf('=');
            if (igual > 0)
                v.insert(QString::fromUtf8(linha.left(igual)), QString::fromUtf8(linha.mid(igual + 1)));
        }
        fFileVersion = v.value(QStringLiteral("FileVersion"));
        fProductVersion = fFileVersion;
        fCompanyName = v.value(QStringLiteral("CompanyName"));
        fFileDescription = v.value(QStringLiteral("FileDescription"));
        fLegalCopyRight = v.value(QStringLiteral("LegalCopyright"));
        fLegalTradeMarks = v.value(QStringLiteral("LegalTrademarks"));
        fProductName = v.value(QStringLiteral("ProductName"));
        fPrivateBuildStr = v.value(QStringLiteral("PrivateBuild"));
        fSpecialBuildStr = v.value(QStringLiteral("SpecialBuild"));
        fFileFunction = v.value(QStringLiteral("FileFunction"));
        // The names come from the file as it is called now, not from the note: "app.1.bin" gives
        // "app.1" here and "app.1.bin" below.
        fInternalName = file.completeBaseName();
        fOriginalFileName = file.fileName();
        fDebugBuild = v.value(QStringLiteral("Debug")) == QLatin1String("1");
        fPreRelease = v.value(QStringLiteral("PreRelease")) == QLatin1String("1");
        fPrivateBuild = !fPrivateBuildStr.isEmpty();
        fSpecialBuild = !fSpecialBuildStr.isEmpty();
        return;
    }
    // A running program built without the note (a test program) carries this build's version.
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
    // In this branch the two flags have macros of their own; in the note branch they follow from
    // whether the texts are filled.
    fPrivateBuild = TAVIR_BUILD_PRIVATE != 0;
    fSpecialBuild = TAVIR_BUILD_SPECIAL != 0;
}

QString TFileVersionInformation::versionPart(int index) const
{
    // Without this test section() would return the whole text as part 0; a version with no dot has
    // no parts at all.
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
    // The subtype is the index into these tables, so the order of the entries is fixed; a subtype
    // past the end gives an empty text.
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
        // Only the number is upper-cased, padded to eight hex digits: 26 becomes 0000001A.
        return QStringLiteral("Virtual Defice Identifier = ") +
               QStringLiteral("%1").arg(fileSubtype, 8, 16, QLatin1Char('0')).toUpper();
    case 7:
        return QStringLiteral("Static-link Library");
    default:
        return QString();
    }
}

} // namespace tavir
