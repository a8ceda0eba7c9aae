/*
 * Checks how a second start reaches the running program through a local socket. A channel listens
 * on a path as soon as it is constructed, the static ask goes to the same path, and the signal it
 * leads to is counted.
 */
#include "app/running_instance_channel.h"

#include "support/event_loop_spin.h"

#include <QLocalSocket>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

TEST(RunningInstanceChannelTest, ASecondStartOpensTheSettingsOfTheRunningInstance) {
    QTemporaryDir runtime;
    const QString path = runtime.filePath(u"pemroy.socket"_s);
    // Nobody listens on the path yet, so the ask has to come back with false.
    EXPECT_FALSE(RunningInstanceChannel::askToShowSettings(path, 200));

    int requests = 0;
    const RunningInstanceChannel channel(path);
    QObject::connect(&channel, &RunningInstanceChannel::showSettingsRequested,
                     [&requests] { ++requests; });
    ASSERT_TRUE(channel.isListening());
    EXPECT_TRUE(RunningInstanceChannel::askToShowSettings(path));
    ASSERT_TRUE(test::spinUntil([&] { return requests == 1; }));

    // Anything else on the socket opens nothing.
    QLocalSocket stranger;
    stranger.connectToServer(path);
    ASSERT_TRUE(stranger.waitForConnected(test::scaled(1000)));
    stranger.write("quit\n");
    stranger.waitForBytesWritten(test::scaled(1000));
    // The result is ignored: the wait only gives the channel time to read the bytes, and the
    // unchanged count decides.
    test::spinUntil([&] { return stranger.state() == QLocalSocket::UnconnectedState; },
                    test::scaled(std::chrono::milliseconds(500)));
    EXPECT_EQ(requests, 1);
}

TEST(RunningInstanceChannelTest, ASocketLeftByADeadInstanceIsReplaced) {
    QTemporaryDir runtime;
    const QString path = runtime.filePath(u"pemroy.socket"_s);
    {
        // A plain file occupies the path with no listener behind it. The inner scope closes it
        // before the channel starts.
        QFile leftOver(path);
        ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
    }
    int requests = 0;
    const RunningInstanceChannel channel(path);
    QObject::connect(&channel, &RunningInstanceChannel::showSettingsRequested,
                     [&requests] { ++requests; });
    EXPECT_TRUE(channel.isListening());
    EXPECT_TRUE(RunningInstanceChannel::askToShowSettings(path));
    EXPECT_TRUE(test::spinUntil([&] { return requests == 1; }));
}

} // namespace
} // namespace pemroy
