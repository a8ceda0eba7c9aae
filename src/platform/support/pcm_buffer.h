#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <span>

namespace pemroy {

// How one sample is encoded. Samples are always in the machine's byte order (little-endian on
// every machine the program runs on). Floating-point samples run from -1.0 to 1.0.
enum class PcmSampleFormat {
    int16,
    int32,
    float32,
};

int bytesPerSample(PcmSampleFormat format);

// A block of uncompressed audio: `frameCount` frames, each holding one sample per channel,
// interleaved (left, right, left, right, ... for stereo). Microphones deliver buffers in their
// own format; capture turns them into 16-bit buffers at the same rate and channel count before
// they are written and handed on.
//
// `data` is implicitly shared: copying a buffer copies no audio, so buffers pass between
// threads by value.
struct PcmBuffer {
    PcmSampleFormat sampleFormat = PcmSampleFormat::int16;
    double sampleRate = 0;
    int channelCount = 0;
    qint64 frameCount = 0;
    // At least frameCount * bytesPerFrame() bytes; anything beyond that is not audio.
    QByteArray data;

    // A 16-bit buffer holding a copy of `frameCount` interleaved frames.
    static PcmBuffer fromInt16(const qint16* samples, qint64 frameCount, int channelCount,
                               double sampleRate);

    int bytesPerFrame() const { return bytesPerSample(sampleFormat) * channelCount; }
    // A positive rate, at least one channel, and data for every frame.
    bool isWellFormed() const;
    // The frameCount * channelCount samples of a well-formed 16-bit buffer; empty for any
    // other buffer.
    std::span<const qint16> int16Samples() const;

    bool operator==(const PcmBuffer&) const = default;
};

} // namespace pemroy
