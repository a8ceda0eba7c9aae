/*
 * Checks when switching the login item on or off calls the system service, what is logged, and
 * what happens when the service refuses. Each case sets a starting status on the simulated
 * service, calls setEnabled once, and then reads back the status and the log. Calls and log lines
 * go together: a change that succeeds leaves one line, while a needless or refused one leaves
 * none.
 */
#include "core/system/login_item_manager.h"
#include "platform/sim/sim_login_item_service.h"
#include "platform/support/platform_error.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Keeps just the manager's own lines, so that messages from other parts of the platform cannot
// upset the counts. It looks at the last 20 lines of the current platform's log.
QStringList loginItemLines() {
    return platform().logStore->recentLines(20).filter(QStringLiteral("/LoginItemManager: "));
}

TEST(LoginItemManagerTest, ActsOnlyWhenTheStatusAsksForIt) {
    struct Case {
        const char* name;
        bool enable;
        LoginItemStatus before;
        int registers;
        int unregisters;
        LoginItemStatus after;
        const char* logged; // null: nothing logged
    };
    using S = LoginItemStatus;
    // Pending approval is the one status that calls for action in both directions: enabling
    // registers again, disabling unregisters. Not found is treated like not registered, but
    // disabling must leave it as it is instead of turning it into notRegistered. The raw number
    // logged belongs to the status after the change, 1 for enabled and 0 for notRegistered.
    const Case cases[] = {
        {"enable when not registered", true, S::notRegistered, 1, 0, S::enabled,
         "[info] org.pemroy.Pemroy/LoginItemManager: login item registered (status raw=1)"},
        {"enable when approval is pending", true, S::requiresApproval, 1, 0, S::enabled,
         "login item registered (status raw=1)"},
        {"enable when not found", true, S::notFound, 1, 0, S::enabled,
         "login item registered (status raw=1)"},
        {"enable when already enabled", true, S::enabled, 0, 0, S::enabled, nullptr},
        {"disable when enabled", false, S::enabled, 0, 1, S::notRegistered,
         "[info] org.pemroy.Pemroy/LoginItemManager: login item unregistered (status raw=0)"},
        {"disable when approval is pending", false, S::requiresApproval, 0, 1, S::notRegistered,
         "login item unregistered (status raw=0)"},
        {"disable when not registered", false, S::notRegistered, 0, 0, S::notRegistered, nullptr},
        {"disable when not found", false, S::notFound, 0, 0, S::notFound, nullptr},
    };
    for (const Case& c : cases) {
        // A new platform for each row, so call counts and log lines from the row before are not
        // counted again.
        test::ScopedPlatform platform;
        simLoginItem().setStatus(c.before);
        LoginItemManager(*platform->loginItem).setEnabled(c.enable);
        EXPECT_EQ(simLoginItem().registerCalls(), c.registers) << c.name;
        EXPECT_EQ(simLoginItem().unregisterCalls(), c.unregisters) << c.name;
        EXPECT_EQ(simLoginItem().status(), c.after) << c.name;
        const QStringList lines = loginItemLines();
        if (c.logged == nullptr) {
            EXPECT_TRUE(lines.isEmpty()) << c.name << ": " << lines.join('|').toStdString();
        } else {
            // Fatal, because lines[0] below needs a line to exist.
            ASSERT_EQ(lines.size(), 1) << c.name;
            EXPECT_TRUE(lines[0].contains(QString::fromUtf8(c.logged)))
                << c.name << ": " << lines[0].toStdString();
        }
    }
}

TEST(LoginItemManagerTest, SystemRefusalReachesTheCallerUnchangedAndUnlogged) {
    struct Case {
        const char* name;
        bool enable;
        LoginItemStatus before;
    };
    // The starting statuses are ones where the manager does call the service; from enabled, for
    // instance, enabling would call nothing and no refusal could occur.
    const Case cases[] = {
        {"register refused", true, LoginItemStatus::notRegistered},
        {"unregister refused", false, LoginItemStatus::enabled},
    };
    for (const Case& c : cases) {
        test::ScopedPlatform platform;
        simLoginItem().setStatus(c.before);
        // Both calls are made to fail, so the row's own direction decides which refusal is met.
        simLoginItem().setRegisterError(QStringLiteral("Operation not permitted"));
        simLoginItem().setUnregisterError(QStringLiteral("Operation not permitted"));
        try {
            LoginItemManager(*platform->loginItem).setEnabled(c.enable);
            // Reached when setEnabled returns normally, which would mean that the refusal was
            // swallowed.
            ADD_FAILURE() << c.name << ": no error";
        } catch (const PlatformError& error) {
            EXPECT_EQ(error.message(), QStringLiteral("Operation not permitted")) << c.name;
        }
        EXPECT_EQ(simLoginItem().status(), c.before) << c.name;
        EXPECT_TRUE(loginItemLines().isEmpty()) << c.name;
    }
}

} // namespace
} // namespace pemroy
