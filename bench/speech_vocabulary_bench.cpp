// The user's terms in the recogniser: sentences spoken by espeak-ng that hold 20 developer
// terms (ten in the model's dictionary, ten not), recognised by the program's recogniser
// without a vocabulary and with those terms as its vocabulary. Reports the share of terms
// recognised and the word error rate of ordinary sentences without terms, each the median
// over four voices with the lowest and highest beside it, and the real-time factor of the
// recognition. What giving the decoder the terms costs, once per decoder, and loading a decoder
// with and without them, are reported too.
#include "platform/linux/espeak_pronouncer.h"
#include "platform/linux/pocket_sphinx_decoder_pool.h"
#include "platform/linux/pocket_sphinx_recognizer.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"
#include "platform/linux/vocabulary_decoder_terms.h"
#include "platform/support/wav_file_reader.h"
#include "sample_statistics.h"
#include "support/event_loop_spin.h"
#include "support/synthesized_speech.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <iostream>
#include <memory>

namespace pemroy {
namespace {

// The term must come out of wordsOf() as one word, because BM_Recognition looks for it in that
// list. A term with a space or a dot, such as "Node.js", would be split in two there and never be
// found.
struct TermSentence {
    QString term;
    // Set by hand and not checked against the model's dictionary here. It decides which of the two
    // shares a recognised term counts towards.
    bool inDictionary;
    QString sentence;
};

// Keep as many terms in the dictionary as out of it: BM_Recognition divides both shares by half
// the list's size. The position in the list is also the index of the recording made from the
// entry.
const QList<TermSentence> kTermSentences = {
    {QStringLiteral("Docker"), true,
     QStringLiteral("We build the image with Docker before every release.")},
    {QStringLiteral("Python"), true,
     QStringLiteral("She wrote the import script in Python last night.")},
    {QStringLiteral("JavaScript"), true,
     QStringLiteral("The page loads a lot of JavaScript on start.")},
    {QStringLiteral("GitHub"), true, QStringLiteral("Please open a pull request on GitHub today.")},
    {QStringLiteral("Linux"), true,
     QStringLiteral("Our servers all run Linux in the data center.")},
    {QStringLiteral("Kafka"), true,
     QStringLiteral("The events go through Kafka to the billing team.")},
    {QStringLiteral("Jenkins"), true, QStringLiteral("The nightly build failed again on Jenkins.")},
    {QStringLiteral("Ubuntu"), true, QStringLiteral("I installed Ubuntu on the new laptop.")},
    {QStringLiteral("Angular"), true, QStringLiteral("The old front end was written in Angular.")},
    {QStringLiteral("Lambda"), true, QStringLiteral("The resize job runs as a Lambda function.")},
    {QStringLiteral("Kubernetes"), false,
     QStringLiteral("We deploy every service on Kubernetes now.")},
    {QStringLiteral("PostgreSQL"), false,
     QStringLiteral("The orders are stored in PostgreSQL tables.")},
    {QStringLiteral("TypeScript"), false,
     QStringLiteral("The new client is written in TypeScript.")},
    {QStringLiteral("GraphQL"), false,
     QStringLiteral("The mobile app talks to a GraphQL endpoint.")},
    {QStringLiteral("Nginx"), false,
     QStringLiteral("Put Nginx in front of the application server.")},
    {QStringLiteral("Redis"), false,
     QStringLiteral("Session data is cached in Redis for an hour.")},
    {QStringLiteral("Django"), false, QStringLiteral("The admin pages come from Django itself.")},
    {QStringLiteral("Terraform"), false,
     QStringLiteral("The network is described in Terraform files.")},
    {QStringLiteral("Webpack"), false,
     QStringLiteral("The bundle is made by Webpack in production.")},
    {QStringLiteral("MongoDB"), false, QStringLiteral("The logs were kept in MongoDB for a year.")},
};

// Numbers are written as words, since the error count compares word by word and "7" would not
// equal "seven".
const QStringList kPlainSentences = {
    QStringLiteral("The weather was warm and the children played outside all afternoon."),
    QStringLiteral("Please call me back when you have finished reading the report."),
    QStringLiteral("We are going to meet at the station at half past seven."),
    QStringLiteral("The committee will announce its decision early next month."),
    QStringLiteral("He bought fresh bread and a bottle of milk on the way home."),
    QStringLiteral("Most of the people in the room agreed with the proposal."),
    QStringLiteral("The river flooded the fields after three days of heavy rain."),
    QStringLiteral("I think we should take the train instead of driving there."),
    QStringLiteral("Her brother works as a doctor in a small hospital downtown."),
    QStringLiteral("They painted the kitchen a light shade of green last summer."),
};

// espeak-ng voices and speeds (words a minute): the spread of each figure is over these.
struct Voice {
    QString name;
    int wordsPerMinute;
};
// The first two entries share a name and differ only in speed, so a voice is identified by its
// index, in the file names as in the lists of recordings.
const QList<Voice> kVoices = {{QStringLiteral("en-us"), 175},
                              {QStringLiteral("en-us"), 145},
                              {QStringLiteral("en-us+m3"), 165},
                              {QStringLiteral("en-us+f3"), 160}};

struct Recordings {
    // Owns the files that both lists point to, so the paths hold only while this object lives.
    QTemporaryDir dir;
    // Per voice, the WAV files of the term sentences and of the plain ones, in list order.
    QList<QStringList> terms;
    QList<QStringList> plain;
};

// Makes one recording in two steps, espeak-ng's own WAV and then a converted copy, and returns the
// path of the copy. Both file names are built from `name`, so it must be different for each
// recording or a later one would overwrite an earlier one.
QString speak(const QTemporaryDir& dir, const Voice& voice, const QString& text,
              const QString& name) {
    const QString spoken = dir.filePath(name + QStringLiteral("_spoken.wav"));
    const QString output = dir.filePath(name + QStringLiteral(".wav"));
    test::detail::runTool(QStringLiteral("espeak-ng"),
                          {QStringLiteral("-v"), voice.name, QStringLiteral("-s"),
                           QString::number(voice.wordsPerMinute), QStringLiteral("-w"), spoken,
                           text});
    // Converts to 16 kHz, mono, 16 bit, since espeak-ng writes at a rate of its own and
    // recognise() passes on what it reads from the file without converting it.
    test::detail::runTool(QStringLiteral("sox"),
                          {spoken, QStringLiteral("-r"), QStringLiteral("16000"),
                           QStringLiteral("-c"), QStringLiteral("1"), QStringLiteral("-b"),
                           QStringLiteral("16"), output});
    return output;
}

// The first call synthesises everything and later calls return the same object, so the runs with
// and without a vocabulary hear identical audio.
const Recordings& recordings() {
    static Recordings* made = [] {
        auto* recordings = new Recordings;
        for (qsizetype v = 0; v < kVoices.size(); ++v) {
            QStringList terms;
            for (qsizetype i = 0; i < kTermSentences.size(); ++i) {
                // The name joins voice and sentence index: GitHub in the first voice is term_0_3,
                // which gives term_0_3_spoken.wav and term_0_3.wav.
                terms.append(speak(recordings->dir, kVoices[v], kTermSentences[i].sentence,
                                   QStringLiteral("term_%1_%2").arg(v).arg(i)));
            }
            QStringList plain;
            for (qsizetype i = 0; i < kPlainSentences.size(); ++i) {
                plain.append(speak(recordings->dir, kVoices[v], kPlainSentences[i],
                                   QStringLiteral("plain_%1_%2").arg(v).arg(i)));
            }
            recordings->terms.append(terms);
            recordings->plain.append(plain);
        }
        return recordings;
    }();
    return *made;
}

QStringList termsOfTheBench() {
    QStringList terms;
    for (const TermSentence& sentence : kTermSentences) {
        terms.append(sentence.term);
    }
    return terms;
}

// Lower case, punctuation dropped, split into words.
QStringList wordsOf(const QString& text) {
    // Matched after lower-casing, so capitals need no place in the set. Each dropped character
    // becomes a space and thus separates words, while an apostrophe stays, which keeps "don't"
    // whole.
    static const QRegularExpression notWord(QStringLiteral("[^a-z0-9' ]"));
    return text.toLower().replace(notWord, QStringLiteral(" ")).split(u' ', Qt::SkipEmptyParts);
}

// Word-level edit distance.
int wordErrors(const QStringList& reference, const QStringList& heard) {
    // One row of the edit distance table is enough: after round i, row[j] is the distance between
    // the first i reference words and the first j heard words.
    std::vector<int> row(std::size_t(heard.size()) + 1);
    for (std::size_t j = 0; j < row.size(); ++j) {
        // Against no reference words at all, each of the j heard words is an extra one.
        row[j] = int(j);
    }
    for (qsizetype i = 1; i <= reference.size(); ++i) {
        // Keeps the previous round's value at j - 1, which the single row is about to overwrite.
        int diagonal = row[0];
        row[0] = int(i);
        for (qsizetype j = 1; j <= heard.size(); ++j) {
            const int above = row[std::size_t(j)];
            // The cheapest of a reference word left out, an extra word heard, and a match or a
            // substitution. For "call me back" heard as "call back" the row goes from 0 1 2 to 1 0
            // 1, then 2 1 1, then 3 2 1: one error.
            row[std::size_t(j)] = std::min({above + 1, row[std::size_t(j - 1)] + 1,
                                            diagonal + (reference[i - 1] == heard[j - 1] ? 0 : 1)});
            diagonal = above;
        }
    }
    // With nothing heard the row has a single cell, which ends at the number of reference words.
    // Extra words count too, so the result can be larger than that number.
    return row.back();
}

// Runs the event loop until the task is ready, as the benchmarks are ordinary functions that
// cannot co_await. A task still unfinished after five minutes throws.
template <typename T> T awaited(QCoro::Task<T> task) {
    if (!test::spinUntil([&task] { return task.isReady(); }, std::chrono::minutes(5))) {
        throw std::runtime_error("the recogniser did not finish");
    }
    return test::resultOf(task);
}

// The text of one file through the program's recogniser, as a recording's whole pass feeds it.
QString recognise(const std::shared_ptr<PocketSphinxDecoderPool>& pool, const QString& path) {
    // Each file gets a recogniser of its own, while the pool, and with it the loaded decoders, is
    // shared between files.
    PocketSphinxRecognizer recognizer(
        *pool, SpeechRecognizerConfiguration{.locale = QStringLiteral("en-US")});
    awaited(recognizer.prepareToAnalyze(PocketSphinxRecognizer::decoderFormat()));
    awaited(recognizer.start());
    WavFileReader file(path);
    // The pieces follow each other without waiting for the time they would take to speak, so
    // recognition can run faster than real time. The loop ends only because each read moves the
    // frame position on.
    while (file.framePosition() < file.length()) {
        recognizer.appendInput(file.read(4096));
    }
    recognizer.endInput();
    awaited(recognizer.finalizeAndFinishThroughEndOfInput());
    QString text;
    while (const std::optional<SpeechRecognitionResult> result = awaited(recognizer.nextResult())) {
        // Results that are not final are skipped, or the words they share with the final ones
        // would be counted twice.
        if (result->isFinal) {
            text += result->text.plainText();
        }
    }
    return text;
}

double audioSeconds(const QStringList& paths) {
    double seconds = 0;
    for (const QString& path : paths) {
        // Length in frames over frames per second: 40000 frames at 16000 are 2.5 seconds.
        const WavFileReader file(path);
        seconds += double(file.length()) / file.sampleRate();
    }
    return seconds;
}

// Gives the pool the terms and waits until they are made.
void withTerms(PocketSphinxDecoderPool& pool, const QStringList& vocabulary) {
    // An empty list is neither set nor waited for, which leaves a new pool as it was made.
    if (!vocabulary.isEmpty()) {
        pool.setVocabulary(vocabulary);
        // setVocabulary() returns before the terms are ready, so this polls for them. The
        // comparison covers the whole list, order included.
        test::spinUntil([&] { return pool.vocabulary()->terms() == vocabulary; },
                        std::chrono::minutes(2));
    }
}

// The pool of the program's engine, with the bench's terms as its vocabulary or none.
std::shared_ptr<PocketSphinxDecoderPool> poolWith(const QStringList& vocabulary) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool =
        PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory());
    // Must come before prepare(), so that the decoders are loaded with the terms already there.
    withTerms(*pool, vocabulary);
    // Loaded (with the terms) before the clock runs, as in a program that has started.
    pool->prepare();
    // prepare() does not wait for the loading. Without this wait the first recognitions would also
    // be charged for it.
    test::spinUntil(
        [&] { return pool->idleDecoders() == PocketSphinxDecoderPool::kDictationDecoders; },
        std::chrono::minutes(2));
    return pool;
}

// The argument chooses between no vocabulary (0) and the bench's terms (1). Each voice adds one
// sample to every list, and the spread is taken over those samples.
void BM_Recognition(benchmark::State& state) {
    const bool withVocabulary = state.range(0) != 0;
    // Fetched ahead of the measured loop, so the speech synthesis is not part of the benchmark's
    // time.
    const Recordings& files = recordings();
    const std::shared_ptr<PocketSphinxDecoderPool> pool =
        poolWith(withVocabulary ? termsOfTheBench() : QStringList());
    std::vector<double> termShares;
    std::vector<double> inDictionaryShares;
    std::vector<double> missingShares;
    std::vector<double> plainWers;
    double recognitionSeconds = 0;
    double spokenSeconds = 0;
    for (auto _ : state) {
        for (qsizetype v = 0; v < kVoices.size(); ++v) {
            QElapsedTimer timer;
            timer.start();
            int heard = 0;
            int heardInDictionary = 0;
            for (qsizetype i = 0; i < kTermSentences.size(); ++i) {
                // Only the exact word counts, whatever its case: "Docker" is found in "with docker
                // before", but not in "with dockers before".
                const bool found = wordsOf(recognise(pool, files.terms[v][i]))
                                       .contains(kTermSentences[i].term.toLower());
                heard += found ? 1 : 0;
                // && binds tighter than ?:, so this adds one only when the term was both heard and
                // in the dictionary.
                heardInDictionary += found && kTermSentences[i].inDictionary ? 1 : 0;
            }
            int errors = 0;
            int referenceWords = 0;
            for (qsizetype i = 0; i < kPlainSentences.size(); ++i) {
                // The reference goes through the same splitting as the recognised text, so
                // capitals and full stops are no errors.
                const QStringList reference = wordsOf(kPlainSentences[i]);
                errors += wordErrors(reference, wordsOf(recognise(pool, files.plain[v][i])));
                referenceWords += int(reference.size());
            }
            // Read before audioSeconds() opens the files again, which keeps that work out of the
            // recognition time.
            recognitionSeconds += double(timer.nsecsElapsed()) / 1e9;
            spokenSeconds += audioSeconds(files.terms[v]) + audioSeconds(files.plain[v]);
            // The number of terms in each group. With 15 of 20 heard, 9 of them in the dictionary,
            // the shares are 0.75 overall, 0.9 in the dictionary and 0.6 out of it.
            const double half = double(kTermSentences.size()) / 2;
            termShares.push_back(double(heard) / double(kTermSentences.size()));
            inDictionaryShares.push_back(double(heardInDictionary) / half);
            missingShares.push_back(double(heard - heardInDictionary) / half);
            // Errors and words are summed over all sentences before dividing, so a long sentence
            // weighs more than a short one.
            plainWers.push_back(double(errors) / double(referenceWords));
        }
    }
    bench::reportSpread(state, "terms_share", termShares);
    bench::reportSpread(state, "terms_in_dictionary_share", inDictionaryShares);
    bench::reportSpread(state, "terms_missing_share", missingShares);
    bench::reportSpread(state, "plain_wer", plainWers);
    // Taken over all voices together: 30 seconds of work for 120 seconds of speech give 0.25, and
    // below 1 is faster than the speech.
    state.counters["real_time_factor"] = recognitionSeconds / spokenSeconds;
}
// One iteration already recognises 30 sentences in four voices, 120 files. The spread comes from
// the voices, not from repeats.
BENCHMARK(BM_Recognition)
    ->ArgName("vocabulary")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

// Making the decoder's terms from the 20 (dictionary look-ups, one run of espeak-ng) and giving
// them to a decoder (it reads its dictionary again), in milliseconds.
void BM_GivingADecoderTheTerms(benchmark::State& state) {
    const std::shared_ptr<PocketSphinxDecoderPool> pool =
        PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory());
    // Held to the end of the function, because the raw decoder pointer below comes from it.
    const std::shared_ptr<PocketSphinxDecoderPool::Lease> lease = pool->lease();
    ps_decoder_s* const decoder = &lease->decoder();
    // An empty set of terms, applied after each iteration to take the bench's terms out of the
    // decoder again.
    const VocabularyDecoderTerms none =
        VocabularyDecoderTerms::make({}, pool->dictionaryPath(), EspeakPronouncer());
    std::vector<double> making;
    std::vector<double> giving;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        const VocabularyDecoderTerms terms = VocabularyDecoderTerms::make(
            termsOfTheBench(), pool->dictionaryPath(), EspeakPronouncer());
        making.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Restarted after the first figure is stored, so making and applying are timed apart.
        timer.restart();
        terms.applyTo(decoder, pool->decoderDictionaryPath());
        giving.push_back(double(timer.nsecsElapsed()) / 1e6);
        // Each iteration has to start from a decoder without the terms. Putting it back is paused
        // out of the benchmark's own time, and neither list includes it.
        state.PauseTiming();
        none.applyTo(decoder, pool->decoderDictionaryPath());
        state.ResumeTiming();
    }
    bench::reportSpread(state, "make_ms", making);
    bench::reportSpread(state, "apply_ms", giving);
}
BENCHMARK(BM_GivingADecoderTheTerms)->Unit(benchmark::kMillisecond)->Iterations(5);

// A decoder loaded where none is idle (the second one of a dictation after the idle time gave
// it back, loaded at the press), without and with the terms, in milliseconds.
void BM_LoadingADecoder(benchmark::State& state) {
    const QStringList vocabulary = state.range(0) != 0 ? termsOfTheBench() : QStringList();
    std::vector<double> loading;
    for (auto _ : state) {
        // A new pool in every iteration, so that no decoder left from the one before can be handed
        // out.
        const std::shared_ptr<PocketSphinxDecoderPool> pool =
            PocketSphinxDecoderPool::make(PocketSphinxSpeechEngine::defaultModelDirectory());
        // Waits for the terms before the clock starts, so making them is not counted in load_ms.
        withTerms(*pool, vocabulary);
        QElapsedTimer timer;
        timer.start();
        // The lease is a temporary that ends with this statement, so letting go of it falls within
        // the measured time as well.
        pool->lease()->decoder();
        loading.push_back(double(timer.nsecsElapsed()) / 1e6);
    }
    bench::reportSpread(state, "load_ms", loading);
}
BENCHMARK(BM_LoadingADecoder)
    ->ArgName("vocabulary")
    ->Arg(0)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    // Must exist before the benchmarks run, since they wait on its event loop.
    QCoreApplication app(argc, argv);
    // Checked ahead of the benchmark flags, so without the model even listing the benchmarks ends
    // with exit code 1.
    if (!pemroy::PocketSphinxSpeechEngine().isModelPresent()) {
        std::cerr << "speech_vocabulary_bench: the pocketsphinx-en-us model is not installed\n";
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
