#include "support/private_desktop.h"
#include "support/skip_unless_ci.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pemroy {
namespace {

// The user dictates into one field and, while speaking, clicks another field of the same window.
// The text goes into the field the dictation was captured in, at the caret it had there; the
// other field, which the application may still report as focused once the first has the focus
// back, keeps its words.
TEST(CapturedFieldInsertionTest, TheFieldClickedDuringTheSpeechKeepsItsWords) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    struct Kind {
        const char* name;
        std::function<std::unique_ptr<test::DesktopTool>()> start;
        // How the window tells the other field's text.
        std::function<QString(test::DesktopTool&)> otherText;
    };
    const Kind kinds[] = {
        {"Qt",
         [&] {
             return desktop.start(QStringLiteral("window"),
                                  test::PrivateDesktop::withQtAccessibility());
         },
         [](test::DesktopTool& window) {
             return window.request(test::DesktopTool::command("state"))
                 .value(QStringLiteral("otherText"))
                 .toString();
         }},
        {"GTK", [&] { return desktop.startGtkWindow(); },
         [](test::DesktopTool& window) {
             return window
                 .request(test::DesktopTool::command(
                     "state", {{QStringLiteral("field"), QStringLiteral("other")}}))
                 .value(QStringLiteral("text"))
                 .toString();
         }},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        const std::unique_ptr<test::DesktopTool> window = kind.start();
        if (!window) {
            PEMROY_SKIP_UNLESS_CI()
                << "no " << kind.name << " window (python3-gi, gir1.2-gtk-3.0 for GTK)";
        }
        ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
            << window->errorOutput().toStdString();
        const auto client = desktop.start(QStringLiteral("client"));
        ASSERT_TRUE(client->waitUntilCaptured())
            << "the window never showed on the accessibility bus";

        ASSERT_TRUE(client->registerHotkey());
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("field"), QStringLiteral("other")},
                    {QStringLiteral("text"), QStringLiteral("other field")},
                    {QStringLiteral("caret"), 6}}));
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("text"), QStringLiteral("please keep this")},
                    {QStringLiteral("focus"), true},
                    {QStringLiteral("caret"), 7}}));
        // The press: the hotkey's grab takes the keyboard, and the field is captured.
        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("keydown"), QStringLiteral("alt+space")}));
        const QJsonObject captured = client->captureOnceAnswered();
        ASSERT_TRUE(captured.value(QStringLiteral("captured")).toBool());
        ASSERT_EQ(captured.value(QStringLiteral("value")).toString(),
                  QStringLiteral("please keep this"));
        ASSERT_EQ(captured.value(QStringLiteral("selection")).toArray(), (QJsonArray{7, 0}));
        // The click into the other field, while the user speaks, then the release.
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("field"), QStringLiteral("other")},
                    {QStringLiteral("text"), QStringLiteral("other field")},
                    {QStringLiteral("focus"), true},
                    {QStringLiteral("caret"), 6}}));
        // A request to the window's application is answered after the focus report it sent.
        client->request(test::DesktopTool::command("captured-value"));
        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("keyup"), QStringLiteral("alt+space")}));

        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), QStringLiteral("oh well ")}}),
                            30000);
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject state = window->request(test::DesktopTool::command("state"));
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(),
                  QStringLiteral("please oh well keep this"));
        EXPECT_EQ(kind.otherText(*window), QStringLiteral("other field"));
        if (::testing::Test::HasFailure()) {
            std::printf("window: %s\n", QJsonDocument(state).toJson().constData());
            client->printLog();
            return;
        }
    }
}

} // namespace
} // namespace pemroy
