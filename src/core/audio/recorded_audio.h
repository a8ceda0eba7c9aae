#pragma once

#include "core/audio/audio_format.h"

#include <QUrl>

namespace pemroy {

// A finished recording.
struct RecordedAudio {
    // A local-file URL (QUrl::fromLocalFile); toLocalFile() gives the path to open.
    QUrl fileUrl{};
    qint64 durationMs = 0;
    int sampleRate = 0;
    AudioFormat format = AudioFormat::wav;

    bool operator==(const RecordedAudio&) const = default;
};

} // namespace pemroy
