/*
 * Checks the conversion of a frame count and an optional sample rate into whole milliseconds, with
 * one table of cases covering rounding, unusable input and overflow.
 */
#include "core/audio/captured_audio_duration.h"

#include <gtest/gtest.h>

#include <limits>

namespace pemroy {
namespace {

TEST(CapturedAudioDurationTest, Milliseconds) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInfinity = std::numeric_limits<double>::infinity();
    constexpr qint64 kMaxFrames = std::numeric_limits<qint64>::max();
    struct Case {
        const char* name;
        qint64 frameCount;
        std::optional<double> sampleRate;
        qint64 expected;
    };
    // The result is frames * 1000 / rate, rounded to the nearest: 1 frame at 2000 Hz is 0.5 ms and
    // gives 1, 3 frames are 1.5 ms and give 2, 1 frame at 3 Hz is 333.3 ms and gives 333. Unusable
    // input gives 0 instead of an error, as does the last case, whose result of about 9.2e24 does
    // not fit in a qint64.
    const std::vector<Case> cases = {
        {"one second", 44100, 44100.0, 1000},
        {"half rounds up", 1, 2000.0, 1},
        {"one and a half rounds up", 3, 2000.0, 2},
        {"below half rounds down", 1, 3.0, 333},
        {"ten minutes at 48 kHz", 28'800'000, 48000.0, 600'000},
        {"fractional rate", 16000, 15999.5, 1000},
        {"no frames", 0, 44100.0, 0},
        {"negative frames", -44100, 44100.0, 0},
        {"absent rate", 44100, std::nullopt, 0},
        {"zero rate", 44100, 0.0, 0},
        {"negative rate", 44100, -44100.0, 0},
        {"NaN rate", 44100, kNaN, 0},
        {"infinite rate", 44100, kInfinity, 0},
        {"beyond 64 bits refused", kMaxFrames, 1e-3, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(CapturedAudioDuration::milliseconds(c.frameCount, c.sampleRate), c.expected)
            << c.name;
    }
}

} // namespace
} // namespace pemroy
