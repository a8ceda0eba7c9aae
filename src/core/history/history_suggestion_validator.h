#pragma once

#include "core/history/generated_history_suggestion.h"
#include "core/history/history_suggestion_candidate.h"
#include "core/storage/labeled_transcription_example.h"

#include <QList>
#include <QStringList>

namespace pemroy {

// Keeps only what the examples and the existing vocabulary support of what the model proposed:
// known kinds, clean terms, evidence that exists, and exact corrections that the learning code
// itself extracts from the examples. Invalid items are dropped silently.
class HistorySuggestionValidator {
public:
    HistorySuggestionValidator() = delete;

    static constexpr int kMaximumCandidates = 10;

    static QList<HistorySuggestionCandidate>
    validate(const QList<GeneratedHistorySuggestion>& generated,
             const QList<LabeledTranscriptionExample>& examples,
             const QStringList& existingVocabulary, bool usesHistory);
};

} // namespace pemroy
