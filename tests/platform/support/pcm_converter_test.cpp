/*
 * Feeds generated sine tones through a converter and checks format, length and level of the
 * result, then checks that unusable formats and buffers are refused. convert pulls its input: it
 * calls the given function, which hands over a buffer with haveData, or returns nothing with a
 * status that tells a pause from the end of the stream. One converter serves a whole stream, so
 * the ten buffers of a case and its final drain go through the same object.
 */
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/support/pcm_converter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace pemroy {
namespace {

// `seconds` of a 440 Hz sine at amplitude 0.5 in the format, the same in every channel.
PcmBuffer sine(const PcmFormat& format, double seconds) {
    // The frame count is cut to a whole number: 0.1 s at 44100 Hz gives 4410 frames.
    return SimAudioInputBackend::tone(format.sampleFormat, format.sampleRate, format.channelCount,
                                      qint64(seconds * format.sampleRate), 440, 0.5);
}

TEST(PcmConverterTest, ConvertsEncodingChannelsAndRateKeepingTheSignal) {
    const PcmFormat target{PcmSampleFormat::int16, 16000, 1};
    struct Case {
        const char* name;
        PcmFormat input;
    };
    const std::vector<Case> cases = {
        {"16-bit stereo at 48 kHz", {PcmSampleFormat::int16, 48000, 2}},
        {"float mono at 44.1 kHz", {PcmSampleFormat::float32, 44100, 1}},
        {"32-bit mono at 16 kHz", {PcmSampleFormat::int32, 16000, 1}},
        {"16-bit mono at 8 kHz", {PcmSampleFormat::int16, 8000, 1}},
    };
    for (const Case& c : cases) {
        const std::unique_ptr<PcmConverter> converter = PcmConverter::make(c.input, target);
        ASSERT_TRUE(converter) << c.name;
        std::vector<qint16> samples;
        const auto collect = [&samples](const PcmBuffer& output) {
            const std::span<const qint16> part = output.int16Samples();
            samples.insert(samples.end(), part.begin(), part.end());
        };
        // Ten 100 ms buffers, then the end of the stream.
        for (int i = 0; i < 10; ++i) {
            // Each convert call gets one buffer: the first pull returns it, and the next answers
            // noDataNow, which ends the call with inputRanDry but leaves the stream open for the
            // next round.
            bool given = false;
            // 0.1 s holds 44 whole periods of 440 Hz, so the same buffer given ten times joins up
            // without a jump that would disturb the level.
            const PcmBuffer input = sine(c.input, 0.1);
            PcmBuffer output;
            // The limit of 4000 is well above the 1600 samples that 100 ms makes at 16 kHz, so the
            // call stops because input runs out, not because the output is full.
            const PcmConverter::OutputStatus status = converter->convert(
                output, 4000, [&](PcmConverter::InputStatus& status) -> std::optional<PcmBuffer> {
                    status = given ? PcmConverter::InputStatus::noDataNow
                                   : PcmConverter::InputStatus::haveData;
                    const bool first = !given;
                    given = true;
                    return first ? std::optional<PcmBuffer>(input) : std::nullopt;
                });
            EXPECT_EQ(status, PcmConverter::OutputStatus::inputRanDry) << c.name;
            EXPECT_EQ(pcmFormatOf(output), target) << c.name;
            collect(output);
        }
        // Starting at haveData makes the drain run at least once. Small outputs of at most 256 are
        // taken until the status changes, so whatever the converter still holds from earlier
        // buffers is counted too.
        PcmConverter::OutputStatus status = PcmConverter::OutputStatus::haveData;
        while (status == PcmConverter::OutputStatus::haveData) {
            PcmBuffer output;
            status = converter->convert(
                output, 256, [](PcmConverter::InputStatus& s) -> std::optional<PcmBuffer> {
                    s = PcmConverter::InputStatus::endOfStream;
                    return std::nullopt;
                });
            collect(output);
        }
        EXPECT_EQ(status, PcmConverter::OutputStatus::endOfStream) << c.name;
        // One second in, one second out, within a frame or two of rounding.
        EXPECT_NEAR(double(samples.size()), 16000, 2) << c.name;
        // The sine's level survives: RMS of 0.5 / sqrt(2), away from the edges.
        double sum = 0;
        // Skips the first 1000 samples and about the last 1000, leaving the 14000 that the mean
        // divides by. The expected level is about 0.354 on a scale where 32768 is 1.0.
        for (size_t i = 1000; i < 15000; ++i) {
            sum += std::pow(samples[i] / 32768.0, 2);
        }
        EXPECT_NEAR(std::sqrt(sum / 14000), 0.5 / std::sqrt(2.0), 0.01) << c.name;
    }
}

TEST(PcmConverterTest, RefusesInvalidFormatsAndForeignInput) {
    const PcmFormat target{PcmSampleFormat::int16, 16000, 1};
    // make answers with null for a zero rate or channel count in the input and for a negative rate
    // in the target.
    EXPECT_FALSE(PcmConverter::make({PcmSampleFormat::int16, 0, 1}, target));
    EXPECT_FALSE(PcmConverter::make({PcmSampleFormat::int16, 48000, 0}, target));
    EXPECT_FALSE(PcmConverter::make(target, {PcmSampleFormat::int16, -1, 1}));

    const std::unique_ptr<PcmConverter> converter =
        PcmConverter::make({PcmSampleFormat::int16, 48000, 2}, target);
    ASSERT_TRUE(converter);
    // Encoding and channel count match the converter's input; only the rate differs, 44100 against
    // 48000. That alone must end the call with an error and a message.
    const PcmBuffer foreign = sine({PcmSampleFormat::int16, 44100, 2}, 0.01);
    PcmBuffer output;
    QString error;
    EXPECT_EQ(converter->convert(
                  output, 100,
                  [&](PcmConverter::InputStatus& s) -> std::optional<PcmBuffer> {
                      s = PcmConverter::InputStatus::haveData;
                      return foreign;
                  },
                  &error),
              PcmConverter::OutputStatus::error);
    EXPECT_FALSE(error.isEmpty());
}

} // namespace
} // namespace pemroy
