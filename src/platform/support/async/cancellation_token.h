#pragma once

#include <functional>
#include <memory>
#include <stop_token>

namespace pemroy {

// A cancellation flag shared by every copy of the token: whoever holds a copy may cancel, and
// the work holding another copy notices. All members are safe to call from any thread.
//
// Cancelled work checks the token after each suspension (throwIfCancelled) and may register a
// callback to be woken while it waits.
class CancellationToken {
public:
    // Keeps a callback registered; destroying (or resetting) it unregisters the callback. Once
    // the destructor returns, the callback is not running and will not run, even when cancel()
    // is running on another thread at that moment.
    class Registration {
    public:
        Registration() = default;
        void reset() { callback_.reset(); }

    private:
        friend class CancellationToken;
        using Callback = std::stop_callback<std::function<void()>>;
        explicit Registration(std::unique_ptr<Callback> callback)
            : callback_(std::move(callback)) {}
        std::unique_ptr<Callback> callback_;
    };

    // A fresh token, not cancelled.
    CancellationToken() = default;

    // Cancels the token. Registered callbacks run once, on the calling thread, before this
    // returns. Cancelling twice does nothing more.
    void cancel() const;
    bool isCancelled() const;
    // Throws CancellationError when the token is cancelled.
    void throwIfCancelled() const;

    // Runs `callback` once when the token is cancelled, on the thread that cancels it; when the
    // token is cancelled already, runs it right away on this thread. The callback must neither
    // block nor throw: it typically wakes the waiting consumer and returns.
    [[nodiscard]] Registration onCancel(std::function<void()> callback) const;

private:
    // Mutable: the source is a handle to shared state, so requesting a stop through a const
    // token is still one shared flag changing, exactly what every copy should see.
    mutable std::stop_source source_;
};

} // namespace pemroy
