/*
 * Chooses between translating at once and opening the composer, first from what the focused field
 * held and, without a readable field, from what a copy captured.
 */
#include "core/translation/translation_composer_launch_decision.h"

namespace pemroy {
namespace {

bool isBlank(const QString& text) {
    return text.trimmed().isEmpty();
}

TranslationComposerLaunchAction translateInPlace(const QString& text) {
    return {TranslationComposerLaunchAction::Kind::translateInPlace, text};
}

TranslationComposerLaunchAction openComposer(std::optional<QString> prefill = std::nullopt) {
    return {TranslationComposerLaunchAction::Kind::openComposer, std::move(prefill)};
}

} // namespace

TranslationComposerLaunchAction TranslationComposerLaunchDecision::decide(
    const TranslationComposerFieldSnapshot& snapshot,
    const std::optional<TranslationComposerCaptureOutcome>& captureOutcome) {
    // A readable field settles the choice alone, whatever the capture gave: a selection of one
    // space in a field holding "abc" opens the composer with "abc".
    if (snapshot.editable) {
        if (!isBlank(snapshot.selectedText)) {
            return translateInPlace(snapshot.selectedText);
        }
        if (!isBlank(snapshot.entireValue)) {
            return openComposer(snapshot.entireValue);
        }
        return openComposer();
    }
    // Both levels are tested, as there may have been no capture, or one that produced nothing.
    if (captureOutcome && captureOutcome->captured) {
        return translateInPlace(*captureOutcome->captured);
    }
    return openComposer();
}

} // namespace pemroy
