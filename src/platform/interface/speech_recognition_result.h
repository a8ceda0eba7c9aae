#pragma once

#include "platform/interface/speech_attributed_text.h"
#include "platform/interface/speech_time_range.h"

#include <QList>

#include <optional>

namespace pemroy {

// One result of a recogniser: a provisional (volatile) reading of the audio heard so far, or a
// final one that the recogniser will not revise.
struct SpeechRecognitionResult {
    SpeechAttributedText text{};
    // Other readings of the same audio, in the recogniser's order.
    QList<SpeechAttributedText> alternatives{};
    // The audio the whole result covers; absent when the recogniser gave none.
    std::optional<SpeechTimeRange> range{};
    bool isFinal = false;

    bool operator==(const SpeechRecognitionResult&) const = default;
};

} // namespace pemroy
