#pragma once

#include "platform/support/pcm_buffer.h"

namespace pemroy {

// One buffer of audio on its way to recognition. Capture makes one from every 16-bit buffer it
// has just written to the recording file (signed 16-bit, interleaved, at the microphone's rate
// and channel count); the file recognition makes them from the buffers it reads. A consumer
// must accept any format and convert what it needs itself.
//
// Chunks are passed by value: copies share the audio bytes, so handing a chunk to another
// thread copies no audio.
class CapturedAudioChunk {
public:
    explicit CapturedAudioChunk(PcmBuffer buffer) : buffer_(std::move(buffer)) {}

    const PcmBuffer& buffer() const { return buffer_; }

private:
    PcmBuffer buffer_;
};

} // namespace pemroy
