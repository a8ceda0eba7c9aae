#pragma once

#include "platform/support/pcm_buffer.h"

namespace pemroy {

// The shape of PCM audio: sample encoding, rate and interleaved channel count.
struct PcmFormat {
    PcmSampleFormat sampleFormat = PcmSampleFormat::int16;
    double sampleRate = 0;
    int channelCount = 0;

    // A positive rate and at least one channel.
    bool isValid() const { return sampleRate > 0 && channelCount >= 1; }
    int bytesPerFrame() const { return bytesPerSample(sampleFormat) * channelCount; }

    bool operator==(const PcmFormat&) const = default;
};

inline PcmFormat pcmFormatOf(const PcmBuffer& buffer) {
    return PcmFormat{buffer.sampleFormat, buffer.sampleRate, buffer.channelCount};
}

} // namespace pemroy
