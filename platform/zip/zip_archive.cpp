/*
 * Writes and reads zip archives through libzip, raising failures as exceptions with Portuguese
 * texts. On the writing side, names are checked and queued first, and the whole archive is built
 * in one go by `close()`, which hands libzip a callback source for each queued file or stream. On
 * the reading side, the constructor checks the entire directory (count, names, file types, sizes,
 * ratios) before any entry can be opened. Entries are then looked up by bare name, ignoring case,
 * and unpacked through an entry reader that checks the bytes against the declared size. Extraction
 * stages every wanted file in a temporary folder and moves the files to their targets only after
 * all have unpacked.
 */
#include "platform/zip/zip_archive.h"

#include "platform/text/win1252.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <zip.h>

#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tavir::zip {

namespace {

// Buffer size for unpacking, 64 KiB; `readEntry()` also derives its cap on up-front memory from
// it.
constexpr qint64 kChunk = 65536;

QString nativeName(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

// Reads byte by byte, so neither alignment nor the machine's byte order matters. The `uchar` casts
// stop a byte such as 0xFF from being sign-extended over the higher bits. Bytes 34 12 (hex) give
// 0x1234.
quint32 le16(const char *p)
{
    return quint32(uchar(p[0])) | quint32(uchar(p[1])) << 8;
}

// The shift binds tighter than the `|`, so the second pair of bytes becomes the upper half: 78 56
// 34 12 gives 0x12345678.
quint32 le32(const char *p)
{
    return le16(p) | le16(p + 2) << 16;
}

quint64 le64(const char *p)
{
    return quint64(le32(p)) | quint64(le32(p + 4)) << 32;
}

//! The number of entries the archive's end record declares, and, when that is within the limit,
//! the raw name bytes of every central-directory entry in order; false when the end records
//! cannot be found or do not hold together. libzip hides names' NUL bytes, so the names are read
//! here as they are stored.
bool readRawNames(QFile &file, qint64 maxEntries, quint64 &count, std::vector<QByteArray> &names)
{
    const qint64 size = file.size();
    // The end record has 22 fixed bytes and may be followed by a comment of up to 65535, so it
    // must start within the last 65557 bytes. For a file of 100000 bytes the read starts at offset
    // 34443.
    const qint64 tailSize = qMin<qint64>(size, 22 + 65535);
    if (tailSize < 22 || !file.seek(size - tailSize))
        return false;
    const QByteArray tail = file.read(tailSize);
    qint64 eocd = -1;
    // Searching from the back takes the last signature in the file. The loop starts 22 bytes
    // before the end so that the fixed fields read below lie inside `tail`.
    for (qint64 p = tail.size() - 22; p >= 0; --p) {
        if (le32(tail.constData() + p) == 0x06054b50u) {
            eocd = p;
            break;
        }
    }
    if (eocd < 0)
        return false;
    const char *e = tail.constData() + eocd;
    // Fields of the end record: entry count at 10, directory size at 12, directory offset at 16.
    count = le16(e + 10);
    quint64 cdSize = le32(e + 12);
    quint64 cdOffset = le32(e + 16);
    // A field filled with ones means that its real value is in the 64-bit record. One such field
    // is enough to take all three values from there.
    if (count == 0xFFFF || cdSize == 0xFFFFFFFFu || cdOffset == 0xFFFFFFFFu) {
        // Zip64: the locator just before the end record points at the 64-bit end record.
        if (eocd < 20 || le32(e - 20) != 0x07064b50u)
            return false;
        // The locator is 20 bytes long, and the position of the 64-bit record is stored 8 bytes
        // into it.
        const quint64 z64 = le64(e - 20 + 8);
        if (!file.seek(qint64(z64)))
            return false;
        const QByteArray rec = file.read(56);
        if (rec.size() < 56 || le32(rec.constData()) != 0x06064b50u)
            return false;
        count = le64(rec.constData() + 32);
        cdSize = le64(rec.constData() + 40);
        cdOffset = le64(rec.constData() + 48);
    }
    // `names` stays empty here although the result is true, so a caller must compare `count` with
    // its limit before using the names.
    if (count > quint64(maxEntries))
        return true; // the caller refuses the archive for its count alone
    // The directory must lie inside the file, which also bounds the memory taken by the read that
    // follows.
    if (cdOffset + cdSize > quint64(size) || !file.seek(qint64(cdOffset)))
        return false;
    const QByteArray cd = file.read(qint64(cdSize));
    if (quint64(cd.size()) != cdSize)
        return false;
    qint64 p = 0;
    for (quint64 i = 0; i < count; ++i) {
        // Each directory entry has 46 fixed bytes, then name, extra field and comment. Checking
        // the size and signature at every step also catches a wrong length in the entry before,
        // since `p` would then land elsewhere.
        if (p + 46 > cd.size() || le32(cd.constData() + p) != 0x02014b50u)
            return false;
        const qint64 nameLen = le16(cd.constData() + p + 28);
        const qint64 extraLen = le16(cd.constData() + p + 30);
        const qint64 commentLen = le16(cd.constData() + p + 32);
        if (p + 46 + nameLen > cd.size())
            return false;
        names.push_back(cd.mid(p + 46, nameLen));
        // The extra field and comment are skipped unread. An entry with a 5-byte name, a 9-byte
        // extra field and no comment moves `p` on by 46 + 5 + 9 = 60.
        p += 46 + nameLen + extraLen + commentLen;
    }
    return true;
}

// libzip's error in the program's words (its own texts are English).
QString zipErrorText(int code, int sistema = 0)
{
    QString texto;
    switch (code) {
    case ZIP_ER_OK: texto = QStringLiteral("sem erro"); break;
    case ZIP_ER_MULTIDISK: texto = QStringLiteral("arquivo em vários volumes"); break;
    case ZIP_ER_RENAME: texto = QStringLiteral("não foi possível renomear o arquivo temporário"); break;
    case ZIP_ER_CLOSE: texto = QStringLiteral("não foi possível fechar o arquivo"); break;
    case ZIP_ER_SEEK: texto = QStringLiteral("erro de posicionamento no arquivo"); break;
    case ZIP_ER_READ: texto = QStringLiteral("erro de leitura"); break;
    case ZIP_ER_WRITE: texto = QStringLiteral("erro de gravação"); break;
    case ZIP_ER_CRC: texto = QStringLiteral("CRC de uma entrada não confere"); break;
    case ZIP_ER_ZIPCLOSED: texto = QStringLiteral("o arquivo compactado foi fechado"); break;
    case ZIP_ER_NOENT: texto = QStringLiteral("entrada inexistente"); break;
    case ZIP_ER_EXISTS: texto = QStringLiteral("duas entradas com o mesmo nome"); break;
    case ZIP_ER_OPEN: texto = QStringLiteral("não foi possível abrir o arquivo"); break;
    case ZIP_ER_TMPOPEN: texto = QStringLiteral("não foi possível criar o arquivo temporário"); break;
    case ZIP_ER_ZLIB: texto = QStringLiteral("dados compactados inválidos"); break;
    case ZIP_ER_MEMORY: texto = QStringLiteral("memória insuficiente"); break;
    case ZIP_ER_CHANGED: texto = QStringLiteral("a entrada foi alterada"); break;
    case ZIP_ER_COMPNOTSUPP: texto = QStringLiteral("método de compressão não suportado"); break;
    case ZIP_ER_EOF: texto = QStringLiteral("fim inesperado dos dados"); break;
    case ZIP_ER_INVAL: texto = QStringLiteral("nome ou dado inválido"); break;
    case ZIP_ER_NOZIP: texto = QStringLiteral("não é um arquivo compactado zip"); break;
    case ZIP_ER_INTERNAL: texto = QStringLiteral("falha interna da biblioteca de compactação"); break;
    case ZIP_ER_INCONS: texto = QStringLiteral("estrutura inconsistente"); break;
    case ZIP_ER_REMOVE: texto = QStringLiteral("não foi possível remover o arquivo"); break;
    case ZIP_ER_DELETED: texto = QStringLiteral("a entrada foi excluída"); break;
    case ZIP_ER_ENCRNOTSUPP: texto = QStringLiteral("método de criptografia não suportado"); break;
    case ZIP_ER_RDONLY: texto = QStringLiteral("o arquivo só permite leitura"); break;
    case ZIP_ER_NOPASSWD: texto = QStringLiteral("senha não informada"); break;
    case ZIP_ER_WRONGPASSWD: texto = QStringLiteral("senha incorreta"); break;
    case ZIP_ER_OPNOTSUPP: texto = QStringLiteral("operação não suportada"); break;
    case ZIP_ER_INUSE: texto = QStringLiteral("o recurso está em uso"); break;
    case ZIP_ER_TELL: texto = QStringLiteral("erro ao ler a posição no arquivo"); break;
    case ZIP_ER_COMPRESSED_DATA: texto = QStringLiteral("dados compactados inválidos"); break;
    default: texto = QStringLiteral("erro %1 da biblioteca de compactação").arg(code); break;
    }
    // A system error number, when there is one, adds the operating system's reason after the text;
    // zero means that there is none.
    if (sistema != 0)
        texto += QStringLiteral(": ") + motivoSistema(sistema);
    return texto;
}

QString zipErrorText(const zip_error_t *erro)
{
    // The secondary code is an `errno` value only for errors of the system type. For other types,
    // such as zlib's, it belongs to another numbering and would give a misleading reason, so it is
    // dropped.
    const int sistema = zip_error_system_type(erro) == ZIP_ET_SYS ? zip_error_code_system(erro) : 0;
    return zipErrorText(zip_error_code_zip(erro), sistema);
}

//! A libzip source that streams a file and reports the clock's time as its own: libzip takes the
//! entry time and the traditional cipher's check byte both from the source.
struct FileSource
{
    QFile file;
    time_t mtime;
    qint64 size;
    // The last failure of this source. The callback can only return -1, and libzip then asks for
    // the details with `ZIP_SOURCE_ERROR`.
    zip_error_t error;

    // libzip drives the source through this one function, passing the object back as `state`.
    // Reads return the number of bytes, 0 at the end of the file and -1 on failure.
    static zip_int64_t callback(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *self = static_cast<FileSource *>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            if (!self->file.open(QIODevice::ReadOnly)) {
                zip_error_set(&self->error, ZIP_ER_OPEN, 0);
                return -1;
            }
            return 0;
        case ZIP_SOURCE_READ: {
            // A single read is capped at 1 GiB, so the unsigned length always fits `qint64`.
            // Returning fewer bytes than asked is allowed, as libzip simply asks again.
            const qint64 got = self->file.read(static_cast<char *>(data), qint64(qMin<zip_uint64_t>(len, 1u << 30)));
            if (got < 0) {
                zip_error_set(&self->error, ZIP_ER_READ, 0);
                return -1;
            }
            return got;
        }
        case ZIP_SOURCE_CLOSE:
            self->file.close();
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->mtime = self->mtime;
            st->size = zip_uint64_t(self->size);
            // The data is described as stored and unencrypted because these are the raw bytes of
            // the file. Compression and encryption are set per entry in `ZipWriter::close()` and
            // applied by libzip on top.
            st->comp_size = st->size;
            st->comp_method = ZIP_CM_STORE;
            st->encryption_method = ZIP_EM_NONE;
            st->valid =
                ZIP_STAT_MTIME | ZIP_STAT_SIZE | ZIP_STAT_COMP_SIZE | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        case ZIP_SOURCE_FREE:
            zip_error_fini(&self->error);
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            // The list must match the cases handled above and end with -1. Seeking is not among
            // them, so libzip reads the source from start to end.
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_source_t *create(zip_t *za, const QString &path, time_t mtime)
    {
        // The size is taken here, when the source is created, and not when libzip opens the file.
        auto *self = new FileSource{QFile(path), mtime, QFileInfo(path).size(), {}};
        zip_error_init(&self->error);
        zip_source_t *src = zip_source_function(za, &FileSource::callback, self);
        // Ownership depends on the outcome: on success libzip deletes the object through
        // `ZIP_SOURCE_FREE`, on failure nobody else will, so it is deleted here.
        if (!src) {
            zip_error_fini(&self->error);
            delete self;
        }
        return src;
    }
};

//! A libzip source over a stream of ours, of the size the stream gives (unknown: 64-bit fields);
//! a failure of the stream is kept to be raised once libzip gives up.
struct StreamSource
{
    std::shared_ptr<ZipStream> stream;
    time_t mtime;
    // Points to a variable of the caller, which must outlive the source. In `ZipWriter::close()`
    // it is a local, and the archive is closed or discarded, and its sources freed with it, before
    // that function ends.
    QString *failure;
    bool opened = false;
    zip_error_t error;

    // Keeps the first message only, since later failures tend to follow from the first. It returns
    // -1 so that the callback can return its result directly.
    zip_int64_t fail(const char *what)
    {
        if (failure->isEmpty())
            *failure = QString::fromUtf8(what);
        zip_error_set(&error, ZIP_ER_READ, 0);
        return -1;
    }

    // Runs one stream operation and turns its exceptions into a libzip error, because an exception
    // must not travel through the C library's frames. A stream should therefore throw only the two
    // kinds caught here. The message goes to `failure`, as libzip's own error has room for codes
    // but not for text.
    template <class F>
    zip_int64_t guarded(F &&f)
    {
        try {
            return f();
        } catch (const TavirError &e) {
            if (failure->isEmpty())
                *failure = e.message();
            zip_error_set(&error, ZIP_ER_READ, 0);
            return -1;
        } catch (const std::exception &e) {
            return fail(e.what());
        }
    }

    static zip_int64_t callback(void *state, void *data, zip_uint64_t len, zip_source_cmd_t cmd)
    {
        auto *self = static_cast<StreamSource *>(state);
        switch (cmd) {
        case ZIP_SOURCE_OPEN:
            return self->guarded([&] {
                self->stream->open();
                self->opened = true;
                return zip_int64_t(0);
            });
        case ZIP_SOURCE_READ:
            return self->guarded([&] {
                return zip_int64_t(self->stream->read(static_cast<char *>(data), qint64(qMin<zip_uint64_t>(len, 1u << 30))));
            });
        case ZIP_SOURCE_CLOSE:
            // Closes only a stream that was opened. The flag is cleared before the call, so a
            // `close()` that throws is not repeated when the source is freed.
            if (self->opened) {
                self->opened = false;
                return self->guarded([&] {
                    self->stream->close();
                    return zip_int64_t(0);
                });
            }
            return 0;
        case ZIP_SOURCE_STAT: {
            auto *st = ZIP_SOURCE_GET_ARGS(zip_stat_t, data, len, &self->error);
            if (!st)
                return -1;
            zip_stat_init(st);
            st->mtime = self->mtime;
            st->comp_method = ZIP_CM_STORE;
            st->encryption_method = ZIP_EM_NONE;
            st->valid = ZIP_STAT_MTIME | ZIP_STAT_COMP_METHOD | ZIP_STAT_ENCRYPTION_METHOD;
            // A stream may have to produce its bytes to know their number, and fail doing so.
            qint64 tamanho = -1;
            if (self->guarded([&] {
                    tamanho = self->stream->size();
                    return zip_int64_t(0);
                }) < 0)
                return -1;
            // A negative size means unknown: `ZIP_STAT_SIZE` is then left out of `valid` and
            // libzip must not rely on the field. A size of 0 is a known size and is reported.
            if (tamanho >= 0) {
                st->size = zip_uint64_t(tamanho);
                st->valid |= ZIP_STAT_SIZE;
            }
            return sizeof(*st);
        }
        case ZIP_SOURCE_ERROR:
            return zip_error_to_data(&self->error, data, len);
        case ZIP_SOURCE_FREE:
            // Covers a source freed between open and close, for example when the archive is
            // discarded midway. No result can be reported at this point, so whatever the stream
            // throws is dropped.
            if (self->opened) {
                try {
                    self->stream->close();
                } catch (...) {
                }
            }
            zip_error_fini(&self->error);
            delete self;
            return 0;
        case ZIP_SOURCE_SUPPORTS:
            return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                  ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
        default:
            zip_error_set(&self->error, ZIP_ER_OPNOTSUPP, 0);
            return -1;
        }
    }

    static zip_source_t *create(zip_t *za, std::shared_ptr<ZipStream> stream, time_t mtime, QString *failure)
    {
        // The stream is shared with the writer's item, so deleting this object does not by itself
        // destroy the stream. Ownership of the object follows the same rule as in
        // `FileSource::create()`.
        auto *self = new StreamSource{std::move(stream), mtime, failure, false, {}};
        zip_error_init(&self->error);
        zip_source_t *src = zip_source_function(za, &StreamSource::callback, self);
        if (!src) {
            zip_error_fini(&self->error);
            delete self;
        }
        return src;
    }
};

} // namespace

ZipLimits ZipLimits::fromSettings(QSettings &settings)
{
    ZipLimits limits;
    settings.beginGroup(QStringLiteral("Zip"));
    // Replaces a limit only with a whole number above zero. A missing key, "abc", "0" or "-5" all
    // leave the default, so no setting can switch a limit off by being zero or negative.
    const auto read = [&settings](const char *key, qint64 &value) {
        bool ok = false;
        const qint64 v = settings.value(QLatin1String(key)).toLongLong(&ok);
        if (ok && v > 0)
            value = v;
    };
    read("MaxEntradas", limits.maxEntries);
    read("MaxTamanhoEntrada", limits.maxEntrySize);
    read("MaxTamanhoTotal", limits.maxTotalSize);
    read("MaxTaxaCompressao", limits.maxRatio);
    read("TamanhoMinimoTaxa", limits.ratioFloor);
    settings.endGroup();
    return limits;
}

// --- Writing --------------------------------------------------------------------------------

ZipWriter::ZipWriter(QString archivePath, Clock clock) : m_path(std::move(archivePath)), m_clock(std::move(clock))
{
    // An empty clock falls back to the system time; a caller that needs the same times on every
    // run passes its own.
    if (!m_clock)
        m_clock = [] { return QDateTime::currentDateTime(); };
}

ZipWriter::~ZipWriter() = default;

// The password is kept as Windows-1252 bytes, the same conversion as in
// `ZipReader::setPassword()`. The two must stay alike, or a password with accents would no longer
// open what was written with it. It is used only in `close()`, for all entries, and an empty one
// leaves the archive unencrypted.
void ZipWriter::setPassword(const QString &password)
{
    m_password = text::toWin1252(password);
}

// One level holds for the whole archive, because it is read in `close()`; a call after `addFile()`
// still affects that file.
void ZipWriter::setCompressionLevel(int level)
{
    if (level < 1 || level > 9)
        throw EZipError(QStringLiteral("Nível de compressão inválido: %1").arg(level));
    m_level = level;
}

// Accepts only a bare file name not yet queued. Case is ignored, so "Nota.txt" and "NOTA.TXT"
// clash; `ZipReader` refuses such a pair too, and relaxing this check would yield archives that it
// rejects.
void ZipWriter::checkName(const QString &name) const
{
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')) || name.contains(QChar(0)))
        throw EZipError(QStringLiteral("Nome inválido para uma entrada do arquivo compactado %1: %2")
                            .arg(nativeName(m_path), name));
    for (const Item &item : m_items)
        if (item.name.compare(name, Qt::CaseInsensitive) == 0)
            throw EZipError(
                QStringLiteral("O arquivo compactado %1 já contém a entrada %2").arg(nativeName(m_path), name));
}

// Only records the path. The file is opened in `close()`, so it must still exist then, and its
// content at that time is what gets archived.
void ZipWriter::addFile(const QString &sourcePath, const QString &entryName)
{
    const QString name = entryName.isEmpty() ? QFileInfo(sourcePath).fileName() : entryName;
    checkName(name);
    m_items.push_back({sourcePath, name, nullptr});
}

void ZipWriter::addStream(const QString &entryName, std::unique_ptr<ZipStream> stream)
{
    checkName(entryName);
    // The stream becomes shared because both the queued item and the libzip source hold it while
    // the archive is written.
    m_items.push_back({QString(), entryName, std::shared_ptr<ZipStream>(std::move(stream))});
}

// Builds the archive in three steps: open it, register each item with its settings, then let
// `zip_close()` read the sources and write the result. Because the reading happens in the last
// step, most data errors surface there and not in the loop.
void ZipWriter::close()
{
    const QString cannot = QStringLiteral("Não foi possível criar o arquivo compactado %1").arg(nativeName(m_path));
    // Must be asked before anything is created: it decides whether a failure may delete the file
    // at `m_path` or has to leave an earlier one alone.
    const bool existed = QFileInfo::exists(m_path);
    int code = 0;
    zip_t *za = zip_open(QFile::encodeName(m_path).constData(), ZIP_CREATE | ZIP_TRUNCATE, &code);
    if (!za)
        throw EZipError(cannot + QStringLiteral(": ") + zipErrorText(code));
    // Always throws, so the code after a call to it is not reached. Discarding frees `za` and the
    // sources already added to it; the message must be complete before that, as it may be built
    // from the error held in `za`.
    const auto abandon = [&](const QString &message) {
        zip_discard(za);
        if (!existed)
            QFile::remove(m_path);
        throw EZipError(message);
    };
    // The clock is read once, so all entries carry the same time even if writing takes long.
    const time_t mtime = time_t(m_clock().toSecsSinceEpoch());
    // What a stream raised while libzip read it.
    QString streamFailure;
    for (const Item &item : m_items) {
        zip_source_t *src = nullptr;
        if (item.stream) {
            src = StreamSource::create(za, item.stream, mtime, &streamFailure);
            if (!src)
                abandon(cannot);
        } else {
            // Tries the file now, since libzip would open it only in `zip_close()`, where the
            // error would no longer name the file. `isFile()` keeps folders out.
            QFile probe(item.source);
            if (!QFileInfo(item.source).isFile() || !probe.open(QIODevice::ReadOnly))
                abandon(QStringLiteral("Não foi possível ler o arquivo %1 para compactá-lo").arg(nativeName(item.source)));
            probe.close();
            src = FileSource::create(za, item.source, mtime);
            if (!src)
                abandon(QStringLiteral("Não foi possível ler o arquivo %1 para compactá-lo").arg(nativeName(item.source)));
        }
        const zip_int64_t idx = zip_file_add(za, item.name.toUtf8().constData(), src, ZIP_FL_ENC_GUESS);
        if (idx < 0) {
            // A source passes to the archive only when adding succeeds. After a failure it must be
            // freed here, and after success it must not be, or it would be freed twice.
            zip_source_free(src);
            abandon(cannot);
        }
        const zip_uint64_t i = zip_uint64_t(idx);
        // Fixed time and attributes: the archive depends only on the files' contents and names.
        if (zip_file_set_external_attributes(za, i, 0, ZIP_OPSYS_UNIX, zip_uint32_t(0100644) << 16) < 0 ||
            zip_set_file_compression(za, i, ZIP_CM_DEFLATE, zip_uint32_t(m_level)) < 0)
            abandon(cannot);
        if (!m_password.isEmpty() && zip_file_set_encryption(za, i, ZIP_EM_TRAD_PKWARE, m_password.constData()) < 0)
            abandon(cannot + QStringLiteral(": ") + zipErrorText(zip_get_error(za)));
    }
    if (m_items.empty()) {
        // libzip writes no file for an empty archive; an empty archive is its end record alone.
        zip_discard(za);
        QFile out(m_path);
        // The bytes not listed are zero, which gives zero entries, a directory of size 0 at offset
        // 0 and no comment. `readRawNames()` finds the signature at position 0 and returns no
        // names.
        static const char empty[22] = {'P', 'K', 5, 6};
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate) || out.write(empty, 22) != 22)
            throw EZipError(cannot);
        return;
    }
    // On success this call frees `za`. On failure `za` stays open and still has to be discarded,
    // which `abandon()` does.
    if (zip_close(za) < 0) {
        // A full disk is told by its cause, whatever the text says.
        const zip_error_t *erro = zip_get_error(za);
        if (zip_error_system_type(erro) == ZIP_ET_SYS && isDiskFullErrno(zip_error_code_system(erro)))
            notaDiscoCheio();
        // A stream's own message comes first, because libzip knows only that a read failed.
        abandon(cannot + QStringLiteral(": ") +
                (streamFailure.isEmpty() ? zipErrorText(erro) : streamFailure));
    }
}

// --- Reading --------------------------------------------------------------------------------

struct ZipReader::Entry
{
    // Position in the archive, which may differ from the position in `m_entries` because folders
    // are left out there. With "a/" followed by "a/x.txt", the first item of `m_entries` has index
    // 1.
    zip_uint64_t index;
    QString name; //!< bare name
    // Size as declared in the archive. The constructor admits only values from 0 to
    // `maxEntrySize`, and `ZipEntryReader` holds the unpacked data to it.
    qint64 size;
    qint64 compressedSize;
    bool encrypted;
};

// Owns the libzip handle, so it is released even when the constructor throws halfway. Discarding
// fits an archive opened only for reading, as there are no changes to save.
struct ZipReader::Handle
{
    zip_t *za = nullptr;
    ~Handle()
    {
        if (za)
            zip_discard(za);
    }
};

ZipReader::ZipReader(QString archivePath, ZipLimits limits)
    : m_path(std::move(archivePath)), m_limits(limits), m_zip(std::make_unique<Handle>())
{
    const QString shown = nativeName(m_path);
    QFileInfo info(m_path);
    if (!info.exists())
        throw EZipError(QStringLiteral("Arquivo não encontrado: %1").arg(shown));
    const QString notZip =
        QStringLiteral("O arquivo %1 não é um arquivo compactado zip; mídias no formato compactado antigo "
                       "não podem ser lidas por este programa")
            .arg(shown);
    QFile file(m_path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly))
        throw EZipError(QStringLiteral("Não foi possível abrir o arquivo compactado %1").arg(shown));

    std::vector<QByteArray> rawNames;
    quint64 declared = 0;
    // Runs before libzip opens the archive, so an excessive count is refused before libzip builds
    // its own list of entries.
    const bool scanned = readRawNames(file, m_limits.maxEntries, declared, rawNames);
    if (scanned && declared > quint64(m_limits.maxEntries))
        fail(QStringLiteral("contém entradas demais (o limite é %1)").arg(m_limits.maxEntries));

    int code = 0;
    m_zip->za = zip_open(QFile::encodeName(m_path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    if (!m_zip->za) {
        // Without a usable end record the file is reported as not being a zip at all; with one,
        // the failure counts as damage.
        if (code == ZIP_ER_NOZIP || !scanned)
            throw EZipError(notZip);
        fail(QStringLiteral("está danificado (%1)").arg(zipErrorText(code)));
    }
    const zip_int64_t count = zip_get_num_entries(m_zip->za, 0);
    // The loop pairs `rawNames[i]` with libzip's entry `i`, so both lists must have the same
    // length.
    if (!scanned || count != zip_int64_t(rawNames.size()))
        fail(QStringLiteral("está danificado (diretório central inconsistente)"));

    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:"));
    qint64 total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        // The raw bytes serve the tests for an empty name and for NUL. A stored name of "a.txt",
        // NUL, "b" would reach `decoded` as just "a.txt".
        const QByteArray &raw = rawNames[size_t(i)];
        zip_stat_t st;
        zip_stat_init(&st);
        const char *decoded = zip_get_name(m_zip->za, zip_uint64_t(i), ZIP_FL_ENC_GUESS);
        if (!decoded || zip_stat_index(m_zip->za, zip_uint64_t(i), 0, &st) < 0)
            fail(QStringLiteral("está danificado (entrada %1 ilegível)").arg(i + 1));
        const QString name = QString::fromUtf8(decoded);
        // Holds full paths and includes folders, unlike `m_entries`, which has bare names of files
        // only.
        m_paths << name;
        // Always throws, through `fail()`. NUL characters are shown as "?" so that the message is
        // not cut short.
        const auto unsafe = [&](const QString &why) {
            QString shownName = name;
            shownName.replace(QChar(0), QLatin1Char('?'));
            fail(QStringLiteral("contém o nome de entrada inseguro \"%1\" (%2)").arg(shownName, why));
        };
        if (raw.isEmpty())
            unsafe(QStringLiteral("nome vazio"));
        if (raw.contains('\0'))
            unsafe(QStringLiteral("caractere nulo"));
        if (name.startsWith(QLatin1Char('/')))
            unsafe(QStringLiteral("caminho absoluto"));
        if (name.contains(QLatin1Char('\\')))
            unsafe(QStringLiteral("barra invertida"));
        if (drive.match(name).hasMatch())
            unsafe(QStringLiteral("letra de unidade"));
        const QStringList parts = name.split(QLatin1Char('/'));
        // Compares whole path parts: "a/../b" is refused, while "a..b" is a single part and
        // passes.
        if (parts.contains(QStringLiteral("..")))
            unsafe(QStringLiteral("\"..\""));

        zip_uint8_t opsys = 0;
        zip_uint32_t attributes = 0;
        if (zip_file_get_external_attributes(m_zip->za, zip_uint64_t(i), 0, &opsys, &attributes) < 0)
            fail(QStringLiteral("está danificado (entrada %1 ilegível)").arg(i + 1));
        const bool folder = name.endsWith(QLatin1Char('/'));
        // Unix archivers keep the file mode in the upper 16 bits. The value `ZipWriter` stores is
        // 0x81A40000, and shifting it gives 0x81A4, octal 0100644: a regular file.
        const quint32 mode = attributes >> 16;
        if (opsys == ZIP_OPSYS_UNIX && (mode & S_IFMT) == S_IFLNK)
            fail(QStringLiteral("contém o link simbólico \"%1\"").arg(name));
        // A mode without type bits is accepted, since it says nothing about the type. Devices,
        // pipes and sockets are refused.
        if (opsys == ZIP_OPSYS_UNIX && (mode & S_IFMT) != 0 && (mode & S_IFMT) != S_IFREG && (mode & S_IFMT) != S_IFDIR)
            fail(QStringLiteral("contém a entrada \"%1\", que não é um arquivo comum").arg(name));
        // Folder entries have passed the name and type checks, but count neither towards the sizes
        // nor as something to extract.
        if (folder)
            continue;

        // Folders are flattened: "docs/a.txt" becomes "a.txt". A path such as "docs/." ends in a
        // part that names no file and is refused.
        const QString bare = parts.last();
        if (bare.isEmpty() || bare == QLatin1String("."))
            unsafe(QStringLiteral("nome vazio"));
        // Because of the flattening, "a/x.txt" and "b/X.TXT" clash as well. Lookups by name depend
        // on this, as they take the first match.
        for (const Entry &seen : m_entries)
            if (seen.name.compare(bare, Qt::CaseInsensitive) == 0)
                fail(QStringLiteral("contém a entrada \"%1\" mais de uma vez").arg(bare));

        // Declared sizes first: nothing is unpacked from an archive that announces too much.
        const qint64 size = (st.valid & ZIP_STAT_SIZE) ? qint64(st.size) : -1;
        // -1 marks a size that libzip does not know. A 64-bit size beyond the signed range also
        // turns negative in the cast, so the test below refuses both.
        const qint64 compressed = (st.valid & ZIP_STAT_COMP_SIZE) ? qint64(st.comp_size) : -1;
        if (size < 0 || compressed < 0 || size > m_limits.maxEntrySize)
            fail(QStringLiteral("tem a entrada \"%1\" maior do que o limite de %2 bytes")
                     .arg(bare)
                     .arg(m_limits.maxEntrySize));
        total += size;
        if (total > m_limits.maxTotalSize)
            fail(QStringLiteral("descompactado ultrapassa o limite total de %1 bytes").arg(m_limits.maxTotalSize));
        // The division drops the remainder: with a limit of 100, 100999 bytes from 1000 give 100
        // and pass, while 101000 give 101 and fail. Entries up to `ratioFloor` are exempt, as
        // small repetitive files reach high ratios harmlessly. Testing for 0 first avoids dividing
        // by it.
        if (size > m_limits.ratioFloor && (compressed == 0 || size / compressed > m_limits.maxRatio))
            fail(QStringLiteral("tem a entrada \"%1\" com taxa de compressão acima do limite de %2 para 1")
                     .arg(bare)
                     .arg(m_limits.maxRatio));
        const bool encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
        m_entries.push_back({zip_uint64_t(i), bare, size, compressed, encrypted});
    }
}

// Defined here because `Entry` and `Handle` are complete types only in this file, and destroying
// the members needs them complete.
ZipReader::~ZipReader() = default;

// Always throws. `openEntry()` and `readEntry()` end with a call to it and return nothing after
// it, so it must never come back.
void ZipReader::fail(const QString &what) const
{
    throw EZipError(QStringLiteral("O arquivo compactado %1 %2").arg(nativeName(m_path), what));
}

// Not needed to list entries, only to open encrypted ones, so it can be set after construction.
void ZipReader::setPassword(const QString &password)
{
    m_password = text::toWin1252(password);
}

QStringList ZipReader::entryNames() const
{
    QStringList names;
    for (const Entry &entry : m_entries)
        names << entry.name;
    return names;
}

// Closes the libzip file when the entry reader goes, including after an exception in the middle of
// an entry.
struct ZipEntryReader::File
{
    zip_file_t *zf = nullptr;
    ~File()
    {
        if (zf)
            zip_fclose(zf);
    }
};

ZipEntryReader::~ZipEntryReader() = default;

void ZipEntryReader::fail(const QString &what) const
{
    throw EZipError(QStringLiteral("O arquivo compactado %1 %2").arg(nativeName(m_path), what));
}

// Returns up to `max` bytes, or 0 at the end. The total length is confirmed only by the call that
// returns 0, so a caller must read until then before relying on the data. A `max` of 0 or less
// also gives 0, but without marking the end.
qint64 ZipEntryReader::read(char *data, qint64 max)
{
    if (m_ended || max <= 0)
        return 0;
    const QString wrongPassword = QStringLiteral("Senha incorreta para o arquivo compactado %1").arg(nativeName(m_path));
    const zip_int64_t got = zip_fread(m_file->zf, data, zip_uint64_t(max));
    if (got < 0) {
        const int code = zip_error_code_zip(zip_file_get_error(m_file->zf));
        // The traditional cipher checks a password by one byte, so one wrong password in
        // 256 gets through and decrypts noise: for an enciphered entry a failure of its
        // data is a wrong password.
        if (m_encrypted)
            throw EZipError(wrongPassword);
        fail(QStringLiteral("tem a entrada \"%1\" danificada (%2)").arg(m_name, zipErrorText(code)));
    }
    if (got == 0) {
        // The data stopped early or late. With 10 bytes declared and 6 received, `m_read` is 6 and
        // the entry is refused; in an encrypted entry this too is put down to the password.
        if (m_read != m_size && m_encrypted)
            throw EZipError(wrongPassword);
        if (m_read != m_size)
            fail(QStringLiteral("tem a entrada \"%1\" danificada (tamanho diferente do declarado)").arg(m_name));
        // Later calls return 0 at once and do not ask libzip again.
        m_ended = true;
        return 0;
    }
    m_read += got;
    // The bytes are counted as they come: an entry may not hold more than its header says.
    if (m_read > m_size && m_encrypted)
        throw EZipError(wrongPassword);
    if (m_read > m_size)
        fail(QStringLiteral("tem a entrada \"%1\" maior do que o tamanho declarado").arg(m_name));
    return got;
}

std::unique_ptr<ZipEntryReader> ZipReader::open(const Entry &entry)
{
    // Asked before libzip is involved, so that a missing password gets its own message, distinct
    // from a wrong one.
    if (entry.encrypted && m_password.isEmpty())
        fail(QStringLiteral("exige senha para a entrada \"%1\"").arg(entry.name));
    // Plain entries get a null password even when one is set, so an archive may mix plain and
    // encrypted entries.
    zip_file_t *zf =
        zip_fopen_index_encrypted(m_zip->za, entry.index, 0, entry.encrypted ? m_password.constData() : nullptr);
    if (!zf) {
        const int code = zip_error_code_zip(zip_get_error(m_zip->za));
        if (code == ZIP_ER_WRONGPASSWD)
            throw EZipError(QStringLiteral("Senha incorreta para o arquivo compactado %1").arg(nativeName(m_path)));
        fail(QStringLiteral("não permite ler a entrada \"%1\" (%2)").arg(entry.name, zipErrorText(code)));
    }
    std::unique_ptr<ZipEntryReader> r(new ZipEntryReader);
    r->m_file = std::make_unique<ZipEntryReader::File>();
    r->m_file->zf = zf;
    // The values are copied, so the entry reader needs nothing from `entry` later. Its libzip file
    // still belongs to the open archive, so it must be finished with before the `ZipReader` is
    // destroyed.
    r->m_path = m_path;
    r->m_name = entry.name;
    r->m_size = entry.size;
    r->m_encrypted = entry.encrypted;
    return r;
}

// Hands the entry to `sink` in pieces of at most 64 KiB. The pointer is valid only during the
// call, as the buffer is reused. When this returns, the length has been verified; if it throws,
// `sink` may already have received part of the data.
qint64 ZipReader::copyEntry(const Entry &entry, const std::function<void(const char *, qint64)> &sink)
{
    const std::unique_ptr<ZipEntryReader> r = open(entry);
    std::vector<char> buffer(kChunk);
    qint64 written = 0;
    for (qint64 got; (got = r->read(buffer.data(), kChunk)) > 0;) {
        written += got;
        sink(buffer.data(), got);
    }
    return written;
}

bool ZipReader::hasEntry(const QString &name) const
{
    for (const Entry &entry : m_entries)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Gives the declared size without unpacking anything; -1 means no such entry, while 0 is an
// existing empty one.
qint64 ZipReader::entrySize(const QString &name) const
{
    for (const Entry &entry : m_entries)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return entry.size;
    return -1;
}

// Lets the caller pull the data at its own pace, where `readEntry()` would hold it all in memory.
std::unique_ptr<ZipEntryReader> ZipReader::openEntry(const QString &name)
{
    for (const Entry &entry : m_entries)
        if (entry.name.compare(name, Qt::CaseInsensitive) == 0)
            return open(entry);
    fail(QStringLiteral("não contém a entrada \"%1\"").arg(name));
}

QByteArray ZipReader::readEntry(const QString &name)
{
    for (const Entry &entry : m_entries) {
        if (entry.name.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        QByteArray data;
        // Reserves at most 16 × 65536 bytes, 1 MiB, whatever the entry declares. Larger entries
        // make the array grow as data actually arrives.
        data.reserve(qsizetype(qMin<qint64>(entry.size, kChunk * 16)));
        copyEntry(entry, [&data](const char *bytes, qint64 n) { data.append(bytes, qsizetype(n)); });
        return data;
    }
    fail(QStringLiteral("não contém a entrada \"%1\"").arg(name));
}

// Unpacks the entries matching any mask, or all of them without masks, and returns the target
// paths. Reading, password or disk errors during unpacking throw before any target is touched, and
// the temporary folder is removed with its contents.
QStringList ZipReader::extractTo(const QString &folder, const QStringList &masks, const NameMap &map)
{
    std::vector<QRegularExpression> patterns;
    for (const QString &mask : masks)
        patterns.emplace_back(
            QRegularExpression::wildcardToRegularExpression(mask, QRegularExpression::UnanchoredWildcardConversion),
            QRegularExpression::CaseInsensitiveOption);
    const auto wanted = [&patterns](const QString &name) {
        if (patterns.empty())
            return true;
        for (const QRegularExpression &re : patterns) {
            const QRegularExpressionMatch m = re.match(name);
            // The converted patterns are unanchored, so the match must be shown to cover the whole
            // name. The mask "*.txt" matches only 5 of the 9 characters of "a.txt.bak", so that
            // name is not wanted.
            if (m.hasMatch() && m.capturedStart() == 0 && m.capturedLength() == name.size())
                return true;
        }
        return false;
    };
    if (!QDir().mkpath(folder))
        throw EZipError(QStringLiteral("Não foi possível criar a pasta %1").arg(nativeName(folder)));
    // A private folder (0700) beside the targets, on the same file system, so the moves are renames.
    QTemporaryDir work(QDir(folder).filePath(QStringLiteral(".descompactando-XXXXXX")));
    if (!work.isValid())
        throw EZipError(QStringLiteral("Não foi possível criar uma pasta temporária em %1").arg(nativeName(folder)));

    struct Done
    {
        QString staged;
        QString target;
    };
    std::vector<Done> done;
    for (const Entry &entry : m_entries) {
        if (!wanted(entry.name))
            continue;
        // Without a map the entry keeps its own name. A mapped name is checked again below because
        // the constructor never saw it.
        QString targetName = map ? map(entry.name) : entry.name;
        if (targetName.isEmpty() || targetName.contains(QLatin1Char('/')) || targetName == QLatin1String("..") ||
            targetName == QLatin1String("."))
            fail(QStringLiteral("tem a entrada \"%1\" sem nome de destino válido").arg(entry.name));
        // Staged files are named by number ("0", "1", ...), so they cannot collide even when two
        // entries map to the same target.
        const QString staged = work.filePath(QStringLiteral("%1").arg(done.size()));
        QFile out(staged);
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly))
            throw EZipError(QStringLiteral("Não foi possível gravar o arquivo %1").arg(nativeName(staged)));
        copyEntry(entry, [&out, &staged](const char *bytes, qint64 n) {
            if (out.write(bytes, n) != n)
                throw EZipError(QStringLiteral("Não foi possível gravar o arquivo %1").arg(nativeName(staged)));
        });
        // `QFile` buffers writes and its `close()` returns no result, so a failure to write the
        // last bytes would go unnoticed without this check.
        if (!out.flush())
            throw EZipError(QStringLiteral("Não foi possível gravar o arquivo %1").arg(nativeName(staged)));
        out.close();
        done.push_back({staged, QDir(folder).filePath(targetName)});
    }
    QStringList written;
    // Starts only after every wanted entry has been unpacked and verified. `rename()` replaces an
    // existing file on POSIX systems. If one move fails, the earlier ones stay in place.
    for (const Done &d : done) {
        if (std::rename(QFile::encodeName(d.staged).constData(), QFile::encodeName(d.target).constData()) != 0)
            throw EZipError(QStringLiteral("Não foi possível gravar o arquivo %1: %2")
                                .arg(nativeName(d.target), motivoSistema()));
        // When two entries map to one target, the later replaces the earlier and the path is
        // listed once.
        if (!written.contains(d.target))
            written << d.target;
    }
    return written;
}

} // namespace tavir::zip
