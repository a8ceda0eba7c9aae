#pragma once

#include "core/localization/display_language.h"

#include <QString>

#include <optional>

namespace pemroy::DictationAlertHints {

// What to do next after a dictation that could not be understood. `hotkey` is the configured
// dictation hotkey as the user sees it (the shared hotkey display formatter's text), so the
// advice names the keys the user actually presses. The display language is the stored one
// unless given.
QString recordingTooShortHint(const QString& hotkey,
                              std::optional<DisplayLanguage> language = std::nullopt);
QString silentAudioHint(const QString& hotkey,
                        std::optional<DisplayLanguage> language = std::nullopt);

} // namespace pemroy::DictationAlertHints
