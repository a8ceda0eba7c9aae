// The history at 100,000 dictations: the browser's pages and count, pruning, the learning
// reads, one save, and the browser drawn offscreen. The same queries through the sqlite3
// shell on the same file ("Shell" benchmarks, the CPU time the shell reports per statement)
// give the floor that SQLite itself sets.
#include "core/history/application_names.h"
#include "core/history/history_row_formatter.h"
#include "core/history/history_view_model.h"
#include "core/localization/localizer.h"
#include "core/storage/database.h"
#include "history_file_writer.h"
#include "offscreen_benchmark_main.h"
#include "sqlite_shell.h"
#include "support/sim_backends.h"
#include "ui/history/history_list_view.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QTimeZone>
#include <QUuid>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace pemroy {
namespace {

// Times the history store against one shared SQLite file. The first benchmark to ask for fixture()
// has the file written before its timed loop begins; those after it reuse the same file and the
// same open Database. The in-process benchmarks call Database directly or through the history
// list, while the shell ones hand SQL for the same path to shellBenchmark and report the times it
// gets back. Rows that BM_OneSave adds stay in the file, so benchmarks run after it see a slightly
// longer history.
constexpr int kRows = 100'000;
// Must divide kRows evenly, because the fixture labels every (kRows / kLabelledRows)th row:
// 100,000 / 5,000 = 20. With 30,000 the step would round down to 3 and label 33,334 rows.
constexpr int kLabelledRows = 5'000;
constexpr int kPageSize = 50;
// In UTC, so that adding minutes meets no daylight-saving jump. The last row falls 99,999 minutes
// later, at 2023-03-11T10:39:00Z.
const QDateTime kFirstDate(QDate(2023, 1, 1), QTime(0, 0), QTimeZone::utc());

// One history file for every benchmark, made once at run time: 100,000 dictations of about
// 200 characters a minute apart, 5,000 of them labelled over 100 contexts (10 profiles,
// 5 applications, 2 locales), written in one transaction beside the program's own schema.
class HistoryFixture {
public:
    HistoryFixture() {
        {
            // The inner block ends the writer, which commits and closes its connection, before
            // Database opens the same file below. Eleven values are bound; the provider and status
            // are literals and take no number, so corrected_text is parameter 7.
            bench::HistoryFileWriter writer(
                path(), "INSERT INTO sessions (id, created_at, duration_ms, raw_text, "
                        "processed_text, target_app_bundle_id, stt_provider, status, "
                        "corrected_text, profile_key, stt_locale, label_source, labeled_at) "
                        "VALUES (?, ?, ?, ?, ?, ?, 'apple', 'completed', ?, ?, ?, ?, ?);");
            sqlite3_stmt* insert = writer.statement();
            const QString sentence = QStringLiteral("we reviewed the deployment of the service "
                                                    "and agreed to ship the release after lunch; ")
                                         .repeated(2)
                                         .left(200);
            for (int n = 0; n < kRows; ++n) {
                const bool labelled = n % (kRows / kLabelledRows) == 0;
                const QByteArray id = QUuid::createUuid().toByteArray(QUuid::WithoutBraces);
                // ISO text of one width and one zone sorts as text in time order, which ORDER BY
                // created_at and the prune's comparison rely on.
                const QByteArray created =
                    kFirstDate.addSecs(60LL * n).toString(Qt::ISODate).toUtf8();
                const QByteArray text = (QString::number(n) + QLatin1Char(' ') + sentence).toUtf8();
                // Every 20 rows one context, so the labelled rows (one in 20) spread evenly.
                const int context = n / (kRows / kLabelledRows);
                // The profile changes fastest, then the application, then the locale, so a
                // combination returns after 100 contexts, or 2,000 rows, and gets 50 labelled rows
                // in all. Row 1020 is in context 51: profile1, App0 (51 / 10 = 5, 5 % 5 = 0) and
                // en-US (51 / 50 = 1).
                const QByteArray app =
                    QStringLiteral("org.example.App%1").arg((context / 10) % 5).toUtf8();
                const QByteArray profile = QStringLiteral("profile%1").arg(context % 10).toUtf8();
                const QByteArray locale = (context / 50) % 2 == 0 ? "ja-JP" : "en-US";
                // SQLITE_TRANSIENT makes SQLite copy the bytes at once, so the binding does not
                // depend on the life of the byte array; -1 reads up to the terminating zero.
                sqlite3_bind_text(insert, 1, id.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 2, created.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_int64(insert, 3, 4000);
                sqlite3_bind_text(insert, 4, text.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 5, text.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 6, app.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 8, profile.constData(), -1, SQLITE_TRANSIENT);
                sqlite3_bind_text(insert, 9, locale.constData(), -1, SQLITE_TRANSIENT);
                if (labelled) {
                    sqlite3_bind_text(insert, 7, text.constData(), -1, SQLITE_TRANSIENT);
                    // A string literal lives as long as the program, so SQLite may keep the
                    // pointer without a copy.
                    sqlite3_bind_text(insert, 10, "user_correction", -1, SQLITE_STATIC);
                    sqlite3_bind_text(insert, 11, created.constData(), -1, SQLITE_TRANSIENT);
                } else {
                    // Resetting a statement keeps its bindings, so these must be cleared by hand:
                    // row 1 would otherwise carry the correction and label of row 0.
                    sqlite3_bind_null(insert, 7);
                    sqlite3_bind_null(insert, 10);
                    sqlite3_bind_null(insert, 11);
                }
                writer.insertRow();
            }
        }
        database = std::make_unique<Database>(path());
    }

    QString path() const { return dir_.filePath(QStringLiteral("database.sqlite")); }

    // One context's query for personal examples, as recording start makes it.
    static LabeledExampleQuery personalExamples() {
        // Matches contexts 0, 100, 200 and so on, whose labelled rows are 0, 2000, 4000 up to
        // 98000: 50 candidates for 3 places.
        LabeledExampleQuery query;
        query.profileKey = QStringLiteral("profile0");
        query.targetAppBundleId = QStringLiteral("org.example.App0");
        query.sttLocale = QStringLiteral("ja-JP");
        query.limit = 3;
        return query;
    }

private:
    // Declared before the database so that it is destroyed after it: the connection closes first,
    // then the folder is removed.
    QTemporaryDir dir_;

public:
    std::unique_ptr<Database> database;
};

// Built on the first call and kept until the program exits. Call it ahead of the timed loop, as
// the benchmarks here do, or the writing of the file is measured too.
HistoryFixture& fixture() {
    static HistoryFixture made;
    return made;
}

void BM_FirstPage(benchmark::State& state) {
    Database& database = *fixture().database;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.fetchSessions(kPageSize, 0));
    }
}
BENCHMARK(BM_FirstPage)->Unit(benchmark::kMillisecond);

void BM_PageAtOffset50000(benchmark::State& state) {
    Database& database = *fixture().database;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.fetchSessions(kPageSize, 50'000));
    }
}
BENCHMARK(BM_PageAtOffset50000)->Unit(benchmark::kMillisecond);

void BM_RowCount(benchmark::State& state) {
    Database& database = *fixture().database;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.sessionRowCount());
    }
}
BENCHMARK(BM_RowCount)->Unit(benchmark::kMillisecond);

void BM_PruneDeletingNothing(benchmark::State& state) {
    Database& database = *fixture().database;
    for (auto _ : state) {
        // The cutoff, 2022-12-31, lies a day before the oldest row, so every run searches the same
        // full history and the other benchmarks keep their rows.
        benchmark::DoNotOptimize(database.deleteSessions(kFirstDate.addDays(-1)));
    }
}
BENCHMARK(BM_PruneDeletingNothing)->Unit(benchmark::kMillisecond);

void BM_LabelledRowsForCandidates(benchmark::State& state) {
    Database& database = *fixture().database;
    for (auto _ : state) {
        const QList<LabeledTranscriptionExample> rows =
            database.fetchAllLabeledExamples(kLabelledRows);
        // The limit equals the number of labelled rows in the fixture, so a shorter list means
        // that some were not found, and its time would not be comparable.
        if (rows.size() != kLabelledRows) {
            state.SkipWithError("wrong number of labelled rows");
        }
    }
}
BENCHMARK(BM_LabelledRowsForCandidates)->Unit(benchmark::kMillisecond);

void BM_ThreePersonalExamples(benchmark::State& state) {
    Database& database = *fixture().database;
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.fetchLabeledExamples(HistoryFixture::personalExamples()));
    }
}
BENCHMARK(BM_ThreePersonalExamples)->Unit(benchmark::kMicrosecond);

// Bound by the file system's flush of each committed dictation.
void BM_OneSave(benchmark::State& state) {
    Database& database = *fixture().database;
    SessionRecord record;
    // Later than every fixture row, so the saved rows come first in a newest-first page.
    record.createdAt = QDateTime::currentDateTimeUtc();
    record.durationMs = 4000;
    record.rawText = QString(200, QLatin1Char('w'));
    record.processedText = record.rawText;
    record.status = QStringLiteral("completed");
    for (auto _ : state) {
        // A new id for each run makes each save a new row instead of a repeat of the last one.
        record.id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        database.saveSession(record);
    }
}
BENCHMARK(BM_OneSave)->Unit(benchmark::kMillisecond);

// The view model's first page and count, and the list drawn into a picture.
void BM_BrowserFirstPageDrawn(benchmark::State& state) {
    Database& database = *fixture().database;
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    const ApplicationNames names({});
    const HistoryRowFormatter formatter(localizer, names);
    for (auto _ : state) {
        // A new view and view model each time, so that loading the first page is measured again;
        // building and destroying them counts as well. grab() lays out and paints the widget
        // without showing it.
        HistoryListView browser(std::make_unique<HistoryViewModel>(
                                    database, localizer, DisplayLanguage::japanese, kPageSize),
                                localizer, formatter);
        benchmark::DoNotOptimize(browser.grab());
    }
}
BENCHMARK(BM_BrowserFirstPageDrawn)->Unit(benchmark::kMillisecond);

// ---- The floor: the same statements in the sqlite3 shell ----

void shellBenchmark(benchmark::State& state, const QString& sql) {
    // The shell does all its runs here, before the loop: the statement is repeated once per
    // iteration, each on its own line, and one time is expected back for each.
    const QList<double> times = bench::sqliteShellTimes(
        fixture().path(), (sql + QLatin1Char('\n')).repeated(state.max_iterations));
    // The loop below takes one entry per iteration, so a shorter list would be read past its end.
    if (times.size() != static_cast<qsizetype>(state.max_iterations)) {
        state.SkipWithError("the sqlite3 shell did not report every run");
        return;
    }
    qsizetype n = 0;
    for (auto _ : state) {
        // Replays a time already measured, in seconds. It is reported only because the benchmarks
        // are registered with UseManualTime(); otherwise the nearly empty loop itself would be
        // timed.
        state.SetIterationTime(times.at(n++));
    }
}

const QString kShellPage = QStringLiteral(
    "SELECT id, created_at, duration_ms, raw_text, processed_text, target_app_bundle_id, "
    "stt_provider, llm_provider, status, error_message, corrected_text, profile_key, "
    "stt_locale, label_source, labeled_at, guard_outcome, guard_reason, "
    "formatting_skip_reason FROM sessions ORDER BY created_at DESC LIMIT %1 OFFSET %2;");
// %1 takes an extra filter and %2 the limit. The second arg() also scans the filter already put
// in, so a filter must not contain a percent sign followed by a digit.
const QString kShellLabelled = QStringLiteral(
    "SELECT id, raw_text, corrected_text, profile_key, target_app_bundle_id, stt_locale, "
    "label_source FROM sessions WHERE corrected_text IS NOT NULL AND TRIM(corrected_text) <> '' "
    "AND raw_text IS NOT NULL AND TRIM(raw_text) <> '' %1 AND label_source IN "
    "('user_correction', 'explicit_approval') ORDER BY LENGTH(raw_text) + "
    "LENGTH(corrected_text) ASC, created_at DESC LIMIT %2;");

void BM_ShellFirstPage(benchmark::State& state) {
    shellBenchmark(state, kShellPage.arg(kPageSize).arg(0));
}
// A fixed count keeps the library from searching for one by trial runs, each of which would go
// through the shell again.
BENCHMARK(BM_ShellFirstPage)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShellPageAtOffset50000(benchmark::State& state) {
    // SQLite steps over the 50,000 newer rows before it returns the first of the 50, so the cost
    // grows with the offset.
    shellBenchmark(state, kShellPage.arg(kPageSize).arg(50'000));
}
BENCHMARK(BM_ShellPageAtOffset50000)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ShellRowCount(benchmark::State& state) {
    shellBenchmark(state, QStringLiteral("SELECT COUNT(*) FROM sessions;"));
}
BENCHMARK(BM_ShellRowCount)->Iterations(50)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_ShellPruneDeletingNothing(benchmark::State& state) {
    shellBenchmark(state, QStringLiteral("DELETE FROM sessions WHERE created_at < "
                                         "'2022-12-31T00:00:00Z';"));
}
BENCHMARK(BM_ShellPruneDeletingNothing)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ShellLabelledRowsForCandidates(benchmark::State& state) {
    shellBenchmark(state, kShellLabelled.arg(QString()).arg(kLabelledRows));
}
BENCHMARK(BM_ShellLabelledRowsForCandidates)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

void BM_ShellThreePersonalExamples(benchmark::State& state) {
    // The shortest pair of texts comes first, then the newest. Of the 50 candidates row 0 wins
    // with its one-digit number; rows 2000, 4000, 6000 and 8000 tie on length, so 8000 and 6000
    // follow.
    shellBenchmark(state, kShellLabelled
                              .arg(QStringLiteral("AND profile_key = 'profile0' AND "
                                                  "target_app_bundle_id IS 'org.example.App0' "
                                                  "AND stt_locale = 'ja-JP'"))
                              .arg(3));
}
BENCHMARK(BM_ShellThreePersonalExamples)
    ->Iterations(50)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOffscreenOnSimulatedPlatform(argc, argv);
}
