#pragma once

#include "core/processing/cleanup/acoustic_hint_alignment.h"
#include "core/stt/transcription_segment.h"

#include <QStringList>

#include <optional>

namespace pemroy {

// Finds, per recogniser segment, the one stretch heard with low confidence for which the
// segment's alternatives differ from its text in exactly that stretch.
class AcousticHintAligner {
public:
    AcousticHintAligner() = delete;

    // Offsets in the result count characters of the segments' texts one after another. A
    // confidence below the threshold is low; spans without one never are.
    static AcousticHintAlignment align(const QList<TranscriptionSegment>& segments,
                                       double lowConfidenceThreshold);

private:
    // The characters start ..< start + count, or none when that range is negative or runs past
    // the end.
    static std::optional<QStringList> substring(const QStringList& characters, int start,
                                                int count);
    // Start positions at which the needle's characters stand (overlapping ones count); an
    // empty needle occurs nowhere.
    static int occurrenceCount(const QStringList& needle, const QStringList& characters);
};

} // namespace pemroy
