#pragma once

#include "platform/support/pcm_buffer.h"

namespace pemroy {

// The buffer as signed 16-bit samples at the same rate and channel count. A 16-bit buffer is
// returned as it is (sharing its bytes); floating-point samples beyond -1...1 are clipped.
// The input must be well-formed.
PcmBuffer convertToInt16(const PcmBuffer& input);

} // namespace pemroy
