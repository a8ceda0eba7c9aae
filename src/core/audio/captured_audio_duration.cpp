#include "core/audio/captured_audio_duration.h"

#include <cmath>

namespace pemroy::CapturedAudioDuration {

namespace {
// 2^63: the first double beyond the range of qint64.
constexpr double kBeyondQint64 = 9223372036854775808.0;
} // namespace

qint64 milliseconds(qint64 frameCount, std::optional<double> sampleRate) {
    // `!(rate > 0)` also refuses NaN.
    if (!sampleRate || !(*sampleRate > 0) || frameCount < 1) {
        return 0;
    }
    const double rounded = std::round(static_cast<double>(frameCount) / *sampleRate * 1000.0);
    if (!(rounded < kBeyondQint64)) {
        return 0;
    }
    return static_cast<qint64>(rounded);
}

} // namespace pemroy::CapturedAudioDuration
