/*
 * Translates the platform's model availability and locale support into one status, and cuts
 * transcript-wide hints and allowances down to a single chunk. The chunk functions edit copies, so
 * the caller's lists keep their transcript offsets and can be used again for the next chunk.
 */
#include "core/processing/apple_foundation_model_text_processor.h"

#include "platform/platform.h"

namespace pemroy {
namespace {

// The end may touch the upper bound but not pass it: in the chunk 10 to 20, offset 18 with count 2
// fits and count 3 does not. An offset of 20 is outside even with count 0.
bool liesInside(int offset, int count, CharacterRange chunk) {
    return chunk.lowerBound <= offset && offset < chunk.upperBound &&
           offset + count <= chunk.upperBound;
}

} // namespace

AppleFoundationModelStatus AppleFoundationModelTextProcessor::status(const Locale& locale) {
    const LanguageModel& model = *platform().languageModel;
    switch (model.availability()) {
    case LanguageModelAvailability::available:
        // The locale is asked about only once the model is available, so a device or settings
        // problem is reported ahead of an unsupported locale.
        return model.supportsLocale(locale.identifier())
                   ? AppleFoundationModelStatus::available
                   : AppleFoundationModelStatus::unsupportedLocale;
    case LanguageModelAvailability::deviceNotEligible:
        return AppleFoundationModelStatus::deviceNotEligible;
    case LanguageModelAvailability::notEnabled:
        return AppleFoundationModelStatus::appleIntelligenceNotEnabled;
    // Any other reason is reported as not ready, as is a value the switch does not name.
    case LanguageModelAvailability::modelNotReady:
    case LanguageModelAvailability::otherReason:
        break;
    }
    return AppleFoundationModelStatus::modelNotReady;
}

QList<AcousticHint>
AppleFoundationModelTextProcessor::localAcousticHints(const QList<AcousticHint>& hints,
                                                      CharacterRange chunk) {
    QList<AcousticHint> local;
    for (AcousticHint hint : hints) {
        if (liesInside(hint.startCharacterOffset, hint.characterCount, chunk)) {
            // With a chunk starting at 10, offset 12 becomes 2.
            hint.startCharacterOffset -= chunk.lowerBound;
            local.append(hint);
        }
    }
    return local;
}

QList<GuardAllowedReplacement> AppleFoundationModelTextProcessor::localAllowedReplacements(
    const QList<GuardAllowedReplacement>& allowances, CharacterRange chunk) {
    QList<GuardAllowedReplacement> local;
    for (GuardAllowedReplacement allowance : allowances) {
        switch (allowance.source) {
        case GuardReplacementSource::dictionary:
            local.append(allowance);
            break;
        case GuardReplacementSource::acousticAlternative:
            // An acoustic allowance that lacks its start or its count cannot be placed in a chunk
            // and is dropped.
            if (allowance.startCharacterOffset && allowance.characterCount &&
                liesInside(*allowance.startCharacterOffset, *allowance.characterCount, chunk)) {
                *allowance.startCharacterOffset -= chunk.lowerBound;
                local.append(allowance);
            }
            break;
        case GuardReplacementSource::contextualNonword:
            break;
        }
    }
    return local;
}

} // namespace pemroy
