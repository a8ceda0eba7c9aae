#include "platform/linux/pulse_audio_capture_session.h"

#include "platform/interface/platform_error.h"
#include "platform/support/app_identity.h"

#include <pulse/context.h>
#include <pulse/error.h>
#include <pulse/introspect.h>
#include <pulse/rtclock.h>
#include <pulse/stream.h>
#include <pulse/thread-mainloop.h>

#include <exception>
#include <utility>

namespace pemroy {
namespace {

// Short buffers keep live recognition close to the speaker.
constexpr pa_usec_t kFragmentUs = 20000;

QString serverError(pa_context* context) {
    return QString::fromUtf8(pa_strerror(pa_context_errno(context)));
}

// The source's own encoding where we can take it as it is; anything else the server converts
// to floating point for us.
PcmSampleFormat sampleFormatFor(pa_sample_format_t format) {
    switch (format) {
    case PA_SAMPLE_S16NE:
        return PcmSampleFormat::int16;
    case PA_SAMPLE_S32NE:
        return PcmSampleFormat::int32;
    default:
        return PcmSampleFormat::float32;
    }
}

pa_sample_format_t pulseFormatFor(PcmSampleFormat format) {
    switch (format) {
    case PcmSampleFormat::int16:
        return PA_SAMPLE_S16NE;
    case PcmSampleFormat::int32:
        return PA_SAMPLE_S32NE;
    case PcmSampleFormat::float32:
        break;
    }
    return PA_SAMPLE_FLOAT32NE;
}

// Wakes the thread waiting in waitLocked().
void signalLoop(pa_threaded_mainloop* loop) {
    pa_threaded_mainloop_signal(loop, 0);
}

} // namespace

PulseAudioCaptureSession::PulseAudioCaptureSession(const QByteArray& server, QByteArray sourceName,
                                                   std::chrono::milliseconds timeout)
    : sourceName_(std::move(sourceName)), timeout_(timeout) {
    try {
        open(server);
    } catch (...) {
        close();
        throw;
    }
}

PulseAudioCaptureSession::~PulseAudioCaptureSession() {
    stop();
    close();
}

void PulseAudioCaptureSession::open(const QByteArray& server) {
    loop_ = pa_threaded_mainloop_new();
    if (loop_ == nullptr) {
        throw PlatformError(QStringLiteral("Cannot create the sound server event loop"));
    }
    context_ =
        pa_context_new(pa_threaded_mainloop_get_api(loop_), kApplicationName.toUtf8().constData());
    if (context_ == nullptr) {
        throw PlatformError(QStringLiteral("Cannot create a sound server connection"));
    }
    pa_context_set_state_callback(context_, onContextState, this);
    if (pa_context_connect(context_, server.isEmpty() ? nullptr : server.constData(),
                           PA_CONTEXT_NOAUTOSPAWN, nullptr) < 0) {
        throw PlatformError(QStringLiteral("Cannot connect to the sound server: ") +
                            serverError(context_));
    }
    if (pa_threaded_mainloop_start(loop_) < 0) {
        throw PlatformError(QStringLiteral("Cannot start the sound server event loop"));
    }
    pa_threaded_mainloop_lock(loop_);
    const bool ready = waitLocked([this] {
        const pa_context_state_t state = pa_context_get_state(context_);
        return state == PA_CONTEXT_READY || !PA_CONTEXT_IS_GOOD(state);
    });
    if (!ready || pa_context_get_state(context_) != PA_CONTEXT_READY) {
        const QString reason = ready ? serverError(context_) : QStringLiteral("timed out");
        pa_threaded_mainloop_unlock(loop_);
        throw PlatformError(QStringLiteral("Cannot connect to the sound server: ") + reason);
    }
    pa_operation* lookup =
        pa_context_get_source_info_by_name(context_, sourceName_.constData(), onSourceInfo, this);
    if (lookup != nullptr) {
        waitLocked([this] { return sourceLookedUp_; });
        pa_operation_unref(lookup);
    }
    const bool found = sourceFound_;
    pa_threaded_mainloop_unlock(loop_);
    if (!found) {
        throw PlatformError(QStringLiteral("Audio input not found: ") +
                            QString::fromUtf8(sourceName_));
    }
}

void PulseAudioCaptureSession::close() {
    if (loop_ != nullptr) {
        pa_threaded_mainloop_stop(loop_);
    }
    if (context_ != nullptr) {
        pa_context_set_state_callback(context_, nullptr, nullptr);
        pa_context_disconnect(context_);
        pa_context_unref(context_);
        context_ = nullptr;
    }
    if (loop_ != nullptr) {
        pa_threaded_mainloop_free(loop_);
        loop_ = nullptr;
    }
}

// Waits, with the loop's lock held, until done() holds or the timeout has passed.
template <typename Done> bool PulseAudioCaptureSession::waitLocked(const Done& done) {
    timedOut_ = false;
    pa_mainloop_api* api = pa_threaded_mainloop_get_api(loop_);
    const pa_usec_t timeoutUs = pa_usec_t(timeout_.count()) * 1000;
    pa_time_event* timer = pa_context_rttime_new(
        context_, pa_rtclock_now() + timeoutUs,
        [](pa_mainloop_api*, pa_time_event*, const struct timeval*, void* userdata) {
            auto* session = static_cast<PulseAudioCaptureSession*>(userdata);
            session->timedOut_ = true;
            signalLoop(session->loop_);
        },
        this);
    while (!done() && !timedOut_) {
        pa_threaded_mainloop_wait(loop_);
    }
    if (timer != nullptr) {
        api->time_free(timer);
    }
    return done();
}

void PulseAudioCaptureSession::onContextState(pa_context*, void* userdata) {
    auto* session = static_cast<PulseAudioCaptureSession*>(userdata);
    signalLoop(session->loop_);
}

void PulseAudioCaptureSession::onSourceInfo(pa_context*, const pa_source_info* info, int endOfList,
                                            void* userdata) {
    auto* session = static_cast<PulseAudioCaptureSession*>(userdata);
    if (endOfList != 0) {
        session->sourceLookedUp_ = true;
    } else if (info != nullptr) {
        session->sourceFound_ = true;
        session->sampleFormat_ = sampleFormatFor(info->sample_spec.format);
        session->spec_ = info->sample_spec;
        session->spec_.format = pulseFormatFor(session->sampleFormat_);
        session->channelMap_ = info->channel_map;
    }
    signalLoop(session->loop_);
}

void PulseAudioCaptureSession::start() {
    pa_threaded_mainloop_lock(loop_);
    if (stream_ == nullptr) {
        stream_ = pa_stream_new(context_, "Dictation", &spec_, &channelMap_);
    }
    pa_buffer_attr attributes;
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentUs, &spec_));
    if (stream_ != nullptr) {
        pa_stream_set_state_callback(stream_, onStreamState, this);
        pa_stream_set_read_callback(stream_, onStreamRead, this);
        if (pa_stream_connect_record(stream_, sourceName_.constData(), &attributes,
                                     PA_STREAM_ADJUST_LATENCY) == 0) {
            waitLocked([this] {
                const pa_stream_state_t state = pa_stream_get_state(stream_);
                return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
            });
            running_ = pa_stream_get_state(stream_) == PA_STREAM_READY;
        }
    }
    pa_threaded_mainloop_unlock(loop_);
}

bool PulseAudioCaptureSession::isRunning() const {
    return running_;
}

void PulseAudioCaptureSession::stop() {
    {
        const std::lock_guard lock(stopMutex_);
        if (std::exchange(stopped_, true)) {
            return;
        }
    }
    running_ = false;
    if (loop_ == nullptr) {
        return;
    }
    pa_threaded_mainloop_lock(loop_);
    if (stream_ != nullptr) {
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        pa_stream_disconnect(stream_);
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
    pa_threaded_mainloop_unlock(loop_);
}

void PulseAudioCaptureSession::onStreamState(pa_stream* stream, void* userdata) {
    auto* session = static_cast<PulseAudioCaptureSession*>(userdata);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        session->running_ = false;
    }
    signalLoop(session->loop_);
}

void PulseAudioCaptureSession::onStreamRead(pa_stream*, size_t, void* userdata) {
    static_cast<PulseAudioCaptureSession*>(userdata)->readAvailable();
}

void PulseAudioCaptureSession::readAvailable() {
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) {
            break;
        }
        if (data != nullptr) {
            pending_.append(static_cast<const char*>(data), qsizetype(bytes));
        } else {
            pending_.append(qsizetype(bytes), '\0'); // a hole: the source had nothing
        }
        pa_stream_drop(stream_);
    }
    const qsizetype frameBytes = qsizetype(pa_frame_size(&spec_));
    const qsizetype frames = pending_.size() / frameBytes;
    if (frames == 0) {
        return;
    }
    PcmBuffer buffer;
    buffer.sampleFormat = sampleFormat_;
    buffer.sampleRate = spec_.rate;
    buffer.channelCount = spec_.channels;
    buffer.frameCount = frames;
    buffer.data = pending_.left(frames * frameBytes);
    pending_.remove(0, frames * frameBytes);
    delivery_.deliver(std::move(buffer));
}

void PulseAudioCaptureSession::setBufferHandler(SerialQueue* queue, AudioBufferHandler handler) {
    delivery_.set(queue, std::move(handler));
}

} // namespace pemroy
