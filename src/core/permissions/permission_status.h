#pragma once

#include "core/coding/raw_value_table.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace pemroy {

enum class PermissionStatus {
    // Not yet determined, or (microphone) the user has not been asked yet.
    unknown,
    granted,
    // Refused; for Accessibility: the access is not allowed.
    denied,
    // The system does not let the user grant it (microphone only).
    restricted,
};

inline constexpr RawValueTable<PermissionStatus, 4> kPermissionStatusRawValues{{
    {PermissionStatus::unknown, "unknown"},
    {PermissionStatus::granted, "granted"},
    {PermissionStatus::denied, "denied"},
    {PermissionStatus::restricted, "restricted"},
}};

inline QString toRaw(PermissionStatus status) {
    return rawValueIn(kPermissionStatusRawValues, status);
}

inline std::optional<PermissionStatus> permissionStatusFromRaw(QStringView raw) {
    return valueForRawIn(kPermissionStatusRawValues, raw);
}

} // namespace pemroy
