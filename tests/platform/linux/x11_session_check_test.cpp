/*
 * Calls X11SessionCheck::problem() with explicit X and Wayland display names and checks its two
 * outcomes: a message when no X display can be opened, and std::nullopt when one answers. The
 * names are passed as arguments, so the failing cases don't depend on the session the tests run
 * in.
 */
#include "platform/linux/x11_session_check.h"

#include "support/private_x_server.h"
#include "support/skip_unless_ci.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(X11SessionCheckTest, SaysWhatIsMissingUnlessTheDisplayAnswers) {
    struct Case {
        const char* name;
        QByteArray display;
        QByteArray waylandDisplay;
        // Each fragment must occur somewhere in the message; the wording between them is free to
        // change.
        std::vector<const char*> fragments;
    };
    const std::vector<Case> cases = {
        {"no display at all",
         "",
         "",
         {"Pemroy needs an X11 session (DISPLAY is not set)", "desktop session running on X11"}},
        {"a display nobody serves",
         ":4711",
         "",
         {"Pemroy needs an X11 session (the X display \":4711\" cannot be opened)"}},
        {"a Wayland session without Xwayland",
         "",
         "wayland-0",
         {"DISPLAY is not set", "Wayland session", "Xwayland"}},
    };
    for (const Case& c : cases) {
        const std::optional<QString> problem =
            X11SessionCheck::problem(c.display, c.waylandDisplay);
        // An ASSERT, since the loop below dereferences the optional.
        ASSERT_TRUE(problem.has_value()) << c.name;
        for (const char* fragment : c.fragments) {
            EXPECT_TRUE(problem->contains(QString::fromUtf8(fragment)))
                << c.name << ": " << problem->toStdString();
        }
    }
}

TEST(X11SessionCheckTest, ARunningDisplayIsEnough) {
    if (!test::PrivateXServer::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "Xvfb is not installed (scripts/bootstrap installs it)";
    }
    const test::PrivateXServer server;
    if (server.display().isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << "the private X server (Xvfb) could not start";
    }
    // The server object must still be alive here. A Wayland name alongside a working X display, as
    // under Xwayland, is not a problem.
    EXPECT_EQ(X11SessionCheck::problem(server.display(), "wayland-0"), std::nullopt);
}

} // namespace
} // namespace pemroy
