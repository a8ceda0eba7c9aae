#include "platform/linux/pulse_audio_input_backend.h"

#include "platform/linux/pulse_audio_capture_session.h"
#include "platform/support/app_identity.h"
#include "platform/support/async/run_off_main_thread.h"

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
    bool serverInfoReceived = false;
    bool listed = false;
    bool listingFailed = false;
    QByteArray defaultSourceName;
    // Real inputs only: the monitor of an output records what is played, not the user.
    std::vector<AudioInputDeviceInfo> microphones;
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

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* probe = static_cast<Probe*>(userdata);
    probe->serverInfoReceived = true;
    if (info != nullptr && info->default_source_name != nullptr) {
        probe->defaultSourceName = info->default_source_name;
    }
}

void onSourceInfo(pa_context*, const pa_source_info* info, int endOfList, void* userdata) {
    auto* probe = static_cast<Probe*>(userdata);
    if (endOfList != 0) {
        probe->listed = true;
        probe->listingFailed = endOfList < 0;
        return;
    }
    if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX && info->name != nullptr) {
        const QString name = QString::fromUtf8(info->name);
        const QString description =
            info->description != nullptr ? QString::fromUtf8(info->description) : name;
        probe->microphones.push_back({name, description});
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

// One short-lived connection that asks the server a few questions on the calling thread.
class ProbeConnection {
public:
    enum class Outcome { answered, refused, unreachable };

    ProbeConnection(const QByteArray& server, std::chrono::milliseconds timeout)
        : deadline_(timeout), loop_(pa_mainloop_new()) {
        if (!loop_) {
            return;
        }
        context_.reset(pa_context_new(pa_mainloop_get_api(loop_.get()),
                                      kApplicationName.toUtf8().constData()));
        if (!context_) {
            return;
        }
        pa_context_set_state_callback(context_.get(), onContextState, &probe_);
        // Never spawn a sound server just to answer a question about it.
        if (pa_context_connect(context_.get(), server.isEmpty() ? nullptr : server.constData(),
                               PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
            outcome_ = refusedOrUnreachable();
            return;
        }
        if (!runUntil(loop_.get(), deadline_, [this] { return probe_.ready || probe_.failed; })) {
            return;
        }
        outcome_ = probe_.failed ? refusedOrUnreachable() : Outcome::answered;
    }

    Outcome outcome() const { return outcome_; }
    // The server answered with an error.
    void answerFailed() { outcome_ = refusedOrUnreachable(); }
    const Probe& probe() const { return probe_; }

    // Runs one query to its end; false when it could not be asked or answered.
    template <typename Start, typename Done> bool ask(const Start& start, const Done& done) {
        if (outcome_ != Outcome::answered) {
            return false;
        }
        const std::unique_ptr<pa_operation, OperationDeleter> operation(
            start(context_.get(), &probe_));
        if (!operation) {
            outcome_ = refusedOrUnreachable();
            return false;
        }
        if (!runUntil(loop_.get(), deadline_, [&] { return done(probe_) || probe_.failed; })) {
            outcome_ = Outcome::unreachable;
            return false;
        }
        if (probe_.failed) {
            outcome_ = refusedOrUnreachable();
            return false;
        }
        return true;
    }

private:
    Outcome refusedOrUnreachable() const {
        return pa_context_errno(context_.get()) == PA_ERR_ACCESS ? Outcome::refused
                                                                 : Outcome::unreachable;
    }

    const QDeadlineTimer deadline_;
    Probe probe_;
    std::unique_ptr<pa_mainloop, MainloopDeleter> loop_;
    std::unique_ptr<pa_context, ContextDeleter> context_;
    Outcome outcome_ = Outcome::unreachable;
};

bool listSources(ProbeConnection& connection) {
    if (!connection.ask(
            [](pa_context* context, Probe* probe) {
                return pa_context_get_source_info_list(context, onSourceInfo, probe);
            },
            [](const Probe& probe) { return probe.listed; })) {
        return false;
    }
    if (connection.probe().listingFailed) {
        connection.answerFailed();
        return false;
    }
    return true;
}

} // namespace

PulseAudioInputBackend::PulseAudioInputBackend(QByteArray server, std::chrono::milliseconds timeout)
    : server_(std::move(server)), timeout_(timeout) {}

MicrophoneAuthorization PulseAudioInputBackend::microphoneAuthorization() {
    ProbeConnection connection(server_, timeout_);
    if (!listSources(connection)) {
        return connection.outcome() == ProbeConnection::Outcome::refused
                   ? MicrophoneAuthorization::denied
                   : MicrophoneAuthorization::notDetermined;
    }
    return connection.probe().microphones.empty() ? MicrophoneAuthorization::denied
                                                  : MicrophoneAuthorization::authorized;
}

QCoro::Task<MicrophoneAuthorization> PulseAudioInputBackend::requestMicrophoneAccess() {
    co_return co_await runOffMainThread([this] { return microphoneAuthorization(); });
}

AudioInputDeviceList PulseAudioInputBackend::inputDevices() {
    ProbeConnection connection(server_, timeout_);
    const bool asked = connection.ask(
                           [](pa_context* context, Probe* probe) {
                               return pa_context_get_server_info(context, onServerInfo, probe);
                           },
                           [](const Probe& probe) { return probe.serverInfoReceived; }) &&
                       listSources(connection);
    AudioInputDeviceList list;
    if (!asked) {
        list.reachable = false;
        return list;
    }
    list.microphones = connection.probe().microphones;
    const QString defaultName = QString::fromUtf8(connection.probe().defaultSourceName);
    for (const AudioInputDeviceInfo& microphone : list.microphones) {
        if (microphone.uniqueId == defaultName) {
            list.defaultDevice = microphone;
            break;
        }
    }
    return list;
}

std::unique_ptr<AudioCaptureSession>
PulseAudioInputBackend::makeCaptureSession(const AudioInputDeviceInfo& device) {
    return std::make_unique<PulseAudioCaptureSession>(server_, device.uniqueId.toUtf8(), timeout_);
}

} // namespace pemroy
