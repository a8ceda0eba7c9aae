#pragma once

#include "platform/support/pcm_format.h"

#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

struct soxr;

namespace pemroy {

// Converts a stream of PCM buffers from one format to another: sample encoding, channel count
// (mixed down to mono by averaging, otherwise mapped channel by channel) and sample rate
// (band-limited resampling). The converter pulls its input through a callback and keeps the
// samples it could not hand out yet, together with the resampler's look-ahead, until a later
// call or the end of the stream.
class PcmConverter {
public:
    enum class InputStatus { haveData, noDataNow, endOfStream };
    enum class OutputStatus { haveData, inputRanDry, endOfStream, error };

    // Asked for input as often as the output has room: returns a buffer in the input format
    // with status haveData, or nothing with noDataNow (none at the moment) or endOfStream (no
    // more ever; the converter then hands out what it still holds).
    using InputBlock = std::function<std::optional<PcmBuffer>(InputStatus& status)>;

    // Null when either format is not valid.
    static std::unique_ptr<PcmConverter> make(const PcmFormat& input, const PcmFormat& output);
    ~PcmConverter();
    PcmConverter(const PcmConverter&) = delete;
    PcmConverter& operator=(const PcmConverter&) = delete;

    // Fills `output` with at most capacityFrames frames in the output format. haveData: the
    // output is full (more may be held); inputRanDry: the input said noDataNow; endOfStream:
    // everything has been handed out; error: `errorDescription` tells why (output unusable).
    OutputStatus convert(PcmBuffer& output, qint64 capacityFrames, const InputBlock& input,
                         QString* errorDescription = nullptr);

private:
    PcmConverter(const PcmFormat& input, const PcmFormat& output, soxr* resampler);
    bool take(const PcmBuffer& buffer, QString* errorDescription);
    bool flush(QString* errorDescription);
    bool resample(const float* samples, size_t frames, QString* errorDescription);

    PcmFormat input_;
    PcmFormat output_;
    soxr* resampler_ = nullptr;
    // Converted samples (interleaved, output channels) not handed out yet.
    std::vector<float> pending_;
    size_t pendingStart_ = 0;
    bool ended_ = false;
};

} // namespace pemroy
