/*
 * Checks the conversion of float and 32-bit PCM to 16-bit samples, and the level meter that
 * measures a buffer's power and maps decibels onto a 0 to 1 scale. Typed sample lists are packed
 * into raw buffers by bufferOf and unpacked by samplesOf, so the expectations are written as plain
 * numbers.
 */
#include "core/audio/audio_level_meter.h"
#include "core/audio/pcm_conversion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace pemroy {
namespace {

// Packs interleaved samples into a buffer that owns a copy of their bytes. Eight samples on two
// channels make 4 frames. Nothing ties Sample to format, so the caller must pass a matching pair,
// or the bytes are read as the wrong type.
template <typename Sample>
PcmBuffer bufferOf(PcmSampleFormat format, int channelCount, const std::vector<Sample>& samples) {
    PcmBuffer buffer;
    buffer.sampleFormat = format;
    buffer.sampleRate = 48000;
    buffer.channelCount = channelCount;
    buffer.frameCount = qint64(samples.size()) / channelCount;
    buffer.data = QByteArray(reinterpret_cast<const char*>(samples.data()),
                             qsizetype(samples.size() * sizeof(Sample)));
    return buffer;
}

// Copies the samples out of the buffer's span so that they can be compared by value with an
// expected vector.
std::vector<qint16> samplesOf(const PcmBuffer& buffer) {
    const std::span<const qint16> samples = buffer.int16Samples();
    return {samples.begin(), samples.end()};
}

TEST(PcmConversionTest, EverySampleFormatBecomes16BitAtTheSameRateAndChannels) {
    struct Case {
        const char* name;
        PcmBuffer input;
        std::vector<qint16> expected;
    };
    // Floats are scaled by 32768: 0.5 becomes 16384 and -1.0 becomes exactly -32768, while 1.0
    // would be 32768, one above the largest qint16, and is clipped to 32767. For 32-bit integers
    // the low 16 bits are dropped, so 0x00010000 becomes 1.
    const Case cases[] = {
        {"float, clipped beyond full scale, NaN silent",
         bufferOf<float>(PcmSampleFormat::float32, 2,
                         {0.0f, 0.5f, -0.5f, 1.0f, -1.0f, 2.0f, -3.0f, NAN}),
         {0, 16384, -16384, 32767, -32768, 32767, -32768, 0}},
        {"float from 16-bit values is exact",
         bufferOf<float>(PcmSampleFormat::float32, 1, {1.0f / 32768, -12345.0f / 32768}),
         {1, -12345}},
        {"32-bit integer keeps the high half",
         bufferOf<qint32>(PcmSampleFormat::int32, 1, {0x7FFFFFFF, qint32(0x80000000), 0x00010000}),
         {32767, -32768, 1}},
    };
    for (const Case& c : cases) {
        const PcmBuffer output = convertToInt16(c.input);
        EXPECT_EQ(output.sampleFormat, PcmSampleFormat::int16) << c.name;
        EXPECT_EQ(output.sampleRate, c.input.sampleRate) << c.name;
        EXPECT_EQ(output.channelCount, c.input.channelCount) << c.name;
        EXPECT_EQ(output.frameCount, c.input.frameCount) << c.name;
        EXPECT_EQ(samplesOf(output), c.expected) << c.name;
    }

    const PcmBuffer already = bufferOf<qint16>(PcmSampleFormat::int16, 1, {1, 2, 3});
    const PcmBuffer same = convertToInt16(already);
    // Compares addresses, not contents: equal pointers show that both buffers share one block of
    // bytes. constData is used because it never detaches a shared QByteArray.
    EXPECT_EQ(same.data.constData(), already.data.constData()) << "16-bit audio is not copied";
}

TEST(AudioLevelMeterTest, PowerOfTheFirstChannelMapsOntoTheMeter) {
    struct Power {
        const char* name;
        PcmBuffer buffer;
        float expectedDecibels;
    };
    // A square wave at full scale has a mean power of 1, which is 0 dB. At half scale, 16384 /
    // 32768 = 0.5 and 20 * log10(0.5) is about -6.02 dB; averaging in the louder second channel
    // would give a higher figure. Silence has no finite logarithm and is reported as -160.
    const Power powers[] = {
        {"full-scale square wave",
         bufferOf<float>(PcmSampleFormat::float32, 1, {1.0f, -1.0f, 1.0f, -1.0f}), 0.0f},
        {"half scale, the loud second channel ignored",
         bufferOf<qint16>(PcmSampleFormat::int16, 2, {16384, 32767, -16384, 32767}), -6.02f},
        {"silence", bufferOf<qint32>(PcmSampleFormat::int32, 1, {0, 0}), -160.0f},
    };
    for (const Power& p : powers) {
        const std::optional<float> decibels = AudioLevelMeter::averagePowerDecibels(p.buffer);
        ASSERT_TRUE(decibels) << p.name;
        EXPECT_NEAR(*decibels, p.expectedDecibels, 0.01) << p.name;
    }
    PcmBuffer malformed = bufferOf<qint16>(PcmSampleFormat::int16, 1, {1, 2});
    // Claims five frames while the data holds only two samples. The meter must give no value for
    // such a buffer.
    malformed.frameCount = 5;
    EXPECT_FALSE(AudioLevelMeter::averagePowerDecibels(malformed));

    struct Level {
        float decibels;
        float expected;
    };
    // Between -60 and 0 dB the level is 1 + dB / 60, so -30 gives 0.5 and -15 gives 0.75. Values
    // outside that range are clamped to 0 or 1, and NaN ends up at 1.
    const Level levels[] = {{-160, 0}, {-60, 0}, {-30, 0.5f}, {-15, 0.75f},
                            {0, 1},    {6, 1},   {NAN, 1}};
    for (const Level& l : levels) {
        EXPECT_FLOAT_EQ(AudioLevelMeter::normalizedLevel(l.decibels), l.expected)
            << l.decibels << " dB";
    }
}

} // namespace
} // namespace pemroy
