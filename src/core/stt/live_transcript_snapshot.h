#pragma once

#include "core/stt/transcription_segment.h"

#include <QList>
#include <QString>

#include <optional>

namespace pemroy {

// The live transcript of a recognition session at one moment: the final text so far and the
// latest provisional text, with their segments. A copy: later results do not change it.
// (`volatile` is a C++ keyword, hence `volatileText`.)
struct LiveTranscriptSnapshot {
    QString finalized{};
    QString volatileText{};
    QList<TranscriptionSegment> finalizedSegments{};
    std::optional<TranscriptionSegment> volatileSegment{};

    bool operator==(const LiveTranscriptSnapshot& other) const;
};

} // namespace pemroy
