#pragma once

#include "platform/support/pcm_buffer.h"

#include <optional>

namespace pemroy {

// The input level the recorder panel shows, measured on the capture thread from the buffers
// as they arrive (the sound system keeps no meter of its own).
namespace AudioLevelMeter {

// The average power of the buffer's first channel in dB relative to full scale (0 dB for a
// full-scale square wave), never below -160 dB; none for a buffer that is not well-formed or
// has no frames.
std::optional<float> averagePowerDecibels(const PcmBuffer& buffer);

// The meter's 0...1 reading of a power: -60 dB and below give 0, -30 dB gives 0.5, and 0 dB or
// more (or NaN) gives 1.
float normalizedLevel(float averagePowerDecibels);

} // namespace AudioLevelMeter
} // namespace pemroy
