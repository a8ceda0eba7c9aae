// The work the capture thread does for every microphone buffer: conversion to 16-bit, the WAV
// append, the level, and the hand-over of the chunk to recognition. Buffers are 10 ms of
// 48 kHz stereo float, a common native format of desktop sound servers.

#include "core/audio/audio_capture_manager.h"
#include "core/audio/audio_chunk_router.h"
#include "core/audio/audio_encoder.h"
#include "core/audio/audio_level_meter.h"
#include "core/audio/pcm_conversion.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/support/wav_file_writer.h"
#include "sim_benchmark_main.h"
#include "support/sim_backends.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <atomic>

namespace {

using namespace pemroy;

// The longest recording: 600 s of 10 ms buffers.
constexpr int kBuffersPerRecording = 60000;

PcmBuffer microphoneBuffer() {
    return SimAudioInputBackend::tone(PcmSampleFormat::float32, 48000, 2, 480, 440, 0.5);
}

template <typename T> T await(QCoro::Task<T>& task) {
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
        if (task.isReady()) {
            loop.quit();
        }
    });
    poll.start(0);
    loop.exec();
    return QCoro::waitFor(task);
}

void conversion(benchmark::State& state) {
    const PcmBuffer input = microphoneBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(convertToInt16(input));
    }
}
BENCHMARK(conversion);

void level(benchmark::State& state) {
    const PcmBuffer input = microphoneBuffer();
    for (auto _ : state) {
        benchmark::DoNotOptimize(AudioLevelMeter::averagePowerDecibels(input));
    }
}
BENCHMARK(level);

void wavAppend(benchmark::State& state) {
    QTemporaryDir dir;
    WavFileWriter writer(dir.filePath(QStringLiteral("bench.wav")), 48000, 2);
    const PcmBuffer converted = convertToInt16(microphoneBuffer());
    for (auto _ : state) {
        writer.append(converted);
    }
}
BENCHMARK(wavAppend)->Iterations(kBuffersPerRecording);

// Counts the chunks a recognition session would receive.
class CountingSession : public AudioChunkSink {
public:
    void append(const CapturedAudioChunk&) override { ++chunks; }
    std::atomic<qint64> chunks{0};
};

// The whole path through the recorder: delivered to the capture thread, measured, converted,
// appended and routed, for one minute of audio per iteration; reported per buffer.
void captureThreadWorkPerBuffer(benchmark::State& state) {
    QTemporaryDir dir;
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    AudioCaptureManager manager(*platform().audioInput, localizer, dir.path());
    const PcmBuffer buffer = microphoneBuffer();
    const auto router = std::make_shared<AudioChunkRouter>();
    const auto session = std::make_shared<CountingSession>();
    router->setTarget(session);
    constexpr int kBuffers = 6000;
    for (auto _ : state) {
        QCoro::Task<void> started = manager.startRecording(
            AudioInputDevice::kSystemDefaultId, 600,
            [router](const CapturedAudioChunk& chunk) { router->route(chunk); });
        await(started);
        for (int i = 0; i < kBuffers; ++i) {
            simAudioInput().deliver(buffer);
        }
        QCoro::Task<RecordedAudio> stopped = manager.stopRecording(false, false);
        const RecordedAudio recorded = await(stopped);
        state.PauseTiming();
        AudioEncoder().deleteTemporaryFile(recorded.fileUrl);
        state.ResumeTiming();
    }
    state.counters["per_buffer"] =
        benchmark::Counter(double(state.iterations()) * kBuffers,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(captureThreadWorkPerBuffer)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) {
    return pemroy::bench::runOnSimulatedPlatform(argc, argv);
}
