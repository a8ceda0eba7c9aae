// Recognition with PocketSphinx: the real-time factor of a file pass over 30 seconds of speech
// (processing time divided by audio time, decoding on one thread), and in a live session fed
// at the pace of a microphone, the delay from an audio chunk to the result that follows it.
//
//   AccuracyBesideTheCommand/<seconds>
//            whole sentences of speech, about that long with short pauses between them, through
//            the program's recogniser as the final pass runs it (a file pass, alternatives and
//            confidences on, a decoder loaded already but not used yet) and through the
//            recogniser's own command, pocketsphinx_continuous, with the same model, one after
//            the other in each iteration. The word error rate of each (wer, command_wer) and their
//            times, medians with the lowest and highest: program_ms, command_ms (the command's
//            whole run) and command_decode_ms (less its run over a tenth of a second of silence,
//            which is the loading of its model), and time_ratio: program_ms over
//            command_decode_ms.
//   FirstRecognitionAfterStart
//            a short dictation ("the weather was cold and windy all day") recognised by the
//            program's recogniser started anew, three times per start as three dictations: the
//            word error rate of the first (first_wer) beside the later ones (later_wer), the
//            decoders starting from the cepstral mean the run before kept (a recognition of other
//            sentences before the first start); and the first one's with decoders starting from
//            the model's own mean (first_wer_model_mean), as every start did before the mean was
//            kept.
#include "core/stt/speech_provider.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/support/wav_file_reader.h"
#include "support/event_loop_spin.h"
#include "support/sim_backends.h"
#include "support/synthesized_speech.h"

#include "sample_statistics.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <iostream>
#include <map>
#include <vector>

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
            services.provider.makeStreamingSession(recognitionOptions(true));
        test::spinUntil([&opening] { return opening.isReady(); });
        const std::shared_ptr<SpeechStreamingSession> session = test::resultOf(opening);
        QObject::connect(session.get(), &SpeechStreamingSession::transcriptChanged,
                         [&](const LiveTranscriptSnapshot& snapshot) {
                             const QString now = snapshot.finalized + snapshot.volatileText;
                             if (now != shown) {
                                 shown = now;
                                 delays.push_back(double(clock.nsecsElapsed() - lastAppendNs) /
                                                  1e6);
                             }
                         });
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

// ---- Accuracy beside the recogniser's own command ----

const QStringList kAccuracySentences = {
    QStringLiteral("the quick brown fox jumps over the lazy dog"),
    QStringLiteral("please send the quarterly report to the finance team by friday"),
    QStringLiteral("we should meet again next week to discuss the new design"),
    QStringLiteral("the weather today is sunny with a light breeze from the west"),
    QStringLiteral("remember to buy milk bread and eggs on the way home"),
    QStringLiteral("speech recognition on the desktop can be fast and private"),
    QStringLiteral("the train to the city leaves at half past seven in the morning"),
    QStringLiteral("thank you for your help with the project this year"),
    QStringLiteral("open the window and write a letter to the team"),
    QStringLiteral("the meeting moved to thursday afternoon at three"),
    QStringLiteral("please send the report before noon tomorrow"),
    QStringLiteral("we should check the numbers again next week"),
    QStringLiteral("the new version fixes the problem with the printer"),
    QStringLiteral("my sister lives in a small house near the river"),
    QStringLiteral("the children played in the park until it was dark"),
    QStringLiteral("call the doctor and ask about the results of the test"),
    QStringLiteral("the store closes early on sunday evenings"),
    QStringLiteral("he forgot his keys in the car again this morning"),
};
constexpr double kAccuracyPauseSeconds = 0.7;
constexpr int kAccuracyIterations = 5;

struct AccuracySpeech {
    QString file;
    QString reference;
};

double wavSeconds(const QString& path) {
    const WavFileReader file(path);
    return double(file.length()) / file.sampleRate();
}

// Whole sentences, taken in turn, as many as bring the speech with its pauses closest to
// `seconds` (one at least).
AccuracySpeech accuracySpeech(const QTemporaryDir& dir, int seconds) {
    static std::map<QString, double> sentenceSeconds;
    QStringList chosen;
    double total = 0;
    for (qsizetype i = 0;; ++i) {
        const QString& sentence = kAccuracySentences[i % kAccuracySentences.size()];
        if (!sentenceSeconds.contains(sentence)) {
            const QString folder = dir.filePath(QStringLiteral("sentence%1").arg(i));
            QDir().mkpath(folder);
            sentenceSeconds[sentence] =
                wavSeconds(test::synthesizeSpeech(folder, {sentence}, kAccuracyPauseSeconds));
        }
        const double longer = total + sentenceSeconds[sentence];
        if (!chosen.isEmpty() && longer - seconds > seconds - total) {
            break;
        }
        chosen.append(sentence);
        total = longer;
    }
    const QString folder = dir.filePath(QStringLiteral("speech%1").arg(seconds));
    QDir().mkpath(folder);
    return AccuracySpeech{test::synthesizeSpeech(folder, chosen, kAccuracyPauseSeconds),
                          chosen.join(QLatin1Char(' '))};
}

// Word-level edit distance over the reference's words.
double wordErrorRate(const QString& reference, const QString& hypothesis) {
    const QStringList expected = reference.toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QStringList heard =
        hypothesis.toLower().simplified().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    std::vector<qsizetype> row(std::size_t(heard.size() + 1));
    for (qsizetype j = 0; j <= heard.size(); ++j) {
        row[std::size_t(j)] = j;
    }
    for (qsizetype i = 1; i <= expected.size(); ++i) {
        qsizetype diagonal = row[0];
        row[0] = i;
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const qsizetype above = row[std::size_t(j)];
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (expected[i - 1] != heard[j - 1] ? 1 : 0)});
            diagonal = above;
        }
    }
    return expected.isEmpty() ? 0 : double(row.back()) / double(expected.size());
}

struct CommandRun {
    QString text;
    double milliseconds = 0;
};

// The recogniser's own command over the file, with the model the program loads.
CommandRun runCommand(const QString& command, const QString& path) {
    const QDir model(PocketSphinxSpeechEngine::defaultModelDirectory());
    QProcess process;
    QElapsedTimer timer;
    timer.start();
    process.start(command, {QStringLiteral("-infile"), path, QStringLiteral("-hmm"),
                            model.filePath(QStringLiteral("en-us")), QStringLiteral("-lm"),
                            model.filePath(QStringLiteral("en-us.lm.bin")), QStringLiteral("-dict"),
                            model.filePath(QStringLiteral("cmudict-en-us.dict")),
                            QStringLiteral("-logfn"), QProcess::nullDevice()});
    if (!process.waitForFinished(600000) || process.exitCode() != 0) {
        throw std::runtime_error("pocketsphinx_continuous failed");
    }
    const double elapsed = double(timer.nsecsElapsed()) / 1e6;
    return CommandRun{QString::fromUtf8(process.readAllStandardOutput()).simplified(), elapsed};
}

// The program's recogniser with its model loaded but not used yet. A decoder carries its
// noise estimate from one recognition to the next, and the command starts afresh each run: a
// fresh decoder on both sides hears the file from the same start.
class FreshRecogniser {
public:
    // cepstralMeanFile: where the engine keeps the cepstral mean between starts; none: the
    // decoders start from the model's own.
    explicit FreshRecogniser(const QString& cepstralMeanFile = {})
        : engine_(QString(), PocketSphinxDecoderPool::kSpareRelease_ms, cepstralMeanFile) {
        SpeechRecognizerConfiguration configuration;
        configuration.locale = QStringLiteral("en-US");
        // Both decoders of a dictation, loaded and given back untouched, so that no load runs
        // beside the recognition timed.
        const std::array<std::unique_ptr<SpeechRecognizer>, 2> pair = {
            engine_.makeRecognizer(configuration), engine_.makeRecognizer(configuration)};
        for (const std::unique_ptr<SpeechRecognizer>& recognizer : pair) {
            QCoro::Task<void> loaded =
                recognizer->prepareToAnalyze(PcmFormat{PcmSampleFormat::int16, 16000, 1});
            test::spinUntil([&loaded] { return loaded.isReady(); }, std::chrono::minutes(2));
            test::resultOf(loaded);
        }
    }

    // The file through the recogniser as the dictation's final pass asks for it.
    TranscriptionResult recognise(const QString& path) {
        TranscriptionOptions options = recognitionOptions(false);
        options.enableAudioTimeRange = false;
        QCoro::Task<TranscriptionResult> task =
            provider_.transcribeWAV(path, qint64(wavSeconds(path) * 1000), options);
        test::spinUntil([&task] { return task.isReady(); }, std::chrono::minutes(10));
        return test::resultOf(task);
    }

private:
    PocketSphinxSpeechEngine engine_;
    Localizer localizer_{*platform().resources, *platform().defaults, *platform().languages};
    SpeechProvider provider_{engine_, *platform().languages, localizer_};
};

void BM_AccuracyBesideTheCommand(benchmark::State& state) {
    const QString command =
        QStandardPaths::findExecutable(QStringLiteral("pocketsphinx_continuous"));
    if (command.isEmpty()) {
        state.SkipWithError("pocketsphinx_continuous is not installed (scripts/bootstrap)");
        return;
    }
    static QTemporaryDir dir;
    const AccuracySpeech speech = accuracySpeech(dir, int(state.range(0)));
    const QString silence = dir.filePath(QStringLiteral("silence.wav"));
    test::detail::runTool(QStringLiteral("sox"),
                          {QStringLiteral("-n"), QStringLiteral("-r"), QStringLiteral("16000"),
                           QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                           QStringLiteral("16"), silence, QStringLiteral("trim"),
                           QStringLiteral("0"), QStringLiteral("0.1")});
    std::vector<double> programMs;
    std::vector<double> commandMs;
    std::vector<double> commandDecodeMs;
    std::vector<double> ratios;
    std::vector<double> programWer;
    std::vector<double> commandWer;
    for (auto _ : state) {
        FreshRecogniser recogniser;
        QElapsedTimer timer;
        timer.start();
        const TranscriptionResult result = recogniser.recognise(speech.file);
        programMs.push_back(double(timer.nsecsElapsed()) / 1e6);
        programWer.push_back(wordErrorRate(speech.reference, result.text));
        const CommandRun loading = runCommand(command, silence);
        const CommandRun run = runCommand(command, speech.file);
        commandWer.push_back(wordErrorRate(speech.reference, run.text));
        commandMs.push_back(run.milliseconds);
        commandDecodeMs.push_back(std::max(1.0, run.milliseconds - loading.milliseconds));
        ratios.push_back(programMs.back() / commandDecodeMs.back());
        state.SetIterationTime(programMs.back() / 1000);
    }
    state.counters["speech_s"] = wavSeconds(speech.file);
    bench::reportSpread(state, "wer", programWer);
    bench::reportSpread(state, "command_wer", commandWer);
    bench::reportSpread(state, "program_ms", programMs);
    bench::reportSpread(state, "command_ms", commandMs);
    bench::reportSpread(state, "command_decode_ms", commandDecodeMs);
    bench::reportSpread(state, "time_ratio", ratios);
}
BENCHMARK(BM_AccuracyBesideTheCommand)
    ->Arg(5)
    ->Arg(30)
    ->Arg(60)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kAccuracyIterations);

// ---- The first recognition after a start ----

constexpr int kDictationsAfterStart = 3;

void BM_FirstRecognitionAfterStart(benchmark::State& state) {
    static QTemporaryDir dir;
    const QString reference = QStringLiteral("the weather was cold and windy all day");
    QDir().mkpath(dir.filePath(QStringLiteral("dictation")));
    QDir().mkpath(dir.filePath(QStringLiteral("earlier")));
    const QString dictation =
        test::synthesizeSpeech(dir.filePath(QStringLiteral("dictation")), {reference}, 0.7);
    const QString earlier = test::synthesizeSpeech(dir.filePath(QStringLiteral("earlier")),
                                                   kAccuracySentences.mid(8, 3), 0.7);
    const QString meanFile = dir.filePath(QStringLiteral("cache/cepstral-mean"));
    {
        // The run before: the user dictated something else.
        FreshRecogniser before(meanFile);
        before.recognise(earlier);
    }
    std::vector<double> firstWer;
    std::vector<double> laterWer;
    std::vector<double> firstWerModelMean;
    for (auto _ : state) {
        {
            FreshRecogniser fromTheModel;
            firstWerModelMean.push_back(
                wordErrorRate(reference, fromTheModel.recognise(dictation).text));
        }
        FreshRecogniser started(meanFile);
        QElapsedTimer timer;
        timer.start();
        for (int i = 0; i < kDictationsAfterStart; ++i) {
            const double wer = wordErrorRate(reference, started.recognise(dictation).text);
            (i == 0 ? firstWer : laterWer).push_back(wer);
        }
        state.SetIterationTime(double(timer.nsecsElapsed()) / 1e9);
    }
    bench::reportSpread(state, "first_wer", firstWer);
    bench::reportSpread(state, "later_wer", laterWer);
    bench::reportSpread(state, "first_wer_model_mean", firstWerModelMean);
}
BENCHMARK(BM_FirstRecognitionAfterStart)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(kAccuracyIterations);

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
