/*
 * Collects text lines either in memory or in a file that gets its real name only at the end. In
 * file mode Add encodes each line into a byte buffer, which escrevePendentes writes to a hidden
 * temporary file once it is large enough. Conclui flushes the rest, syncs, closes and renames, and
 * after it Add refuses more lines until Clear starts again. A file that never reached the rename
 * is removed by the destructor, and temporaries of processes that died are swept when another file
 * is started in the same folder.
 */
#include "generation/registros_gerados.h"

#include "platform/paths/app_paths.h"
#include "platform/text/win1252.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace tavir {

namespace {

//! True while a process of that id exists (ours or another user's).
bool processoVivo(qint64 pid)
{
    // Zero and negative ids address process groups in kill(), so they must never reach it.
    if (pid <= 0)
        return false;
    // Signal 0 delivers nothing and only checks the target; EPERM still proves that the process
    // exists.
    if (::kill(static_cast<pid_t>(pid), 0) == 0)
        return true;
    return errno == EPERM;
}

const QString kSufixo = QStringLiteral(".tmp");

} // namespace

// With process 4321, "/dados/saida.txt" becomes "/dados/.saida.txt.4321.tmp". Staying in the same
// folder lets Conclui rename without crossing file systems, and the shape must keep matching the
// pattern in removeTemporariosAbandonados.
QString TRegistrosGerados::nomeTemporario(const QString &pArquivo, qint64 pPid)
{
    const QFileInfo fi(pArquivo);
    return fi.absolutePath() + QStringLiteral("/.") + fi.fileName() + QLatin1Char('.') + QString::number(pPid) + kSufixo;
}

int TRegistrosGerados::removeTemporariosAbandonados(const QString &pArquivo)
{
    const QFileInfo fi(pArquivo);
    const QDir pasta = fi.absoluteDir();
    // Any export's into this folder, not only this name's: a killed export of another name would
    // otherwise stay until that name is exported again. Another program's hidden file of the same
    // shape is told apart by its bytes: a partial holds record lines or nothing yet.
    static const QRegularExpression padrao(QStringLiteral("^\\..+\\.(\\d+)\\.tmp$"));
    int removidos = 0;
    const QStringList nomes = pasta.entryList(QDir::Files | QDir::Hidden);
    for (const QString &nome : nomes) {
        const QRegularExpressionMatch m = padrao.match(nome);
        if (!m.hasMatch())
            continue;
        const qint64 pid = m.captured(1).toLongLong();
        if (pid == QCoreApplication::applicationPid() || processoVivo(pid))
            continue;
        QFile parcial(pasta.filePath(nome));
        if (!parcial.open(QIODevice::ReadOnly))
            continue;
        const QByteArray inicio = parcial.read(1);
        parcial.close();
        // An empty file counts as a partial because a run killed before its first write leaves
        // one.
        if (!inicio.isEmpty() && inicio != "|")
            continue;
        if (QFile::remove(pasta.filePath(nome)))
            ++removidos;
    }
    return removidos;
}

TRegistrosGerados::TRegistrosGerados(const QString &pArquivo)
{
    if (pArquivo.trimmed().isEmpty()) {
        m_lista = std::make_unique<QStringList>();
        return;
    }
    // Made absolute once, so a later change of working directory does not move the target.
    m_nomeFinal = QFileInfo(pArquivo).absoluteFilePath();
    const QFileInfo fi(m_nomeFinal);
    if (!AppPaths::makeFolder(fi.absolutePath()))
        throw EInOutError(QStringLiteral("Não foi possível criar a pasta \"%1\".").arg(QDir::toNativeSeparators(fi.absolutePath())));
    removeTemporariosAbandonados(m_nomeFinal);
    abreArquivo();
}

TRegistrosGerados::~TRegistrosGerados()
{
    if (m_arquivo && !m_concluido)
        descarta();
}

QString TRegistrosGerados::NomeTemporario() const
{
    return m_nomeFinal.isEmpty() ? QString() : nomeTemporario(m_nomeFinal, QCoreApplication::applicationPid());
}

void TRegistrosGerados::abreArquivo()
{
    m_arquivo = std::make_unique<QFile>(NomeTemporario());
    // A taxpayer's data: only the user reads it, in whatever folder it is written.
    // Unbuffered: the lines gather in m_bytes and go out in large writes whose system error is kept.
    if (!m_arquivo->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered,
                         QFileDevice::ReadOwner | QFileDevice::WriteOwner)) {
        // The message is taken before the reset destroys the QFile that holds it.
        const QString erro = m_arquivo->errorString();
        m_arquivo.reset();
        throw EInOutError(QStringLiteral("Não foi possível criar o arquivo \"%1\": %2")
                              .arg(QDir::toNativeSeparators(m_nomeFinal), erro));
    }
    m_qtdArquivo = 0;
}

void TRegistrosGerados::descarta() noexcept
{
    if (!m_arquivo)
        return;
    // Lines still pending are dropped here, or they would open the next file when Clear starts
    // over.
    m_bytes.clear();
    m_arquivo->close();
    m_arquivo->remove();
}

void TRegistrosGerados::escrevePendentes()
{
    const char *p = m_bytes.constData();
    qsizetype resta = m_bytes.size();
    // write() may take only part of the buffer: of 65,600 bytes it may accept 40,000, and the next
    // turn sends the other 25,600.
    while (resta > 0) {
        const ssize_t n = ::write(m_arquivo->handle(), p, size_t(resta));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            // A return of zero sets no errno, so it is reported as a full disk.
            const int erro = n < 0 ? errno : ENOSPC;
            m_bytes.clear();
            if (isDiskFullErrno(erro))
                throw EDiscoCheio(QStringLiteral("Não há espaço em disco para gravar o arquivo \"%1\". Libere espaço no disco e gere o "
                                                 "arquivo novamente.")
                                      .arg(QDir::toNativeSeparators(m_nomeFinal)),
                                  erro, motivoSistema(erro));
            throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(QDir::toNativeSeparators(m_nomeFinal), motivoSistema(erro)));
        }
        p += n;
        resta -= n;
    }
    // Resizing to zero keeps the grown buffer for the next lines.
    m_bytes.resize(0);
}

int TRegistrosGerados::Add(const QString &pLinha)
{
    // Tested before anything is stored, so a refused line leaves the count and the buffer
    // unchanged. Exactly 4096 characters pass; for "|C100|..." the message names C100.
    if (pLinha.size() > kTamanhoMaximoLinha)
        throw ELinhaLonga(QStringLiteral("A linha %1 (registro %2) tem %3 caracteres; o limite é %4.")
                              .arg(Count() + 1)
                              .arg(pLinha.mid(1, 4))
                              .arg(pLinha.size())
                              .arg(kTamanhoMaximoLinha));
    if (m_lista) {
        m_lista->append(pLinha);
        return int(m_lista->size()) - 1;
    }
    if (!m_arquivo || m_concluido)
        throw EInOutError(QStringLiteral("O arquivo \"%1\" já foi concluído.").arg(QDir::toNativeSeparators(m_nomeFinal)));
    // One buffer for the lines of a write: nothing allocated per line once it has grown.
    QByteArray &bytes = m_bytes;
    text::appendWin1252(bytes, pLinha);
    bytes.append("\r\n", 2);
    // Tested after the append, so a write can exceed the threshold by part of a line, and a line
    // is never split between two flushes.
    if (bytes.size() >= kTamanhoEscrita)
        escrevePendentes();
    // Counts lines accepted, including those still in the buffer.
    ++m_qtdArquivo;
    if (AoGravarLinhas && m_qtdArquivo % kLinhasPorAviso == 0)
        AoGravarLinhas(m_qtdArquivo);
    return m_qtdArquivo;
}

void TRegistrosGerados::AddStrings(const QStringList &pLinhas)
{
    for (const QString &l : pLinhas)
        Add(l);
}

void TRegistrosGerados::Clear()
{
    if (m_lista) {
        m_lista->clear();
        return;
    }
    // After Conclui this leaves the finished file alone, since the QFile still carries the
    // temporary name; the next Conclui replaces it.
    descarta();
    m_concluido = false;
    abreArquivo();
}

void TRegistrosGerados::Conclui()
{
    if (!m_arquivo || m_concluido)
        return;
    // Removes the temporary before raising; callers build the reason from errno first, because the
    // cleanup may change it.
    const auto falha = [this](const QString &motivo, bool pSemEspaco = false) {
        descarta();
        if (pSemEspaco)
            throw EDiscoCheio(QStringLiteral("Não há espaço em disco para gravar o arquivo \"%1\". Libere espaço no disco e gere o "
                                             "arquivo novamente.")
                                  .arg(QDir::toNativeSeparators(m_nomeFinal)),
                              ENOSPC, motivo);
        throw EInOutError(QStringLiteral("Erro ao gravar o arquivo \"%1\": %2").arg(QDir::toNativeSeparators(m_nomeFinal), motivo));
    };
    try {
        escrevePendentes();
    } catch (const std::exception &) {
        descarta();
        throw;
    }
    // Syncing needs the open handle, so it precedes the close, and it precedes the rename so that
    // the final name does not appear before the data is on disk.
    if (::fsync(m_arquivo->handle()) != 0)
        falha(QString::fromLocal8Bit(std::strerror(errno)), isDiskFullErrno(errno));
    m_arquivo->close();
    // rename() replaces a file of the final name in one step.
    if (std::rename(QFile::encodeName(m_arquivo->fileName()).constData(), QFile::encodeName(m_nomeFinal).constData()) != 0)
        falha(QString::fromLocal8Bit(std::strerror(errno)));
    // Set only after the rename succeeds; from here the destructor discards nothing.
    m_concluido = true;
}

} // namespace tavir
