#pragma once

#include "platform/interface/audio_input_backend.h"

#include <mutex>

namespace pemroy {

// Where a capture session hands its buffers: a queue and a handler, set and cleared together.
// Setting and delivering exclude each other, so once delivery is cleared no further buffer is
// queued (buffers queued before may still be waiting on the queue). Any thread.
class AudioBufferDelivery {
public:
    // A null queue or handler clears delivery.
    void set(SerialQueue* queue, AudioBufferHandler handler);
    // Queues the handler's call with the buffer; false when delivery is cleared.
    bool deliver(PcmBuffer buffer);

private:
    std::mutex mutex_;
    SerialQueue* queue_ = nullptr;
    AudioBufferHandler handler_;
};

} // namespace pemroy
