#pragma once

#include "core/coding/raw_value_table.h"

#include <QHashFunctions>

namespace pemroy {

class Localizer;

// Whether the on-device language model can be used for a locale.
enum class LanguageModelStatus {
    available,
    deviceNotEligible,
    languageModelNotEnabled,
    modelNotReady,
    unsupportedLocale,
};

inline constexpr RawValueTable<LanguageModelStatus, 5> kLanguageModelStatusRawValues{{
    {LanguageModelStatus::available, "available"},
    {LanguageModelStatus::deviceNotEligible, "deviceNotEligible"},
    {LanguageModelStatus::languageModelNotEnabled, "appleIntelligenceNotEnabled"},
    {LanguageModelStatus::modelNotReady, "modelNotReady"},
    {LanguageModelStatus::unsupportedLocale, "unsupportedLocale"},
}};

inline QString toRaw(LanguageModelStatus value) {
    return rawValueIn(kLanguageModelStatusRawValues, value);
}
inline std::optional<LanguageModelStatus> languageModelStatusFromRaw(QStringView raw) {
    return valueForRawIn(kLanguageModelStatusRawValues, raw);
}
inline size_t qHash(LanguageModelStatus value, size_t seed = 0) {
    return ::qHash(static_cast<int>(value), seed);
}

// A few words for a status line, in the display language.
QString shortReason(LanguageModelStatus status, const Localizer& localizer);
// A sentence on what the status means for the user, in the display language.
QString guidanceMessage(LanguageModelStatus status, const Localizer& localizer);

} // namespace pemroy
