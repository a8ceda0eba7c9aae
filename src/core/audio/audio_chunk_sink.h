#pragma once

#include "core/audio/captured_audio_chunk.h"

namespace pemroy {

// Where routed chunks go: a live recognition session. append() is called on the capture
// thread, once per captured buffer in capture order, while the recording runs; it must queue
// the chunk and return at once (never wait for recognition), must not throw, and drops the
// chunk silently once the sink has ended.
class AudioChunkSink {
public:
    virtual ~AudioChunkSink() = default;
    virtual void append(const CapturedAudioChunk& chunk) = 0;
};

} // namespace pemroy
