#pragma once

#include "platform/backend_support/audio_buffer_delivery.h"
#include "platform/interface/audio_input_backend.h"

#include <QByteArray>

#include <pulse/channelmap.h>
#include <pulse/sample.h>

#include <atomic>
#include <memory>
#include <mutex>

struct pa_context;
struct pa_source_info;
struct pa_stream;

namespace pemroy {

class PulseAudioConnection;

// A recording stream from one PulseAudio source, over the program's kept connection to the
// server. Buffers of a few milliseconds arrive on the connection's event thread and are
// handed to the delivery queue.
class PulseAudioCaptureSession : public AudioCaptureSession {
public:
    // Looks the source up by name, connecting first when the connection is down; throws
    // PlatformError when either fails within the connection's timeout.
    PulseAudioCaptureSession(std::shared_ptr<PulseAudioConnection> connection,
                             QByteArray sourceName);
    ~PulseAudioCaptureSession() override;
    PulseAudioCaptureSession(const PulseAudioCaptureSession&) = delete;
    PulseAudioCaptureSession& operator=(const PulseAudioCaptureSession&) = delete;

    void setBufferHandler(SerialQueue* queue, AudioBufferHandler handler) override;
    void start() override;
    bool isRunning() const override;
    void stop() override;

private:
    void lookUpSource();
    void connectStream();
    void readAvailable();

    static void onSourceInfo(pa_context* context, const pa_source_info* info, int endOfList,
                             void* userdata);
    static void onStreamState(pa_stream* stream, void* userdata);
    static void onStreamRead(pa_stream* stream, size_t bytes, void* userdata);

    const std::shared_ptr<PulseAudioConnection> connection_;
    const QByteArray sourceName_;
    // Touched under the connection's lock.
    pa_stream* stream_ = nullptr;
    bool sourceLookedUp_ = false;
    bool sourceFound_ = false;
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
