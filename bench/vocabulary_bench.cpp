// How long the vocabulary work of one recording start (reading the stored document included)
// and of one file exchange takes on a vocabulary at its size limits (100 lists of 100 terms,
// 1000 rules), and how long reading a file far beyond them takes: a file is refused or cut
// only after it has been read, so its size is the user's to choose.
#include "core/dictation/recording_preflight.h"
#include "core/storage/settings_store.h"
#include "core/vocabulary/vocabulary_composer.h"
#include "core/vocabulary/vocabulary_document.h"
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_sync_codec.h"
#include "largest_vocabulary.h"
#include "platform/language/mecab_natural_language.h"
#include "sim_benchmark_main.h"
#include "support/sim_backends.h"

#include <QCoreApplication>
#include <QJsonDocument>

#include <benchmark/benchmark.h>

#include <optional>

namespace pemroy {
namespace {

VocabularyDocument fullDocument() {
    return largestVocabulary(QStringLiteral("org.example.app0"),
                             QStringLiteral("org.example.app1"));
}

void BM_ValidateFullDocument(benchmark::State& state) {
    const VocabularyDocument document = fullDocument();
    for (auto _ : state) {
        benchmark::DoNotOptimize(VocabularyDocumentValidator::validate(document));
    }
}
BENCHMARK(BM_ValidateFullDocument)->Unit(benchmark::kMillisecond);

void BM_RecordingStartVocabulary(benchmark::State& state) {
    const VocabularyDocument document = fullDocument();
    for (auto _ : state) {
        benchmark::DoNotOptimize(approvedCorrectionRules(document, QStringLiteral("general"),
                                                         QStringLiteral("org.example.app1"),
                                                         QStringLiteral("en-US")));
        benchmark::DoNotOptimize(VocabularyComposer::compose(document.appVocabularies.at(1).terms,
                                                             document.globalVocabulary));
    }
}
BENCHMARK(BM_RecordingStartVocabulary)->Unit(benchmark::kMicrosecond);

// Everything a press builds from the stored document before the live session opens, over the
// real morphological analyser: the phonetic forms of the terms are the part that grows with
// the vocabulary.
void BM_BuildRecordingContext(benchmark::State& state) {
    const MecabNaturalLanguage naturalLanguage;
    const auto language =
        state.range(0) == 0 ? SpeechRecognitionLocale::english : SpeechRecognitionLocale::japanese;
    const RecordingPreflight::ContextInputs inputs{
        .language = language,
        .targetApplication =
            RunningApplication{1, QStringLiteral("org.example.app1"), QStringLiteral("Example")},
        .vocabulary = fullDocument(),
    };
    for (auto _ : state) {
        benchmark::DoNotOptimize(RecordingPreflight::buildContext(inputs, naturalLanguage));
    }
}
BENCHMARK(BM_BuildRecordingContext)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// What a press pays to read the stored document: a store that has not read it yet decodes and
// validates it (every press did so before the store kept the decoded document), a store that
// has read it compares the stored bytes with those it decoded.
void BM_ReadStoredDocument(benchmark::State& state, bool freshStore) {
    ApplicationEvents events;
    UserDefaults defaults(QString{});
    SettingsStore(defaults, events).replaceVocabularyDocument(fullDocument());
    std::optional<SettingsStore> store;
    store.emplace(defaults, events);
    for (auto _ : state) {
        if (freshStore) {
            state.PauseTiming();
            store.emplace(defaults, events);
            state.ResumeTiming();
        }
        benchmark::DoNotOptimize(store->vocabularyDocument());
    }
}
BENCHMARK_CAPTURE(BM_ReadStoredDocument, FirstRead, true)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ReadStoredDocument, LaterRead, false)->Unit(benchmark::kMillisecond);

void BM_ExportAndImportFile(benchmark::State& state) {
    const VocabularyDocument document = fullDocument();
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            VocabularySyncCodec::decode(VocabularySyncCodec::encode(document)));
    }
}
BENCHMARK(BM_ExportAndImportFile)->Unit(benchmark::kMillisecond);

// A file in the exported form that holds only global terms.
QByteArray fileWithGlobalTerms(const QStringList& terms) {
    VocabularyDocument document;
    document.documentId = QUuid::createUuid();
    document.updatedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC);
    document.globalVocabulary = terms;
    return QJsonDocument(toJson(document, JsonDateForm::secondsSince1970))
        .toJson(QJsonDocument::Compact);
}

void decodeFile(benchmark::State& state, const QByteArray& file) {
    for (auto _ : state) {
        benchmark::DoNotOptimize(VocabularySyncCodec::decode(file));
    }
    state.SetBytesProcessed(state.iterations() * file.size());
    state.counters["file_MB"] = static_cast<double>(file.size()) / 1e6;
}

// 15 bytes a term: 420,000 distinct terms make a file of 6.3 MB, ten times as many 63 MB.
void BM_ImportFileWithManyTerms(benchmark::State& state) {
    QStringList terms;
    for (qsizetype i = 0; i < state.range(0); ++i) {
        terms.append(QStringLiteral("term %1").arg(i, 7, 10, QLatin1Char('0')));
    }
    decodeFile(state, fileWithGlobalTerms(terms));
}
// Two seconds a case, so that the first pass, which also faults in the process's fresh memory,
// does not stand for the others.
BENCHMARK(BM_ImportFileWithManyTerms)
    ->Arg(420'000)
    ->Arg(4'200'000)
    ->MinTime(2)
    ->Unit(benchmark::kMillisecond);

// One term of 50 million characters, dropped for its length.
void BM_ImportFileWithOneHugeTerm(benchmark::State& state) {
    decodeFile(state, fileWithGlobalTerms({QString(state.range(0), QLatin1Char('x'))}));
}
BENCHMARK(BM_ImportFileWithOneHugeTerm)->Arg(50'000'000)->MinTime(2)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOnSimulatedPlatform(argc, argv);
}
