/*
 * Passes the candidates through once, in order, and drops those found in either of two sets.
 */
#include "core/history/correction_suggestion_filter.h"

namespace pemroy {

QList<CorrectionPatternCandidate>
CorrectionSuggestionFilter::suggestions(const QList<CorrectionPatternCandidate>& candidates,
                                        const QSet<TermReplacement>& existingTerms,
                                        const QSet<QString>& dismissedIds) {
    QList<CorrectionPatternCandidate> kept;
    for (const CorrectionPatternCandidate& candidate : candidates) {
        // The term lookup leaves out the scope: a pair learnt under two profiles is two
        // candidates, and one existing term removes both.
        if (dismissedIds.contains(candidate.key().stableIdentifier()) ||
            existingTerms.contains(TermReplacement{candidate.phrase, candidate.replacement})) {
            continue;
        }
        kept.append(candidate);
    }
    return kept;
}

} // namespace pemroy
