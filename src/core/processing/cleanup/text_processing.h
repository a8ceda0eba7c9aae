#pragma once

#include "core/processing/cleanup/processed_text.h"
#include "core/processing/cleanup/processing_context.h"
#include "core/stt/transcription_result.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>

namespace pemroy {

// Turns one recognised transcript into the text to insert.
class TextProcessing {
public:
    virtual ~TextProcessing() = default;

    // Fails only with CancellationError; every other problem ends in a returned result that
    // falls back to the recognised text.
    virtual QCoro::Task<ProcessedText>
    process(TranscriptionResult result, ProcessingContext context, CancellationToken token) = 0;
};

} // namespace pemroy
