#include "platform/support/log_store.h"
#include "platform/support/logger.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QDir>
#include <QScopeGuard>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include <sys/stat.h>

namespace pemroy {
namespace {

TEST(LoggerTest, RendersPrivacyMarks) {
    struct Case {
        const char* name;
        QString format;
        std::vector<LogArgument> arguments;
        QString expected;
    };
    const std::vector<Case> cases = {
        {"public number and private text",
         QStringLiteral("語彙が %{public}ld 文字を超えるため除外します: \"%{private}s...\""),
         {50, QStringLiteral("secret term")},
         QStringLiteral("語彙が 50 文字を超えるため除外します: \"<private>...\"")},
        {"unmarked number is public, unmarked text private",
         QStringLiteral("%ld of %@"),
         {3, QStringLiteral("text")},
         QStringLiteral("3 of <private>")},
        {"public text",
         QStringLiteral("stage=%{public}@"),
         {QStringLiteral("encoding")},
         QStringLiteral("stage=encoding")},
        {"private number", QStringLiteral("n=%{private}d"), {7}, QStringLiteral("n=<private>")},
        {"percent sign and missing argument",
         QStringLiteral("100%% %d"),
         {},
         QStringLiteral("100% ")},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Logger::render(c.format, c.arguments), c.expected) << c.name;
    }
}

TEST(LoggerTest, LinesReachTheStoreWithSubsystemAndCategory) {
    test::ScopedPlatform platform;
    const Logger log(QStringLiteral("VocabularyParser"));
    log.error(QStringLiteral("dropped %{private}s"), QStringLiteral("term"));
    const QStringList lines = platform->logStore->recentLines(10);
    ASSERT_EQ(lines.size(), 1);
    EXPECT_TRUE(lines[0].contains(QStringLiteral("[error] org.pemroy.Pemroy/VocabularyParser: "
                                                 "dropped <private>")))
        << lines[0].toStdString();
}

TEST(LoggerTest, QtMessagesBecomeWholeLinesOfTheLog) {
    test::ScopedPlatform platform;
    Logger::routeQtMessages();
    const Logger log(QStringLiteral("AppDelegate"));
    log.notice(QStringLiteral("Pemroy started"));
    qWarning("QSocketNotifier: Invalid socket specified\n");
    qCritical("first line\nsecond line");
    log.notice(QStringLiteral("Pemroy ready"));
    qInstallMessageHandler(nullptr);

    const QStringList lines = platform->logStore->recentLines(10);
    ASSERT_EQ(lines.size(), 4) << lines.join(u'|').toStdString();
    EXPECT_TRUE(lines[0].endsWith(QStringLiteral("org.pemroy.Pemroy/AppDelegate: Pemroy started")));
    EXPECT_TRUE(lines[1].endsWith(QStringLiteral(
        "[default] org.pemroy.Pemroy/Qt: QSocketNotifier: Invalid socket specified")))
        << lines[1].toStdString();
    EXPECT_TRUE(lines[2].endsWith(QStringLiteral("[error] org.pemroy.Pemroy/Qt: first line "
                                                 "second line")))
        << lines[2].toStdString();
    EXPECT_TRUE(lines[3].endsWith(QStringLiteral("org.pemroy.Pemroy/AppDelegate: Pemroy ready")));
}

// Threads that log without a pause, each counting the lines it has written; stopped with the
// object.
class ThreadsLoggingWithoutAPause {
public:
    static constexpr std::size_t kThreads = 8;

    ThreadsLoggingWithoutAPause() {
        for (std::size_t index = 0; index < kThreads; ++index) {
            threads_.emplace_back([this, index] {
                const Logger log(QStringLiteral("Busy"));
                while (!stop_.load()) {
                    log.notice(QStringLiteral("thread %{public}d, line %{public}lld"), int(index),
                               written_[index].load());
                    ++written_[index];
                }
            });
        }
    }
    ~ThreadsLoggingWithoutAPause() {
        stop_.store(true);
        for (std::thread& thread : threads_) {
            thread.join();
        }
    }
    ThreadsLoggingWithoutAPause(const ThreadsLoggingWithoutAPause&) = delete;
    ThreadsLoggingWithoutAPause& operator=(const ThreadsLoggingWithoutAPause&) = delete;

    // Until every thread has written `lines` more: a line it was writing when this was called
    // has then ended. False when one stopped writing.
    bool waitUntilEachHasWritten(qint64 lines) const {
        std::array<qint64, kThreads> before{};
        for (std::size_t index = 0; index < kThreads; ++index) {
            before[index] = written_[index].load();
        }
        return test::spinUntil([&] {
            for (std::size_t index = 0; index < kThreads; ++index) {
                if (written_[index].load() < before[index] + lines) {
                    return false;
                }
            }
            return true;
        });
    }

private:
    std::array<std::atomic<qint64>, kThreads> written_{};
    std::atomic<bool> stop_ = false;
    std::vector<std::thread> threads_;
};

// A thread may log at any moment, also while the program ends and destroys its log store: a
// decoder's load and the vocabulary being spelled go on as it quits. Once setStore() has put
// another store (or none) in the place of one, no line reaches the one replaced, which its owner
// then destroys: the lines being written into it end before the call returns, the later ones
// go to the next store.
TEST(LoggerTest, NoLineReachesAStoreOnceAnotherHasTakenItsPlace) {
    const test::ScopedPlatform platform;
    // The stores, the latest last; the platform's is put back before they go.
    std::vector<std::unique_ptr<LogStore>> stores;
    const auto putBack = qScopeGuard([&platform] { Logger::setStore(platform->logStore.get()); });
    stores.push_back(std::make_unique<LogStore>(QString(), 0, false));
    Logger::setStore(stores.back().get());
    const ThreadsLoggingWithoutAPause threads;
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const LogStore& replaced = *stores.back();
        ASSERT_TRUE(test::spinUntil([&] { return !replaced.recentLines(1).isEmpty(); }));
        stores.push_back(std::make_unique<LogStore>(QString(), 0, false));
        Logger::setStore(stores.back().get());
        const QStringList taken = replaced.recentLines(-1);
        ASSERT_TRUE(threads.waitUntilEachHasWritten(2));
        const QStringList later = replaced.recentLines(-1);
        ASSERT_EQ(later.size(), taken.size()) << "a line reached the store replaced";
        ASSERT_EQ(later.last(), taken.last()) << "a line reached the store replaced";
        // As its owner does once it is replaced.
        stores.erase(stores.end() - 2);
    }
}

TEST(LogStoreTest, FileIsCappedAndRotatedAndReadBack) {
    QTemporaryDir dir;
    LogStore store(dir.filePath(QStringLiteral("logs/pemroy.log")), 200, false);
    for (int i = 0; i < 30; ++i) {
        store.append(QStringLiteral("line %1 0123456789").arg(i));
    }
    const QStringList lines = store.recentLines(5);
    EXPECT_EQ(lines, (QStringList{"line 25 0123456789", "line 26 0123456789", "line 27 0123456789",
                                  "line 28 0123456789", "line 29 0123456789"}));
    EXPECT_LE(QFileInfo(store.filePath()).size(), 200);
    EXPECT_TRUE(QFileInfo::exists(store.filePath() + QStringLiteral(".1")));
}

// The log names files, applications and errors of the user's session; it is the first thing
// the program writes, so it also makes the data folder.
TEST(LogStoreTest, TheLogAndItsFoldersAreTheUsersAlone) {
    const auto modeOf = [](const QString& path) {
        struct stat info {};
        ::stat(QFile::encodeName(path).constData(), &info);
        return info.st_mode & 0777;
    };
    QTemporaryDir dir;
    const QString data = dir.filePath(QStringLiteral("share/Pemroy"));
    const QString file = data + QStringLiteral("/Logs/pemroy.log");
    {
        LogStore store(file, 40, false);
        store.append(QStringLiteral("first line of the log"));
        store.append(QStringLiteral("second line, which rotates the first"));
    }
    for (const QString& folder : {dir.filePath(QStringLiteral("share")), data, data + "/Logs"}) {
        EXPECT_EQ(modeOf(folder), 0700u) << folder.toStdString();
    }
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file + QStringLiteral(".1")), 0600u);

    // Left open to others by an earlier build: made private when the log is opened.
    for (const QString& path : {data + "/Logs", file, file + QStringLiteral(".1")}) {
        ASSERT_EQ(
            ::chmod(QFile::encodeName(path).constData(), QFileInfo(path).isDir() ? 0755 : 0644), 0);
    }
    const LogStore reopened(file, 40, false);
    EXPECT_EQ(modeOf(data + "/Logs"), 0700u);
    EXPECT_EQ(modeOf(file), 0600u);
    EXPECT_EQ(modeOf(file + QStringLiteral(".1")), 0600u);
}

} // namespace
} // namespace pemroy
