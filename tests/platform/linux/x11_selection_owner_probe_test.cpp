#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QScopeGuard>
#include <QThread>

#include <gtest/gtest.h>

#include <signal.h>

namespace pemroy {
namespace {

using test::DesktopTool;

// Saving the primary selection (around every insertion) asks its owner for its formats; Qt
// waits 5 s for each answer, on the main thread. An owner that hangs (stopped here) is asked
// once, briefly, and then not again for a while: ten saves in a row come back, empty, before a
// single read of the same selection by Qt alone, started first in another program, gives up
// on the owner. Once the owner answers again, its selection is saved again.
TEST(X11SelectionOwnerProbeTest, AHungOwnerOfThePrimarySelectionIsNotWaitedFor) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window = desktop.start(QStringLiteral("window"));
    ASSERT_FALSE(window->greeting().isEmpty()) << window->errorOutput().toStdString();
    window->request(DesktopTool::command("copy", {{QStringLiteral("text"), QStringLiteral("kept")},
                                                  {QStringLiteral("selection"), true}}));
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const auto reader = desktop.start(QStringLiteral("window"));
    ASSERT_FALSE(reader->greeting().isEmpty()) << reader->errorOutput().toStdString();
    const QJsonObject saveOnce =
        DesktopTool::command("snapshot", {{QStringLiteral("selection"), true}});
    ASSERT_EQ(client->request(saveOnce).value(QStringLiteral("items")).toInt(), 1);

    const auto owner = pid_t(window->processId());
    ASSERT_EQ(::kill(owner, SIGSTOP), 0);
    auto resume = qScopeGuard([owner] { ::kill(owner, SIGCONT); });
    reader->send(DesktopTool::command("clipboard", {{QStringLiteral("selection"), true}}));
    const QJsonObject saved =
        client->request(DesktopTool::command("snapshot", {{QStringLiteral("selection"), true},
                                                          {QStringLiteral("times"), 10}}),
                        120000);
    ASSERT_FALSE(saved.isEmpty()) << client->errorOutput().toStdString();
    EXPECT_TRUE(reader->answer(50).isEmpty()) << "the saves waited for the stopped owner";
    EXPECT_EQ(saved.value(QStringLiteral("items")).toInt(), 0);
    // Qt gave up on the owner, with nothing read.
    EXPECT_TRUE(reader->answer(30000).value(QStringLiteral("formats")).toObject().isEmpty());

    ASSERT_EQ(::kill(owner, SIGCONT), 0);
    resume.dismiss();
    const QDeadlineTimer deadline(test::scaled(10000));
    int items = 0;
    while (items != 1 && !deadline.hasExpired()) {
        QThread::msleep(200);
        items = client->request(saveOnce).value(QStringLiteral("items")).toInt();
    }
    EXPECT_EQ(items, 1) << "the owner was never asked again";
}

} // namespace
} // namespace pemroy
