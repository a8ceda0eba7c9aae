#pragma once

namespace pemroy {

// A stretch of audio as the recogniser reports it, in seconds from the start of the audio it
// was given. Either number may be NaN or infinite when the recogniser could not place it.
struct SpeechTimeRange {
    double startSeconds = 0;
    double durationSeconds = 0;

    bool operator==(const SpeechTimeRange&) const = default;
};

} // namespace pemroy
