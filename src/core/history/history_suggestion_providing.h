#pragma once

#include "core/history/history_suggestion_candidate.h"
#include "core/history/history_suggestion_request.h"
#include "core/storage/labeled_transcription_example.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace pemroy {

// Proposes vocabulary for a scope, supported by the labelled history when the user allows it.
class HistorySuggestionProviding {
public:
    virtual ~HistorySuggestionProviding() = default;

    // Whether a request in the speech language (a locale identifier) could be answered now;
    // where it could not, suggest() throws modelUnavailable.
    virtual bool isAvailable(const QString& sttLocale) const = 0;

    // At most ten candidates. Throws HistorySuggestionError, or CancellationError when the
    // token is cancelled.
    virtual QCoro::Task<QList<HistorySuggestionCandidate>>
    suggest(HistorySuggestionRequest request, QList<LabeledTranscriptionExample> examples,
            CancellationToken token) = 0;
};

} // namespace pemroy
