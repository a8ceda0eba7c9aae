/*
 * Builds the advice shown after a dictation that was too short or silent. Both functions fetch a
 * format text by key for the requested language, then put the hotkey's display text into it.
 */
#include "core/errors/dictation_alert_hints.h"

#include "core/hotkey/hotkey_display_formatter.h"
#include "core/localization/localized_string.h"

namespace pemroy::DictationAlertHints {

QString recordingTooShortHint(const HotkeyConfiguration& hotkey,
                              std::optional<DisplayLanguage> language) {
    const QString format = localizedString(
        QStringLiteral("dictation.alert.recordingTooShortHint"),
        QStringLiteral("%@ を押したまま、0.5 秒以上話してから離してください。"), language);
    // The format has one %@, so the argument list holds exactly one text; a translation has to
    // keep that placeholder for the hotkey to appear.
    return formatLocalized(format, {HotkeyDisplayFormatter::displayString(hotkey)});
}

QString silentAudioHint(const HotkeyConfiguration& hotkey,
                        std::optional<DisplayLanguage> language) {
    const QString format = localizedString(
        QStringLiteral("dictation.alert.silentAudioHint"),
        QStringLiteral("%@ を押したまま、はっきり話してから離してください。"), language);
    return formatLocalized(format, {HotkeyDisplayFormatter::displayString(hotkey)});
}

} // namespace pemroy::DictationAlertHints
