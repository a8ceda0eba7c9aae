/*
 * Carries results and errors through one queue of items, which next() unpacks again.
 */
#include "platform/backend_support/speech_result_queue.h"

namespace pemroy {

void SpeechResultQueue::push(SpeechRecognitionResult result) const {
    items_.push(Item{std::move(result), nullptr});
}

void SpeechResultQueue::pushError(std::exception_ptr error) const {
    // Adds an item only; ending the queue remains the task of finish().
    items_.push(Item{std::nullopt, std::move(error)});
}

void SpeechResultQueue::finish() const {
    items_.finish();
}

// Not a coroutine itself: it copies the handle into nextOf() at once, so nothing later touches
// this object.
QCoro::Task<std::optional<SpeechRecognitionResult>> SpeechResultQueue::next() const {
    return nextOf(items_);
}

QCoro::Task<std::optional<SpeechRecognitionResult>>
SpeechResultQueue::nextOf(AsyncQueue<Item> items) {
    const std::optional<Item> item = co_await items.next();
    if (!item) {
        co_return std::nullopt;
    }
    if (item->error) {
        std::rethrow_exception(item->error);
    }
    co_return item->result;
}

} // namespace pemroy
