#pragma once

#include "core/audio/audio_chunk_sink.h"

#include <memory>
#include <mutex>

namespace pemroy {

// Hands captured chunks to whichever recognition session is current. A recording's chunk
// callback calls route() on the capture thread while the owner points the router at the next
// session (or at none) from the main thread. Share the router with the callback through a
// std::shared_ptr.
class AudioChunkRouter {
public:
    AudioChunkRouter() = default;
    AudioChunkRouter(const AudioChunkRouter&) = delete;
    AudioChunkRouter& operator=(const AudioChunkRouter&) = delete;

    // Replaces the target; null detaches it. Any thread.
    void setTarget(std::shared_ptr<AudioChunkSink> target);
    // Passes the chunk to the target's append(), outside the lock, so a session that is being
    // replaced still receives the chunk it was handed; drops it when there is no target.
    void route(const CapturedAudioChunk& chunk) const;

private:
    mutable std::mutex mutex_;
    std::shared_ptr<AudioChunkSink> target_;
};

} // namespace pemroy
