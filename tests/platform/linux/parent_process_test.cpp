#include "platform/linux/parent_process.h"

#include "support/stop_process.h"

#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// A program's name may hold spaces and parentheses, which /proc shows as they are beside the
// parent's id; a process that is gone has no parent to tell.
TEST(ParentProcessTest, ToldOfProgramsWhateverTheirNamesAndOfNoneThatIsGone) {
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const char* name : {"sleep", "a) b (c", ") )"}) {
        const QString program = folder.filePath(QString::fromUtf8(name));
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), program)) << name;
        QProcess child;
        child.start(program, {QStringLiteral("60")});
        ASSERT_TRUE(child.waitForStarted()) << name;
        EXPECT_EQ(parentProcess(child.processId()), QCoreApplication::applicationPid()) << name;
        test::stopProcess(child);
    }
    QProcess ended;
    ended.start(QStringLiteral("/bin/true"), {});
    ASSERT_TRUE(ended.waitForStarted());
    const qint64 endedId = ended.processId();
    ASSERT_TRUE(ended.waitForFinished());
    EXPECT_EQ(parentProcess(endedId), std::nullopt);
    EXPECT_EQ(parentProcess(0), std::nullopt);
}

} // namespace
} // namespace pemroy
