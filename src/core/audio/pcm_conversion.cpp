/*
 * Brings 32-bit samples down to 16 bits by choosing a per-sample conversion from the buffer's
 * format and running it over the interleaved samples in one loop.
 */
#include "core/audio/pcm_conversion.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace pemroy {
namespace {

qint16 fromFloat(float sample) {
    // Scaling by 32768 makes int16 -> float -> int16 exact; NaN becomes silence.
    const float scaled = std::isnan(sample) ? 0.0f : std::nearbyint(sample * 32768.0f);
    // Full scale 1.0 becomes 32768, one above the largest qint16, so it is held at 32767; casting
    // an out-of-range float would be undefined.
    return static_cast<qint16>(std::clamp(scaled, -32768.0f, 32767.0f));
}

// Keeps the upper 16 bits, which rounds towards negative infinity: 65535 becomes 0 and -1 stays
// -1.
qint16 fromInt32(qint32 sample) {
    return static_cast<qint16>(sample >> 16);
}

template <typename Sample, typename Convert>
void convertSamples(const char* input, qint16* output, qint64 count, Convert convert) {
    for (qint64 i = 0; i < count; ++i) {
        Sample sample;
        // The bytes of a buffer slice need not be aligned for Sample.
        std::memcpy(&sample, input + i * qint64(sizeof(Sample)), sizeof(Sample));
        output[i] = convert(sample);
    }
}

} // namespace

PcmBuffer convertToInt16(const PcmBuffer& input) {
    if (input.sampleFormat == PcmSampleFormat::int16) {
        return input;
    }
    PcmBuffer output;
    output.sampleFormat = PcmSampleFormat::int16;
    output.sampleRate = input.sampleRate;
    output.channelCount = input.channelCount;
    output.frameCount = input.frameCount;
    // Frames times channels: 480 stereo frames are 960 samples and 1920 output bytes. The loop
    // trusts this count, so input.data must hold that many samples.
    const qint64 count = input.frameCount * input.channelCount;
    output.data.resize(qsizetype(count * qint64(sizeof(qint16))));
    auto* samples = reinterpret_cast<qint16*>(output.data.data());
    switch (input.sampleFormat) {
    case PcmSampleFormat::float32:
        convertSamples<float>(input.data.constData(), samples, count, fromFloat);
        break;
    case PcmSampleFormat::int32:
        convertSamples<qint32>(input.data.constData(), samples, count, fromInt32);
        break;
    case PcmSampleFormat::int16:
        break;
    }
    return output;
}

} // namespace pemroy
