#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/models/hotkey_configuration.h"

#include <QString>

#include <optional>

namespace pemroy::DictationAlertHints {

// What to do next after a dictation that could not be understood. The advice names `hotkey`,
// the configured dictation hotkey, shown the one way hotkeys are shown, so it names the keys
// the user actually presses. The display language is the stored one unless given.
QString recordingTooShortHint(const HotkeyConfiguration& hotkey, const Localizer& localizer,
                              std::optional<DisplayLanguage> language = std::nullopt);
QString silentAudioHint(const HotkeyConfiguration& hotkey, const Localizer& localizer,
                        std::optional<DisplayLanguage> language = std::nullopt);

} // namespace pemroy::DictationAlertHints
