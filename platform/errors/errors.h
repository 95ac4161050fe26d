#pragma once

#include <QByteArray>
#include <QString>

#include <exception>
#include <utility>

namespace tavir {

//! Base of every exception the program raises: a Portuguese message for the user and,
//! apart from it, the technical location that only goes to logs.
class TavirError : public std::exception
{
public:
    explicit TavirError(QString message, QString where = {});

    //! The Portuguese text shown to the user.
    const QString &message() const noexcept { return m_message; }
    //! Where it happened (file, line, statement...), for logs; never part of the message.
    const QString &where() const noexcept { return m_where; }
    //! The message in UTF-8.
    const char *what() const noexcept override { return m_utf8.constData(); }

private:
    QString m_message;
    QString m_where;
    QByteArray m_utf8;
};

//! The Portuguese message of a failure: the message of one of ours, what() of any other.
QString mensagemDe(const std::exception &e);

//! The system's reason for a failed file operation (an errno value), in Portuguese: the C
//! library's own text is English on most machines.
QString motivoSistema(int pErrno);
//! The same for the current errno.
QString motivoSistema();

//! A text that does not convert to the number, date or Boolean asked for.
class EConvertError : public TavirError
{
public:
    using TavirError::TavirError;
};

//! A value outside the range an operation accepts.
class ERangeError : public TavirError
{
public:
    using TavirError::TavirError;
};

//! A file or folder that cannot be read, written, created or removed.
class EInOutError : public TavirError
{
public:
    using TavirError::TavirError;
};

//! Whether the system's error number means a full disk (ENOSPC, EDQUOT, EFBIG).
bool isDiskFullErrno(int pErrno) noexcept;

//! Counts, in this process, the failures for want of room on a disk (the engine's, our files',
//! an archive's): an operation compares the count before and after to learn whether it met one,
//! also when the error reached it wrapped in another.
void notaDiscoCheio() noexcept;
unsigned long contagemDiscoCheio() noexcept;

//! True once a full disk was met since its construction.
class TVigiaDiscoCheio
{
public:
    TVigiaDiscoCheio() noexcept : m_inicio(contagemDiscoCheio()) {}
    bool visto() const noexcept { return contagemDiscoCheio() != m_inicio; }

private:
    unsigned long m_inicio;
};

//! A file that could not be written for want of room on its disk, with the system's error number.
class EDiscoCheio : public EInOutError
{
public:
    EDiscoCheio(QString message, int osError, QString where = {})
        : EInOutError(std::move(message), std::move(where)), m_osError(osError)
    {
        notaDiscoCheio();
    }
    int osError() const noexcept { return m_osError; }

private:
    int m_osError;
};

//! A silent stop: an operation given up on purpose (a refused insert); no message is shown.
class EAbort : public TavirError
{
public:
    EAbort() : TavirError(QString()) {}
};

} // namespace tavir
