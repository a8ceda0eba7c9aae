#pragma once

#include <QtGlobal>

#include <optional>

namespace pemroy::CapturedAudioDuration {

// The duration of frameCount captured frames at sampleRate, in milliseconds rounded to the
// nearest integer (halves away from zero). 0 when the rate is absent, not positive or not a
// number, when there are no frames, and when the duration would not fit a qint64 (such input
// cannot come from a recording).
qint64 milliseconds(qint64 frameCount, std::optional<double> sampleRate);

} // namespace pemroy::CapturedAudioDuration
