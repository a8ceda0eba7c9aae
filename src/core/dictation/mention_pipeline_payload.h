#pragma once

#include "core/mention/transcript_composition.h"
#include "core/stt/transcription_result.h"

#include <QList>

namespace pemroy {

// A recording in which the mention key was used, as the pipeline receives it: the segments
// and mentions so far and one recognition result per finished speech segment.
struct MentionPipelinePayload {
    TranscriptComposition composition;
    QList<TranscriptionResult> segments;
};

} // namespace pemroy
