#pragma once

#include "core/storage/labeled_transcription_example.h"
#include "core/vocabulary/correction_pattern_candidate.h"

#include <QList>

namespace pemroy {

// Learns exact replacements from labelled dictations. Each labelled pair contributes at most
// one replacement: the one stretch where the corrected text differs from the recognised one,
// kept only when it is conservative (2 to 64 letters or digits replaced by a short ASCII token
// of the kind product, library and command names are made of). A stretch that ends inside an
// ASCII word is first widened to the whole word, so that "gitlab" corrected to "GitLab" is
// learnt as that word and not as the fragment "gitl".
class CorrectionPatternExtractor {
public:
    CorrectionPatternExtractor() = delete;

    // The replacements seen in at least `minimumOccurrences` distinct dictations of the same
    // profile, application and speech locale, the most frequent first, then by replacement and
    // phrase. A minimum below 1 gives nothing.
    static QList<CorrectionPatternCandidate>
    candidates(const QList<LabeledTranscriptionExample>& examples, int minimumOccurrences);
};

} // namespace pemroy
