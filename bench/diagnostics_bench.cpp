// The diagnostics report over a history of 100,000 dictations: the whole collection and
// formatting, the history's four counting statements alone, and the same statements in the
// sqlite3 shell on the same file ("Shell", the CPU time the shell reports), the floor SQLite
// sets. And the log section: 10,000 kept records read into the report's 500 lines.
#include "core/diagnostics/diagnostics_collector.h"
#include "core/diagnostics/diagnostics_formatter.h"
#include "core/localization/localizer.h"
#include "core/storage/database.h"
#include "history_file_writer.h"
#include "sim_benchmark_main.h"
#include "sqlite_shell.h"
#include "support/event_loop_spin.h"
#include "support/sim_backends.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <memory>

namespace pemroy {
namespace {

// At one dictation a minute, this many rows reach back a little over 69 days from kNow.
constexpr int kRows = 100'000;
// A fixed moment instead of the clock, so that the stored times are the same on every run. The log
// benchmark also passes it to the collector as the current time.
const QDateTime kNow(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc());

// One history file for every benchmark, made once: 100,000 dictations, most accepted by the
// guard, some rejected for one of three reasons, a few skipped as too long.
class HistoryFixture {
public:
    // Binds all seven parameters of one prepared statement for each row, then inserts it. The
    // directory member is constructed before this body runs, so path() is already usable, and the
    // writer is gone before any benchmark opens the file.
    HistoryFixture() {
        bench::HistoryFileWriter writer(
            path(), "INSERT INTO sessions (id, created_at, duration_ms, raw_text, "
                    "processed_text, status, guard_outcome, guard_reason, "
                    "formatting_skip_reason) VALUES (?, ?, 4000, ?, ?, 'completed', ?, "
                    "?, ?);");
        const char* reasons[] = {"url_changed", "content_deleted", "edit_distance_exceeded"};
        const QByteArray text(200, 'a');
        for (int n = 0; n < kRows; ++n) {
            const QByteArray id = QByteArray::number(n);
            // Row 0 lies 100,000 minutes before kNow and the last row one minute before it,
            // 09:29:00. The 60LL makes the product 64-bit.
            const QByteArray created =
                kNow.addSecs(-60LL * (kRows - n)).toString(Qt::ISODate).toUtf8();
            sqlite3_stmt* row = writer.statement();
            // The id and the time are destroyed at the end of each pass, so SQLite is told to copy
            // them. The text outlives the loop and the literals last for the whole run, so those
            // are bound without a copy.
            sqlite3_bind_text(row, 1, id.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 2, created.constData(), -1, SQLITE_TRANSIENT);
            sqlite3_bind_text(row, 3, text.constData(), -1, SQLITE_STATIC);
            sqlite3_bind_text(row, 4, text.constData(), -1, SQLITE_STATIC);
            // Every tenth row is rejected, 10,000 in all, and the reasons take turns: row 0 gets
            // url_changed, row 10 content_deleted, row 20 edit_distance_exceeded, row 30
            // url_changed again.
            if (n % 10 == 0) {
                sqlite3_bind_text(row, 5, "rejected", -1, SQLITE_STATIC);
                sqlite3_bind_text(row, 6, reasons[(n / 10) % 3], -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_text(row, 5, "accepted", -1, SQLITE_STATIC);
                // The null has to be bound explicitly: SQLite keeps bindings when a statement is
                // reset, so the reason of an earlier rejected row could otherwise carry over.
                sqlite3_bind_null(row, 6);
            }
            // Marks 1,031 rows, independently of the guard: row 97 is accepted and skipped, row
            // 970 rejected and skipped.
            if (n % 97 == 0) {
                sqlite3_bind_text(row, 7, "transcript_too_long", -1, SQLITE_STATIC);
            } else {
                sqlite3_bind_null(row, 7);
            }
            writer.insertRow();
        }
    }
    QString path() const { return dir_.filePath(QStringLiteral("database.sqlite")); }

private:
    QTemporaryDir dir_;
};

// The first caller pays for writing the rows. Each benchmark calls this before its loop, so that
// cost stays out of the timings whichever one runs first.
const HistoryFixture& fixture() {
    static const HistoryFixture made;
    return made;
}

void BM_CollectAndFormatOverTheHistory(benchmark::State& state) {
    Platform& current = platform();
    ApplicationEvents events;
    const SettingsStore settings(*current.defaults, events);
    const Localizer localizer(*current.resources, *current.defaults, *current.languages);
    const PermissionManager permissions(*current.audioInput, *current.accessibility, events);
    const SystemFactsReader facts;
    Database database(fixture().path());
    for (int i = 0; i < 2000; ++i) {
        Logger(QStringLiteral("Bench")).info(QStringLiteral("line %{public}d"), i);
    }
    const DiagnosticsCollector collector({settings, database, nullptr, permissions,
                                          *current.speechEngine, *current.languageModel, facts,
                                          current.logStore.get()});
    const DiagnosticsFormatter formatter(localizer);
    for (auto _ : state) {
        QCoro::Task<DiagnosticsInfo> task =
            collector.collect(QDateTime::currentDateTimeUtc().addSecs(1));
        // The collection is a coroutine, so it is waited for before its result is taken; the wait
        // is part of the measured time.
        test::spinUntilReady(task);
        const DiagnosticsInfo info = test::resultOf(task);
        benchmark::DoNotOptimize(formatter.format(info, DisplayLanguage::japanese));
    }
}
BENCHMARK(BM_CollectAndFormatOverTheHistory)->Unit(benchmark::kMillisecond);

void BM_HistoryCounts(benchmark::State& state) {
    Database database(fixture().path());
    for (auto _ : state) {
        benchmark::DoNotOptimize(database.sessionRowCount());
        benchmark::DoNotOptimize(database.groupedCounts(OutcomeColumn::guardOutcome));
        benchmark::DoNotOptimize(database.groupedCounts(OutcomeColumn::guardReason));
        benchmark::DoNotOptimize(database.groupedCounts(OutcomeColumn::formattingSkipReason));
    }
}
BENCHMARK(BM_HistoryCounts)->Unit(benchmark::kMillisecond);

// The four statements the report runs, as the program words them.
QString countStatements() {
    // A single arg() call replaces every %1, so one column name fills all four places. Null and
    // blank values are left out of the grouped counts.
    QString sql = QStringLiteral("SELECT COUNT(*) FROM sessions;\n");
    for (const char* column : {"guard_outcome", "guard_reason", "formatting_skip_reason"}) {
        const QString name = QString::fromUtf8(column);
        sql += QStringLiteral("SELECT %1, COUNT(*) FROM sessions WHERE %1 IS NOT NULL AND "
                              "TRIM(%1) <> '' GROUP BY %1;\n")
                   .arg(name);
    }
    return sql;
}

void BM_ShellHistoryCounts(benchmark::State& state) {
    // The shell runs once, before the loop, with the four statements repeated for each iteration:
    // 30 iterations make 120 statements and as many times.
    const int runs = static_cast<int>(state.max_iterations);
    const QList<double> times =
        bench::sqliteShellTimes(fixture().path(), countStatements().repeated(runs));
    if (times.size() != 4 * runs) {
        state.SkipWithError("the sqlite3 shell did not report every statement");
        return;
    }
    // Runs on across iterations: the first sums times 0 to 3, the last 116 to 119. The size check
    // above keeps at() within the list.
    qsizetype next = 0;
    for (auto _ : state) {
        double run = 0;
        for (int i = 0; i < 4; ++i) {
            run += times.at(next++);
        }
        state.SetIterationTime(run);
    }
}
// With a fixed count the library does not try growing iteration counts, each of which would start
// the shell again. Manual time makes it use the sums set in the loop instead of the loop's own
// duration.
BENCHMARK(BM_ShellHistoryCounts)->Iterations(30)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_LogCollectionOf10000Records(benchmark::State& state) {
    LogStore store(QString(), 1024, false);
    // Records are added oldest first, 100 ms apart: the first lies 1,000 seconds before kNow, the
    // last 100 ms before it.
    for (int i = 0; i < 10'000; ++i) {
        store.records().append({kNow.toMSecsSinceEpoch() - (10'000 - i) * 100, LogLevel::info,
                                kApplicationIdentifier, QStringLiteral("DictationOrchestrator"),
                                QStringLiteral("Pipeline stage=processing %1").arg(i)});
    }
    const DiagnosticsLogCollector collector(&store);
    for (auto _ : state) {
        const DiagnosticsInfo::LogsInfo logs = collector.collectRecentLogs(
            DiagnosticsLogCollector::kWindowMinutes, DiagnosticsLogCollector::kMaxEntries, kNow);
        // Guards against timing the wrong work: the result must be filled to 500 lines and marked
        // as cut short.
        if (logs.lines.size() != 500 || !logs.truncated) {
            state.SkipWithError("not 500 lines of a truncated window");
            return;
        }
        benchmark::DoNotOptimize(logs);
    }
}
BENCHMARK(BM_LogCollectionOf10000Records)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOnSimulatedPlatform(argc, argv);
}
