#include "platform/linux/memory_file.h"

#include "platform/support/platform_error.h"

#include <QFile>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/resource.h>

namespace pemroy {
namespace {

// What a library reads through the path is the text, as often as it opens it, and only while
// the file lives.
TEST(MemoryFileTest, HoldsItsTextWhileItLives) {
    const QByteArray text = QByteArray("the DH AH\n").repeated(20000);
    QString path;
    {
        const MemoryFile file(QStringLiteral("pemroy-test.dict"), text);
        path = file.path();
        for (int reading = 0; reading < 2; ++reading) {
            QFile opened(path);
            ASSERT_TRUE(opened.open(QIODevice::ReadOnly)) << opened.errorString().toStdString();
            EXPECT_EQ(opened.readAll(), text);
        }
    }
    EXPECT_FALSE(QFileInfo::exists(path));
}

// A file that cannot be written says which one and why, in the system's words (here: the
// process may write no file that large).
TEST(MemoryFileTest, AFailureSaysWhichFileAndWhy) {
    rlimit previous{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &previous), 0);
    const auto previousHandler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = previous;
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    QString message;
    try {
        const MemoryFile file(QStringLiteral("pemroy-dictionary.dict"), QByteArray(65536, 'a'));
    } catch (const PlatformError& error) {
        message = error.message();
    }
    setrlimit(RLIMIT_FSIZE, &previous);
    std::signal(SIGXFSZ, previousHandler);
    EXPECT_TRUE(message.contains(QStringLiteral("pemroy-dictionary.dict")))
        << message.toStdString();
    EXPECT_TRUE(message.contains(qt_error_string(EFBIG))) << message.toStdString();
}

} // namespace
} // namespace pemroy
