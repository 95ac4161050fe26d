/*
 * Classifies database failures by the engine's codes and the system's error number, not by message
 * text. Constructing an error already reports a full disk through notaDiscoCheio, so it is noted
 * even when the exception is caught and dropped. The predicates search the whole code list,
 * because the telling code may stand behind a more general one.
 */
#include "platform/firebird/fb_error.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <utility>

namespace tavir {

EDatabaseError::EDatabaseError(QString message, QString where, std::vector<long> gdsCodes, int osError)
    : TavirError(std::move(message), std::move(where)), m_codes(std::move(gdsCodes)), m_osError(osError)
{
    if (isDiskFull())
        notaDiscoCheio();
}

bool EDatabaseError::isDiskFull() const noexcept
{
    // When the engine gave codes, the error number alone is not enough: one of these two I/O codes
    // must come with it. With no codes the number decides.
    return isDiskFullErrno(m_osError) && (m_codes.empty() || hasGdsCode(isc_io_error) || hasGdsCode(isc_io_write_err));
}

bool isDiskFullError(const std::exception &e) noexcept
{
    if (const auto *d = dynamic_cast<const EDatabaseError *>(&e))
        return d->isDiskFull();
    if (const auto *d = dynamic_cast<const EDiscoCheio *>(&e))
        return isDiskFullErrno(d->osError());
    return false;
}

bool EDatabaseError::hasGdsCode(long code) const noexcept
{
    return std::find(m_codes.begin(), m_codes.end(), code) != m_codes.end();
}

bool EDatabaseError::isUniqueViolation() const noexcept
{
    return hasGdsCode(isc_unique_key_violation) || hasGdsCode(isc_no_dup);
}

bool EDatabaseError::isForeignKeyViolation() const noexcept
{
    return hasGdsCode(isc_foreign_key);
}

bool EDatabaseError::isCheckViolation() const noexcept
{
    return hasGdsCode(isc_check_constraint);
}

bool EDatabaseError::isNotNullViolation() const noexcept
{
    return hasGdsCode(isc_not_valid);
}

bool EDatabaseError::isLockConflict() const noexcept
{
    return hasGdsCode(isc_lock_conflict) || hasGdsCode(isc_update_conflict) || hasGdsCode(isc_deadlock)
        || hasGdsCode(isc_lock_timeout);
}

} // namespace tavir
