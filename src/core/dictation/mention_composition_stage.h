#pragma once

#include "core/dictation/recording_session_context.h"
#include "core/mention/transcript_composition.h"
#include "core/processing/cleanup/processed_text.h"
#include "core/processing/cleanup/processing_context.h"
#include "core/processing/cleanup/text_processing.h"
#include "core/stt/transcription_result.h"
#include "platform/interface/natural_language.h"
#include "platform/support/async/cancellation_token.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QList>

namespace pemroy {

// The processing of a recording with file mentions: every speech segment gets the approved
// corrections and the phonetic vocabulary terms; the non-empty ones among the first four are
// also cleaned by the language model, each with the already processed speech before it as
// context; the composition is then rendered again with the processed speech in place. The
// file references themselves are never processed.
class MentionCompositionStage {
public:
    // At most this many segments go to the language model per dictation.
    static constexpr int kCleanedSegmentLimit = 4;
    // The processed speech before a segment handed to the model as its context, in characters.
    static constexpr int kPrecedingContextCharacters = 300;

    MentionCompositionStage(TextProcessing& textProcessor, const NaturalLanguage& naturalLanguage);

    // `segments` holds one result per speech element, in order; when the counts differ the
    // recording's text is returned unprocessed, mentions in place. The text processor's errors
    // pass through.
    QCoro::Task<ProcessedText> process(TranscriptComposition composition,
                                       QList<TranscriptionResult> segments,
                                       RecordingSessionContext sessionContext,
                                       ProcessingContext baseContext,
                                       CancellationToken cancellation) const;

private:
    TextProcessing& textProcessor_;
    const NaturalLanguage& naturalLanguage_;
    Logger logger_{QStringLiteral("DictationOrchestrator")};
};

} // namespace pemroy
