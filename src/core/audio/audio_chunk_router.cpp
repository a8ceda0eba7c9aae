#include "core/audio/audio_chunk_router.h"

#include <utility>

namespace pemroy {

void AudioChunkRouter::setTarget(std::shared_ptr<AudioChunkSink> target) {
    std::shared_ptr<AudioChunkSink> previous;
    {
        const std::lock_guard lock(mutex_);
        previous = std::exchange(target_, std::move(target));
    }
    // A session released here may do work in its destructor; never under our lock.
}

void AudioChunkRouter::route(const CapturedAudioChunk& chunk) const {
    std::shared_ptr<AudioChunkSink> target;
    {
        const std::lock_guard lock(mutex_);
        target = target_;
    }
    if (target) {
        target->append(chunk);
    }
}

} // namespace pemroy
