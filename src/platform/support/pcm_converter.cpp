/*
 * Converts audio by way of 32-bit float: convert() pulls a buffer through the callback, take()
 * decodes it and maps its channels, resample() changes the rate if the rates differ, and the
 * result waits in pending_ until convert() encodes it into an output. Channels are mapped before
 * resampling, so the resampler and pending_ both work in output channels. The object carries its
 * state from one convert() to the next without a lock, so calls must not overlap, and once the
 * input has ended it stays ended.
 */
#include "platform/support/pcm_converter.h"

#include <soxr.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace pemroy {
namespace {

// Scales integers by the size of their negative range, so -32768 becomes exactly -1.0 and 32767
// just under 1.0. `index` counts samples, not frames. memcpy reads the bytes without asking for
// any alignment.
float sampleAt(const PcmBuffer& buffer, qint64 index) {
    const char* data = buffer.data.constData();
    switch (buffer.sampleFormat) {
    case PcmSampleFormat::int16: {
        qint16 value = 0;
        std::memcpy(&value, data + index * 2, 2);
        return float(value) / 32768.0f;
    }
    case PcmSampleFormat::int32: {
        qint32 value = 0;
        std::memcpy(&value, data + index * 4, 4);
        return float(double(value) / 2147483648.0);
    }
    case PcmSampleFormat::float32: {
        float value = 0;
        std::memcpy(&value, data + index * 4, 4);
        return value;
    }
    }
    return 0;
}

// The inverse of sampleAt(): 0.5 becomes 16384. Full scale needs the clamp, as 1.0 * 32768 is one
// more than a qint16 holds and is written as 32767. Float samples pass through unclamped, even
// beyond 1.0.
void writeSample(char* out, PcmSampleFormat format, float value) {
    switch (format) {
    case PcmSampleFormat::int16: {
        const auto scaled = std::lrint(double(value) * 32768.0);
        const auto clamped = qint16(std::clamp<long>(scaled, -32768, 32767));
        std::memcpy(out, &clamped, 2);
        return;
    }
    case PcmSampleFormat::int32: {
        const auto scaled = std::llrint(double(value) * 2147483648.0);
        const auto clamped = qint32(std::clamp<long long>(scaled, -2147483648LL, 2147483647LL));
        std::memcpy(out, &clamped, 4);
        return;
    }
    case PcmSampleFormat::float32:
        std::memcpy(out, &value, 4);
        return;
    }
}

} // namespace

std::unique_ptr<PcmConverter> PcmConverter::make(const PcmFormat& input, const PcmFormat& output) {
    if (!input.isValid() || !output.isValid()) {
        return nullptr;
    }
    // Stays null when the rates are equal; take() then puts its samples straight into pending_.
    soxr* resampler = nullptr;
    if (input.sampleRate != output.sampleRate) {
        const soxr_io_spec_t io = soxr_io_spec(SOXR_FLOAT32_I, SOXR_FLOAT32_I);
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_HQ, 0);
        soxr_error_t error = nullptr;
        resampler = soxr_create(input.sampleRate, output.sampleRate, unsigned(output.channelCount),
                                &error, &io, &quality, nullptr);
        // A resampler the library cannot create also makes the result null, not only an invalid
        // format.
        if (error != nullptr) {
            return nullptr;
        }
    }
    return std::unique_ptr<PcmConverter>(new PcmConverter(input, output, resampler));
}

PcmConverter::PcmConverter(const PcmFormat& input, const PcmFormat& output, soxr* resampler)
    : input_(input), output_(output), resampler_(resampler) {}

PcmConverter::~PcmConverter() {
    if (resampler_ != nullptr) {
        soxr_delete(resampler_);
    }
}

PcmConverter::OutputStatus PcmConverter::convert(PcmBuffer& output, qint64 capacityFrames,
                                                 const InputBlock& input,
                                                 QString* errorDescription) {
    const int channels = output_.channelCount;
    const int frameBytes = output_.bytesPerFrame();
    output = PcmBuffer{
        output_.sampleFormat, output_.sampleRate, channels, 0,
        QByteArray(qsizetype(std::max<qint64>(capacityFrames, 0) * frameBytes), Qt::Uninitialized)};
    qint64 produced = 0;
    // Every return below goes through here, which cuts the uninitialized tail off `data` and sets
    // the matching frameCount. Frames already produced are kept with inputRanDry and endOfStream
    // too, so a caller must read the output on those as well.
    const auto finishWith = [&](OutputStatus status) {
        output.frameCount = produced;
        output.data.truncate(qsizetype(produced * frameBytes));
        return status;
    };
    const int sampleBytes = bytesPerSample(output_.sampleFormat);
    while (true) {
        // Moves what is held before asking for more. With room for 100 stereo frames and 30 held,
        // the first round moves 30 and asks for input; if 480 frames arrive and the rates are
        // equal, the second moves 70, leaves pendingStart_ at 140 samples and keeps 410 frames for
        // the next call.
        const size_t pendingFrames = (pending_.size() - pendingStart_) / size_t(channels);
        const auto movable =
            size_t(std::min<qint64>(qint64(pendingFrames), capacityFrames - produced));
        char* out = output.data.data() + produced * frameBytes;
        for (size_t i = 0; i < movable * size_t(channels); ++i) {
            writeSample(out + i * sampleBytes, output_.sampleFormat, pending_[pendingStart_ + i]);
        }
        pendingStart_ += movable * size_t(channels);
        produced += qint64(movable);
        if (pendingStart_ == pending_.size()) {
            pending_.clear();
            pendingStart_ = 0;
        }
        if (produced >= capacityFrames && capacityFrames > 0) {
            return finishWith(OutputStatus::haveData);
        }
        // With a capacity above zero, getting here means pending_ is drained, so the last frames
        // come together with endOfStream. If they fill the output exactly, haveData is returned
        // above and the next call gives endOfStream with no frames.
        if (ended_) {
            return finishWith(pending_.empty() ? OutputStatus::endOfStream
                                               : OutputStatus::haveData);
        }
        // A callback that leaves the status untouched counts as having no data now.
        InputStatus status = InputStatus::noDataNow;
        const std::optional<PcmBuffer> buffer = input(status);
        switch (status) {
        case InputStatus::haveData:
            if (!buffer || !take(*buffer, errorDescription)) {
                if (errorDescription != nullptr && !buffer) {
                    *errorDescription = QStringLiteral("The input callback gave no buffer");
                }
                return finishWith(OutputStatus::error);
            }
            break;
        case InputStatus::noDataNow:
            return finishWith(OutputStatus::inputRanDry);
        case InputStatus::endOfStream:
            if (!flush(errorDescription)) {
                return finishWith(OutputStatus::error);
            }
            // Set after the flush has put the resampler's remainder into pending_; the next round
            // hands that out and no longer calls the input.
            ended_ = true;
            break;
        }
        // A capacity of zero can never be filled, so without this return the loop would go on
        // pulling input. One buffer is taken in and held instead.
        if (capacityFrames <= 0 && !ended_) {
            return finishWith(OutputStatus::haveData);
        }
    }
}

bool PcmConverter::take(const PcmBuffer& buffer, QString* errorDescription) {
    if (pcmFormatOf(buffer) != input_ || !buffer.isWellFormed()) {
        if (errorDescription != nullptr) {
            *errorDescription = QStringLiteral("The input buffer is not in the converter's format");
        }
        return false;
    }
    const int inChannels = input_.channelCount;
    const int outChannels = output_.channelCount;
    std::vector<float> mixed(size_t(buffer.frameCount) * size_t(outChannels));
    for (qint64 frame = 0; frame < buffer.frameCount; ++frame) {
        const qint64 base = frame * inChannels;
        float* target = mixed.data() + frame * outChannels;
        // Mono output averages all channels: 0.5 and 0.25 give 0.375. Dividing by the count keeps
        // the sum within the range of the inputs.
        if (outChannels == 1 && inChannels > 1) {
            float sum = 0;
            for (int c = 0; c < inChannels; ++c) {
                sum += sampleAt(buffer, base + c);
            }
            target[0] = sum / float(inChannels);
        } else {
            // The modulo repeats input channels when the output has more: mono fills both sides of
            // stereo, and stereo to four channels gives 0, 1, 0, 1. With fewer outputs, but more
            // than one, the first channels are kept and the rest dropped.
            for (int c = 0; c < outChannels; ++c) {
                target[c] = sampleAt(buffer, base + c % inChannels);
            }
        }
    }
    if (resampler_ == nullptr) {
        pending_.insert(pending_.end(), mixed.begin(), mixed.end());
        return true;
    }
    return resample(mixed.data(), size_t(buffer.frameCount), errorDescription);
}

bool PcmConverter::resample(const float* samples, size_t frames, QString* errorDescription) {
    const int channels = output_.channelCount;
    const double ratio = output_.sampleRate / input_.sampleRate;
    // Room for the expected frames plus 64 to spare: 480 frames from 24000 to 48000 Hz get 960 +
    // 64 = 1024. The resampler may give more or less than the ratio says because it holds samples
    // back, so the loop goes by `used` and `made`.
    std::vector<float> out(size_t(std::ceil(double(frames) * ratio) + 64) * size_t(channels));
    size_t consumed = 0;
    do {
        size_t used = 0;
        size_t made = 0;
        const float* in = samples == nullptr ? nullptr : samples + consumed * size_t(channels);
        const soxr_error_t error = soxr_process(resampler_, in, frames - consumed, &used,
                                                out.data(), out.size() / size_t(channels), &made);
        if (error != nullptr) {
            if (errorDescription != nullptr) {
                *errorDescription = QString::fromUtf8(error);
            }
            return false;
        }
        pending_.insert(pending_.end(), out.begin(), out.begin() + long(made * size_t(channels)));
        consumed += used;
        if (samples != nullptr && used == 0 && made == 0) {
            break; // nothing moves: the resampler holds the rest for the flush
        }
        if (samples == nullptr) {
            // Null samples tell soxr that the input has ended. Each flush call has room for 64
            // frames, so it repeats until one makes nothing.
            return made == 0 ? true : resample(nullptr, 0, errorDescription);
        }
    } while (consumed < frames);
    return true;
}

bool PcmConverter::flush(QString* errorDescription) {
    // Without a resampler nothing is held back outside pending_, so there is nothing to flush.
    return resampler_ == nullptr || resample(nullptr, 0, errorDescription);
}

} // namespace pemroy
