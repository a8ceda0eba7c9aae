#include "platform/linux/cepstral_mean_store.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace pemroy {
namespace {

using Mean = CepstralMeanStore::Mean;

unsigned modeOf(const QString& path) {
    struct stat info {};
    return stat(QFile::encodeName(path).constData(), &info) == 0 ? info.st_mode & 0777 : 0;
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

// The mean kept and saved by one run is the one the next run starts from; the file and the
// folder made for it are the user's alone; a file that holds no mean is left out, and one that
// cannot be written leaves the mean kept in memory.
TEST(CepstralMeanStoreTest, KeepsTheMeanForTheNextRunInAPrivateFile) {
    const QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cache/Pemroy/cepstral-mean"));
    const Mean mean = {50.5F, -0.25F, -6.0F};
    {
        CepstralMeanStore first(path);
        EXPECT_EQ(first.mean(), std::nullopt);
        first.keep(mean);
        EXPECT_EQ(first.mean(), mean);
        EXPECT_TRUE(first.hasUnsaved());
        first.save();
        EXPECT_FALSE(first.hasUnsaved());
    }
    EXPECT_EQ(modeOf(path), 0600);
    EXPECT_EQ(modeOf(QFileInfo(path).absolutePath()), 0700);
    EXPECT_EQ(CepstralMeanStore(path).mean(), mean);

    QFile damaged(path);
    ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
    damaged.write("50.5,-0.25,garbage\n");
    damaged.close();
    CepstralMeanStore next(path);
    EXPECT_EQ(next.mean(), std::nullopt);
    next.keep(mean);
    next.save();
    EXPECT_EQ(CepstralMeanStore(path).mean(), mean) << "the damaged file was not written anew";

    // A file that cannot be written: the mean is still kept for this run.
    const QString blocked = dir.filePath(QStringLiteral("blocked"));
    ASSERT_TRUE(QDir().mkpath(blocked + QStringLiteral("/cepstral-mean")));
    CepstralMeanStore unwritable(blocked + QStringLiteral("/cepstral-mean"));
    unwritable.keep(mean);
    unwritable.save();
    EXPECT_EQ(unwritable.mean(), mean);
}

} // namespace
} // namespace pemroy
