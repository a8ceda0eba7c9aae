#include "core/output/paste_verdict.h"
#include "platform/linux/x11_workspace.h"
#include "support/event_loop_spin.h"
#include "support/private_desktop_fixture.h"
#include "support/private_window_manager.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"

#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>

namespace pemroy {
namespace {

// Asks `tool` for its state until `done` holds or the (scaled) limit passes; the last answer.
QJsonObject stateOnce(test::DesktopTool& tool, const std::function<bool(const QJsonObject&)>& done,
                      int limitMs = 20000) {
    QJsonObject state;
    const QDeadlineTimer deadline(test::scaled(limitMs));
    do {
        state = tool.request(test::DesktopTool::command("state"));
        if (done(state)) {
            break;
        }
        QThread::msleep(20);
    } while (!deadline.hasExpired());
    return state;
}

// The window's state once its text is no longer the "a " it was readied with, or after the
// (scaled) limit.
QJsonObject stateOnceEdited(test::DesktopTool& window, int limitMs = 20000) {
    return stateOnce(
        window,
        [](const QJsonObject& state) {
            return state.value(QStringLiteral("text")).toString() != QStringLiteral("a ");
        },
        limitMs);
}

// The Tk entry holding `text` with its caret at `caret`, made to behave as `behaviour` says
// ("refuse", "lateMs", "stallMs"), its window given the focus, and the user's own text on the
// clipboard; false when the window did not get the focus.
bool readyTkEntry(const test::PrivateDesktop& desktop, test::DesktopTool& window,
                  const QString& text, int caret, QJsonObject behaviour) {
    behaviour.insert(QStringLiteral("text"), text);
    behaviour.insert(QStringLiteral("caret"), caret);
    behaviour.insert(QStringLiteral("focus"), true);
    window.request(test::DesktopTool::command("set", behaviour));
    // Tk asks the X server for the focus when it is next idle: the paste waits until it has it,
    // as the window the user was typing in has.
    if (!desktop.focusTkWindow()) {
        return false;
    }
    window.request(test::DesktopTool::command(
        "copy", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
    return true;
}

using PasteVerdictDesktopTest = test::PrivateDesktopFixture;

// A Tk entry that refuses every edit, in a window that stands still: the paste is refused and
// the text stays on the clipboard, even when the window, seen still with the text refused, then
// loses the focus while it is watched (the user presses the hotkey again, or switches to another
// window) and redraws itself as a window without it: what it draws then proves nothing.
TEST_F(PasteVerdictDesktopTest, ARefusalIsToldThoughTheWindowLosesTheFocusWhileWatched) {
    // A window of another program to switch to; it starts first, so that Tk has the focus.
    const auto other = desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(other->greeting().isEmpty()) << other->errorOutput().toStdString();
    const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(client->registerHotkey());
    struct Case {
        const char* name;
        // The entry's text and its caret.
        QString text;
        int caret;
        // What the user does once the entry has refused the paste; nothing when empty.
        QString program;
        QStringList arguments;
    };
    const Case cases[] = {
        // Its caret stands over the last letter, whose glyph leaves its coverage in the unused
        // byte of the caret's pixels: the caret blinks all the same.
        {"a still window, the caret over the last letter", QStringLiteral("keep this"), 9, {}, {}},
        {"the hotkey pressed again",
         QStringLiteral("a "),
         2,
         QStringLiteral("xdotool"),
         {QStringLiteral("keydown"), QStringLiteral("alt+space"), QStringLiteral("sleep"),
          QStringLiteral("0.3"), QStringLiteral("keyup"), QStringLiteral("alt+space")}},
        {"another window given the focus",
         QStringLiteral("a "),
         2,
         QStringLiteral("xdotool"),
         {QStringLiteral("search"), QStringLiteral("--class"),
          QStringLiteral("pemroy_test_desktop"), QStringLiteral("windowfocus")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(
            readyTkEntry(desktop, *window, c.text, c.caret, {{QStringLiteral("refuse"), true}}));
        const int refusalsBefore = window->request(test::DesktopTool::command("state"))
                                       .value(QStringLiteral("refusals"))
                                       .toInt();
        client->send(test::DesktopTool::command(
            "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}));
        // The entry refused the paste; its window is watched now, and the user acts.
        const QJsonObject refused = stateOnce(*window, [&](const QJsonObject& state) {
            return state.value(QStringLiteral("refusals")).toInt() > refusalsBefore;
        });
        ASSERT_GT(refused.value(QStringLiteral("refusals")).toInt(), refusalsBefore)
            << "the entry was never pasted into";
        // The user acts once the paste's Ctrl is up, as a hand does: the hotkey pressed while
        // the program still holds Ctrl down would be another chord.
        const auto ctrlDown = [](const QJsonObject& state) {
            const QJsonArray keys = state.value(QStringLiteral("keysDown")).toArray();
            return keys.contains(QStringLiteral("Control_L")) ||
                   keys.contains(QStringLiteral("Control_R"));
        };
        EXPECT_FALSE(ctrlDown(stateOnce(
            *window, [&ctrlDown](const QJsonObject& state) { return !ctrlDown(state); })));
        // A moment later: a window that loses the focus as the text goes in, before it was seen
        // still with the text taken in, proves nothing either way.
        QThread::msleep(static_cast<unsigned long>(test::scaled(300)));
        if (!c.program.isEmpty()) {
            EXPECT_TRUE(desktop.run(c.program, c.arguments));
        }
        const QJsonObject answer = client->answer(30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool());
        EXPECT_TRUE(answer.value(QStringLiteral("refused")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        // The press reached the program while the paste was judged, for it to tell the user.
        // The press comes to the program over its own connection to the display, which may be
        // read after the paste was judged: it is asked for until it came.
        if (!c.arguments.isEmpty() && c.arguments.first() == "keydown") {
            bool pressed = false;
            const QDeadlineTimer deadline(test::scaled(10000));
            while (!pressed && !deadline.hasExpired()) {
                pressed = client->request(test::DesktopTool::command("pressed"))
                              .contains(QStringLiteral("capture"));
                QThread::msleep(pressed ? 0 : 20);
            }
            EXPECT_TRUE(pressed) << "the press during the paste never reached the program";
        }
        EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                      .value(QStringLiteral("text"))
                      .toString(),
                  c.text);
        // Refused: the text is on the clipboard for the user to paste.
        EXPECT_EQ(client->clipboardText(), QByteArray("dictated"));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

// A hands-free dictation ends with Escape, Return or the hotkey pressed again, pressed as a
// person presses a key, and the text is ready while that key is still down: its grab has the
// keyboard then, and the window is told it lost the focus until the key is up. The paste waits
// until it is: the text is in the field once, told as done, and the user's clipboard is back, in
// a Tk entry and in a Qt field off the accessibility bus; an entry that refuses the paste is
// still told so.
TEST_F(PasteVerdictDesktopTest, TheKeyThatEndedTheDictationCostsThePasteNothing) {
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(client->registerHotkey());
    struct Case {
        const char* name;
        // "Escape", "Return", or the hotkey pressed again.
        const char* key;
        const char* heldSeconds;
        bool refuses = false;
    };
    // Ends the dictation with the case's key and answers the insertion's answer.
    const auto endWith = [&](const Case& c) {
        const QJsonObject registered = client->request(test::DesktopTool::command(
            "end-with", {{QStringLiteral("key"), QString::fromUtf8(c.key)},
                         {QStringLiteral("text"), QStringLiteral("dictated")}}));
        EXPECT_TRUE(registered.value(QStringLiteral("registered")).toBool());
        const QString key =
            QByteArray(c.key) == "hotkey" ? QStringLiteral("alt+space") : QString::fromUtf8(c.key);
        EXPECT_TRUE(desktop.holdKeys(key, QString::fromUtf8(c.heldSeconds)));
        return client->laterAnswer(30000);
    };
    const auto check = [&](const Case& c, const QJsonObject& answer, const QString& text) {
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), !c.refuses)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(answer.value(QStringLiteral("refused")).toBool(), c.refuses);
        EXPECT_EQ(text, c.refuses ? QStringLiteral("a ") : QStringLiteral("a dictated"));
        EXPECT_EQ(client->clipboardText(),
                  c.refuses ? QByteArray("dictated") : QByteArray("user clip"));
    };

    // A Qt field while the desktop's accessibility is off: judged from its window.
    {
        const auto window =
            desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
        ASSERT_FALSE(window->greeting().isEmpty()) << window->errorOutput().toStdString();
        const Case cases[] = {
            {"Qt, Escape held 0.2 s", "Escape", "0.2"},
            {"Qt, the hotkey tapped again", "hotkey", "0.2"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            window->request(test::DesktopTool::command("set", {{QStringLiteral("text"), "a "},
                                                               {QStringLiteral("caret"), 2},
                                                               {QStringLiteral("focus"), true}}));
            window->request(test::DesktopTool::command("activate"));
            window->request(test::DesktopTool::command(
                "copy", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
            const QJsonObject answer = endWith(c);
            const QJsonObject state = stateOnceEdited(*window);
            check(c, answer, state.value(QStringLiteral("text")).toString());
            if (::testing::Test::HasFailure()) {
                client->printLog();
                return;
            }
        }
    }

    const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    const Case cases[] = {
        {"Tk, Escape held 0.2 s", "Escape", "0.2"},
        {"Tk, Return held 0.15 s", "Return", "0.15"},
        {"Tk, the hotkey tapped again", "hotkey", "0.2"},
        {"Tk, the hotkey held through the paste", "hotkey", "0.8"},
        {"Tk, Escape held 0.2 s into an entry that refuses the paste", "Escape", "0.2", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(readyTkEntry(desktop, *window, QStringLiteral("a "), 2,
                                 {{QStringLiteral("refuse"), c.refuses}}));
        const QJsonObject answer = endWith(c);
        const QJsonObject state = stateOnceEdited(*window, c.refuses ? 500 : 20000);
        check(c, answer, state.value(QStringLiteral("text")).toString());
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

// A Tk entry that takes the paste and draws it 1.5 s later loses the focus meanwhile (the user
// presses the hotkey again, or switches to another window): what it draws of the loss proves
// nothing either way, and the text it draws after it counts the paste. The text is in once, and
// the user's clipboard comes back.
TEST_F(PasteVerdictDesktopTest, AWindowThatDrawsThePasteAfterItLostTheFocusCountsIt) {
    // A window of another program to switch to; it starts first, so that Tk has the focus.
    const auto other = desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(other->greeting().isEmpty()) << other->errorOutput().toStdString();
    const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(client->registerHotkey());
    struct Case {
        const char* name;
        // What the user does once the entry has asked for the text.
        QStringList action;
    };
    const Case cases[] = {
        {"another window given the focus",
         {QStringLiteral("search"), QStringLiteral("--class"),
          QStringLiteral("pemroy_test_desktop"), QStringLiteral("windowfocus")}},
        {"the hotkey pressed again",
         {QStringLiteral("keydown"), QStringLiteral("alt+space"), QStringLiteral("sleep"),
          QStringLiteral("0.3"), QStringLiteral("keyup"), QStringLiteral("alt+space")}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(readyTkEntry(desktop, *window, QStringLiteral("a "), 2,
                                 {{QStringLiteral("lateMs"), 1500}}));
        const int pastesBefore = window->request(test::DesktopTool::command("state"))
                                     .value(QStringLiteral("latePastes"))
                                     .toInt();
        client->send(test::DesktopTool::command(
            "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}));
        const QJsonObject asked = stateOnce(*window, [&](const QJsonObject& state) {
            return state.value(QStringLiteral("latePastes")).toInt() > pastesBefore;
        });
        ASSERT_GT(asked.value(QStringLiteral("latePastes")).toInt(), pastesBefore)
            << "the entry never asked for the text";
        EXPECT_TRUE(desktop.run(QStringLiteral("xdotool"), c.action));
        const QJsonObject answer = client->answer(30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_TRUE(answer.value(QStringLiteral("inserted")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        const QJsonObject state = stateOnceEdited(*window);
        EXPECT_EQ(state.value(QStringLiteral("text")).toString(), QStringLiteral("a dictated"));
        EXPECT_EQ(client->clipboardText(), QByteArray("user clip"));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

// A Tk window that stalls for 1.5 s as the paste chord arrives handles it late and asks for the
// text then: it gets the dictation, not the user's clipboard, the paste counts (at once, or by
// the failure's withdrawal), and the user's clipboard comes back.
TEST_F(PasteVerdictDesktopTest, ABusyWindowThatAsksLateGetsTheDictation) {
    const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(readyTkEntry(desktop, *window, QStringLiteral("a "), 2,
                             {{QStringLiteral("stallMs"), 1500}}));
    const QJsonObject answer =
        client->request(test::DesktopTool::command(
                            "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}),
                        30000);
    ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
    const QJsonObject state = stateOnceEdited(*window);
    EXPECT_EQ(state.value(QStringLiteral("text")).toString(), QStringLiteral("a dictated"));
    // Where the window can tell that it was busy (it answers the window manager's ping), the
    // paste counts; where it cannot, the failure's alert is withdrawn once it asks. Only a window
    // that took the text after the failure was told excuses it: one told while the window had
    // the text already is a wrong verdict, whatever comes after.
    if (!answer.value(QStringLiteral("inserted")).toBool()) {
        EXPECT_GT(state.value(QStringLiteral("changedAtUs")).toDouble(),
                  answer.value(QStringLiteral("reportedAtUs")).toDouble())
            << "the failure was told after the window had taken the text: "
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_TRUE(client->followUpSeen())
            << answer.value(QStringLiteral("error")).toString().toStdString();
    }
    EXPECT_EQ(client->clipboardText(), QByteArray("user clip"));
    if (::testing::Test::HasFailure()) {
        client->printLog();
    }
}

// Without a compositing manager the screen keeps no picture of what other windows stand over
// (an always-on-top window, a notification): a picture of the target shows them there. What they
// hide proves nothing: an entry under one is told neither as done nor as refused, whether it took
// the paste or not, and the text waits on the clipboard; an entry in sight beside one that stands
// over the rest of its window shows the paste as ever.
TEST_F(PasteVerdictDesktopTest, WhatOtherWindowsStandOverProvesNothing) {
    // Started first, so that Tk has the focus; without a window manager the Tk window then
    // stands over it until it is raised.
    const auto other = desktop.start(QStringLiteral("window"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(other->greeting().isEmpty()) << other->errorOutput().toStdString();
    const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    struct Case {
        const char* name;
        // The other window covers the whole Tk window, else only its lowest rows, below the
        // entry.
        bool overTheEntry;
        bool refuses;
    };
    const Case cases[] = {
        {"over the entry, which refuses the paste", true, true},
        {"over the entry, which takes the paste", true, false},
        {"over the window below the entry, which refuses the paste", false, true},
        {"over the window below the entry, which takes the paste", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(readyTkEntry(desktop, *window, QStringLiteral("a "), 2,
                                 {{QStringLiteral("refuse"), c.refuses}}));
        const QJsonArray tk = window->request(test::DesktopTool::command("state"))
                                  .value(QStringLiteral("window"))
                                  .toArray();
        ASSERT_EQ(tk.size(), 4);
        // The Tk entry stands 8 pixels in from its window's edges.
        const int top = c.overTheEntry ? tk[1].toInt() : tk[1].toInt() + tk[3].toInt() - 4;
        const QStringList otherWindow{QStringLiteral("search"), QStringLiteral("--class"),
                                      QStringLiteral("pemroy_test_desktop")};
        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                otherWindow + QStringList{QStringLiteral("windowmove"),
                                                          QString::number(tk[0].toInt()),
                                                          QString::number(top)}));
        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                otherWindow + QStringList{QStringLiteral("windowraise")}));
        client->send(test::DesktopTool::command(
            "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}));
        const QJsonObject answer = client->answer(30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        const QString text = window->request(test::DesktopTool::command("state"))
                                 .value(QStringLiteral("text"))
                                 .toString();
        EXPECT_EQ(text, c.refuses ? QStringLiteral("a ") : QStringLiteral("a dictated"));
        EXPECT_FALSE(answer.value(QStringLiteral("refused")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        const bool shown = !c.overTheEntry && !c.refuses;
        EXPECT_EQ(answer.value(QStringLiteral("inserted")).toBool(), shown)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(answer.value(QStringLiteral("unseen")).toBool(), !shown)
            << answer.value(QStringLiteral("error")).toString().toStdString();
        EXPECT_EQ(client->clipboardText(),
                  shown ? QByteArray("user clip") : QByteArray("dictated"));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

// A window that cannot be seen after the paste key (minimised), moved partly off the screen or
// resized proves nothing either way: an entry that refused the paste is told neither as done
// nor as refused; the text waits on the clipboard and the user is told that whether it went in
// could not be seen. One that takes the text late while minimised shows it once it is back: the
// failure's follow-up sees it, withdraws the alert and gives the user's clipboard back.
TEST_F(PasteVerdictDesktopTest, AWindowLostFromSightMovedOrResizedProvesNothing) {
    // Windows are minimised, moved and resized through a window manager.
    const test::PrivateWindowManager windowManager(desktop);
    if (!windowManager.running()) {
        PEMROY_SKIP_UNLESS_CI() << "openbox did not start (scripts/bootstrap --tests installs it)";
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const auto tkWindow = [](QStringList action) {
        action.prepend(QStringLiteral("PemroyTkTest"));
        action.prepend(QStringLiteral("--class"));
        action.prepend(QStringLiteral("--onlyvisible"));
        action.prepend(QStringLiteral("search"));
        return action;
    };
    struct Case {
        const char* name;
        // What the user does to the window once the entry asked for the text.
        QStringList action;
        // The entry takes the text this late, and is shown again (activated) this long after
        // the action; else it refuses it.
        int lateMs = 0;
        int backAfterMs = 0;
    };
    const Case cases[] = {
        {"minimised", tkWindow({QStringLiteral("windowminimize")})},
        {"moved partly off the screen",
         tkWindow({QStringLiteral("windowmove"), QStringLiteral("x"), QStringLiteral("-150")})},
        {"resized",
         tkWindow({QStringLiteral("windowsize"), QStringLiteral("640"), QStringLiteral("240")})},
        {"minimised as it takes the text late, and shown again",
         tkWindow({QStringLiteral("windowminimize")}), 1500, 2500},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A window of its own for each case, as the last one left it.
        const std::unique_ptr<test::DesktopTool> window = desktop.startTkWindow();
        if (!window) {
            PEMROY_SKIP_UNLESS_CI() << "no Tk window (python3-tk)";
        }
        QJsonObject behaviour;
        if (c.lateMs > 0) {
            behaviour.insert(QStringLiteral("lateMs"), c.lateMs);
        } else {
            behaviour.insert(QStringLiteral("refuse"), true);
        }
        ASSERT_TRUE(readyTkEntry(desktop, *window, QStringLiteral("a "), 2, behaviour));
        client->send(test::DesktopTool::command(
            "insert", {{QStringLiteral("text"), QStringLiteral("dictated")}}));
        const QJsonObject asked = stateOnce(*window, [](const QJsonObject& state) {
            return state.value(QStringLiteral("refusals")).toInt() > 0 ||
                   state.value(QStringLiteral("latePastes")).toInt() > 0;
        });
        ASSERT_TRUE(asked.value(QStringLiteral("refusals")).toInt() > 0 ||
                    asked.value(QStringLiteral("latePastes")).toInt() > 0)
            << "the entry never asked for the text";
        EXPECT_TRUE(desktop.run(QStringLiteral("xdotool"), c.action));
        const QJsonObject answer = client->answer(30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool());
        EXPECT_TRUE(answer.value(QStringLiteral("unseen")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        if (c.backAfterMs > 0) {
            EXPECT_TRUE(answer.value(QStringLiteral("watched")).toBool());
            QThread::msleep(static_cast<unsigned long>(test::scaled(c.backAfterMs)));
            EXPECT_TRUE(
                desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("search"), QStringLiteral("--class"),
                             QStringLiteral("PemroyTkTest"), QStringLiteral("windowactivate")}));
            EXPECT_TRUE(client->followUpSeen()) << "the text shown after all was not seen";
            EXPECT_EQ(client->clipboardText(), QByteArray("user clip"));
        } else {
            EXPECT_EQ(client->clipboardText(), QByteArray("dictated"));
        }
        EXPECT_EQ(window->request(test::DesktopTool::command("state"))
                      .value(QStringLiteral("text"))
                      .toString(),
                  c.lateMs > 0 ? QStringLiteral("a dictated") : QStringLiteral("a "));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

// A window stopped as the paste key comes (a debugger, a machine under load) for longer than
// the watch after the failure lasts is followed while it is stopped, and once it wakes until
// it has been awake long enough to ask for the text: its late request gives the user's
// clipboard back and withdraws the alert.
TEST_F(PasteVerdictDesktopTest, AWindowStoppedAtThePasteKeyIsFollowedUntilItAsks) {
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const int stoppedMs = 35000;
    for (const bool gtk : {false, true}) {
        SCOPED_TRACE(gtk ? "a GTK entry" : "a Tk entry");
        const std::unique_ptr<test::DesktopTool> window =
            gtk ? desktop.startGtkWindow() : desktop.startTkWindow();
        if (!window) {
            PEMROY_SKIP_UNLESS_CI() << "no Tk or GTK window (python3-tk, python3-gi)";
        }
        QJsonObject state;
        if (gtk) {
            state = window->request(
                test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("a ")},
                                                   {QStringLiteral("caret"), 2},
                                                   {QStringLiteral("focus"), true}}));
        } else {
            ASSERT_TRUE(readyTkEntry(desktop, *window, QStringLiteral("a "), 2, {}));
            state = window->request(test::DesktopTool::command("state"));
        }
        // Copied in another program than the one stopped, which could not give it back.
        ASSERT_TRUE(
            client
                ->request(test::DesktopTool::command(
                    "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}))
                .value(QStringLiteral("written"))
                .toBool());
        const QString pid = QString::number(state.value(QStringLiteral("pid")).toInteger());
        ASSERT_TRUE(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-STOP"), pid}) == 0);
        auto resume = qScopeGuard([&pid] {
            QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-CONT"), pid});
        });
        QElapsedTimer stopped;
        stopped.start();
        const QJsonObject answer =
            client->request(test::DesktopTool::command(
                                "insert", {{QStringLiteral("text"), QStringLiteral("dictated")},
                                           {QStringLiteral("element"), false}}),
                            30000);
        ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
        EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool());
        EXPECT_TRUE(answer.value(QStringLiteral("watched")).toBool())
            << answer.value(QStringLiteral("error")).toString().toStdString();
        // Longer than the watch after the failure lasts for a program that is not busy.
        QThread::msleep(
            static_cast<unsigned long>(std::max<qint64>(0, stoppedMs - stopped.elapsed())));
        resume.dismiss();
        ASSERT_TRUE(QProcess::execute(QStringLiteral("kill"), {QStringLiteral("-CONT"), pid}) == 0);
        const QJsonObject after = stateOnceEdited(*window);
        EXPECT_EQ(after.value(QStringLiteral("text")).toString(), QStringLiteral("a dictated"));
        EXPECT_TRUE(client->followUpSeen()) << "the late request was not seen";
        EXPECT_EQ(client->clipboardText(), QByteArray("user clip"));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

// A GTK spin button that takes digits only, not on the accessibility bus, refuses the letters
// pasted into it. While the user speaks, the hotkey's grab has it drawn without its focus ring
// and caret, and it draws them again once it has the focus back: late, when it is busy. The
// window is pictured as it stands with the focus back, so the refusal is told.
TEST_F(PasteVerdictDesktopTest, ASpinButtonIsPicturedWithTheFocusItGotBack) {
    const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    ASSERT_TRUE(client->registerHotkey());
    const QJsonObject number{{QStringLiteral("field"), QStringLiteral("number")}};
    window->request(test::DesktopTool::command("set", {{QStringLiteral("field"), "number"},
                                                       {QStringLiteral("text"), "12"},
                                                       {QStringLiteral("focus"), true},
                                                       {QStringLiteral("caret"), 2}}));
    client->request(test::DesktopTool::command(
        "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));
    // The user speaks with the hotkey held, lets it go, and the window is busy a moment.
    ASSERT_TRUE(desktop.holdKeys(QStringLiteral("alt+space"), QStringLiteral("0.5")));
    window->request(test::DesktopTool::command("busy", {{QStringLiteral("delayMs"), 800}}));
    const QJsonObject answer = client->request(
        test::DesktopTool::command("insert", {{QStringLiteral("text"), QStringLiteral("forty")}}),
        30000);
    ASSERT_FALSE(answer.isEmpty()) << "no answer from the insertion";
    EXPECT_FALSE(answer.value(QStringLiteral("inserted")).toBool());
    EXPECT_TRUE(answer.value(QStringLiteral("refused")).toBool())
        << answer.value(QStringLiteral("error")).toString().toStdString();
    EXPECT_EQ(window->request(test::DesktopTool::command("state", number))
                  .value(QStringLiteral("text"))
                  .toString(),
              QStringLiteral("12"));
    EXPECT_EQ(client->clipboardText(), QByteArray("forty"));
    if (::testing::Test::HasFailure()) {
        client->printLog();
    }
}

// xterm's cursor is a block that does not blink. A typed glyph moves it one cell on: the change
// is the old cell and the new one, about as solid and as large as one cell of a larger font, and
// it is no caret's blink. A cursor that blinks where it stands is, in the default font and in a
// large one.
TEST_F(PasteVerdictDesktopTest, AGlyphAtABlockCursorIsNoBlink) {
    struct Case {
        const char* name;
        QStringList fontOptions;
    };
    const Case cases[] = {
        {"default font", {}},
        {"14 pt",
         {QStringLiteral("-fa"), QStringLiteral("Monospace"), QStringLiteral("-fs"),
          QStringLiteral("14")}},
    };
    X11Workspace workspace(desktop.display().toLatin1());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (const bool blinking : {false, true}) {
            SCOPED_TRACE(blinking ? "blinking cursor" : "steady cursor");
            QProcess xterm;
            xterm.setProcessEnvironment(desktop.environment());
            QStringList arguments = c.fontOptions;
            if (blinking) {
                // Slow enough that the watch's first picture is taken between two blinks even on
                // a loaded machine: a cursor seen blinking while that picture settles counts for
                // nothing after it, and would never be seen blink.
                arguments << QStringLiteral("-bc") << QStringLiteral("-bcn")
                          << QStringLiteral("400") << QStringLiteral("-bcf")
                          << QStringLiteral("400");
            }
            arguments << QStringLiteral("-e") << QStringLiteral("cat");
            xterm.start(QStringLiteral("xterm"), arguments);
            ASSERT_TRUE(xterm.waitForStarted()) << "xterm is missing (scripts/bootstrap --tests)";
            const auto stop = qScopeGuard([&] { test::stopProcess(xterm); });
            QElapsedTimer waited;
            bool focused = false;
            for (waited.start(); !focused && waited.elapsed() < test::scaled(15000);) {
                // This case's xterm: the last case's window may not be gone yet.
                focused = desktop.run(QStringLiteral("xdotool"),
                                      {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                       QStringLiteral("--pid"), QString::number(xterm.processId()),
                                       QStringLiteral("--class"), QStringLiteral("XTerm"),
                                       QStringLiteral("windowraise"), QStringLiteral("windowfocus"),
                                       QStringLiteral("--sync")});
                QThread::msleep(100);
            }
            ASSERT_TRUE(focused) << "xterm's window never showed";
            QCoro::Task<std::unique_ptr<WindowWatch>> started = workspace.watchFocusedWindow();
            ASSERT_TRUE(test::spinUntilReady(started));
            const std::unique_ptr<WindowWatch> watch = test::resultOf(started);
            ASSERT_TRUE(watch) << "no picture of xterm's window";
            if (!blinking) {
                ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                        {QStringLiteral("type"), QStringLiteral("I")}));
            }
            // Looked at until it changed, for the steady cursor; over several blinks else.
            std::optional<WindowChange> changed;
            int blinks = 0;
            const QDeadlineTimer deadline(test::scaled(blinking ? 1500 : 10000));
            while (!deadline.hasExpired() && (blinking || !changed)) {
                QCoro::Task<WindowLook> look = watch->look();
                ASSERT_TRUE(test::spinUntilReady(look));
                const WindowLook seen = test::resultOf(look);
                ASSERT_TRUE(seen.change);
                if (seen.change->changedPixels > 0) {
                    changed = seen.change;
                    if (blinking) {
                        ++blinks;
                        EXPECT_TRUE(PasteVerdict::onlyACaretBlinked(*seen.change))
                            << seen.change->label().toStdString();
                    }
                }
                QThread::msleep(30);
            }
            if (blinking) {
                EXPECT_GT(blinks, 0) << "the cursor never blinked";
            } else {
                ASSERT_TRUE(changed) << "the typed glyph never showed";
                EXPECT_FALSE(PasteVerdict::onlyACaretBlinked(*changed))
                    << changed->label().toStdString();
            }
        }
    }
}

// xfce4-terminal asks the user before it pastes a line break, in a window of its own: the paste
// is held, neither done nor refused, and the text stays what the terminal gets until the user
// answers, however long the question stays open. "Paste" gets the text to the program inside;
// "Cancel" gets nothing to it, and the text stays on the clipboard for the user. Either answer
// withdraws the alert that asked for it.
TEST_F(PasteVerdictDesktopTest, ATerminalThatAsksBeforePastingALineBreakHoldsThePaste) {
    // The question takes the keys only where a window manager gives them to it.
    const test::PrivateWindowManager windowManager(desktop);
    if (!windowManager.running()) {
        PEMROY_SKIP_UNLESS_CI() << "openbox did not start (scripts/bootstrap --tests installs it)";
    }
    const auto client = desktop.start(QStringLiteral("client"), desktop.withoutAccessibilityBus());
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    struct Case {
        const char* name;
        const char* answerKey;
        bool pasted;
        // How long the question stays open before the user answers it.
        int openMs = 0;
    };
    const Case cases[] = {
        {"the user pastes", "Return", true},
        {"the user cancels", "Escape", false},
        // Longer than the watch after the failure lasts for an application that asks nothing.
        {"the user pastes after 40 s", "Return", true, 40000},
    };
    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString received = folder.filePath(QString::fromUtf8(c.answerKey));
        QProcess terminal;
        terminal.setProcessEnvironment(desktop.environment());
        terminal.start(QStringLiteral("xfce4-terminal"),
                       {QStringLiteral("--disable-server"), QStringLiteral("-x"),
                        QStringLiteral("sh"), QStringLiteral("-c"),
                        QStringLiteral("exec cat > ") + received});
        ASSERT_TRUE(terminal.waitForStarted())
            << "xfce4-terminal is missing (scripts/bootstrap --tests installs it)";
        const auto stop = qScopeGuard([&] { test::stopProcess(terminal); });
        QDeadlineTimer deadline(test::scaled(20000));
        bool ready = false;
        while (!ready && !deadline.hasExpired()) {
            ready = QFile::exists(received) &&
                    desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                 QStringLiteral("--class"), QStringLiteral("Xfce4-terminal"),
                                 QStringLiteral("windowactivate"), QStringLiteral("--sync")});
            QThread::msleep(100);
        }
        ASSERT_TRUE(ready) << "the terminal never showed, or its program never started";
        client->request(test::DesktopTool::command(
            "clipboard-write", {{QStringLiteral("text"), QStringLiteral("user clip")}}));

        const QJsonObject answer = client->request(
            test::DesktopTool::command(
                "insert", {{QStringLiteral("text"), QStringLiteral("first line\nsecond line")}}),
            30000);
        EXPECT_TRUE(answer.value(QStringLiteral("awaitingConfirmation")).toBool())
            << QJsonDocument(answer).toJson().toStdString();
        EXPECT_TRUE(answer.value(QStringLiteral("watched")).toBool());
        // The question is open: nothing has reached the program. (The clipboard is not read
        // here: a read of it is a request like the terminal's.)
        EXPECT_EQ(QFile(received).size(), 0);

        QThread::msleep(static_cast<unsigned long>(c.openMs));
        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("key"), QString::fromUtf8(c.answerKey)}));
        QJsonObject followUp;
        deadline.setRemainingTime(test::scaled(15000));
        while (!deadline.hasExpired()) {
            followUp = client->request(test::DesktopTool::command("follow-up"));
            if (followUp.value(QStringLiteral("ended")).toBool()) {
                break;
            }
            QThread::msleep(100);
        }
        EXPECT_TRUE(followUp.value(QStringLiteral("ended")).toBool());
        // The user answered the question the alert told of: the alert goes, whatever the answer.
        EXPECT_TRUE(followUp.value(QStringLiteral("seen")).toBool() ||
                    followUp.value(QStringLiteral("answered")).toBool())
            << QJsonDocument(followUp).toJson().toStdString();
        // cat receives whole lines: the first one, once pasted.
        QFile file(received);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), c.pasted ? QByteArray("first line\n") : QByteArray());
        // The terminal takes the clipboard over with its own copy of the text while it asks,
        // so that which answer the user gave cannot be told from outside: the text stays on
        // the clipboard either way, as the terminal left it, and nothing is lost. Where the
        // terminal asks for the text again instead, "paste" gives the user's clipboard back.
        const bool seen = followUp.value(QStringLiteral("seen")).toBool();
        EXPECT_TRUE(c.pasted || !seen);
        EXPECT_EQ(client->clipboardText(),
                  seen ? QByteArray("user clip") : QByteArray("first line\nsecond line"));
        if (::testing::Test::HasFailure()) {
            client->printLog();
            return;
        }
    }
}

} // namespace
} // namespace pemroy
