#include "platform/linux/xcb_basics.h"
#include "support/firefox_page.h"
#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QScopeGuard>
#include <QSysInfo>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace pemroy {
namespace {

// Gives the keyboard to the window that xdotool finds with `search`, once it has it.
bool focusWindow(const test::PrivateDesktop& desktop, const QStringList& search) {
    return desktop.run(QStringLiteral("xdotool"),
                       QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} +
                           search +
                           QStringList{QStringLiteral("windowfocus"), QStringLiteral("--sync")});
}

// The search that finds a window of the helper's Qt window role: by its class and its process,
// as every such window has that class.
QStringList qtWindow(const test::DesktopTool& window) {
    return {QStringLiteral("--all"), QStringLiteral("--pid"),
            QString::number(window.greeting().value(QStringLiteral("pid")).toInteger()),
            QStringLiteral("--class"), QStringLiteral("pemroy_test_desktop")};
}

const QStringList kTkWindow{QStringLiteral("--class"), QStringLiteral("PemroyTkTest")};

// The user presses the client's hotkey (Alt+Space), which makes the target, and keeps it held
// until `released` says; false when the client never heard the press.
bool pressHotkey(const test::PrivateDesktop& desktop, test::DesktopTool& client) {
    const int before = client.request(test::DesktopTool::command("pressed"))
                           .value(QStringLiteral("presses"))
                           .toInt();
    if (!desktop.run(QStringLiteral("xdotool"),
                     {QStringLiteral("keydown"), QStringLiteral("alt+space")})) {
        return false;
    }
    const QDeadlineTimer deadline(test::scaled(10000));
    do {
        if (client.request(test::DesktopTool::command("pressed"))
                .value(QStringLiteral("presses"))
                .toInt() > before) {
            return true;
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return false;
}

bool releaseHotkey(const test::PrivateDesktop& desktop) {
    return desktop.run(QStringLiteral("xdotool"),
                       {QStringLiteral("keyup"), QStringLiteral("alt+space")});
}

// Names the process and the host of the window's program, as a program of another host shown
// over `ssh -X` names its own; false when the X server could not be reached.
bool nameProgramOfWindow(const test::PrivateDesktop& desktop, xcb_window_t window, qint64 processId,
                         const QByteArray& host) {
    xcb_connection_t* connection = xcb_connect(desktop.display().toLatin1().constData(), nullptr);
    const auto close = qScopeGuard([connection] { xcb_disconnect(connection); });
    if (xcb_connection_has_error(connection) != 0) {
        return false;
    }
    const auto pid = static_cast<std::uint32_t>(processId);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window,
                        internAtom(connection, "_NET_WM_PID"), XCB_ATOM_CARDINAL, 32, 1, &pid);
    xcb_change_property(connection, XCB_PROP_MODE_REPLACE, window, XCB_ATOM_WM_CLIENT_MACHINE,
                        XCB_ATOM_STRING, 8, static_cast<std::uint32_t>(host.size()),
                        host.constData());
    // Answered once the server has made both changes.
    const XcbPtr<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(connection, xcb_get_input_focus(connection), nullptr));
    return synced != nullptr;
}

QString textOf(test::DesktopTool& window) {
    return window.request(test::DesktopTool::command("state"))
        .value(QStringLiteral("text"))
        .toString();
}

// The text goes into the window that had the keyboard focus at the press, and only there: a Tk
// window in front (no _NET_WM_PID) never lets the text into the Qt field behind it that Qt keeps
// reporting focused on the accessibility bus; a window the user switches to after the release
// never gets a paste, whether the target is brought back first or no longer has the focus when
// the key would go out (then nothing is pasted, and the text waits on the clipboard).
TEST(InsertionTargetDesktopTest, TheTextGoesOnlyIntoTheWindowThatHadTheFocusAtThePress) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto qt =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_FALSE(qt->greeting().isEmpty()) << qt->errorOutput().toStdString();
    qt->request(
        test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("keep this")},
                                           {QStringLiteral("focus"), true}}));
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the Qt window never showed on the bus";
    ASSERT_TRUE(client->registerHotkey());
    const auto plain = desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(plain->greeting().isEmpty()) << plain->errorOutput().toStdString();
    const std::unique_ptr<test::DesktopTool> tk = desktop.startTkWindow();
    if (!tk) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    ASSERT_FALSE(tk->greeting().isEmpty()) << tk->errorOutput().toStdString();

    enum class Switch { none, afterTheRelease, whilePasting };
    struct Case {
        const char* name;
        test::DesktopTool* target;
        QStringList targetSearch;
        test::DesktopTool* other;
        QStringList otherSearch;
        Switch userSwitches;
    };
    const Case cases[] = {
        {"a Tk window in front of a Qt field on the bus", tk.get(), kTkWindow, plain.get(),
         qtWindow(*plain), Switch::none},
        {"the user switches to another window just after the release", tk.get(), kTkWindow,
         plain.get(), qtWindow(*plain), Switch::afterTheRelease},
        {"the user switches to another window while the text is pasted", plain.get(),
         qtWindow(*plain), tk.get(), kTkWindow, Switch::whilePasting},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (test::DesktopTool* window : {c.target, c.other}) {
            window->request(test::DesktopTool::command(
                "set", {{QStringLiteral("text"), QString()}, {QStringLiteral("focus"), true}}));
        }
        client->request(test::DesktopTool::command(
            "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
        ASSERT_TRUE(focusWindow(desktop, c.targetSearch));
        ASSERT_TRUE(pressHotkey(desktop, *client)) << "the press never reached the client";
        ASSERT_TRUE(releaseHotkey(desktop));
        if (c.userSwitches == Switch::afterTheRelease) {
            ASSERT_TRUE(focusWindow(desktop, c.otherSearch));
        }
        client->send(test::DesktopTool::command(
            "insert", {{QStringLiteral("text"), QStringLiteral("dictated")},
                       {QStringLiteral("target"), QStringLiteral("press")}}));
        if (c.userSwitches == Switch::whilePasting) {
            desktop.run(QStringLiteral("xdotool"),
                        QStringList{QStringLiteral("search"), QStringLiteral("--onlyvisible")} +
                            c.otherSearch + QStringList{QStringLiteral("windowfocus")});
        }
        const QJsonObject answer = client->answer(30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_EQ(textOf(*qt), QStringLiteral("keep this"));
        EXPECT_EQ(textOf(*c.other), QString());
        if (c.userSwitches == Switch::none) {
            EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
                << answer.value(QStringLiteral("error")).toString().toStdString();
        }
        // The target has the text; or, where it no longer had the focus when the key would have
        // gone out, nothing went anywhere and the text waits on the clipboard. (A switch right
        // after the key may leave the window's verdict unsure: how it is told is not this
        // test's.)
        if (textOf(*c.target).isEmpty()) {
            EXPECT_TRUE(answer.value(QStringLiteral("targetLostFocus")).toBool())
                << answer.value(QStringLiteral("error")).toString().toStdString();
            EXPECT_EQ(client->clipboardText(), QByteArray("dictated"));
        } else {
            EXPECT_EQ(textOf(*c.target), QStringLiteral("dictated"));
        }
        if (::testing::Test::HasFailure()) {
            std::printf("answer: %s\n", QJsonDocument(answer).toJson().constData());
            client->printLog();
            return;
        }
    }
}

// A window of another host in front of a Qt field on the bus: its program's connection comes over
// the network, so the X server cannot tell its process, and the _NET_WM_PID it names is a process
// of that host, which here is any local program's (the Qt field's, say). Whatever form the host's
// name takes (`ssh -X` gives a short one, without a dot), the window is not that program's: the
// press captures no field of it, the translation reads none, and the dictation is pasted into
// the window in front alone, the Qt field behind keeping its text. A window that names this
// host is taken for the process it names.
TEST(InsertionTargetDesktopTest, AWindowOfAnotherHostIsNoLocalProgramWhateverItsHostIsCalled) {
    const test::PrivateDesktop desktop({QStringLiteral("-listen"), QStringLiteral("tcp")});
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto behind =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_FALSE(behind->greeting().isEmpty()) << behind->errorOutput().toStdString();
    behind->request(
        test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("keep this")},
                                           {QStringLiteral("focus"), true}}));
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the Qt window never showed on the bus";
    QProcessEnvironment overTheNetwork = desktop.withoutAccessibilityBus();
    overTheNetwork.insert(QStringLiteral("DISPLAY"),
                          QStringLiteral("127.0.0.1") + desktop.display());
    const auto remote = desktop.start(QStringLiteral("window"), overTheNetwork);
    ASSERT_FALSE(remote->greeting().isEmpty()) << remote->errorOutput().toStdString();
    ASSERT_TRUE(focusWindow(desktop, qtWindow(*remote)));
    const auto window =
        static_cast<xcb_window_t>(client->request(test::DesktopTool::command("capture"))
                                      .value(QStringLiteral("window"))
                                      .toInteger());
    ASSERT_NE(window, xcb_window_t{XCB_WINDOW_NONE});

    struct Case {
        const char* name;
        QByteArray host;
        bool thisHost;
    };
    const Case cases[] = {
        {"another host's short name", QByteArrayLiteral("otherhost"), false},
        {"another host's full name", QByteArrayLiteral("otherhost.example.org"), false},
        {"this host's name", QSysInfo::machineHostName().toUtf8(), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        remote->request(test::DesktopTool::command(
            "set", {{QStringLiteral("text"), QString()}, {QStringLiteral("focus"), true}}));
        ASSERT_TRUE(nameProgramOfWindow(desktop, window, behind->processId(), c.host));
        ASSERT_TRUE(desktop.run(
            QStringLiteral("xdotool"),
            {QStringLiteral("windowfocus"), QStringLiteral("--sync"), QString::number(window)}));
        const QJsonObject captured = client->request(test::DesktopTool::command("capture"));
        EXPECT_EQ(captured.value(QStringLiteral("windowPid")).toInteger(),
                  c.thisHost ? behind->processId() : 0)
            << QJsonDocument(captured).toJson().toStdString();
        if (c.thisHost) {
            continue;
        }
        EXPECT_FALSE(captured.value(QStringLiteral("captured")).toBool());
        const QJsonObject read = client->request(test::DesktopTool::command("field-read"));
        EXPECT_FALSE(read.value(QStringLiteral("read")).toBool())
            << QJsonDocument(read).toJson().toStdString();
        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}),
                            30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_EQ(textOf(*behind), QStringLiteral("keep this"));
        // Its requests, by its X client, are the application's.
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(textOf(*remote), QStringLiteral("dictated"));
        if (::testing::Test::HasFailure()) {
            std::printf("answer: %s\n", QJsonDocument(answer).toJson().constData());
            client->printLog();
            return;
        }
    }
}

// firefox with a web page whose editable section is no field the insertion can read: the user
// dictates into the section (a tap of the hotkey) and, while speaking, goes to the address bar.
// The text never lands there, and the address stays: nothing is written or pasted into the
// address bar, and the text waits on the clipboard (or, where the section is read as a field,
// goes into it).
TEST(InsertionTargetDesktopTest, TheAddressBarFocusedWhileSpeakingInFirefoxGetsNothing) {
    if (!test::FirefoxPage::installed()) {
        PEMROY_SKIP_UNLESS_CI() << "firefox-esr is not installed (scripts/bootstrap --tests "
                                   "installs it)";
    }
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    // The hotkey first: openbox binds Alt+Space to its window menu.
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(client->registerHotkey());
    // firefox takes a click as focus only where a window manager activates its window.
    const test::PrivateWindowManager windowManager(desktop);
    if (!windowManager.running()) {
        PEMROY_SKIP_UNLESS_CI() << "openbox did not start (scripts/bootstrap --tests installs it)";
    }
    const QString title = QStringLiteral("Pemroy editable section page");
    test::FirefoxPage firefox(desktop, title,
                              QStringLiteral("<div contenteditable=\"true\" aria-label=\"Message\" "
                                             "style=\"position:fixed;inset:0\">keep this</div>"));
    ASSERT_TRUE(firefox.waitUntilShown(desktop)) << firefox.output().toStdString();
    client->request(test::DesktopTool::command(
        "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
    // The section has the focus, and firefox has told the bus so, before the tap.
    QJsonObject pressed;
    const QDeadlineTimer deadline(test::scaled(30000));
    do {
        ASSERT_TRUE(firefox.clickAt(desktop, 200, 300));
        ASSERT_TRUE(pressHotkey(desktop, *client));
        ASSERT_TRUE(releaseHotkey(desktop));
        pressed = client->request(test::DesktopTool::command("pressed"));
        const QJsonObject capture = pressed.value(QStringLiteral("capture")).toObject();
        if (capture.value(QStringLiteral("captured")).toBool() ||
            capture.value(QStringLiteral("focusedAtPress")).toBool()) {
            break;
        }
        QThread::msleep(300);
    } while (!deadline.hasExpired());
    // While the user speaks, the address bar takes the focus, its address selected.
    ASSERT_TRUE(
        desktop.run(QStringLiteral("xdotool"), {QStringLiteral("key"), QStringLiteral("ctrl+l")}));
    QJsonObject addressBar;
    const QDeadlineTimer focused(test::scaled(10000));
    do {
        addressBar = client->request(test::DesktopTool::command("capture"));
        if (addressBar.value(QStringLiteral("value"))
                .toString()
                .startsWith(QStringLiteral("file:"))) {
            break;
        }
        QThread::msleep(100);
    } while (!focused.hasExpired());
    const QString address = addressBar.value(QStringLiteral("value")).toString();
    ASSERT_TRUE(address.startsWith(QStringLiteral("file:")))
        << QJsonDocument(addressBar).toJson().toStdString();

    const QJsonObject answer = client->request(
        test::DesktopTool::command("insert", {{QStringLiteral("text"), QStringLiteral("dictated")},
                                              {QStringLiteral("target"), QStringLiteral("press")}}),
        60000);
    ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
    EXPECT_EQ(client->capturedValueOnce(address), address);
    if (!answer.value(QStringLiteral("inserted")).toBool()) {
        EXPECT_TRUE(answer.value(QStringLiteral("targetLostFocus")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(client->clipboardText(), QByteArray("dictated"));
    }
    if (::testing::Test::HasFailure()) {
        std::printf("at the press: %s\nanswer: %s\n", QJsonDocument(pressed).toJson().constData(),
                    QJsonDocument(answer).toJson().constData());
        client->printLog();
    }
}

// The translation hotkey over a Qt window that shows nothing on the accessibility bus, with a Qt
// field on the bus in a window behind it that Qt keeps reporting focused: the field behind is
// not read, and the selection in front is taken by a copy.
TEST(InsertionTargetDesktopTest, TheTranslationReadsTheSelectionOfTheWindowInFront) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto behind =
        desktop.start(QStringLiteral("window"), test::PrivateDesktop::withQtAccessibility());
    ASSERT_FALSE(behind->greeting().isEmpty()) << behind->errorOutput().toStdString();
    behind->request(test::DesktopTool::command(
        "set",
        {{QStringLiteral("text"), QStringLiteral("a field in the window behind, unselected")},
         {QStringLiteral("focus"), true}}));
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window behind never showed on the bus";
    const auto front = desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(front->greeting().isEmpty()) << front->errorOutput().toStdString();
    const QString sentence = QStringLiteral("Good morning, my friend.");
    front->request(test::DesktopTool::command(
        "set", {{QStringLiteral("text"), sentence},
                {QStringLiteral("focus"), true},
                {QStringLiteral("select"), QJsonArray{0, int(sentence.size())}}}));
    ASSERT_TRUE(focusWindow(desktop, qtWindow(*front)));

    const QJsonObject field = client->request(test::DesktopTool::command("field-read"));
    EXPECT_FALSE(field.value(QStringLiteral("read")).toBool())
        << QJsonDocument(field).toJson().toStdString();
    const QJsonObject copied =
        client->request(test::DesktopTool::command("capture-selection"), 30000);
    EXPECT_EQ(copied.value(QStringLiteral("text")).toString(), sentence)
        << QJsonDocument(copied).toJson().toStdString();
    if (::testing::Test::HasFailure()) {
        client->printLog();
    }
}

} // namespace
} // namespace pemroy
