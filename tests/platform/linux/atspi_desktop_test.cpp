#include "support/private_desktop.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <csignal>

namespace pemroy {
namespace {

// A Qt window on a private desktop, written through the accessibility bus by this program's
// insertion code running in a second process.
TEST(AtspiDesktopTest, QtFieldIsReadAndWrittenThroughTheAccessibilityBus) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    // The window is launched from an installed desktop file, as a launcher would do it.
    const QString applications = desktop.dataHome() + QStringLiteral("/applications");
    QDir().mkpath(applications);
    const QString desktopFile = applications + QStringLiteral("/org.pemroy.TestWindow.desktop");
    QFile entry(desktopFile);
    ASSERT_TRUE(entry.open(QIODevice::WriteOnly));
    entry.write("[Desktop Entry]\nType=Application\nName=Pemroy Test Window\nExec=true\n");
    entry.close();
    QProcessEnvironment launched = test::PrivateDesktop::withQtAccessibility();
    launched.insert(QStringLiteral("GIO_LAUNCHED_DESKTOP_FILE"), desktopFile);
    const auto window = desktop.start(QStringLiteral("window"), launched);
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const qint64 windowPid = window->greeting().value(QStringLiteral("pid")).toInteger();
    const QJsonObject front = client->request(test::DesktopTool::command("frontmost"));
    EXPECT_EQ(front.value(QStringLiteral("pid")).toInteger(), windowPid);
    EXPECT_EQ(front.value(QStringLiteral("id")).toString(),
              QStringLiteral("org.pemroy.TestWindow"));
    EXPECT_EQ(front.value(QStringLiteral("name")).toString(), QStringLiteral("Pemroy Test Window"));

    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";

    struct Case {
        const char* name;
        QString text;
        int caret;
        QJsonArray select; // empty: no selection
        QJsonArray reportedSelection;
        QString before; // the text before the caret, as read for context
        QString inserted;
        QString result;
        int caretAfter; // UTF-16 units
    };
    const QString grin = QStringLiteral("\U0001F600");
    const Case cases[] = {
        {"caret after a character outside the basic plane",
         grin + QStringLiteral("ab"),
         3,
         {},
         QJsonArray{3, 0},
         grin + QStringLiteral("a"),
         QStringLiteral("\u00e9\U0001F44D"),
         grin + QStringLiteral("a\u00e9\U0001F44Db"),
         6},
        {"selection replaced", QStringLiteral("hello world"), 0, QJsonArray{6, 5}, QJsonArray{6, 5},
         QStringLiteral("hello "), QStringLiteral("there"), QStringLiteral("hello there"), 11},
        {"empty field",
         QString(),
         0,
         {},
         QJsonArray{0, 0},
         QString(),
         QStringLiteral("x"),
         QStringLiteral("x"),
         1},
    };
    for (const Case& c : cases) {
        QJsonObject set{{QStringLiteral("text"), c.text}, {QStringLiteral("caret"), c.caret}};
        if (!c.select.isEmpty()) {
            set.insert(QStringLiteral("select"), c.select);
        }
        window->request(test::DesktopTool::command("set", set));
        const QJsonObject captured = client->request(test::DesktopTool::command("capture"));
        EXPECT_TRUE(captured.value(QStringLiteral("captured")).toBool()) << c.name;
        EXPECT_EQ(captured.value(QStringLiteral("role")).toString(), QStringLiteral("AXTextField"))
            << c.name;
        EXPECT_EQ(captured.value(QStringLiteral("value")).toString(), c.text) << c.name;
        EXPECT_EQ(captured.value(QStringLiteral("selection")).toArray(), c.reportedSelection)
            << c.name;

        const QJsonObject read = client->request(test::DesktopTool::command("read"));
        if (c.before.isEmpty()) {
            EXPECT_EQ(read.value(QStringLiteral("reason")).toString(),
                      QStringLiteral("emptyBeforeCursor"))
                << c.name;
        } else {
            EXPECT_EQ(read.value(QStringLiteral("text")).toString(), c.before) << c.name;
        }

        const QJsonObject answer = client->request(
            test::DesktopTool::command("ax-insert", {{QStringLiteral("text"), c.inserted}}));
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool()) << c.name;
        const QJsonObject state = window->request(test::DesktopTool::command("state"));
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), c.result) << c.name;
        EXPECT_EQ(state.value(QStringLiteral("caret")).toInt(), c.caretAfter) << c.name;
    }

    // Text the bus cannot carry whole is declined, for the paste to deliver.
    window->request(
        test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("kept")}}));
    const QJsonObject withNul = client->request(test::DesktopTool::command(
        "ax-insert",
        {{QStringLiteral("text"), QStringLiteral("a") + QChar(u'\0') + QStringLiteral("b")}}));
    EXPECT_FALSE(withNul.value(QStringLiteral("inserted")).toBool());
    EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                  .value(QStringLiteral("text"))
                  .toString(),
              QStringLiteral("kept"));

    // An application that stopped answering costs one short timeout, then the paste takes over.
    ::kill(static_cast<pid_t>(windowPid), SIGSTOP);
    const QJsonObject stalled = client->request(test::DesktopTool::command(
        "ax-insert", {{QStringLiteral("text"), QStringLiteral("late")}}));
    const QJsonObject stalledRead = client->request(test::DesktopTool::command("read"));
    ::kill(static_cast<pid_t>(windowPid), SIGCONT);
    ASSERT_FALSE(stalledRead.isEmpty()) << "the client froze";
    EXPECT_FALSE(stalledRead.contains(QStringLiteral("text")));
    ASSERT_FALSE(stalled.isEmpty()) << "the client froze";
    EXPECT_FALSE(stalled.value(QStringLiteral("inserted")).toBool());
    std::printf("insertion into a stopped application declined after %lld ms\n",
                stalled.value(QStringLiteral("elapsedMs")).toInteger());
}

} // namespace
} // namespace pemroy
