/*
 * Passes captured buffers to a handler on a queue, with one mutex held across both the check and
 * the queueing.
 */
#include "platform/backend_support/audio_buffer_delivery.h"

#include "platform/support/serial_queue.h"

namespace pemroy {

void AudioBufferDelivery::set(SerialQueue* queue, AudioBufferHandler handler) {
    const std::lock_guard lock(mutex_);
    if (queue == nullptr || !handler) {
        queue_ = nullptr;
        handler_ = nullptr;
        return;
    }
    queue_ = queue;
    handler_ = std::move(handler);
}

bool AudioBufferDelivery::deliver(PcmBuffer buffer) {
    const std::lock_guard lock(mutex_);
    if (queue_ == nullptr || !handler_) {
        return false;
    }
    // The job owns copies of handler and buffer, so a later set() leaves it intact.
    queue_->async([handler = handler_, buffer = std::move(buffer)] { handler(buffer); });
    return true;
}

} // namespace pemroy
