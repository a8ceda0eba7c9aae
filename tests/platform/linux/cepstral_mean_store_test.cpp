#include "platform/linux/cepstral_mean_store.h"
#include "platform/linux/pocket_sphinx_speech_engine.h"

#include "support/log_lines.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <future>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace pemroy {
namespace {

using namespace std::chrono_literals;
using Mean = CepstralMeanStore::Mean;

// The mean the recogniser's English model starts from.
const Mean kModelMean = {41.00F, -5.29F, -0.12F, 5.09F,  2.48F,  -4.07F, -1.37F,
                         -1.78F, -5.08F, -2.05F, -6.45F, -1.42F, 1.17F};

// A mean that speech gave: within the margin of the model's.
Mean speechMean() {
    Mean mean = kModelMean;
    mean[0] += 14.5F;
    mean[3] += 26.75F;
    return mean;
}

unsigned modeOf(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
}

bool isPlainFile(const QString& path) {
    struct stat info {};
    return lstat(QFile::encodeName(path).constData(), &info) == 0 && S_ISREG(info.st_mode);
}

QByteArray storedBytes(const QString& path) {
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void writeBytes(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// What the file may hold, as written by an earlier run or damaged since: only a list of finite
// numbers is a mean.
TEST(CepstralMeanStoreTest, ReadsOnlyAListOfFiniteNumbers) {
    struct Case {
        const char* name;
        QByteArray line;
        std::optional<Mean> expected;
    };
    const std::vector<Case> cases = {
        {"as written", "41,-5.25,0.125\n", Mean{41.0F, -5.25F, 0.125F}},
        {"spaces and no newline", " 41 , -5.25,0.125 ", Mean{41.0F, -5.25F, 0.125F}},
        {"empty", "", std::nullopt},
        {"not a number", "41,x,0", std::nullopt},
        {"an empty field", "41,,0", std::nullopt},
        {"not finite", "41,nan,0", std::nullopt},
        {"infinite", "41,inf,0", std::nullopt},
        {"far too many values", QByteArray("1,").repeated(100) + "1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CepstralMeanStore::parse(c.line), c.expected);
    }
    const Mean mean = {41.0F, -5.29F, -0.12F, 5.09F, 1e-7F};
    EXPECT_EQ(CepstralMeanStore::parse(CepstralMeanStore::format(mean)), mean)
        << "a mean written is read back exactly";
}

// A decoder that starts from a mean no speech gives hears nothing, and hands the same mean on:
// only means near the model's own are kept, or read from the file. The model's own is the one
// its feature parameters give.
TEST(CepstralMeanStoreTest, KeepsAndReadsOnlyAMeanThatSpeechGives) {
    const test::ScopedPlatform platform;
    const auto shifted = [](std::size_t coefficient, float by) {
        Mean mean = kModelMean;
        mean[coefficient] += by;
        return mean;
    };
    struct Case {
        const char* name;
        Mean mean;
        bool accepted;
    };
    const std::vector<Case> cases = {
        {"the model's own", kModelMean, true},
        {"speech's", speechMean(), true},
        {"the loudest at the margin", shifted(0, CepstralMeanStore::kSpeechMargin), true},
        {"the last coefficient at the margin", shifted(12, -CepstralMeanStore::kSpeechMargin),
         true},
        {"louder than any microphone", shifted(0, CepstralMeanStore::kSpeechMargin + 1), false},
        {"one coefficient far off", shifted(7, -200), false},
        {"thirteen times 1e30", Mean(13, 1e30F), false},
        {"one coefficient 1e30", shifted(5, 1e30F), false},
        {"a coefficient short", Mean(kModelMean.begin(), kModelMean.end() - 1), false},
        {"none", Mean(), false},
    };
    const QTemporaryDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CepstralMeanStore memory(kModelMean);
        EXPECT_EQ(memory.accepts(c.mean), c.accepted);
        EXPECT_EQ(memory.keep(c.mean), c.accepted);
        EXPECT_EQ(memory.mean(), c.accepted ? std::optional(c.mean) : std::nullopt);

        const QString path = dir.filePath(QString::fromLatin1(c.name));
        writeBytes(path, CepstralMeanStore::format(c.mean));
        CepstralMeanStore file(kModelMean, path);
        EXPECT_EQ(file.mean(), c.accepted ? std::optional(c.mean) : std::nullopt);
        EXPECT_EQ(test::loggedLineCount(path + QStringLiteral(" was not read"), 10),
                  c.accepted ? 0 : 1);
    }
    EXPECT_FALSE(CepstralMeanStore(std::nullopt).keep(kModelMean))
        << "without the model's mean nothing is known to be speech's";

    const PocketSphinxSpeechEngine engine;
    if (!engine.isModelPresent()) {
        PEMROY_SKIP_UNLESS_CI() << "the pocketsphinx-en-us model is not installed";
    }
    EXPECT_EQ(CepstralMeanStore::modelMeanIn(
                  QDir(engine.modelDirectory()).filePath(QStringLiteral("en-us"))),
              kModelMean);
    EXPECT_EQ(CepstralMeanStore::modelMeanIn(dir.path()), std::nullopt);
}

// The mean kept and saved by one run is the one the next run starts from; the file and the
// folder made for it are the user's alone; a file that holds no mean is left out, and one that
// cannot be written leaves the mean kept in memory.
TEST(CepstralMeanStoreTest, KeepsTheMeanForTheNextRunInAPrivateFile) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache/Pemroy/cepstral-mean"));
    const Mean mean = speechMean();
    {
        CepstralMeanStore first(kModelMean, path);
        EXPECT_EQ(first.mean(), std::nullopt);
        EXPECT_TRUE(first.keep(mean));
        EXPECT_EQ(first.mean(), mean);
        EXPECT_TRUE(first.hasUnsaved());
        first.save();
        EXPECT_FALSE(first.hasUnsaved());
    }
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    EXPECT_EQ(CepstralMeanStore(kModelMean, path).mean(), mean);

    writeBytes(path, "50.5,-0.25,garbage\n");
    CepstralMeanStore next(kModelMean, path);
    EXPECT_EQ(next.mean(), std::nullopt);
    next.keep(mean);
    next.save();
    EXPECT_EQ(CepstralMeanStore(kModelMean, path).mean(), mean)
        << "the damaged file was not written anew";

    // A file that cannot be written: the mean is still kept for this run.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/cepstral-mean")));
    CepstralMeanStore unwritable(kModelMean, blocked + QStringLiteral("/cepstral-mean"));
    unwritable.keep(mean);
    unwritable.save();
    EXPECT_EQ(unwritable.mean(), mean);
}

// The mean of a store over the path, read on a thread of its own; none, and a failure, when
// the read does not end within a few seconds (it is then let go by writing into the FIFO that
// holds it, so that the test ends).
std::optional<Mean> readWithoutWaiting(const QString& path) {
    std::future<std::optional<Mean>> reading = std::async(
        std::launch::async, [path] { return CepstralMeanStore(kModelMean, path).mean(); });
    if (reading.wait_for(test::scaled(5000ms)) != std::future_status::ready) {
        ADD_FAILURE() << "reading " << path.toStdString() << " waits";
        const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
        if (writer >= 0) {
            ::close(writer);
        }
    }
    return reading.get();
}

// Whatever else stands at the path is neither read nor written through: a FIFO would keep the
// program's start waiting for ever, and a link would have the mean written into a file of the
// user's, and the file's rights changed. Nothing is read from it, the log says why, and the
// next mean kept takes its place as a private file of its own.
TEST(CepstralMeanStoreTest, NeitherWaitsForNorWritesThroughWhatIsNoFileOfItsOwn) {
    const test::ScopedPlatform platform;
    const QTemporaryDir dir;
    const QString usersFile = dir.filePath(QStringLiteral("notes.txt"));
    const QString meanFile = dir.filePath(QStringLiteral("elsewhere-mean"));
    struct Case {
        const char* name;
        // Makes what stands at the path.
        std::function<bool(const QByteArray& path)> make;
        const char* logged;
    };
    const std::vector<Case> cases = {
        {"a FIFO", [](const QByteArray& path) { return ::mkfifo(path.constData(), 0600) == 0; },
         "it is not a regular file"},
        {"a link to a file of the user's",
         [&](const QByteArray& path) {
             return ::symlink(QFile::encodeName(usersFile).constData(), path.constData()) == 0;
         },
         "it is a link, which is not followed"},
        {"a link to a file holding a mean",
         [&](const QByteArray& path) {
             return ::symlink(QFile::encodeName(meanFile).constData(), path.constData()) == 0;
         },
         "it is a link, which is not followed"},
        {"a link that leads nowhere",
         [&](const QByteArray& path) {
             return ::symlink("/nonexistent/cepstral-mean", path.constData()) == 0;
         },
         "it is a link, which is not followed"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeBytes(usersFile, "the user's own notes\n");
        ASSERT_EQ(::chmod(QFile::encodeName(usersFile).constData(), 0644), 0);
        writeBytes(meanFile, CepstralMeanStore::format(kModelMean));
        const QString folder = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/cepstral-mean");
        ASSERT_TRUE(c.make(QFile::encodeName(path)));

        EXPECT_EQ(readWithoutWaiting(path), std::nullopt);
        EXPECT_EQ(test::loggedLineCount(QString::fromLatin1(c.logged), 1), 1);

        CepstralMeanStore store(kModelMean, path);
        store.keep(speechMean());
        store.save();
        EXPECT_TRUE(isPlainFile(path));
        EXPECT_EQ(modeOf(path), 0600);
        EXPECT_EQ(CepstralMeanStore::parse(storedBytes(path)), speechMean());
        EXPECT_EQ(storedBytes(usersFile), "the user's own notes\n");
        EXPECT_EQ(modeOf(usersFile), 0644);
        EXPECT_EQ(CepstralMeanStore::parse(storedBytes(meanFile)), kModelMean);
        EXPECT_EQ(test::loggedLineCount(QStringLiteral("was replaced by a file of the cepstral "
                                                       "mean's own"),
                                        1),
                  1);
        QFile::remove(path);
    }
}

// A link in the place of the store's folder (~/.cache/Pemroy) leads to a folder of the user's:
// its rights and its files are not the store's to change, even a file of the same name, and a
// mean read there would be the user's file's. The store keeps the mean in memory only, reads
// and writes nothing there, and the log says why.
TEST(CepstralMeanStoreTest, NeitherReadsNorWritesInAFolderReachedThroughALink) {
    const test::ScopedPlatform platform;
    const QTemporaryDir dir;
    const QString usersFolder = dir.filePath(QStringLiteral("users-folder"));
    struct Case {
        const char* name;
        // What the user's folder holds under the file's name; none: no such file.
        std::optional<QByteArray> usersFile;
    };
    const std::vector<Case> cases = {
        {"no file of the name", std::nullopt},
        {"a file of the user's", QByteArray("the user's own notes\n")},
        {"a file that reads as a mean", CepstralMeanStore::format(speechMean())},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(QDir(usersFolder).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(usersFolder));
        ASSERT_EQ(::chmod(QFile::encodeName(usersFolder).constData(), 0755), 0);
        const QString usersFile = QDir(usersFolder).filePath(QStringLiteral("cepstral-mean"));
        if (c.usersFile) {
            writeBytes(usersFile, *c.usersFile);
            ASSERT_EQ(::chmod(QFile::encodeName(usersFile).constData(), 0644), 0);
        }
        const QString cache = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_TRUE(QDir().mkpath(cache));
        const QString folder = cache + QStringLiteral("/Pemroy");
        ASSERT_EQ(::symlink(QFile::encodeName(usersFolder).constData(),
                            QFile::encodeName(folder).constData()),
                  0);

        CepstralMeanStore store(kModelMean, folder + QStringLiteral("/cepstral-mean"));
        EXPECT_EQ(store.mean(), std::nullopt);
        Mean mean = speechMean();
        mean[1] += 3.0F;
        EXPECT_TRUE(store.keep(mean));
        store.save();
        EXPECT_EQ(store.mean(), mean) << "the mean is kept in memory";

        EXPECT_EQ(modeOf(usersFolder), 0755u);
        const QStringList expected =
            c.usersFile ? QStringList{QStringLiteral("cepstral-mean")} : QStringList();
        EXPECT_EQ(
            QDir(usersFolder)
                .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
            expected);
        if (c.usersFile) {
            EXPECT_EQ(storedBytes(usersFile), *c.usersFile);
            EXPECT_EQ(modeOf(usersFile), 0644u);
        }
        EXPECT_EQ(test::loggedLineCount(folder + QStringLiteral(" is a link, which is not "
                                                                "followed"),
                                        10),
                  1);
    }
}

} // namespace
} // namespace pemroy
