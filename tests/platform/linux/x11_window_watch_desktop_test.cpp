// The picture a paste is judged by is taken while the window may still be drawing: a GTK entry
// draws its focus ring back in a transition of about 200 ms once the hotkey's grab ends, and a
// caret blinks while the text is made. Here the user presses and releases the hotkey in an entry
// that the program cannot read, and the text is pasted at once (the ring still in transition) or
// after a sentence's recognition (the caret blinked meanwhile): an entry that takes the text is
// told so, one that refuses every edit is told so too, and then the text waits on the clipboard.
// What a window draws as its focus changes after the key proves nothing, a ring in transition
// among it.
#include "support/private_desktop_fixture.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace pemroy {
namespace {

// Raises the test window of that title above the other and gives it the X focus, as a click
// would; true once it has it.
bool focusWindowNamed(const test::PrivateDesktop& desktop, const QString& title) {
    return desktop.run(QStringLiteral("xdotool"),
                       {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                        QStringLiteral("--name"), title, QStringLiteral("windowraise"),
                        QStringLiteral("windowfocus"), QStringLiteral("--sync")});
}

// The entry's text once it is `expected`, or as it is after a while.
QString entryTextOnce(test::DesktopTool& window, const QString& expected) {
    QString text;
    const QDeadlineTimer deadline(test::scaled(5000));
    do {
        text = window.request(test::DesktopTool::command("state"))
                   .value(QStringLiteral("text"))
                   .toString();
        if (text == expected) {
            break;
        }
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return text;
}

using X11WindowWatchDesktopTest = test::PrivateDesktopFixture;

TEST_F(X11WindowWatchDesktopTest, AnEntryStillDrawingItsFocusOrCaretIsJudgedByThePaste) {
    const std::unique_ptr<test::DesktopTool> gtk = desktop.startGtkWindow();
    if (!gtk) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    const std::unique_ptr<test::DesktopTool> tk = desktop.startTkWindow();
    if (!tk) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    // The program without the accessibility bus: neither entry can be read, the window decides.
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(client->registerHotkey());
    struct Case {
        const char* name;
        test::DesktopTool* window;
        bool gtk;
        bool refuses;
        // From the release to the insertion: the speech's recognition.
        int recognitionMs;
    };
    const Case cases[] = {
        {"GTK entry that refuses, pasted with its ring in transition", gtk.get(), true, true, 0},
        {"GTK entry that takes it, pasted with its ring in transition", gtk.get(), true, false, 0},
        {"GTK entry that refuses, pasted after its caret blinked", gtk.get(), true, true, 1500},
        {"Tk entry that refuses, pasted after its caret blinked", tk.get(), false, true, 1500},
        {"Tk entry that takes it, pasted after its caret blinked", tk.get(), false, false, 1500},
    };
    const QString dictated = QStringLiteral("dictated");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        c.window->request(
            test::DesktopTool::command("set", {{QStringLiteral("text"), QString()},
                                               {QStringLiteral("focus"), true},
                                               {QStringLiteral("refuse"), c.refuses}}));
        ASSERT_TRUE(focusWindowNamed(desktop, c.gtk ? QStringLiteral("Pemroy GTK test window")
                                                    : QStringLiteral("Pemroy Tk test window")));
        client->request(test::DesktopTool::command(
            "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        ASSERT_TRUE(desktop.holdKeys(QStringLiteral("alt+space"), QStringLiteral("0.5")));
        QThread::msleep(c.recognitionMs);
        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), dictated},
                                           {QStringLiteral("target"), QStringLiteral("press")}}),
                            30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), !c.refuses)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(answer.value(QStringLiteral("refused")).toBool(), c.refuses);
        const QString expected = c.refuses ? QString() : dictated;
        EXPECT_EQ(entryTextOnce(*c.window, expected), expected);
        EXPECT_EQ(client->clipboardText(), c.refuses ? dictated.toUtf8() : QByteArray("user clip"));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

// A GTK entry that refuses the paste, in a window that stood still since long before it, is
// seen still with the text refused; then the user presses the hotkey again, and the entry fades
// its focus ring out and, at the release, back in. What it draws as its focus changes proves
// nothing: the paste is still told as refused, and the text waits on the clipboard.
TEST_F(X11WindowWatchDesktopTest, AFocusRingFadedOutAndBackInAfterTheKeyProvesNoPaste) {
    const std::unique_ptr<test::DesktopTool> gtk = desktop.startGtkWindow();
    if (!gtk) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(client->registerHotkey());
    gtk->request(test::DesktopTool::command("set", {{QStringLiteral("text"), QString()},
                                                    {QStringLiteral("focus"), true},
                                                    {QStringLiteral("refuse"), true}}));
    ASSERT_TRUE(focusWindowNamed(desktop, QStringLiteral("Pemroy GTK test window")));
    client->request(test::DesktopTool::command(
        "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
    // The ring has long been drawn when the paste begins.
    QThread::msleep(static_cast<unsigned long>(test::scaled(600)));
    client->send(test::DesktopTool::command(
        "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}));
    // Refused by then, and seen still with the text refused.
    QThread::msleep(static_cast<unsigned long>(test::scaled(1000)));
    ASSERT_TRUE(desktop.holdKeys(QStringLiteral("alt+space"), QStringLiteral("0.4")));
    const QJsonObject answer = client->answer(30000);
    ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
    EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool());
    EXPECT_TRUE(answer.value(QStringLiteral("refused")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(entryTextOnce(*gtk, QString()), QString());
    EXPECT_EQ(client->clipboardText(), QByteArray("dictated"));
    if (::testing::Test::HasFailure()) {
        client->printLog();
    }
}

} // namespace
} // namespace pemroy
