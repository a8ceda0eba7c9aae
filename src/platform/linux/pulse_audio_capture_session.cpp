/*
 * Records from one named PulseAudio source and hands whole frames to a delivery object. The
 * constructor looks the source up and fixes the sample format; start() then opens a stream with
 * that format, and stop() ends it for good. The caller's thread and the connection's event thread
 * meet under the connection's lock: callbacks change the session's fields and wake the waiting
 * caller. Fragments collect in pending_ until they make up whole frames.
 */
#include "platform/linux/pulse_audio_capture_session.h"

#include "platform/linux/pulse_audio_connection.h"
#include "platform/support/platform_error.h"

#include <pulse/context.h>
#include <pulse/introspect.h>
#include <pulse/stream.h>

#include <utility>

namespace pemroy {
namespace {

// A buffer as soon as the server has 5 ms of sound: the first words of a dictation reach the
// recogniser without waiting for a longer fragment to fill.
constexpr pa_usec_t kFragmentUs = 5000;

// The source's own encoding where we can take it as it is; anything else the server converts
// to floating point for us.
PcmSampleFormat sampleFormatFor(pa_sample_format_t format) {
    // The NE formats are those in this machine's byte order. A 24-bit source, for instance, falls
    // to the default and arrives as float32.
    switch (format) {
    case PA_SAMPLE_S16NE:
        return PcmSampleFormat::int16;
    case PA_SAMPLE_S32NE:
        return PcmSampleFormat::int32;
    default:
        return PcmSampleFormat::float32;
    }
}

// The inverse of sampleFormatFor() for the three formats it can return.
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

} // namespace

PulseAudioCaptureSession::PulseAudioCaptureSession(std::shared_ptr<PulseAudioConnection> connection,
                                                   QByteArray sourceName)
    : connection_(std::move(connection)), sourceName_(std::move(sourceName)) {
    lookUpSource();
}

PulseAudioCaptureSession::~PulseAudioCaptureSession() {
    stop();
}

void PulseAudioCaptureSession::lookUpSource() {
    const PulseAudioConnection::Lock lock(*connection_);
    pa_context* context = connection_->readyContext();
    if (context == nullptr) {
        throw PlatformError(QStringLiteral("Cannot connect to the sound server: ") +
                            connection_->failureMessage());
    }
    // The result is not needed: after a timeout or an error sourceFound_ is still false, and the
    // check below covers both.
    connection_->awaitOperation(
        pa_context_get_source_info_by_name(context, sourceName_.constData(), onSourceInfo, this),
        [this] { return sourceLookedUp_; });
    if (!sourceFound_) {
        throw PlatformError(QStringLiteral("Audio input not found: ") +
                            QString::fromUtf8(sourceName_));
    }
}

// Called on the event thread once for a source that matches and once more to end the list.
// endOfList is positive at the end and negative on an error; both finish the wait, and
// sourceFound_ tells them apart.
void PulseAudioCaptureSession::onSourceInfo(pa_context*, const pa_source_info* info, int endOfList,
                                            void* userdata) {
    auto* session = static_cast<PulseAudioCaptureSession*>(userdata);
    if (endOfList != 0) {
        session->sourceLookedUp_ = true;
    } else if (info != nullptr) {
        session->sourceFound_ = true;
        session->sampleFormat_ = sampleFormatFor(info->sample_spec.format);
        session->spec_ = info->sample_spec;
        // Rate and channels stay the source's own, so the server has at most the encoding to
        // convert.
        session->spec_.format = pulseFormatFor(session->sampleFormat_);
        session->channelMap_ = info->channel_map;
    }
    session->connection_->wake();
}

void PulseAudioCaptureSession::start() {
    const PulseAudioConnection::Lock lock(*connection_);
    // A stream that exists is kept, so a repeated call opens no second one.
    if (stream_ == nullptr) {
        connectStream();
    }
}

void PulseAudioCaptureSession::connectStream() {
    pa_context* context = connection_->readyContext();
    // Failures from here on are not thrown: running_ stays false, and isRunning() shows it.
    if (context == nullptr) {
        return;
    }
    stream_ = pa_stream_new(context, "Dictation", &spec_, &channelMap_);
    if (stream_ == nullptr) {
        return;
    }
    pa_buffer_attr attributes;
    // The value -1 leaves a limit to the server. tlength, prebuf and minreq matter for playback
    // alone.
    attributes.maxlength = uint32_t(-1);
    attributes.tlength = uint32_t(-1);
    attributes.prebuf = uint32_t(-1);
    attributes.minreq = uint32_t(-1);
    // The size depends on the format: at 48000 Hz, two channels and int16, 5 ms are 240 frames of
    // 4 bytes, or 960 bytes.
    attributes.fragsize = uint32_t(pa_usec_to_bytes(kFragmentUs, &spec_));
    pa_stream_set_state_callback(stream_, onStreamState, this);
    pa_stream_set_read_callback(stream_, onStreamRead, this);
    // PA_STREAM_ADJUST_LATENCY asks the server to fit the source's own latency to fragsize;
    // without it the device could go on filling larger buffers.
    if (pa_stream_connect_record(stream_, sourceName_.constData(), &attributes,
                                 PA_STREAM_ADJUST_LATENCY) == 0) {
        connection_->waitLocked([this] {
            const pa_stream_state_t state = pa_stream_get_state(stream_);
            return state == PA_STREAM_READY || !PA_STREAM_IS_GOOD(state);
        });
        // The wait also ends on a timeout or a broken connection, so the state is read again here.
        running_ = pa_stream_get_state(stream_) == PA_STREAM_READY;
    }
}

bool PulseAudioCaptureSession::isRunning() const {
    return running_;
}

void PulseAudioCaptureSession::stop() {
    {
        // This mutex guards the flag alone and is released before the connection's lock is taken,
        // so the two are not held together. The destructor's call after an earlier stop() ends
        // here.
        const std::lock_guard lock(stopMutex_);
        if (std::exchange(stopped_, true)) {
            return;
        }
    }
    running_ = false;
    const PulseAudioConnection::Lock lock(*connection_);
    if (stream_ != nullptr) {
        // Both callbacks carry this session as userdata, so they are removed before the stream is
        // let go. The lock keeps the event thread out of them meanwhile.
        pa_stream_set_read_callback(stream_, nullptr, nullptr);
        pa_stream_set_state_callback(stream_, nullptr, nullptr);
        // A stream whose connection broke has ended already.
        if (PA_STREAM_IS_GOOD(pa_stream_get_state(stream_))) {
            pa_stream_disconnect(stream_);
        }
        pa_stream_unref(stream_);
        stream_ = nullptr;
    }
}

void PulseAudioCaptureSession::onStreamState(pa_stream* stream, void* userdata) {
    auto* session = static_cast<PulseAudioCaptureSession*>(userdata);
    if (!PA_STREAM_IS_GOOD(pa_stream_get_state(stream))) {
        session->running_ = false;
    }
    // Wakes connectStream(), which waits for the stream to become ready or fail.
    session->connection_->wake();
}

void PulseAudioCaptureSession::onStreamRead(pa_stream*, size_t, void* userdata) {
    static_cast<PulseAudioCaptureSession*>(userdata)->readAvailable();
}

// Runs on the event thread, which holds the lock already, so none is taken here.
void PulseAudioCaptureSession::readAvailable() {
    while (pa_stream_readable_size(stream_) > 0) {
        const void* data = nullptr;
        size_t bytes = 0;
        // Zero bytes mean an empty buffer, for which there is nothing to drop.
        if (pa_stream_peek(stream_, &data, &bytes) < 0 || bytes == 0) {
            break;
        }
        if (data != nullptr) {
            pending_.append(static_cast<const char*>(data), qsizetype(bytes));
        } else {
            // Zero bytes are silence in all three formats; filling the gap keeps later sound at
            // its right time.
            pending_.append(qsizetype(bytes), '\0'); // a hole: the source had nothing
        }
        // A hole must be dropped too: until then the next peek returns the same fragment.
        pa_stream_drop(stream_);
    }
    const qsizetype frameBytes = qsizetype(pa_frame_size(&spec_));
    // With frames of 4 bytes, 10 pending bytes give 2 frames: 8 bytes go out and 2 wait for the
    // next read.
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
