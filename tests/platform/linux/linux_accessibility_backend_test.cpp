#include "platform/linux/linux_accessibility_backend.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// A virtual X server of this test's own on a free display number.
class PrivateXServer {
public:
    explicit PrivateXServer(const QStringList& extraArguments) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral("Xvfb"),
                       QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                           extraArguments);
        // The server writes its display number once it accepts connections.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty()) {
            display_ = ":" + number;
        }
    }
    ~PrivateXServer() {
        process_.terminate();
        if (!process_.waitForFinished(5000)) {
            process_.kill();
            process_.waitForFinished();
        }
    }

    QByteArray display() const { return display_; }

private:
    QProcess process_;
    QByteArray display_;
};

TEST(LinuxAccessibilityBackendTest, TrustedOnlyWhereTheDisplayTakesSyntheticInput) {
    EXPECT_FALSE(LinuxAccessibilityBackend(":4711").isTrusted()) << "no such display";

    if (QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty()) {
        GTEST_SKIP() << "Xvfb is not installed (scripts/bootstrap installs it)";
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

} // namespace
} // namespace pemroy
