#pragma once

#include "platform/errors/errors.h"

#include <QString>

#include <vector>

namespace tavir {

//! An error of the database: the engine's own text as the message and, when the engine raised
//! it, the engine's error codes, so callers tell a duplicate or a constraint by code.
class EDatabaseError : public TavirError
{
public:
    explicit EDatabaseError(QString message, QString where = {}, std::vector<long> gdsCodes = {}, int osError = 0);

    //! Every engine error code of the status vector, outermost first; empty for our own errors.
    const std::vector<long> &gdsCodes() const noexcept { return m_codes; }
    //! The first engine error code, 0 when there is none.
    long gdsCode() const noexcept { return m_codes.empty() ? 0 : m_codes.front(); }
    //! True when the status vector holds the code.
    bool hasGdsCode(long code) const noexcept;

    //! A primary or unique key already holds the value.
    bool isUniqueViolation() const noexcept;
    //! A foreign key refused the row (missing parent or remaining children).
    bool isForeignKeyViolation() const noexcept;
    //! A CHECK constraint refused the row.
    bool isCheckViolation() const noexcept;
    //! A NOT NULL column was given no value.
    bool isNotNullViolation() const noexcept;
    //! Another transaction holds the row or the table (conflict, deadlock, lock time-out).
    bool isLockConflict() const noexcept;
    //! The system's error number the engine gave with a failed file operation; 0 when none.
    int osError() const noexcept { return m_osError; }
    //! The engine could not write for want of room: its I/O error with ENOSPC, EDQUOT or EFBIG.
    bool isDiskFull() const noexcept;

private:
    std::vector<long> m_codes;
    int m_osError = 0;
};

//! Whether a failure came from a full disk, by its cause: an engine error with a full disk's
//! system error, or one of our file errors raised for ENOSPC, EDQUOT or EFBIG.
bool isDiskFullError(const std::exception &e) noexcept;

//! The engine's full-disk reports and ours since its construction.
class FbDiskFullWatch
{
public:
    bool seen() const noexcept { return m_vigia.visto(); }

private:
    TVigiaDiscoCheio m_vigia;
};

} // namespace tavir
