#pragma once

#include "core/vocabulary/correction_pattern_candidate.h"
#include "core/vocabulary/term_replacement.h"

#include <QList>
#include <QSet>
#include <QString>

namespace pemroy {

// Which learnt candidates are still worth proposing to the user.
class CorrectionSuggestionFilter {
public:
    CorrectionSuggestionFilter() = delete;

    // The candidates in their order, less those the user dismissed (by stable identifier) and
    // those whose phrase and replacement an approved rule already has, whatever that rule's
    // profile, application or locale.
    static QList<CorrectionPatternCandidate>
    suggestions(const QList<CorrectionPatternCandidate>& candidates,
                const QSet<TermReplacement>& existingTerms, const QSet<QString>& dismissedIds);
};

} // namespace pemroy
