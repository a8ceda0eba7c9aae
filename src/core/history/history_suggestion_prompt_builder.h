#pragma once

#include "core/history/history_suggestion_request.h"
#include "core/storage/labeled_transcription_example.h"

#include <QList>
#include <QString>

namespace pemroy {

// The prompt of a vocabulary-suggestion request: the user's request, the scope, the approved
// history (the n-th example named "h<n>") and the existing vocabulary, each in its own tagged
// block that the instructions declare to be data.
class HistorySuggestionPromptBuilder {
public:
    HistorySuggestionPromptBuilder() = delete;

    // The history block stops before the first line that would take it past this many
    // characters.
    static constexpr int kHistoryCharacterBudget = 1600;
    static constexpr int kVocabularyTermsShown = 20;

    static QString build(const HistorySuggestionRequest& request,
                         const QList<LabeledTranscriptionExample>& examples);
};

} // namespace pemroy
