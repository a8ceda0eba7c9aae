#pragma once

#include "core/stt/transcription_span.h"
#include "core/stt/transcription_time_range.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// One result of the recogniser.
struct TranscriptionSegment {
    QString text{};
    std::optional<TranscriptionTimeRange> resultTimeRange{};
    // Other readings of the whole result, in the recogniser's order.
    QStringList alternatives{};
    QList<TranscriptionSpan> spans{};

    bool operator==(const TranscriptionSegment& other) const;
};

} // namespace pemroy
