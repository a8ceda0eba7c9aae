/*
 * Compares two sets of options, texts under canonical equivalence and the other fields with plain
 * ==. The order of contextualStrings matters, so the same terms in another order make the options
 * unequal. Temperature is compared exactly, with no tolerance for rounding.
 */
#include "core/stt/transcription_options.h"

#include "core/text/canonical_text.h"

namespace pemroy {

bool TranscriptionOptions::operator==(const TranscriptionOptions& other) const {
    return canonicallyEqualTexts(language, other.language) &&
           canonicallyEqualTexts(prompt, other.prompt) && temperature == other.temperature &&
           responseFormat == other.responseFormat &&
           canonicallyEqualTexts(contextualStrings, other.contextualStrings) &&
           enableContextualStrings == other.enableContextualStrings &&
           enableAlternativeTranscriptions == other.enableAlternativeTranscriptions &&
           enableTranscriptionConfidence == other.enableTranscriptionConfidence &&
           enableFastResults == other.enableFastResults &&
           enableAudioTimeRange == other.enableAudioTimeRange;
}

} // namespace pemroy
