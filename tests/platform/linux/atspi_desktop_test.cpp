#include "support/private_desktop.h"

#include <QJsonArray>
#include <QThread>

#include <gtest/gtest.h>

#include <csignal>

namespace pemroy {
namespace {

QJsonObject command(const char* name, const QJsonObject& arguments = {}) {
    QJsonObject result = arguments;
    result.insert(QStringLiteral("cmd"), QString::fromUtf8(name));
    return result;
}

// A Qt window on a private desktop, written through the accessibility bus by this program's
// insertion code running in a second process.
TEST(AtspiDesktopTest, QtFieldIsReadAndWrittenThroughTheAccessibilityBus) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        GTEST_SKIP() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto window =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const qint64 windowPid = window->greeting().value(QStringLiteral("pid")).toInteger();
    EXPECT_EQ(client->request(command("frontmost")).value(QStringLiteral("pid")).toInteger(),
              windowPid);

    // The window joins the accessibility bus shortly after it shows.
    bool reachable = false;
    for (int attempt = 0; attempt < 100 && !reachable; ++attempt) {
        reachable = client->request(command("capture")).value(QStringLiteral("captured")).toBool();
        if (!reachable) {
            QThread::msleep(30);
        }
    }
    ASSERT_TRUE(reachable) << "the window never showed on the accessibility bus";

    struct Case {
        const char* name;
        QString text;
        int caret;
        QJsonArray select; // empty: no selection
        QJsonArray reportedSelection;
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
         QStringLiteral("\u00e9\U0001F44D"),
         grin + QStringLiteral("a\u00e9\U0001F44Db"),
         6},
        {"selection replaced", QStringLiteral("hello world"), 0, QJsonArray{6, 5}, QJsonArray{6, 5},
         QStringLiteral("there"), QStringLiteral("hello there"), 11},
        {"empty field",
         QString(),
         0,
         {},
         QJsonArray{0, 0},
         QStringLiteral("x"),
         QStringLiteral("x"),
         1},
    };
    for (const Case& c : cases) {
        QJsonObject set{{QStringLiteral("text"), c.text}, {QStringLiteral("caret"), c.caret}};
        if (!c.select.isEmpty()) {
            set.insert(QStringLiteral("select"), c.select);
        }
        window->request(command("set", set));
        const QJsonObject captured = client->request(command("capture"));
        EXPECT_TRUE(captured.value(QStringLiteral("captured")).toBool()) << c.name;
        EXPECT_EQ(captured.value(QStringLiteral("role")).toString(), QStringLiteral("AXTextField"))
            << c.name;
        EXPECT_EQ(captured.value(QStringLiteral("value")).toString(), c.text) << c.name;
        EXPECT_EQ(captured.value(QStringLiteral("selection")).toArray(), c.reportedSelection)
            << c.name;

        const QJsonObject answer =
            client->request(command("ax-insert", {{QStringLiteral("text"), c.inserted}}));
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool()) << c.name;
        const QJsonObject state = window->request(command("state"));
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), c.result) << c.name;
        EXPECT_EQ(state.value(QStringLiteral("caret")).toInt(), c.caretAfter) << c.name;
    }

    // An application that stopped answering costs one short timeout, then the paste takes over.
    ::kill(static_cast<pid_t>(windowPid), SIGSTOP);
    const QJsonObject stalled =
        client->request(command("ax-insert", {{QStringLiteral("text"), QStringLiteral("late")}}));
    ::kill(static_cast<pid_t>(windowPid), SIGCONT);
    ASSERT_FALSE(stalled.isEmpty()) << "the client froze";
    EXPECT_FALSE(stalled.value(QStringLiteral("inserted")).toBool());
    std::printf("insertion into a stopped application declined after %lld ms\n",
                stalled.value(QStringLiteral("elapsedMs")).toInteger());
}

} // namespace
} // namespace pemroy
