#pragma once

#include "core/models/transcription_segment.h"
#include "platform/speech_attributed_text.h"
#include "platform/speech_time_range.h"

#include <QList>

#include <optional>

namespace pemroy {

class AppleSpeechStreamingSession {
public:
    // One recogniser result as the pipeline's segment: a span per run, offsets and counts in
    // user-perceived characters, confidences and audio ranges only when asked for and finite.
    static TranscriptionSegment makeSegment(const SpeechAttributedText& text,
                                            const QList<SpeechAttributedText>& alternatives,
                                            const std::optional<SpeechTimeRange>& resultTimeRange,
                                            bool includeTranscriptionConfidence,
                                            bool includeAudioTimeRange);
};

} // namespace pemroy
