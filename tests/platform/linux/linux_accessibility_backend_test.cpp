#include "platform/linux/linux_accessibility_backend.h"
#include "support/private_x_server.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace pemroy {
namespace {

using test::PrivateXServer;

TEST(LinuxAccessibilityBackendTest, TrustedOnlyWhereTheDisplayTakesSyntheticInput) {
    EXPECT_FALSE(LinuxAccessibilityBackend(":4711").isTrusted()) << "no such display";

    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << "Xvfb is not installed (scripts/bootstrap installs it)";
    }
    struct Case {
        const char* name;
        QStringList arguments;
        bool trusted;
    };
    const Case cases[] = {
        {"display with XTEST", {}, true},
        {"display without XTEST", {QStringLiteral("-extension"), QStringLiteral("XTEST")}, false},
    };
    for (const Case& c : cases) {
        const PrivateXServer server(c.arguments);
        ASSERT_FALSE(server.display().isEmpty()) << c.name;
        EXPECT_EQ(LinuxAccessibilityBackend(server.display()).isTrusted(), c.trusted) << c.name;
    }
}

// The sockets this process has open now.
int openSockets() {
    int sockets = 0;
    for (const QFileInfo& entry :
         QDir(QStringLiteral("/proc/self/fd")).entryInfoList(QDir::System)) {
        sockets += entry.symLinkTarget().contains(QStringLiteral("socket:")) ? 1 : 0;
    }
    return sockets;
}

// A server on a display number far above those of the other tests' servers, which take the
// lowest free one: once it is gone, no other server comes up under its number. Null when none
// started.
std::unique_ptr<PrivateXServer> serverAboveTheOthers() {
    const int first = 2000 + int(QCoreApplication::applicationPid() % 20000);
    for (int number = first; number < first + 20; ++number) {
        auto server =
            std::make_unique<PrivateXServer>(QStringList{QStringLiteral(":%1").arg(number)});
        if (!server->display().isEmpty()) {
            return server;
        }
    }
    return nullptr;
}

// The check runs every time something asks whether keys can be posted: it keeps one
// connection instead of opening one per question, and a server that goes away under it makes
// it answer no, not end the process.
TEST(LinuxAccessibilityBackendTest, OneConnectionAnswersEveryCheckAndOutlivesTheServer) {
    if (!PrivateXServer::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "Xvfb is not installed (scripts/bootstrap installs it)";
    }
    auto server = serverAboveTheOthers();
    ASSERT_NE(server, nullptr);
    LinuxAccessibilityBackend backend(server->display());
    const int before = openSockets();
    ASSERT_TRUE(backend.isTrusted());
    const int connected = openSockets();
    EXPECT_EQ(connected, before + 1) << "one connection, kept";
    for (int check = 0; check < 20; ++check) {
        EXPECT_TRUE(backend.isTrusted());
    }
    EXPECT_EQ(openSockets(), connected);

    server.reset();
    // The broken connection is noticed at the next request; the answer is no from then on.
    QDeadlineTimer deadline(test::scaled(5000));
    while (backend.isTrusted() && !deadline.hasExpired()) {
        QThread::msleep(20);
    }
    EXPECT_FALSE(backend.isTrusted());
}

} // namespace
} // namespace pemroy
