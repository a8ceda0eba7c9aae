/*
 * Keeps a PulseAudio context on a threaded main loop and turns its asynchronous answers into waits
 * with a time limit. A caller takes the Lock, gets a context from readyContext(), starts an
 * operation and waits for it in awaitOperation(). While it waits the lock is free, so the event
 * thread can run the callbacks, which call wake(). For the same reason another thread may replace
 * context_ during a wait, so code that has waited compares it with the pointer it began with.
 */
#include "platform/linux/pulse_audio_connection.h"

#include "platform/support/app_identity.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/operation.h>
#include <pulse/rtclock.h>
#include <pulse/thread-mainloop.h>

#include <utility>

namespace pemroy {
namespace {

// What the timer of one wait tells the waiting thread.
struct WaitTimer {
    PulseAudioConnection* connection = nullptr;
    bool expired = false;
};

void onContextState(pa_context*, void* userdata) {
    static_cast<PulseAudioConnection*>(userdata)->wake();
}

} // namespace

PulseAudioConnection::PulseAudioConnection(QByteArray server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {
    startLoop();
}

PulseAudioConnection::~PulseAudioConnection() {
    if (loop_ == nullptr) {
        return;
    }
    // Called without the lock, since stopping waits for the event thread to end. After that no
    // callback can run, and the context goes before the loop it was built on.
    pa_threaded_mainloop_stop(loop_);
    dropContext();
    pa_threaded_mainloop_free(loop_);
}

void PulseAudioConnection::startLoop() {
    // On failure loop_ stays null: Lock then does nothing and readyContext() reports the error.
    loop_ = pa_threaded_mainloop_new();
    if (loop_ != nullptr && pa_threaded_mainloop_start(loop_) < 0) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

PulseAudioConnection::Lock::Lock(PulseAudioConnection& connection) : loop_(connection.loop_) {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_lock(loop_);
    }
}

PulseAudioConnection::Lock::~Lock() {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_unlock(loop_);
    }
}

pa_context* PulseAudioConnection::readyContext() {
    if (loop_ == nullptr) {
        failure_ = Failure::unreachable;
        failureMessage_ = QStringLiteral("Cannot start the sound server event loop");
        return nullptr;
    }
    // A context that is still connecting is not broken, so a second thread joins the wait for it.
    if (context_ != nullptr && contextIsBroken()) {
        dropContext();
    }
    if (context_ == nullptr) {
        connectContext();
        if (context_ == nullptr) {
            return nullptr;
        }
    }
    // Remembered to tell after the wait whether context_ is still the one this call waited for.
    pa_context* const connecting = context_;
    const bool ready =
        waitLocked([this] { return pa_context_get_state(context_) == PA_CONTEXT_READY; });
    if (ready) {
        failure_ = Failure::none;
        failureMessage_.clear();
        return context_;
    }
    if (context_ != connecting) {
        // Another thread gave up on this connection while this one waited for it.
        failure_ = Failure::unreachable;
        failureMessage_ = QStringLiteral("timed out");
        return nullptr;
    }
    if (contextIsBroken()) {
        // The error code belongs to the context, so it is read before dropContext() releases it.
        failure_ = requestFailure();
        failureMessage_ = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
    } else {
        failure_ = Failure::unreachable;
        failureMessage_ = QStringLiteral("timed out");
    }
    // A connection that failed or hangs is not waited for again: the next use starts anew.
    dropContext();
    return nullptr;
}

void PulseAudioConnection::connectContext() {
    context_ =
        pa_context_new(pa_threaded_mainloop_get_api(loop_), kApplicationName.toUtf8().constData());
    if (context_ == nullptr) {
        failure_ = Failure::unreachable;
        failureMessage_ = QStringLiteral("Cannot create a sound server connection");
        return;
    }
    // Set before connecting, so that no state change goes by without waking the waiting thread.
    pa_context_set_state_callback(context_, onContextState, this);
    // Never spawn a sound server: the user's session starts one, or there is none to use.
    if (pa_context_connect(context_, server_.isEmpty() ? nullptr : server_.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        failure_ = requestFailure();
        failureMessage_ = QString::fromUtf8(pa_strerror(pa_context_errno(context_)));
        dropContext();
    }
}

void PulseAudioConnection::dropContext() {
    if (context_ == nullptr) {
        return;
    }
    // Disconnecting reports a last state change, which nobody waits for.
    pa_context_set_state_callback(context_, nullptr, nullptr);
    pa_context_disconnect(context_);
    pa_context_unref(context_);
    // Null also tells a thread still waiting on the old context that it is gone.
    context_ = nullptr;
}

bool PulseAudioConnection::contextIsBroken() const {
    return context_ == nullptr || !PA_CONTEXT_IS_GOOD(pa_context_get_state(context_));
}

// Only a denied access counts as refused; any other error, or no context, is unreachable.
PulseAudioConnection::Failure PulseAudioConnection::requestFailure() const {
    return context_ != nullptr && pa_context_errno(context_) == PA_ERR_ACCESS
               ? Failure::refused
               : Failure::unreachable;
}

bool PulseAudioConnection::waitLocked(const std::function<bool()>& done) {
    // The wait lets go of the lock: another thread may drop the context meanwhile (its own wait
    // for it ran out), and what this one waits for then never comes.
    pa_context* const context = context_;
    if (context == nullptr) {
        return false;
    }
    // A condition that already holds needs no timer and does not release the lock.
    if (done()) {
        return true;
    }
    // Lives on this stack frame, so the time event that points to it is freed before returning.
    WaitTimer timer{this};
    // PulseAudio counts in microseconds: 2000 ms become 2000000.
    const pa_usec_t timeoutUs = pa_usec_t(timeout_.count()) * 1000;
    pa_time_event* event = pa_context_rttime_new(
        context_, pa_rtclock_now() + timeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* expiring = static_cast<WaitTimer*>(userdata);
            expiring->expired = true;
            expiring->connection->wake();
        },
        &timer);
    // One signal wakes every waiter, whatever it was for, so each checks its own condition again.
    // The context is compared first because done() may use context_, which is null after a drop.
    while (context_ == context && !done() && !timer.expired && !contextIsBroken()) {
        pa_threaded_mainloop_wait(loop_);
    }
    if (event != nullptr) {
        pa_threaded_mainloop_get_api(loop_)->time_free(event);
    }
    // An answer that came together with the timeout still counts.
    return context_ == context && done();
}

// Takes over the caller's reference to the operation, which must not be used afterwards.
bool PulseAudioConnection::awaitOperation(pa_operation* operation,
                                          const std::function<bool()>& answered) {
    if (operation == nullptr) {
        return false;
    }
    const bool done = waitLocked(answered);
    pa_operation_cancel(operation);
    pa_operation_unref(operation);
    return done;
}

void PulseAudioConnection::wake() {
    // With 0 the event thread does not wait for a waiter to accept the signal.
    pa_threaded_mainloop_signal(loop_, 0);
}

} // namespace pemroy
