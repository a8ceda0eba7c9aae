#pragma once

#include "core/models/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

// Whether the on-device language model can be used for a locale.
enum class AppleFoundationModelStatus {
    available,
    deviceNotEligible,
    appleIntelligenceNotEnabled,
    modelNotReady,
    unsupportedLocale,
};

inline constexpr RawValueTable<AppleFoundationModelStatus, 5> kAppleFoundationModelStatusRawValues{{
    {AppleFoundationModelStatus::available, "available"},
    {AppleFoundationModelStatus::deviceNotEligible, "deviceNotEligible"},
    {AppleFoundationModelStatus::appleIntelligenceNotEnabled, "appleIntelligenceNotEnabled"},
    {AppleFoundationModelStatus::modelNotReady, "modelNotReady"},
    {AppleFoundationModelStatus::unsupportedLocale, "unsupportedLocale"},
}};

inline QString toRaw(AppleFoundationModelStatus value) {
    return rawValueIn(kAppleFoundationModelStatusRawValues, value);
}
inline std::optional<AppleFoundationModelStatus>
appleFoundationModelStatusFromRaw(QStringView raw) {
    return valueForRawIn(kAppleFoundationModelStatusRawValues, raw);
}
inline size_t qHash(AppleFoundationModelStatus value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

// A few words for a status line, in the current display language.
QString shortReason(AppleFoundationModelStatus status);
// A sentence on what the status means for the user, in the current display language.
QString guidanceMessage(AppleFoundationModelStatus status);

} // namespace pemroy
