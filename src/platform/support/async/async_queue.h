#pragma once

#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/cancellation_token.h"
#include "platform/support/async/coroutine_waker.h"

#include <coroutine>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <utility>

namespace pemroy {

// An unbounded first-in first-out queue between any number of producers on any threads and one
// consumer coroutine that awaits the items:
//
//     while (std::optional<Chunk> chunk = co_await chunks.next(token)) { ... }
//
// Copies of an AsyncQueue are handles to the same queue, so a producer callback can hold its
// own copy. push() never blocks. Once finish() is called the consumer still receives every item
// pushed before, then std::nullopt. The consumer must run on a thread with a Qt event loop
// (normally the main thread); it is resumed there, never on a producer's thread.
template <typename T> class AsyncQueue {
    struct State {
        std::mutex mutex;
        std::deque<T> items;
        bool finished = false;
        std::shared_ptr<detail::CoroutineWaker> consumer;
    };

public:
    class NextOperation;

    AsyncQueue() : state_(std::make_shared<State>()) {}

    // Appends an item and wakes a waiting consumer. After finish() the item is refused (and
    // false returned): nobody would ever read it.
    bool push(T item) const {
        std::shared_ptr<detail::CoroutineWaker> consumer;
        {
            const std::lock_guard lock(state_->mutex);
            if (state_->finished) {
                return false;
            }
            state_->items.push_back(std::move(item));
            consumer = std::move(state_->consumer);
        }
        if (consumer) {
            consumer->wake();
        }
        return true;
    }

    // Closes the queue: the consumer drains what is left and then receives std::nullopt.
    void finish() const {
        std::shared_ptr<detail::CoroutineWaker> consumer;
        {
            const std::lock_guard lock(state_->mutex);
            state_->finished = true;
            consumer = std::move(state_->consumer);
        }
        if (consumer) {
            consumer->wake();
        }
    }

    // Awaits the next item; std::nullopt once the queue is finished and drained.
    NextOperation next() const { return NextOperation(state_, std::nullopt); }
    // As next(), but a cancelled token wakes the consumer, which then throws CancellationError.
    // The items stay queued for a later next().
    NextOperation next(CancellationToken token) const {
        return NextOperation(state_, std::move(token));
    }

    class NextOperation {
    public:
        NextOperation(std::shared_ptr<State> state, std::optional<CancellationToken> token)
            : state_(std::move(state)), token_(std::move(token)) {}
        ~NextOperation() {
            if (!waker_) {
                return;
            }
            registration_.reset();
            releaseConsumerSlot();
            waker_->disarm();
        }
        // GCC moves a co_awaited temporary into the coroutine frame; that happens before the
        // operation is awaited, when there is no waker or registration to move yet.
        NextOperation(NextOperation&& other) noexcept
            : state_(other.state_), token_(std::move(other.token_)) {}
        NextOperation(const NextOperation&) = delete;
        NextOperation& operator=(const NextOperation&) = delete;
        NextOperation& operator=(NextOperation&&) = delete;

        bool await_ready() const {
            const std::lock_guard lock(state_->mutex);
            return hasOutcome();
        }

        bool await_suspend(std::coroutine_handle<> handle) {
            {
                const std::lock_guard lock(state_->mutex);
                if (hasOutcome()) {
                    return false;
                }
                if (state_->consumer) {
                    throw std::logic_error("AsyncQueue: a second consumer awaits next()");
                }
                waker_ = detail::CoroutineWaker::arm(handle);
                state_->consumer = waker_;
            }
            if (token_) {
                // Registered outside the lock: an already cancelled token calls back at once.
                registration_ = token_->onCancel([waker = waker_] { waker->wake(); });
            }
            return true;
        }

        std::optional<T> await_resume() {
            registration_.reset();
            releaseConsumerSlot();
            if (token_) {
                token_->throwIfCancelled();
            }
            const std::lock_guard lock(state_->mutex);
            if (state_->items.empty()) {
                return std::nullopt; // finished and drained
            }
            std::optional<T> item(std::move(state_->items.front()));
            state_->items.pop_front();
            return item;
        }

    private:
        bool hasOutcome() const {
            return !state_->items.empty() || state_->finished || (token_ && token_->isCancelled());
        }

        // A cancellation wakes us without the queue knowing; free the slot for the next await.
        void releaseConsumerSlot() {
            const std::lock_guard lock(state_->mutex);
            if (state_->consumer == waker_) {
                state_->consumer.reset();
            }
        }

        std::shared_ptr<State> state_;
        std::optional<CancellationToken> token_;
        std::shared_ptr<detail::CoroutineWaker> waker_;
        CancellationToken::Registration registration_;
    };

private:
    std::shared_ptr<State> state_;
};

} // namespace pemroy
