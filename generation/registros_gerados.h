#pragma once

#include "platform/errors/errors.h"

#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace tavir {

//! A generated line longer than a record line may be: the run cannot go on.
class ELinhaLonga : public TavirError
{
public:
    using TavirError::TavirError;
};

//! The lines a generation collects: an in-memory list, or a record text file. The file is
//! written under a temporary name beside its final name (Windows-1252, every line ending in
//! CR LF) and takes its final name only when Conclui is called, so a failed or killed run never
//! leaves a partial file under that name.
class TRegistrosGerados
{
public:
    //! The most characters a line may hold.
    static constexpr int kTamanhoMaximoLinha = 4096;

    //! A blank name (after trimming) keeps the lines in memory; otherwise the file's folders are
    //! created, temporaries left by ended runs for the same name are removed and the temporary
    //! file is created. Raises EInOutError when it cannot be.
    explicit TRegistrosGerados(const QString &pArquivo = {});
    //! Frees the list; a file never concluded is removed, so nothing remains of a failed run.
    ~TRegistrosGerados();
    TRegistrosGerados(const TRegistrosGerados &) = delete;
    TRegistrosGerados &operator=(const TRegistrosGerados &) = delete;

    //! Appends a line; returns its index in the list, or the lines written so far to the file.
    //! A line above kTamanhoMaximoLinha characters raises ELinhaLonga naming its record id and
    //! its line number; a write that fails raises EInOutError.
    int Add(const QString &pLinha);
    //! Told the lines written so far every kLinhasPorAviso lines of a file being written.
    std::function<void(int pLinhas)> AoGravarLinhas;
    static constexpr int kLinhasPorAviso = 4096;
    //! Appends every line, in order.
    void AddStrings(const QStringList &pLinhas);
    //! Lines held (list) or written (file).
    int Count() const noexcept { return m_lista ? int(m_lista->size()) : m_qtdArquivo; }
    //! Empties the list; a file is truncated and its count restarts at zero.
    void Clear();
    //! The in-memory lines (null in file mode).
    QStringList *RegStrLst() const noexcept { return m_lista.get(); }
    //! True in file mode.
    bool EmArquivo() const noexcept { return m_arquivo != nullptr; }

    //! File mode: flushes, syncs and closes the temporary file and gives it the final name
    //! (replacing a file of that name). Raises EInOutError; then nothing is under the final name.
    void Conclui();
    //! The final name (empty for a list).
    const QString &NomeArquivo() const noexcept { return m_nomeFinal; }
    //! The temporary name the file is written under until Conclui (empty for a list).
    QString NomeTemporario() const;

    //! The temporary name a process uses for a final name.
    static QString nomeTemporario(const QString &pArquivo, qint64 pPid);
    //! Removes the temporaries of the final name's folder (of any final name there) whose process
    //! has ended; returns how many.
    static int removeTemporariosAbandonados(const QString &pArquivo);

private:
    void abreArquivo();
    void descarta() noexcept;

    std::unique_ptr<QStringList> m_lista;
    std::unique_ptr<QFile> m_arquivo;
    QString m_nomeFinal;
    //! The lines not yet written, written out from this size on.
    QByteArray m_bytes;
    static constexpr qsizetype kTamanhoEscrita = 64 * 1024;
    //! Writes m_bytes out; raises EDiscoCheio (ENOSPC, EDQUOT, EFBIG) or EInOutError.
    void escrevePendentes();
    int m_qtdArquivo = 0;
    bool m_concluido = false;
};

} // namespace tavir
