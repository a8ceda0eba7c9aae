// The report's log lines: which messages of the window are kept, how each is written, and
// that only the redacted rendering of a message is kept.
#include "core/diagnostics/diagnostics_log_collector.h"
#include "platform/support/logger.h"
#include "support/scoped_platform.h"

#include <QTimeZone>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// A fixed UTC instant that most collector tests pass as the end of the window, so that ages and
// boundaries come out the same on a machine in any time zone.
const QDateTime kNow(QDate(2026, 3, 1), QTime(9, 30), QTimeZone::utc());

// Builds a record from its age: a larger first argument means an older record, and 5 gives a
// timestamp 5000 ms before kNow. The list is positional, in the order time, level, subsystem,
// category, message. The category "Cat" is fixed because assertions further down match on "[Cat]
// ".
LogRecord record(qint64 secondsBeforeNow, const QString& message,
                 const QString& subsystem = kApplicationIdentifier) {
    return {kNow.toMSecsSinceEpoch() - secondsBeforeNow * 1000, LogLevel::info, subsystem,
            QStringLiteral("Cat"), message};
}

// `count` messages one second apart, the last `endSecondsBeforeNow` before now.
void logMessages(LogStore& store, int count, qint64 endSecondsBeforeNow = 1) {
    // Ages fall as i rises, so the records go in oldest first. With count 500 and the default end
    // of 1, m0 is 500 seconds old and m499 is 1 second old. Even 501 messages reach back only 501
    // seconds, well inside the 1800-second window, so the entry limit alone decides what is
    // dropped.
    for (int i = 0; i < count; ++i) {
        store.records().append(
            record(endSecondsBeforeNow + count - 1 - i, QStringLiteral("m%1").arg(i)));
    }
}

// When more messages match than the limit allows, the oldest ones stay: 501 messages against a
// limit of 500 keep m0 to m499 and lose m500, the newest. Changing the collector to keep the
// latest ones would break the second case.
TEST(DiagnosticsLogCollectorTest, TheWindowKeepsTheEarliestMessages) {
    struct Case {
        const char* name;
        std::function<void(LogStore&)> fill;
        qint64 maxEntries;
        QStringList firstAndLast; // of the kept messages; empty: none kept
        qsizetype lineCount;
        // Set when the entry limit left something out, as with 501 messages against 500, or 1
        // against 0. Records dropped for their age or their subsystem do not set it.
        bool truncated;
    };
    const Case cases[] = {
        {"exactly the limit",
         [](LogStore& s) { logMessages(s, 500); },
         500,
         {QStringLiteral("m0"), QStringLiteral("m499")},
         500,
         false},
        {"one more than the limit",
         [](LogStore& s) { logMessages(s, 501); },
         500,
         {QStringLiteral("m0"), QStringLiteral("m499")},
         500,
         true},
        {"empty window", [](LogStore&) {}, 500, {}, 0, false},
        {"only other subsystems",
         [](LogStore& s) {
             // The record is recent enough, so its subsystem is the one reason for it to be
             // dropped. The result is an empty but successful collection.
             s.records().append(record(5, QStringLiteral("x"), QStringLiteral("org.other")));
         },
         500,
         {},
         0,
         false},
        {"at the window's start",
         [](LogStore& s) {
             // One second past the 30 minutes, at 1801 seconds, is outside the window. The next
             // record, at exactly 1800 seconds, is inside, and so is the one stamped with kNow
             // itself: both ends of the window are inclusive.
             s.records().append(record(30 * 60 + 1, QStringLiteral("too old")));
             s.records().append(record(30 * 60, QStringLiteral("first")));
             s.records().append(record(0, QStringLiteral("last")));
         },
         500,
         {QStringLiteral("first"), QStringLiteral("last")},
         2,
         false},
        {"a limit of zero", [](LogStore& s) { logMessages(s, 1); }, 0, {}, 0, true},
    };
    for (const Case& c : cases) {
        // A fresh store for each case, so no record carries over into the counts of the next one.
        LogStore store(QString(), 1024, false);
        c.fill(store);
        const DiagnosticsInfo::LogsInfo logs =
            DiagnosticsLogCollector(&store).collectRecentLogs(30, c.maxEntries, kNow);
        EXPECT_TRUE(logs.collectionSucceeded) << c.name;
        EXPECT_EQ(logs.windowMinutes, 30) << c.name;
        EXPECT_EQ(logs.maxEntries, c.maxEntries) << c.name;
        EXPECT_EQ(logs.lines.size(), c.lineCount) << c.name;
        EXPECT_EQ(logs.truncated, c.truncated) << c.name;
        // The size check above is an EXPECT and does not stop the test, so first() and last() need
        // this guard against an empty list. Cases that keep nothing have no expected messages to
        // index either.
        if (!c.firstAndLast.isEmpty() && !logs.lines.isEmpty()) {
            // The "] " closes the category's bracket, so the comparison covers the whole message
            // and not merely its tail: a message "at last" would not pass for "last".
            EXPECT_TRUE(logs.lines.first().endsWith(QStringLiteral("] ") + c.firstAndLast[0]))
                << c.name << ": " << logs.lines.first().toStdString();
            EXPECT_TRUE(logs.lines.last().endsWith(QStringLiteral("] ") + c.firstAndLast[1]))
                << c.name << ": " << logs.lines.last().toStdString();
        }
    }
}

// A null store is a failed collection, unlike an empty window, which succeeds with no lines. The
// requested window and limit are still reported back, and both flags are false.
TEST(DiagnosticsLogCollectorTest, WithoutALogNothingIsCollected) {
    const DiagnosticsInfo::LogsInfo logs =
        DiagnosticsLogCollector(nullptr).collectRecentLogs(30, 500, kNow);
    EXPECT_EQ(logs, (DiagnosticsInfo::LogsInfo{30, 500, {}, false, false}));
}

// The line is built as [time] [level] [category] message. Time is written in UTC with milliseconds
// and a Z, and a line break inside the message is passed through, so one entry can span several
// lines of text.
TEST(DiagnosticsLogCollectorTest, EachLineNamesTimeLevelAndCategory) {
    const qint64 at =
        QDateTime(QDate(2026, 3, 1), QTime(9, 15, 42, 123), QTimeZone::utc()).toMSecsSinceEpoch();
    struct Case {
        LogLevel level;
        const char* word;
    };
    const Case cases[] = {{LogLevel::debug, "debug"},
                          {LogLevel::info, "info"},
                          {LogLevel::notice, "notice"},
                          {LogLevel::error, "error"},
                          {LogLevel::fault, "fault"}};
    for (const Case& c : cases) {
        const LogRecord line{at, c.level, kApplicationIdentifier,
                             QStringLiteral("DictationOrchestrator"), QStringLiteral("two\nlines")};
        EXPECT_EQ(DiagnosticsLogCollector::formatLine(line),
                  QStringLiteral("[2026-03-01T09:15:42.123Z] [") + QString::fromUtf8(c.word) +
                      QStringLiteral("] [DictationOrchestrator] two\nlines"));
    }
}

// What a logger writes reaches the report only as rendered: private values stay redacted.
TEST(DiagnosticsLogCollectorTest, LoggedMessagesAreKeptRedacted) {
    // Declared before the loggers because they are given no store: their output is looked up
    // afterwards in this platform's logStore.
    test::ScopedPlatform platform;
    // Arguments are matched to placeholders in order. The one marked private and the one with no
    // marking both become <private>, while the one marked public is written out as 3. A string is
    // therefore hidden unless its format says otherwise.
    Logger(QStringLiteral("Cat"))
        .notice(QStringLiteral("text=%{private}s count=%{public}ld %s"),
                QStringLiteral("secret words"), 3, QStringLiteral("/home/someone"));
    // Written under another subsystem, so it must not add a second line to the report.
    Logger(QStringLiteral("Cat"), QStringLiteral("org.other")).error(QStringLiteral("elsewhere"));
    // The window ends at the real current time, since the loggers are handed no timestamp that
    // could be set relative to kNow.
    const DiagnosticsInfo::LogsInfo logs =
        DiagnosticsLogCollector(platform->logStore.get())
            .collectRecentLogs(30, 500, QDateTime::currentDateTimeUtc());
    ASSERT_EQ(logs.lines.size(), 1) << logs.lines.join(u'\n').toStdString();
    EXPECT_TRUE(logs.lines.first().endsWith(
        QStringLiteral("[notice] [Cat] text=<private> count=3 <private>")))
        << logs.lines.first().toStdString();
}

// The report goes to someone else: the user's home folder never appears in it, whatever a
// message held (a microphone named after a file, a path in an error).
TEST(DiagnosticsLogCollectorTest, TheHomeFolderIsWrittenAsATilde) {
    struct Case {
        const char* name;
        QString message;
        QString line;
    };
    const QString home = QStringLiteral("/home/alice");
    // The folder is replaced wherever it stands as a complete path component: before a slash, at
    // the end of the text or before a quote, and more than once in a message. A longer name with
    // the same beginning, such as alicebeth, is left alone, so a plain text replacement would fail
    // here.
    const Case cases[] = {
        {"a microphone named after a file, twice",
         QStringLiteral("input=/home/alice/mic.fifo (/home/alice/mic.fifo)"),
         QStringLiteral("input=~/mic.fifo (~/mic.fifo)")},
        {"the folder itself", QStringLiteral("cwd=/home/alice"), QStringLiteral("cwd=~")},
        {"in quotes", QStringLiteral("cannot write \"/home/alice\""),
         QStringLiteral("cannot write \"~\"")},
        {"another folder that begins alike", QStringLiteral("/home/alicebeth/x"),
         QStringLiteral("/home/alicebeth/x")},
        {"no path", QStringLiteral("plain words"), QStringLiteral("plain words")},
    };
    for (const Case& c : cases) {
        LogStore store(QString(), 1024, false);
        store.records().append(record(1, c.message));
        const DiagnosticsInfo::LogsInfo logs =
            DiagnosticsLogCollector(&store, home).collectRecentLogs(30, 500, kNow);
        ASSERT_EQ(logs.lines.size(), 1) << c.name;
        EXPECT_TRUE(logs.lines.first().endsWith(QStringLiteral("[Cat] ") + c.line))
            << c.name << ": " << logs.lines.first().toStdString();
    }
    // A home at the root would turn every path into a tilde: nothing is replaced then.
    LogStore store(QString(), 1024, false);
    store.records().append(record(1, QStringLiteral("/usr/bin/git")));
    EXPECT_TRUE(DiagnosticsLogCollector(&store, QStringLiteral("/"))
                    .collectRecentLogs(30, 500, kNow)
                    .lines.first()
                    .endsWith(QStringLiteral("/usr/bin/git")));
}

// Five records go into a list for three, so "0" and "1" are pushed out and "2", "3", "4" remain.
// This is the reverse of the collector's limit, which keeps the earliest.
TEST(LogRecordListTest, KeepsTheNewestRecordsUpToItsCapacity) {
    LogRecordList list(3);
    for (int i = 0; i < 5; ++i) {
        list.append(record(10 - i, QString::number(i)));
    }
    // A start of 0 lies before the records' times and a limit of 10 exceeds the capacity, so the
    // capacity is what bounds the result.
    const std::vector<LogRecord> kept = list.since(0, kApplicationIdentifier, 10);
    ASSERT_EQ(kept.size(), 3u);
    EXPECT_EQ(kept.front().message, QStringLiteral("2"));
    EXPECT_EQ(kept.back().message, QStringLiteral("4"));
}

// Text must survive storage unchanged: Japanese, a character outside the basic plane, a combining
// accent next to its precomposed form, and an empty message. The last record's timestamp of 7 is
// far older than the others, yet it is expected last, so records come back in the order they were
// appended and are not sorted by time.
TEST(LogRecordListTest, GivesBackEveryRecordAsItWasLogged) {
    LogRecordList list;
    const LogRecord records[] = {
        record(3, QStringLiteral("beginRecording: preflight 中にキー解放")),
        record(2, QStringLiteral("emoji \U0001F3A4 and e\u0301 and \u00e9")),
        LogRecord{7, LogLevel::fault, kApplicationIdentifier, QStringLiteral("Other"), QString()},
    };
    for (const LogRecord& r : records) {
        list.append(r);
    }
    const std::vector<LogRecord> kept = list.since(0, kApplicationIdentifier, 10);
    ASSERT_EQ(kept.size(), std::size(records));
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i], records[i]) << i << ": " << kept[i].message.toStdString();
    }
}

} // namespace
} // namespace pemroy
