#pragma once

#include "platform/interface/audio_input_backend.h"
#include "platform/support/audio_buffer_delivery.h"

#include <QByteArray>

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <atomic>
#include <chrono>
#include <mutex>

struct pa_context;
struct pa_source_info;
struct pa_stream;
struct pa_threaded_mainloop;

namespace pemroy {

// A recording stream from one PulseAudio source, on a connection and event thread of its own.
// Buffers of about 20 ms arrive on the event thread and are handed to the delivery queue.
class PulseAudioCaptureSession : public AudioCaptureSession {
public:
    // Connects to the server and looks the source up by name; throws PlatformError when
    // either fails within the timeout.
    PulseAudioCaptureSession(const QByteArray& server, QByteArray sourceName,
                             std::chrono::milliseconds timeout);
    ~PulseAudioCaptureSession() override;
    PulseAudioCaptureSession(const PulseAudioCaptureSession&) = delete;
    PulseAudioCaptureSession& operator=(const PulseAudioCaptureSession&) = delete;

    void setBufferHandler(SerialQueue* queue, AudioBufferHandler handler) override;
    void start() override;
    bool isRunning() const override;
    void stop() override;

private:
    void open(const QByteArray& server);
    void close();
    template <typename Done> bool waitLocked(const Done& done);
    void readAvailable();

    static void onContextState(pa_context* context, void* userdata);
    static void onSourceInfo(pa_context* context, const pa_source_info* info, int endOfList,
                             void* userdata);
    static void onStreamState(pa_stream* stream, void* userdata);
    static void onStreamRead(pa_stream* stream, size_t bytes, void* userdata);

    const QByteArray sourceName_;
    const std::chrono::milliseconds timeout_;
    pa_threaded_mainloop* loop_ = nullptr;
    pa_context* context_ = nullptr;
    pa_stream* stream_ = nullptr;

    // Touched under the event loop's lock.
    bool sourceLookedUp_ = false;
    bool sourceFound_ = false;
    bool timedOut_ = false;
    pa_sample_spec spec_{};
    pa_channel_map channelMap_{};
    PcmSampleFormat sampleFormat_ = PcmSampleFormat::float32;
    // A partial frame left over from the last read; event thread only.
    QByteArray pending_;

    std::atomic<bool> running_{false};
    std::mutex stopMutex_;
    bool stopped_ = false;

    AudioBufferDelivery delivery_;
};

} // namespace pemroy
