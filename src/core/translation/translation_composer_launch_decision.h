#pragma once

#include "core/translation/translation_composer_field_snapshot.h"

#include <QString>

#include <optional>

namespace pemroy {

// What a synthetic copy produced: the text, or nothing (the capture failed).
struct TranslationComposerCaptureOutcome {
    std::optional<QString> captured;

    bool operator==(const TranslationComposerCaptureOutcome&) const = default;
};

// Translate the text in place, or open the composer (prefilled when a text is given).
struct TranslationComposerLaunchAction {
    enum class Kind { translateInPlace, openComposer };

    Kind kind = Kind::openComposer;
    // The text to translate, or the composer's prefill (none: opened empty).
    std::optional<QString> text;

    bool operator==(const TranslationComposerLaunchAction&) const = default;
};

// The translation hotkey's choice between translating the selection in place and opening the
// composer. Pure.
class TranslationComposerLaunchDecision {
public:
    TranslationComposerLaunchDecision() = delete;

    // A readable field's non-blank selection is translated; else its non-blank value prefills
    // the composer. An unreadable field's captured text is translated; without one the
    // composer opens empty. Blank means empty once white space is trimmed; the texts handed on
    // are untrimmed. captureOutcome: none when no capture was made.
    static TranslationComposerLaunchAction
    decide(const TranslationComposerFieldSnapshot& snapshot,
           const std::optional<TranslationComposerCaptureOutcome>& captureOutcome);
};

} // namespace pemroy
