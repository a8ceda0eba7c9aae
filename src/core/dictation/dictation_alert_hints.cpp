/*
 * Builds two localized alert hints by turning the configured hotkey into display text and placing
 * it in a translated template.
 */
#include "core/dictation/dictation_alert_hints.h"

#include "core/hotkey/hotkey_display_formatter.h"

namespace pemroy::DictationAlertHints {

QString recordingTooShortHint(const HotkeyConfiguration& hotkey, const Localizer& localizer,
                              std::optional<DisplayLanguage> language) {
    // The formatted hotkey is the single argument, so a translation of this key has no other value
    // to insert.
    return localizer.format(QStringLiteral("dictation.alert.recordingTooShortHint"),
                            {HotkeyDisplayFormatter::displayString(hotkey)}, language);
}

QString silentAudioHint(const HotkeyConfiguration& hotkey, const Localizer& localizer,
                        std::optional<DisplayLanguage> language) {
    return localizer.format(QStringLiteral("dictation.alert.silentAudioHint"),
                            {HotkeyDisplayFormatter::displayString(hotkey)}, language);
}

} // namespace pemroy::DictationAlertHints
