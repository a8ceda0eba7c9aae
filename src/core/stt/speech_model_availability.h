#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QString>

namespace pemroy {

// Whether the recognition model of a locale can be used.
enum class SpeechModelAvailability {
    // Offered and on the device.
    ready,
    // Offered but not on the device.
    needsDownload,
    // Not offered at all.
    unsupportedLocale,
};

// The onboarding sentence for the state in the given display language; localeLabel names the
// speech language as the caller shows it (not used for unsupportedLocale).
QString guidanceMessage(const Localizer& localizer, SpeechModelAvailability availability,
                        const QString& localeLabel, DisplayLanguage language);

} // namespace pemroy
