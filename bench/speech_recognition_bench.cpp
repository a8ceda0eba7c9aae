// Recognition with PocketSphinx: the real-time factor of a file pass over 30 seconds of speech
// (processing time divided by audio time, decoding on one thread), and in a live session fed
// at the pace of a microphone, the delay from an audio chunk to the result that follows it.
#include "core/stt/speech_provider.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/support/wav_file_reader.h"
#include "support/event_loop_spin.h"
#include "support/sim_backends.h"
#include "support/synthesized_speech.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <iostream>

namespace pemroy {
namespace {

constexpr double kFileSeconds = 30;
constexpr double kLiveSeconds = 8;
constexpr qint64 kLiveChunkFrames = 1600; // 100 ms, as a microphone delivers

const QStringList kSentences = {
    QStringLiteral("the quick brown fox jumps over the lazy dog"),
    QStringLiteral("please send the quarterly report to the finance team by friday"),
    QStringLiteral("we should meet again next week to discuss the new design"),
    QStringLiteral("the weather today is sunny with a light breeze from the west"),
    QStringLiteral("remember to buy milk bread and eggs on the way home"),
    QStringLiteral("speech recognition on the desktop can be fast and private"),
    QStringLiteral("the train to the city leaves at half past seven in the morning"),
    QStringLiteral("thank you for your help with the project this year"),
};

struct SpeechFiles {
    QTemporaryDir dir;
    QString file;
    QString live;
};

// Speech of exactly `seconds`, padded with silence or cut.
QString clipOf(const SpeechFiles& files, const QString& source, double seconds,
               const QString& name) {
    const QString output = files.dir.filePath(name);
    test::detail::runTool(QStringLiteral("sox"),
                          {source, output, QStringLiteral("pad"), QStringLiteral("0"),
                           QString::number(seconds), QStringLiteral("trim"), QStringLiteral("0"),
                           QString::number(seconds)});
    return output;
}

const SpeechFiles& speechFiles() {
    static SpeechFiles* files = [] {
        auto* made = new SpeechFiles;
        const QString speech = test::synthesizeSpeech(made->dir.path(), kSentences, 0.7);
        made->file = clipOf(*made, speech, kFileSeconds, QStringLiteral("file30.wav"));
        made->live = clipOf(*made, speech, kLiveSeconds, QStringLiteral("live8.wav"));
        return made;
    }();
    return *files;
}

TranscriptionOptions recognitionOptions(bool fastResults) {
    TranscriptionOptions options;
    options.language = QStringLiteral("en-US");
    options.enableAlternativeTranscriptions = true;
    options.enableTranscriptionConfidence = true;
    options.enableAudioTimeRange = true;
    options.enableFastResults = fastResults;
    return options;
}

// The provider as the program builds it, over the installed platform.
struct ProviderOverPlatform {
    Localizer localizer{*platform().resources, *platform().defaults, *platform().languages};
    SpeechProvider provider{*platform().speechEngine, *platform().languages, localizer};
};

TranscriptionResult recogniseFile(const QString& path) {
    const ProviderOverPlatform services;
    QCoro::Task<TranscriptionResult> task = services.provider.transcribeWAV(
        path, qint64(kFileSeconds * 1000), recognitionOptions(false));
    test::spinUntil([&task] { return task.isReady(); }, std::chrono::minutes(5));
    return test::resultOf(task);
}

void BM_FileRealTimeFactor(benchmark::State& state) {
    const QString path = speechFiles().file;
    recogniseFile(path); // loads the model once, as a running program has
    double seconds = 0;
    int words = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const TranscriptionResult result = recogniseFile(path);
        seconds += double(timer.nsecsElapsed()) / 1e9;
        words = int(result.text.split(QLatin1Char(' '), Qt::SkipEmptyParts).size());
        benchmark::DoNotOptimize(result);
    }
    state.counters["real_time_factor"] = seconds / (kFileSeconds * double(state.iterations()));
    state.counters["words"] = words;
}
BENCHMARK(BM_FileRealTimeFactor)->Unit(benchmark::kMillisecond)->Iterations(2);

void BM_ChunkToPartialDelay(benchmark::State& state) {
    const QString path = speechFiles().live;
    recogniseFile(speechFiles().file);
    std::vector<double> delays;
    for (auto _ : state) {
        QElapsedTimer clock;
        clock.start();
        qint64 lastAppendNs = 0;
        QString shown;
        const ProviderOverPlatform services;
        QCoro::Task<std::shared_ptr<SpeechStreamingSession>> opening =
            services.provider.makeStreamingSession(
                recognitionOptions(true), [&](const LiveTranscriptSnapshot& snapshot) {
                    const QString now = snapshot.finalized + snapshot.volatileText;
                    if (now != shown) {
                        shown = now;
                        delays.push_back(double(clock.nsecsElapsed() - lastAppendNs) / 1e6);
                    }
                });
        test::spinUntil([&opening] { return opening.isReady(); });
        const std::shared_ptr<SpeechStreamingSession> session = test::resultOf(opening);
        WavFileReader file(path);
        qint64 fed = 0;
        while (file.framePosition() < file.length()) {
            // At the microphone's pace: the chunk is due when its audio has been spoken.
            const qint64 dueNs = qint64(double(fed) / file.sampleRate() * 1e9);
            test::spinUntil([&] { return clock.nsecsElapsed() >= dueNs; });
            const PcmBuffer buffer = file.read(kLiveChunkFrames);
            fed += buffer.frameCount;
            lastAppendNs = clock.nsecsElapsed();
            session->append(CapturedAudioChunk(buffer));
        }
        QCoro::Task<TranscriptionResult> finishing = session->finish(qint64(kLiveSeconds * 1000));
        test::spinUntil([&finishing] { return finishing.isReady(); }, std::chrono::minutes(1));
        benchmark::DoNotOptimize(test::resultOf(finishing));
    }
    std::sort(delays.begin(), delays.end());
    if (!delays.empty()) {
        double sum = 0;
        for (const double delay : delays) {
            sum += delay;
        }
        state.counters["results"] = double(delays.size());
        state.counters["mean_delay_ms"] = sum / double(delays.size());
        state.counters["median_delay_ms"] = delays[delays.size() / 2];
        state.counters["max_delay_ms"] = delays.back();
    }
}
BENCHMARK(BM_ChunkToPartialDelay)->Unit(benchmark::kMillisecond)->Iterations(1);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    pemroy::test::installPlatform(pemroy::makeSimPlatform());
    pemroy::platform().speechEngine = std::make_unique<pemroy::PocketSphinxSpeechEngine>();
    if (!static_cast<const pemroy::PocketSphinxSpeechEngine&>(*pemroy::platform().speechEngine)
             .isModelPresent()) {
        std::cerr << "speech_recognition_bench: the pocketsphinx-en-us model is not installed\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
