/*
 * Runs the update controller against the simulated updater and checks what the user gets to see: a
 * message box for a finished check, and none while checking is not possible. A test sets the
 * simulated result, calls checkForUpdates and turns the event loop until checkFinished arrives;
 * resultBox then holds the box to inspect. The updater also counts its checks, which shows whether
 * a request reached it.
 */
#include "app/auto_update_controller.h"
#include "platform/sim/sim_updater.h"
#include "platform/support/build_configuration.h"
#include "support/event_loop_spin.h"
#include "support/scoped_platform.h"

#include <QApplication>
#include <QMessageBox>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

using Outcome = UpdateCheckResult::Outcome;

class AutoUpdateControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The expected texts are English literals, so the display language is pinned before a test
        // body runs.
        platform_->defaults->setString(QStringLiteral("displayLanguage"), QStringLiteral("en"));
    }

    // Must stay ahead of localizer_, which is built from this platform's parts: members are
    // constructed in this order and destroyed in reverse.
    test::ScopedPlatform platform_;
    const Localizer localizer_{*platform_->resources, *platform_->defaults, *platform_->languages};
};

TEST_F(AutoUpdateControllerTest, EachOutcomeIsShownInAMessageBox) {
    struct Case {
        const char* name;
        UpdateCheckResult result;
        QString text;
        QString informativeText;
    };
    const QString running = BuildConfiguration::applicationVersion();
    // The first address contains an ampersand to show the escaping: from=a&to=b has to come out as
    // from=a&amp;to=b in both the link target and the link text.
    const Case cases[] = {
        {"newer version",
         {Outcome::updateAvailable,
          QStringLiteral("9.1.0"),
          QUrl(QStringLiteral("https://pemroy.org/releases/9.1.0?from=a&to=b")),
          {}},
         QStringLiteral("Pemroy 9.1.0 is available (you have %1).").arg(running),
         QStringLiteral("Get it from this page:<br><a "
                        "href=\"https://pemroy.org/releases/9.1.0?from=a&amp;to=b\">"
                        "https://pemroy.org/releases/9.1.0?from=a&amp;to=b</a>")},
        {"current version",
         {Outcome::upToDate, running, {}, {}},
         QStringLiteral("Pemroy %1 is the latest version.").arg(running),
         QString()},
        {"failed check",
         {Outcome::failed, {}, {}, QStringLiteral("Host pemroy.org not found")},
         QStringLiteral("Could not check for updates."),
         QStringLiteral("Host pemroy.org not found")},
    };
    AutoUpdateController controller(simUpdater(), localizer_);
    for (const Case& c : cases) {
        simUpdater().setResult(c.result);
        std::optional<UpdateCheckResult> finished;
        const QMetaObject::Connection connection =
            QObject::connect(&controller, &AutoUpdateController::checkFinished, &controller,
                             [&](const UpdateCheckResult& result) { finished = result; });
        controller.checkForUpdates();
        ASSERT_TRUE(test::spinUntil([&] { return finished.has_value(); })) << c.name;
        // The lambda writes to this round's local variable while the controller lives on, so a
        // connection left in place would write to a dead variable at the next check.
        QObject::disconnect(connection);

        EXPECT_EQ(*finished, c.result) << c.name;
        QMessageBox* box = controller.resultBox();
        ASSERT_NE(box, nullptr) << c.name;
        EXPECT_TRUE(box->isVisible()) << c.name;
        EXPECT_EQ(box->text(), c.text) << c.name;
        EXPECT_EQ(box->informativeText(), c.informativeText) << c.name;
    }
    // One box at a time: each result replaces the previous one.
    int visibleBoxes = 0;
    // resultBox names a single box, so a leftover from an earlier check only shows up by counting
    // the visible ones among the top-level widgets.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        visibleBoxes += qobject_cast<QMessageBox*>(widget) && widget->isVisible() ? 1 : 0;
    }
    EXPECT_EQ(visibleBoxes, 1);
    EXPECT_EQ(simUpdater().checkCalls(), 3);
}

TEST_F(AutoUpdateControllerTest, NoCheckStartsWhileTheUpdaterCannotCheck) {
    AutoUpdateController controller(simUpdater(), localizer_);
    EXPECT_TRUE(controller.canCheckForUpdates());
    simUpdater().setCanCheck(false);
    EXPECT_FALSE(controller.canCheckForUpdates());
    controller.checkForUpdates();
    // Delivers what is already queued, so that a check started through a posted event would be
    // counted before the zero is asserted.
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(simUpdater().checkCalls(), 0);
    EXPECT_EQ(controller.resultBox(), nullptr);
}

} // namespace
} // namespace pemroy
