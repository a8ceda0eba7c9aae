#pragma once

#include "core/history/history_suggestion_providing.h"
#include "platform/interface/language_model.h"
#include "platform/support/logger.h"

namespace pemroy {

// Vocabulary suggestions from the on-device language model: one fresh session per request,
// fixed instructions, a tagged prompt of cleaned data, a structured answer, and the validator
// over whatever comes back. Holds no state of its own.
class LanguageModelSuggestionProvider : public HistorySuggestionProviding {
public:
    static constexpr int kMaximumResponseTokens = 1024;
    // The fixed instructions of every suggestion session.
    static const QString kInstructions;

    explicit LanguageModelSuggestionProvider(LanguageModel& model);

    bool isAvailable(const QString& sttLocale) const override;

    QCoro::Task<QList<HistorySuggestionCandidate>>
    suggest(HistorySuggestionRequest request, QList<LabeledTranscriptionExample> examples,
            CancellationToken token) override;

private:
    LanguageModel& model_;
    Logger logger_;
};

} // namespace pemroy
