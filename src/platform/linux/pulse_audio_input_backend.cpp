/*
 * Lists the microphones of a PulseAudio server, derives the access state from that list and opens
 * capture sessions. Each request builds a ProbeQuestions, which holds the connection's lock for
 * its lifetime and collects the answers in a Probe. Callbacks on the event thread fill the Probe
 * and wake the asking thread. The first failure is remembered and stops the questions after it.
 * The sessions share the backend's connection.
 */
#include "platform/linux/pulse_audio_input_backend.h"

#include "platform/linux/pulse_audio_capture_session.h"
#include "platform/linux/pulse_audio_connection.h"
#include "platform/support/async/run_off_main_thread.h"

#include <pulse/context.h>
#include <pulse/introspect.h>

namespace pemroy {
namespace {

// What the callbacks of one question learn.
struct Probe {
    PulseAudioConnection* connection = nullptr;
    // Set even when the answer carries no data, since it ends the wait.
    bool serverInfoReceived = false;
    // True once the list has ended, by success or by an error; listingFailed tells which.
    bool listed = false;
    bool listingFailed = false;
    QByteArray defaultSourceName;
    // Real inputs only: the monitor of an output records what is played, not the user.
    std::vector<AudioInputDeviceInfo> microphones;
};

void onServerInfo(pa_context*, const pa_server_info* info, void* userdata) {
    auto* probe = static_cast<Probe*>(userdata);
    probe->serverInfoReceived = true;
    if (info != nullptr && info->default_source_name != nullptr) {
        probe->defaultSourceName = info->default_source_name;
    }
    probe->connection->wake();
}

void onSourceInfo(pa_context*, const pa_source_info* info, int endOfList, void* userdata) {
    auto* probe = static_cast<Probe*>(userdata);
    // Only the end of the list wakes the asker: the entries before it are not yet a complete
    // answer.
    if (endOfList != 0) {
        probe->listed = true;
        probe->listingFailed = endOfList < 0;
        probe->connection->wake();
        return;
    }
    if (info != nullptr && info->monitor_of_sink == PA_INVALID_INDEX && info->name != nullptr) {
        const QString name = QString::fromUtf8(info->name);
        // A source without a description is shown under its name.
        const QString description =
            info->description != nullptr ? QString::fromUtf8(info->description) : name;
        probe->microphones.push_back({name, description});
    }
}

// A few questions to the server over the kept connection, asked with its lock held.
class ProbeQuestions {
public:
    using Outcome = PulseAudioConnection::Failure;

    // lock_ is initialised before this body runs, as readyContext() and failure() require. After a
    // success failure() is none, which lets ask() proceed.
    explicit ProbeQuestions(PulseAudioConnection& connection)
        : connection_(connection), lock_(connection) {
        probe_.connection = &connection;
        context_ = connection.readyContext();
        outcome_ = connection.failure();
    }

    // none: the server answered every question so far.
    Outcome outcome() const { return outcome_; }
    // The server answered with an error.
    void answerFailed() { outcome_ = connection_.requestFailure(); }
    const Probe& probe() const { return probe_; }

    // Runs one query to its end; false when it could not be asked or answered.
    template <typename Start, typename Done> bool ask(const Start& start, const Done& done) {
        // Also keeps a null context_ from reaching start(): the outcome is not none when
        // readyContext() failed.
        if (outcome_ != Outcome::none) {
            return false;
        }
        // The callbacks get a pointer to probe_. That is sound after a timeout too, because
        // awaitOperation() cancels the operation before it returns.
        const bool answered =
            connection_.awaitOperation(start(context_, &probe_), [&] { return done(probe_); });
        if (!answered) {
            answerFailed();
        }
        return answered;
    }

private:
    // Members are destroyed in reverse order, so probe_ goes while lock_ is still held.
    PulseAudioConnection& connection_;
    const PulseAudioConnection::Lock lock_;
    Probe probe_;
    pa_context* context_ = nullptr;
    Outcome outcome_ = Outcome::unreachable;
};

bool listSources(ProbeQuestions& questions) {
    if (!questions.ask(
            [](pa_context* context, Probe* probe) {
                return pa_context_get_source_info_list(context, onSourceInfo, probe);
            },
            [](const Probe& probe) { return probe.listed; })) {
        return false;
    }
    // An error in the list ends the wait like a normal end, so ask() returns true and the failure
    // has to be looked for here.
    if (questions.probe().listingFailed) {
        questions.answerFailed();
        return false;
    }
    return true;
}

} // namespace

PulseAudioInputBackend::PulseAudioInputBackend(QByteArray server, std::chrono::milliseconds timeout)
    : connection_(std::make_shared<PulseAudioConnection>(std::move(server), timeout)) {}

// Derived, not asked of the user: a server that refuses us, or one without a real microphone,
// means denied. An unreachable server leaves the question open as notDetermined. Blocks for up to
// the connection's timeout in each wait.
MicrophoneAuthorization PulseAudioInputBackend::microphoneAuthorization() {
    ProbeQuestions questions(*connection_);
    if (!listSources(questions)) {
        return questions.outcome() == PulseAudioConnection::Failure::refused
                   ? MicrophoneAuthorization::denied
                   : MicrophoneAuthorization::notDetermined;
    }
    return questions.probe().microphones.empty() ? MicrophoneAuthorization::denied
                                                 : MicrophoneAuthorization::authorized;
}

QCoro::Task<MicrophoneAuthorization> PulseAudioInputBackend::requestMicrophoneAccess() {
    // Moved off the main thread because the questions block. The task uses this backend, which
    // must outlive it.
    co_return co_await runOffMainThread([this] { return microphoneAuthorization(); });
}

AudioInputDeviceList PulseAudioInputBackend::inputDevices() {
    ProbeQuestions questions(*connection_);
    // Both questions go under one lock and fill the same probe. If the first fails, && skips the
    // second.
    const bool asked = questions.ask(
                           [](pa_context* context, Probe* probe) {
                               return pa_context_get_server_info(context, onServerInfo, probe);
                           },
                           [](const Probe& probe) { return probe.serverInfoReceived; }) &&
                       listSources(questions);
    AudioInputDeviceList list;
    // An unreachable server is thus told apart from one that answered with an empty list.
    if (!asked) {
        list.reachable = false;
        return list;
    }
    list.microphones = questions.probe().microphones;
    const QString defaultName = QString::fromUtf8(questions.probe().defaultSourceName);
    // The default source may be a monitor, which the list leaves out; then nothing matches and
    // defaultDevice is not assigned.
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
    // uniqueId is the source's name, by which the session looks it up at once; a device unplugged
    // since the listing makes this throw PlatformError. The shared pointer keeps the connection
    // alive for a session that outlives the backend.
    return std::make_unique<PulseAudioCaptureSession>(connection_, device.uniqueId.toUtf8());
}

} // namespace pemroy
