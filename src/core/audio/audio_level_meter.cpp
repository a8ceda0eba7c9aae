/*
 * Turns a PCM buffer into a decibel reading, and such a reading into a 0 to 1 meter value.
 */
#include "core/audio/audio_level_meter.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pemroy::AudioLevelMeter {
namespace {

constexpr float kFloorDecibels = -160.0f;

// Steps a whole frame at a time and reads the sample at its start, which is the first channel's.
// The memcpy avoids a misaligned read.
template <typename Sample> double sumOfSquares(const PcmBuffer& buffer, double fullScale) {
    const qint64 stride = buffer.bytesPerFrame();
    const char* bytes = buffer.data.constData();
    double sum = 0;
    for (qint64 frame = 0; frame < buffer.frameCount; ++frame) {
        Sample sample;
        std::memcpy(&sample, bytes + frame * stride, sizeof(Sample));
        const double value = double(sample) / fullScale;
        sum += value * value;
    }
    return sum;
}

} // namespace

std::optional<float> averagePowerDecibels(const PcmBuffer& buffer) {
    if (!buffer.isWellFormed() || buffer.frameCount == 0) {
        return std::nullopt;
    }
    double sum = 0;
    switch (buffer.sampleFormat) {
    case PcmSampleFormat::int16:
        sum = sumOfSquares<qint16>(buffer, 32768.0);
        break;
    case PcmSampleFormat::int32:
        sum = sumOfSquares<qint32>(buffer, 2147483648.0);
        break;
    case PcmSampleFormat::float32:
        sum = sumOfSquares<float>(buffer, 1.0);
        break;
    }
    const double meanSquare = sum / double(buffer.frameCount);
    // Silence has no logarithm, so it gets the floor. NaN fails this comparison too and is passed
    // on as NaN.
    if (!(meanSquare > 0)) {
        return std::isnan(meanSquare) ? std::optional<float>(NAN) : kFloorDecibels;
    }
    // A constant amplitude of 0.5 has a mean square of 0.25, about -6 dB, which normalizedLevel()
    // turns into 0.9.
    return std::max(kFloorDecibels, float(10.0 * std::log10(meanSquare)));
}

float normalizedLevel(float averagePowerDecibels) {
    if (!(averagePowerDecibels < 0)) {
        return 1.0f; // at or above full scale, or not a number
    }
    return (std::max(averagePowerDecibels, -60.0f) + 60.0f) / 60.0f;
}

} // namespace pemroy::AudioLevelMeter
