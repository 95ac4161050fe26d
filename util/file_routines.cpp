/*
 * Creates, empties, deletes and lists folders, and reads, writes, measures, fingerprints and
 * copies whole files, keeping no state between calls. The three delete routines first pass
 * refuseProtectedFolder, before anything is touched, and then share removeContents for the
 * recursive work. Failures are mostly raised as EInOutError, but apagaDiretorio and
 * esvaziaDiretorio only log what they could not delete, and copiaArquivo returns false when
 * writing fails. File contents are written through QSaveFile, so an existing target changes only
 * at the commit.
 */
#include "util/file_routines.h"

#include "platform/crc/crc32.h"
#include "platform/errors/errors.h"
#include "platform/format/numbers.h"
#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"
#include "util/checksum.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>

#include <algorithm>
#include <vector>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <filesystem>
#include <pwd.h>
#include <system_error>
#include <unistd.h>

namespace tavir {

namespace {

Q_LOGGING_CATEGORY(lcFiles, TAVIR_LOG_CATEGORY)

QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// The home folders of this user: $HOME and the account's entry, as given and resolved.
QStringList homeFolders()
{
    // $HOME can differ from the account's entry, so both are protected.
    QStringList homes{QDir::homePath()};
    if (const passwd *pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir)
        homes.append(QFile::decodeName(pw->pw_dir));
    QStringList all;
    for (const QString &home : std::as_const(homes)) {
        all.append(QDir::cleanPath(QFileInfo(home).absoluteFilePath()));
        // The canonical path is empty when the folder does not exist; then only the cleaned form
        // is compared.
        const QString canonical = QFileInfo(home).canonicalFilePath();
        if (!canonical.isEmpty())
            all.append(canonical);
    }
    return all;
}

// A tree delete must never reach the root, the user's home or a folder that holds the home.
void refuseProtectedFolder(const QString &folder)
{
    if (folder.trimmed().isEmpty())
        throw EInOutError(QStringLiteral("Nenhuma pasta foi informada para exclusão."));
    // The path is tested both as written and with links resolved, so neither ".." parts nor a link
    // to the home folder gets around the test. A link to a protected folder is therefore refused
    // too, even where only the link would be removed.
    QStringList targets{QDir::cleanPath(QFileInfo(folder).absoluteFilePath())};
    const QString canonical = QFileInfo(folder).canonicalFilePath();
    if (!canonical.isEmpty())
        targets.append(canonical);
    const QStringList homes = homeFolders();
    for (const QString &target : std::as_const(targets)) {
        // With the home at "/home/u", the target "/home" is refused because "/home/" begins the
        // home path, while "/home/u/data" passes. The added slash keeps "/ho" from matching. The
        // root needs its own test, since "/" plus a slash would be "//", which begins no cleaned
        // path.
        bool refused = target == QDir::rootPath();
        for (const QString &home : homes)
            refused = refused || home == target || home.startsWith(target + QLatin1Char('/'));
        if (refused)
            throw EInOutError(QStringLiteral("Exclusão recusada: a pasta %1 é a raiz do sistema, a pasta pessoal "
                                             "do usuário ou uma pasta que a contém.")
                                  .arg(folder));
    }
}

// Failure is logged and returned, not raised, so that a tree delete can go on with the remaining
// entries.
bool removeEntry(const QString &path)
{
    if (QFile::remove(path))
        return true;
    qCWarning(lcFiles) << "could not delete" << path;
    return false;
}

bool removeEmptyFolder(const QString &path)
{
    if (QDir().rmdir(path))
        return true;
    qCWarning(lcFiles) << "could not remove folder" << path;
    return false;
}

// Deletes everything inside `folder`; links are removed, never followed. False when something stayed.
bool removeContents(const QString &folder)
{
    // Hidden and System bring in dot files, sockets and the like. An entry missing from this list
    // would stay behind and make the removal of the parent folder fail.
    bool whole = true;
    const QFileInfoList entries = QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                             QDir::Hidden | QDir::System);
    // The removal calls stand to the left of `whole`, so an earlier failure does not keep later
    // entries from being tried. A subfolder is itself removed only when its contents are gone.
    for (const QFileInfo &entry : entries) {
        const QString path = entry.absoluteFilePath();
        // isDir follows links, so the link test is what keeps the recursion from entering a linked
        // folder and deleting files outside the tree.
        if (entry.isDir() && !entry.isSymLink())
            whole = removeContents(path) && removeEmptyFolder(path) && whole;
        else
            whole = removeEntry(path) && whole;
    }
    return whole;
}

// Windows wildcard matching: "*" any run, "?" any one character, case ignored.
bool wildcardMatch(QStringView name, QStringView pattern)
{
    // starP is the last "*" seen and starN the name position where its run currently ends. With
    // "ab.xml" and "*.xml", the star first takes nothing, then "a", then "ab", after which ".xml"
    // matches to the end.
    qsizetype n = 0, p = 0, starP = -1, starN = 0;
    while (n < name.size()) {
        if (p < pattern.size() && (pattern[p] == u'?' || pattern[p].toCaseFolded() == name[n].toCaseFolded())) {
            ++n;
            ++p;
        } else if (p < pattern.size() && pattern[p] == u'*') {
            starP = p++;
            starN = n;
        } else if (starP >= 0) {
            // On a mismatch the last star takes one more character and matching resumes just after
            // it. Earlier stars need no second try.
            p = starP + 1;
            n = ++starN;
        } else {
            return false;
        }
    }
    // The name is used up; stars that remain match an empty run, as in "ab" against "ab*".
    while (p < pattern.size() && pattern[p] == u'*')
        ++p;
    return p == pattern.size();
}

// As on Windows, a final ".*" also matches names without an extension ("*.*" matches all).
bool maskMatch(const QString &name, const QString &mask)
{
    if (wildcardMatch(name, mask))
        return true;
    // "LEIAME" fails "*.*" for want of a dot, but matches once the last two characters of the mask
    // are cut off, leaving "*".
    return mask.endsWith(QLatin1String(".*")) && wildcardMatch(name, QStringView(mask).chopped(2));
}

} // namespace

QString diretorioAplicacao()
{
    return AppPaths::programDir() + QLatin1Char('/');
}

QString diretorioWindows()
{
    return QStringLiteral("/etc/");
}

bool criaDiretorio(const QString &path)
{
    // An empty path asks for no folder and counts as success.
    if (path.isEmpty())
        return true;
    // With an error code the library does not throw its own exception for a failed creation, and
    // the caller gets EInOutError. Folders that exist already are no error.
    std::error_code ec;
    std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(path).toStdString()), ec);
    if (ec)
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1: %2")
                              .arg(path, QString::fromLocal8Bit(ec.message().c_str())));
    if (!QFileInfo(path).isDir())
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta %1: já existe um arquivo com esse nome.").arg(path));
    return true;
}

void apagaDiretorio(const QString &folder)
{
    refuseProtectedFolder(folder);
    const QFileInfo info(folder);
    // A link is removed as a link and the folder behind it stays untouched. A missing folder does
    // nothing, and the caller is not told of failed deletions.
    if (info.isSymLink())
        removeEntry(folder);
    else if (info.isDir() && removeContents(folder))
        removeEmptyFolder(folder);
}

void esvaziaDiretorio(const QString &folder)
{
    refuseProtectedFolder(folder);
    // isDir follows links, so for a link to a folder the contents of the target are deleted, while
    // the link and the folder itself stay.
    if (QFileInfo(folder).isDir())
        removeContents(folder);
}

void DelTree(const QString &folder)
{
    refuseProtectedFolder(folder);
    const QFileInfo info(folder);
    // This stays true for a missing path or a plain file, so neither raises; a plain file is left
    // in place. When the error is raised for a folder, part of the tree may already be gone.
    bool removed = true;
    if (info.isSymLink())
        removed = QFile::remove(folder);
    else if (info.isDir())
        removed = removeContents(folder) && QDir().rmdir(folder);
    if (!removed)
        throw EInOutError(QStringLiteral("Erro no DelTree dodiretório: ") + folder);
}

void listaArquivos(const QString &folder, QStringList &list, const QString &mask)
{
    const QString pattern = AppPaths::normalizeSeparators(folder + mask);
    const qsizetype cut = pattern.lastIndexOf(QLatin1Char('/'));
    const QString dir = cut < 0 ? QStringLiteral(".") : cut == 0 ? QStringLiteral("/") : pattern.left(cut);
    const QString nameMask = pattern.mid(cut + 1);
    if (!QFileInfo(dir).isDir())
        return;

    DIR *stream = opendir(QFile::encodeName(dir).constData());
    if (!stream)
        throw EInOutError(QStringLiteral("Não foi possível ler a pasta %1: %2").arg(dir, systemError(errno)));
    QStringList names;
    errno = 0;
    while (const dirent *entry = readdir(stream)) {
        const QString name = QFile::decodeName(entry->d_name);
        if (name == QLatin1String(".") || name == QLatin1String("..") || !maskMatch(name, nameMask))
            continue;
        // Links to folders are left out as well, because isDir follows them; a link whose target
        // is missing is listed.
        if (!QFileInfo(dir + QLatin1Char('/') + name).isDir())
            names.append(name);
    }
    const int readError = errno;
    closedir(stream);
    if (readError != 0)
        throw EInOutError(QStringLiteral("Não foi possível ler a pasta %1: %2").arg(dir, systemError(readError)));

    // readdir gives no useful order. Names that differ only in case are ordered by an exact
    // comparison, so the result does not depend on the order of reading.
    std::sort(names.begin(), names.end(), [](const QString &a, const QString &b) {
        const int c = a.compare(b, Qt::CaseInsensitive);
        return c != 0 ? c < 0 : a < b;
    });
    // The names go after whatever the list already holds; only the new ones are sorted.
    list.append(names);
}

QString lerArquivoTexto(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    // readAll returns the bytes it got even after an error, so only the error state reveals an
    // incomplete read.
    if (file.error() != QFileDevice::NoError)
        throw EInOutError(QStringLiteral("Não foi possível ler o arquivo %1: %2").arg(fileName, file.errorString()));
    return text::fromWin1252(bytes);
}

void gravaArquivoTexto(const QString &text, const QString &fileName)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = text::toWin1252(text);
    // If this raises, the QSaveFile is destroyed without a commit and the old file remains.
    if (file.write(bytes) != bytes.size() || !file.commit())
        throw EInOutError(QStringLiteral("Não foi possível gravar o arquivo %1: %2").arg(fileName, file.errorString()));
}

QString tamanhoArquivoKB(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Não foi possível abrir o arquivo %1: %2").arg(fileName, file.errorString()));
    const long double kb = static_cast<long double>(file.size()) / 1024.0L;
    const QString fixed = format::formatFixed(kb, 2, 6, QChar(format::kDecimalSeparator));
    const qsizetype comma = fixed.indexOf(QChar(format::kDecimalSeparator));
    QString integral = fixed.left(comma);
    // Separators go in from the right, so positions still to come do not shift: "1234567" becomes
    // "1234.567", then "1.234.567". The test i > 0 keeps "123" from getting a leading one.
    for (qsizetype i = integral.size() - 3; i > 0; i -= 3)
        integral.insert(i, QChar(format::kThousandSeparator));
    return integral + fixed.mid(comma);
}

QString calculaCRCArquivo(const QString &fileName)
{
    // The message of a file that cannot be read, with the file's name.
    const QString failure =
        QStringLiteral("Ocorreu um error na abertura do arquivo, não será possível concluir a gravação: %1")
            .arg(QDir::toNativeSeparators(fileName));
    QFile file(fileName);
    if (QFileInfo(fileName).isDir() || !file.open(QIODevice::ReadOnly))
        throw EInOutError(failure, file.errorString());
    std::vector<char> buffer(32768);
    quint32 crc = 0;
    for (;;) {
        const qint64 got = file.read(buffer.data(), qint64(buffer.size()));
        if (got < 0)
            throw EInOutError(failure, file.errorString());
        if (got == 0)
            break;
        // The CRC so far is passed in with each block, so the result is that of the whole file and
        // does not depend on the buffer size.
        crc = crc::ofBytes(buffer.data(), got, crc);
    }
    return TChecksum::crcHex(crc);
}

bool copiaArquivo(const QString &source, const QString &target)
{
    QFile in(source);
    if (QFileInfo(source).isDir() || !in.open(QIODevice::ReadOnly))
        throw EInOutError(QStringLiteral("Arquivo %1 não pode ser aberto").arg(QDir::toNativeSeparators(source)),
                          in.errorString());
    QSaveFile out(target);
    if (!out.open(QIODevice::WriteOnly))
        throw EInOutError(QStringLiteral("Arquivo %1 não pode ser criado").arg(QDir::toNativeSeparators(target)),
                          out.errorString());
    char block[1024];
    for (;;) {
        const qint64 got = in.read(block, sizeof block);
        if (got < 0) {
            out.cancelWriting();
            throw EInOutError(QStringLiteral("Erro de leitura no arquivo %1").arg(QDir::toNativeSeparators(source)),
                              in.errorString());
        }
        if (got == 0)
            break;
        // A write failure gives false while a read failure raises, so callers must check the
        // result as well.
        if (out.write(block, got) != got) {
            out.cancelWriting();
            return false;
        }
    }
    // The target is replaced here; until then it holds its old contents, and a failed commit also
    // gives false.
    return out.commit();
}

} // namespace tavir
