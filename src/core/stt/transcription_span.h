#pragma once

#include "core/stt/transcription_time_range.h"

#include <QString>

#include <optional>

namespace pemroy {

// One attributed run of a segment's text; offset and count are in user-perceived characters
// of the segment's text.
struct TranscriptionSpan {
    QString text{};
    int startCharacterOffset = 0;
    int characterCount = 0;
    std::optional<double> confidence{};
    std::optional<TranscriptionTimeRange> audioTimeRange{};

    bool operator==(const TranscriptionSpan& other) const;
};

} // namespace pemroy
