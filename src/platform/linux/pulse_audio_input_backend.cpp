#include "platform/linux/pulse_audio_input_backend.h"

#include "platform/app_identity.h"

#include <QDeadlineTimer>

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/mainloop.h>

#include <algorithm>
#include <memory>

namespace pemroy {
namespace {

struct MainloopDeleter {
    void operator()(pa_mainloop* loop) const { pa_mainloop_free(loop); }
};

struct ContextDeleter {
    void operator()(pa_context* context) const {
        // Disconnecting reports a last state change; the probe it would go to may be gone.
        pa_context_set_state_callback(context, nullptr, nullptr);
        pa_context_disconnect(context);
        pa_context_unref(context);
    }
};

struct OperationDeleter {
    void operator()(pa_operation* operation) const { pa_operation_unref(operation); }
};

// What the callbacks learn while the probe's loop turns.
struct Probe {
    bool ready = false;
    bool failed = false;
    bool listed = false;
    bool listingFailed = false;
    int inputSources = 0;
};

void onContextState(pa_context* context, void* userdata) {
    auto* probe = static_cast<Probe*>(userdata);
    switch (pa_context_get_state(context)) {
    case PA_CONTEXT_READY:
        probe->ready = true;
        break;
    case PA_CONTEXT_FAILED:
    case PA_CONTEXT_TERMINATED:
        probe->failed = true;
        break;
    default:
        break;
    }
}

void onSourceInfo(pa_context*, const pa_source_info* info, int endOfList, void* userdata) {
    auto* probe = static_cast<Probe*>(userdata);
    if (endOfList != 0) {
        probe->listed = true;
        probe->listingFailed = endOfList < 0;
        return;
    }
    if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX) {
        ++probe->inputSources;
    }
}

// Turns the loop until done() holds; false when the deadline passed or the loop broke first.
template <typename Done>
bool runUntil(pa_mainloop* loop, const QDeadlineTimer& deadline, const Done& done) {
    while (!done()) {
        const qint64 remainingMs = deadline.remainingTime();
        if (remainingMs <= 0) {
            return false;
        }
        const int timeoutUs = static_cast<int>(std::min<qint64>(remainingMs, 1000000) * 1000);
        if (pa_mainloop_prepare(loop, timeoutUs) < 0 || pa_mainloop_poll(loop) < 0 ||
            pa_mainloop_dispatch(loop) < 0) {
            return false;
        }
    }
    return true;
}

MicrophoneAuthorization refusedOrUnreachable(pa_context* context) {
    return pa_context_errno(context) == PA_ERR_ACCESS ? MicrophoneAuthorization::denied
                                                      : MicrophoneAuthorization::notDetermined;
}

} // namespace

PulseAudioInputBackend::PulseAudioInputBackend(QByteArray server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

MicrophoneAuthorization PulseAudioInputBackend::microphoneAuthorization() {
    const QDeadlineTimer deadline(timeout_);
    const std::unique_ptr<pa_mainloop, MainloopDeleter> loop(pa_mainloop_new());
    if (!loop) {
        return MicrophoneAuthorization::notDetermined;
    }
    Probe probe;
    const std::unique_ptr<pa_context, ContextDeleter> context(
        pa_context_new(pa_mainloop_get_api(loop.get()), kApplicationName.toUtf8().constData()));
    if (!context) {
        return MicrophoneAuthorization::notDetermined;
    }
    pa_context_set_state_callback(context.get(), onContextState, &probe);
    // Never spawn a sound server just to answer a question about it.
    if (pa_context_connect(context.get(), server_.isEmpty() ? nullptr : server_.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        return refusedOrUnreachable(context.get());
    }
    if (!runUntil(loop.get(), deadline, [&] { return probe.ready || probe.failed; })) {
        return MicrophoneAuthorization::notDetermined;
    }
    if (probe.failed) {
        return refusedOrUnreachable(context.get());
    }
    const std::unique_ptr<pa_operation, OperationDeleter> listing(
        pa_context_get_source_info_list(context.get(), onSourceInfo, &probe));
    if (!listing) {
        return refusedOrUnreachable(context.get());
    }
    if (!runUntil(loop.get(), deadline, [&] { return probe.listed || probe.failed; })) {
        return MicrophoneAuthorization::notDetermined;
    }
    if (probe.failed || probe.listingFailed) {
        return refusedOrUnreachable(context.get());
    }
    return probe.inputSources > 0 ? MicrophoneAuthorization::authorized
                                  : MicrophoneAuthorization::denied;
}

} // namespace pemroy
