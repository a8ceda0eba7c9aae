#include "platform/linux/linux_accessibility_backend.h"
#include "support/private_x_server.h"

#include <QProcess>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using test::PrivateXServer;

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
