// The Vocabulary tab at the sizes users reach: a keystroke in the term table until its save
// has returned (a realistic vocabulary and the largest one the settings take, each written to
// a real settings file), the correction candidates refreshed over a history of 100,000
// dictations with 10,000 corrected, and a scope of 1,100 rows loaded into the drawn table.
#include "core/history/history_suggestion_providing.h"
#include "core/settings/vocabulary_settings.h"
#include "core/storage/database.h"
#include "core/storage/settings_store.h"
#include "history_file_writer.h"
#include "largest_vocabulary.h"
#include "offscreen_benchmark_main.h"
#include "sample_statistics.h"
#include "ui/settings/settings_vocabulary_pane.h"
#include "ui/settings/vocabulary_term_table_model.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace pemroy {
namespace {

// Stands in for the suggestion engine that VocabularySettings has to be given: it reports itself
// available and completes with an empty list, so no candidate in these benchmarks comes from an
// engine.
class NoSuggestions : public HistorySuggestionProviding {
public:
    bool isAvailable(const QString&) const override { return true; }
    QCoro::Task<QList<HistorySuggestionCandidate>> suggest(HistorySuggestionRequest,
                                                           QList<LabeledTranscriptionExample>,
                                                           CancellationToken) override {
        // The co_return also makes the function a coroutine; the task ends without ever waiting.
        co_return {};
    }
};

// 100 global terms, 20 application lists of 30 terms and 200 rules, 40 of them global.
VocabularyDocument realisticVocabulary() {
    VocabularyDocument document;
    document.documentId = QUuid::createUuid();
    document.updatedAt = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000, Qt::UTC);
    document.globalVocabulary = numberedTerms(QStringLiteral("global"), 100);
    for (int list = 0; list < 20; ++list) {
        const QString bundle = QStringLiteral("org.example.app%1").arg(list);
        document.appVocabularies.append({bundle, bundle, numberedTerms(bundle, 30)});
    }
    for (int rule = 0; rule < 200; ++rule) {
        // Every fifth rule has no application, which gives 200 / 5 = 40 global rules. The others
        // go by rule % 20: rule 23 belongs to app3, which gets ten in all (3, 23, up to 183),
        // while app0, app5, app10 and app15 get none, since their numbers are multiples of five.
        document.approvedCorrectionRules.append(
            {QUuid::createUuid(), QStringLiteral("phrase %1").arg(rule),
             QStringLiteral("Replacement%1").arg(rule), QString(),
             rule % 5 == 0
                 ? std::nullopt
                 : std::optional<QString>(QStringLiteral("org.example.app%1").arg(rule % 20)),
             QString(), document.updatedAt});
    }
    return document;
}

// The vocabulary settings over a settings file of their own and an empty history.
class SettingsFixture {
public:
    // With no historyPath the database lives in the fixture's own folder; the candidate benchmark
    // passes the path of a history it has filled beforehand.
    explicit SettingsFixture(const VocabularyDocument& document, const QString& historyPath = {})
        : defaults_(dir_.filePath(QStringLiteral("settings.ini"))), store_(defaults_, events_),
          database_(historyPath.isEmpty() ? dir_.filePath(QStringLiteral("history.sqlite"))
                                          : historyPath),
          localizer_(*platform().resources, defaults_, *platform().languages) {
        // The document goes into the store before the settings are built over it, so they start
        // out with this vocabulary.
        store_.replaceVocabularyDocument(document);
        settings = std::make_unique<VocabularySettings>(store_, database_, suggestions_,
                                                        applications_, localizer_);
    }

private:
    // Members are built in the order they are declared: the folder must exist before the settings
    // file and database that take their paths from it, and it is removed only after both are gone.
    QTemporaryDir dir_;
    UserDefaults defaults_;
    ApplicationEvents events_;
    SettingsStore store_;
    Database database_;
    NoSuggestions suggestions_;
    VocabularyApplicationReader applications_{{}};
    Localizer localizer_;

public:
    // Declared last so that it is destroyed first, before the store, database and localizer it was
    // built with.
    std::unique_ptr<VocabularySettings> settings;
};

// Per-keystroke times, and their 95th percentile as a counter.
void keystrokes(benchmark::State& state, VocabularySettings& settings, int row) {
    std::vector<double> times_ms;
    const QString base = settings.termAt(row);
    int n = 0;
    for (auto _ : state) {
        // One digit is added to the original term, not to the last typed one, so the length stays
        // the same while neighbouring keystrokes differ: passes 0, 1 and 10 type base plus 0, 1
        // and 0. No pass sets the value that is already there.
        const QString typed = base + QString::number(n++ % 10);
        // The library reports a time averaged over the passes; a percentile needs each pass
        // measured by itself.
        QElapsedTimer timer;
        timer.start();
        settings.setTermAt(row, typed);
        times_ms.push_back(static_cast<double>(timer.nsecsElapsed()) / 1e6);
    }
    // Checked after the loop to keep it out of the timing; a refused save must not be reported as
    // a keystroke time.
    if (settings.termEntriesErrorMessage()) {
        state.SkipWithError("the keystroke was not saved");
    }
    state.counters["p95_ms"] = bench::percentile(times_ms, 0.95);
}

void BM_KeystrokeSavedRealisticVocabulary(benchmark::State& state) {
    SettingsFixture fixture(realisticVocabulary());
    // Has to come before keystrokes(), which is given only a row number and reads its term from
    // the selected scope.
    fixture.settings->setSelectedVocabularyScope(
        VocabularyScope::app(QStringLiteral("org.example.app3")));
    keystrokes(state, *fixture.settings, 3);
}
BENCHMARK(BM_KeystrokeSavedRealisticVocabulary)->Unit(benchmark::kMillisecond);

void BM_KeystrokeSavedLargestVocabulary(benchmark::State& state) {
    SettingsFixture fixture(
        largestVocabulary(QStringLiteral("org.example.app0"), QStringLiteral("org.example.app1")));
    // No scope is selected here, so row 700 is counted in the scope the settings start with.
    keystrokes(state, *fixture.settings, 700);
}
BENCHMARK(BM_KeystrokeSavedLargestVocabulary)->Unit(benchmark::kMillisecond);

// 100,000 dictations of about 200 characters, one in ten corrected: 50 recurring corrections
// over 5 applications, each word corrected the same way again and again.
QString historyWithCorrections(const QString& path) {
    {
        // The writer lives in a block of its own, so it is gone before the path is returned and
        // the fixture opens the same file.
        bench::HistoryFileWriter writer(
            path, "INSERT INTO sessions (id, created_at, duration_ms, raw_text, "
                  "processed_text, target_app_bundle_id, status, corrected_text, "
                  "profile_key, stt_locale, label_source, labeled_at) "
                  "VALUES (?, ?, 4000, ?, ?, ?, 'completed', ?, 'general', 'en-US', ?, ?);");
        sqlite3_stmt* insert = writer.statement();
        // The sentence is 85 characters long; twice that, cut to 160, leaves room for the number
        // and the misheard word.
        const QString sentence = QStringLiteral("we reviewed the deployment of the service and "
                                                "agreed to ship the release after lunch ")
                                     .repeated(2)
                                     .left(160);
        const QDateTime first(QDate(2023, 1, 1), QTime(0, 0), QTimeZone::utc());
        for (int n = 0; n < 100'000; ++n) {
            const bool labelled = n % 10 == 0;
            // Ten neighbouring rows share a word and the first of them is corrected: row 120 turns
            // kubanetes12 into Kubernetes12 in App2, rows 121 to 129 stay uncorrected. The 10,000
            // corrections thus fall on 50 words, 200 each, and as the application follows from the
            // word, a word never appears under two applications.
            const int word = (n / 10) % 50;
            const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
            const QByteArray created = first.addSecs(60LL * n).toString(Qt::ISODate).toUtf8();
            const QString said =
                QStringLiteral("%1 %2 kubanetes%3 now").arg(n).arg(sentence).arg(word);
            const QByteArray text = said.toUtf8();
            const QByteArray fixed =
                QStringLiteral("%1 %2 Kubernetes%3 now").arg(n).arg(sentence).arg(word).toUtf8();
            const QByteArray app = QStringLiteral("org.example.App%1").arg(word % 5).toUtf8();
            // SQLITE_TRANSIENT makes SQLite take its own copy, needed because these byte arrays
            // end with the pass while the statement lives on. The literal bound to parameter 7 can
            // be SQLITE_STATIC.
            sqlite3_bind_text(insert, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 2, created.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 3, text.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 4, text.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(insert, 5, app.constData(), -1, SQLITE_TRANSIENT);
            if (labelled) {
                sqlite3_bind_text(insert, 6, fixed.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 7, "user_correction", -1, SQLITE_STATIC);
                sqlite3_bind_text(insert, 8, created.constData(), -1, SQLITE_TRANSIENT);
            } else {
                // Bound values survive a reset of the statement, so the nulls are set explicitly;
                // otherwise row 121 could carry the correction of row 120.
                sqlite3_bind_null(insert, 6);
                sqlite3_bind_null(insert, 7);
                sqlite3_bind_null(insert, 8);
            }
            writer.insertRow();
        }
    }
    return path;
}

void BM_CandidateRefresh100000Dictations(benchmark::State& state) {
    QTemporaryDir dir;
    // The history is written in full while the arguments are evaluated, before the fixture opens
    // it and outside the timed loop.
    SettingsFixture fixture(realisticVocabulary(),
                            historyWithCorrections(dir.filePath(QStringLiteral("history.sqlite"))));
    for (auto _ : state) {
        fixture.settings->refreshCorrectionCandidates();
    }
    // One candidate is expected for each of the 50 recurring corrections; any other count means
    // the refresh did different work from what is being measured.
    if (fixture.settings->correctionCandidates().size() != 50) {
        state.SkipWithError("unexpected candidates");
    }
}
BENCHMARK(BM_CandidateRefresh100000Dictations)->Unit(benchmark::kMillisecond);

// 100 terms and 1,000 rules in one application's list, switched to from the global list and
// drawn.
void BM_ScopeOf1100RowsLoadedIntoTheTable(benchmark::State& state) {
    const QString bundle = QStringLiteral("org.example.big");
    VocabularyDocument document = largestVocabulary(bundle, bundle);
    // Moves all the rules to the one application, so its scope shows 100 terms and 1,000 rules,
    // the 1,100 rows checked below.
    for (ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        rule.targetAppBundleId = bundle;
    }
    SettingsFixture fixture(document);
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    SettingsVocabularyPane pane(*fixture.settings, localizer);
    pane.resize(620, 720);
    pane.show();
    // Handles the events caused by showing the pane now, so that the first pass does not pay for
    // them.
    QApplication::processEvents();
    for (auto _ : state) {
        fixture.settings->setSelectedVocabularyScope(VocabularyScope::app(bundle));
        // repaint() draws before it returns, whereas update() would only schedule the drawing and
        // leave it out of the measured time.
        pane.termTable().viewport()->repaint();
        state.PauseTiming();
        if (pane.termModel().rowCount() != 1100) {
            state.SkipWithError("the scope did not load");
        }
        // Back to the global list while the clock is stopped, so that the next pass switches scope
        // again; the events this leaves are handled before timing resumes.
        fixture.settings->setSelectedVocabularyScope(VocabularyScope::global());
        QApplication::processEvents();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_ScopeOf1100RowsLoadedIntoTheTable)->Unit(benchmark::kMillisecond);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOffscreenOnSimulatedPlatform(argc, argv);
}
