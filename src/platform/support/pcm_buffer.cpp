/*
 * Builds 16-bit buffers from raw samples and checks a buffer's counts against its bytes before
 * int16Samples() exposes them.
 */
#include "platform/support/pcm_buffer.h"

#include <cstring>

namespace pemroy {

int bytesPerSample(PcmSampleFormat format) {
    switch (format) {
    case PcmSampleFormat::int16:
        return 2;
    case PcmSampleFormat::int32:
    case PcmSampleFormat::float32:
        return 4;
    }
    return 0;
}

PcmBuffer PcmBuffer::fromInt16(const qint16* samples, qint64 frameCount, int channelCount,
                               double sampleRate) {
    PcmBuffer buffer;
    buffer.sampleFormat = PcmSampleFormat::int16;
    buffer.sampleRate = sampleRate;
    buffer.channelCount = channelCount;
    buffer.frameCount = frameCount;
    const qint64 bytes = frameCount * channelCount * qint64(sizeof(qint16));
    buffer.data = QByteArray(reinterpret_cast<const char*>(samples), qsizetype(bytes));
    return buffer;
}

bool PcmBuffer::isWellFormed() const {
    // `!(rate > 0)` also refuses NaN.
    if (!(sampleRate > 0) || channelCount < 1 || frameCount < 0) {
        return false;
    }
    // Dividing avoids the overflow that frameCount * bytesPerFrame() could run into. Ten bytes of
    // 16-bit stereo hold 10 / 4 = 2 whole frames. The channel check above has to come first, as no
    // channels would make the divisor zero.
    return frameCount <= data.size() / bytesPerFrame();
}

std::span<const qint16> PcmBuffer::int16Samples() const {
    if (sampleFormat != PcmSampleFormat::int16 || !isWellFormed()) {
        return {};
    }
    // The span points into `data`, so it holds only while that storage lives unchanged.
    return {reinterpret_cast<const qint16*>(data.constData()),
            static_cast<size_t>(frameCount * channelCount)};
}

} // namespace pemroy
