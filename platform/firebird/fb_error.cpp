#include "platform/firebird/fb_error.h"

#include <ibase.h>
#include <iberror.h>

#include <algorithm>
#include <utility>

namespace tavir {

EDatabaseError::EDatabaseError(QString message, QString where, std::vector<long> gdsCodes)
    : TavirError(std::move(message), std::move(where)), m_codes(std::move(gdsCodes))
{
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
