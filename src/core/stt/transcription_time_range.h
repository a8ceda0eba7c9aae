#pragma once

namespace pemroy {

// A stretch of the recorded audio.
struct TranscriptionTimeRange {
    double startSeconds = 0;
    double durationSeconds = 0;

    bool operator==(const TranscriptionTimeRange&) const = default;
};

} // namespace pemroy
