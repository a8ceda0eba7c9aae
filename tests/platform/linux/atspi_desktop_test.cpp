#include "platform/linux/atspi_desktop.h"
#include "platform/linux/x11_accessibility_bus_address.h"
#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonArray>
#include <QStandardPaths>
#include <QThread>

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusPendingCall>
#include <QScopeGuard>

#include <gtest/gtest.h>

#include <csignal>

namespace pemroy {
namespace {

// A Qt window on a private desktop, written through the accessibility bus by this program's
// insertion code running in a second process.
TEST(AtspiDesktopTest, QtFieldIsReadAndWrittenThroughTheAccessibilityBus) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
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

// Asks until the answer satisfies `done`, for at most `timeout_ms`; the last answer.
template <typename Done>
QJsonObject askUntil(test::DesktopTool& tool, const QJsonObject& command, Done done,
                     int timeout_ms = 5000) {
    QElapsedTimer timer;
    timer.start();
    QJsonObject answer = tool.request(command);
    while (!done(answer) && timer.elapsed() < timeout_ms) {
        QThread::msleep(20);
        answer = tool.request(command);
    }
    return answer;
}

// A hotkey press takes the keyboard with a grab, and the window that has the focus hears that
// it lost it: GTK at once, Qt a moment later. The field the user was typing in is still the
// one found, at the press and while the key is held, and the text before its caret is read.
TEST(AtspiDesktopTest, FieldFocusedBeforeAHotkeyPressIsFoundWhileTheKeyIsHeld) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << "xdotool is not installed (scripts/bootstrap installs it)";
    }
    struct Case {
        const char* toolkit;
        bool gtk;
    };
    const Case cases[] = {{"Qt", false}, {"GTK", true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.toolkit);
        const test::PrivateDesktop desktop;
        if (!desktop.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
        }
        // The program runs before the window opens, as it does from the session's start.
        const auto client = desktop.start(QStringLiteral("client"));
        ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
        const std::unique_ptr<test::DesktopTool> window =
            c.gtk ? desktop.startGtkWindow()
                  : desktop.start(QStringLiteral("window"),
                                  test::PrivateDesktop::withQtAccessibility());
        if (!window) {
            PEMROY_CASE_SKIPPED_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
            continue;
        }
        ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
            << window->errorOutput().toStdString();
        ASSERT_TRUE(client->waitUntilCaptured())
            << "the window never showed on the accessibility bus";
        ASSERT_TRUE(client->registerHotkey());

        // The focus moves to the other field, which only the window's report tells the client.
        window->request(test::DesktopTool::command(
            "set", {{QStringLiteral("field"), QStringLiteral("other")},
                    {QStringLiteral("text"), QStringLiteral("hello world")},
                    {QStringLiteral("caret"), 5},
                    {QStringLiteral("focus"), true}}));
        ASSERT_EQ(askUntil(*window, test::DesktopTool::command("state"),
                           [](const QJsonObject& state) {
                               return state.value(QStringLiteral("focused")).toString() ==
                                      QStringLiteral("other");
                           })
                      .value(QStringLiteral("focused"))
                      .toString(),
                  QStringLiteral("other"));
        // A request to the window's application is answered after the report it sent before.
        client->request(test::DesktopTool::command("captured-value"));

        ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                                {QStringLiteral("keydown"), QStringLiteral("alt+space")}));
        const QJsonObject atPress =
            askUntil(*client, test::DesktopTool::command("pressed"), [](const QJsonObject& answer) {
                return answer.contains(QStringLiteral("capture"));
            });
        const bool lostActivation =
            !askUntil(*window, test::DesktopTool::command("state"),
                      [](const QJsonObject& state) {
                          return !state.value(QStringLiteral("active")).toBool();
                      })
                 .value(QStringLiteral("active"))
                 .toBool();
        const QJsonObject held = client->request(test::DesktopTool::command("capture"));
        const QJsonObject heldRead = client->request(test::DesktopTool::command("read"));
        desktop.run(QStringLiteral("xdotool"),
                    {QStringLiteral("keyup"), QStringLiteral("alt+space")});

        EXPECT_TRUE(lostActivation) << "the grab should take the focus from the window";
        const QJsonObject pressCapture = atPress.value(QStringLiteral("capture")).toObject();
        EXPECT_EQ(pressCapture.value(QStringLiteral("role")).toString(),
                  QStringLiteral("AXTextField"));
        EXPECT_EQ(pressCapture.value(QStringLiteral("value")).toString(),
                  QStringLiteral("hello world"));
        EXPECT_EQ(atPress.value(QStringLiteral("read")).toObject(),
                  (QJsonObject{{QStringLiteral("text"), QStringLiteral("hello")}}));
        EXPECT_EQ(held.value(QStringLiteral("value")).toString(), QStringLiteral("hello world"));
        EXPECT_EQ(held.value(QStringLiteral("selection")).toArray(), (QJsonArray{5, 0}));
        EXPECT_EQ(heldRead.value(QStringLiteral("text")).toString(), QStringLiteral("hello"))
            << heldRead.value(QStringLiteral("reason")).toString().toStdString();
        std::printf("%s: capture at the press took %lld ms\n", c.toolkit,
                    atPress.value(QStringLiteral("captureMs")).toInteger());
    }
}

// An application that did not answer in time is skipped for a while, so that one read does not
// wait on it request after request; but a press asks it afresh. A window that was busy a moment
// before (its own start, a loaded machine) has its field read at the next press.
TEST(AtspiDesktopTest, AnApplicationThatWasSlowIsAskedAfreshAtThePress) {
    if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
        PEMROY_SKIP_UNLESS_CI() << "xdotool is not installed (scripts/bootstrap installs it)";
    }
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    window->request(
        test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("hello")},
                                           {QStringLiteral("focus"), true}}));
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_TRUE(client->waitUntilCaptured()) << "the window never showed on the accessibility bus";
    ASSERT_TRUE(client->registerHotkey());

    window->request(test::DesktopTool::command("busy", {{QStringLiteral("delayMs"), 1500}}));
    EXPECT_FALSE(client->request(test::DesktopTool::command("capture"))
                     .value(QStringLiteral("captured"))
                     .toBool())
        << "the busy window answered";
    window->request(test::DesktopTool::command("state")); // answered once it is free again

    ASSERT_TRUE(desktop.run(QStringLiteral("xdotool"),
                            {QStringLiteral("keydown"), QStringLiteral("alt+space")}));
    const QJsonObject atPress =
        askUntil(*client, test::DesktopTool::command("pressed"), [](const QJsonObject& answer) {
            return answer.contains(QStringLiteral("capture"));
        });
    desktop.run(QStringLiteral("xdotool"), {QStringLiteral("keyup"), QStringLiteral("alt+space")});
    EXPECT_EQ(atPress.value(QStringLiteral("capture"))
                  .toObject()
                  .value(QStringLiteral("value"))
                  .toString(),
              QStringLiteral("hello"))
        << client->errorOutput().toStdString();
}

// The address of the accessibility bus that the display publishes can be stale: a launcher
// that ended left it there. The program does not give up on the bus for the rest of its run:
// once the address is right again (the launcher restarted, or the desktop's accessibility turned
// on anew), the focused field is found.
TEST(AtspiDesktopTest, AStaleBusAddressOnTheDisplayIsTriedAgainOnceMended) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_TRUE(window->greeting().value(QStringLiteral("active")).toBool())
        << window->errorOutput().toStdString();
    {
        // The bus's registry starts with the bus's first client and reads the address as it
        // starts: it is up before the address goes stale, as on a desktop in use.
        const auto earlier = desktop.start(QStringLiteral("client"));
        ASSERT_TRUE(earlier->waitUntilCaptured()) << "the window never showed on the bus";
    }
    const QString address = desktop.accessibilityBusAddress();
    ASSERT_FALSE(address.isEmpty()) << "the launcher gave no address";
    const X11AccessibilityBusAddress published(desktop.display().toUtf8());
    ASSERT_TRUE(published.publish(QStringLiteral("unix:path=") + QDir::tempPath() +
                                  QStringLiteral("/pemroy-no-such-bus")));

    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    EXPECT_FALSE(client->request(test::DesktopTool::command("capture"))
                     .value(QStringLiteral("captured"))
                     .toBool())
        << "the stale address reached a bus";

    ASSERT_TRUE(published.publish(address));
    const QDeadlineTimer deadline(AtspiDesktop::kReconnectInterval +
                                  test::scaled(std::chrono::milliseconds(10000)));
    bool captured = false;
    while (!captured && !deadline.hasExpired()) {
        captured = client->request(test::DesktopTool::command("capture"))
                       .value(QStringLiteral("captured"))
                       .toBool();
        QThread::msleep(100);
    }
    EXPECT_TRUE(captured) << "the bus was never tried again: "
                          << client->errorOutput().toStdString();
}

// The process of the desktop's accessibility bus launcher (started on demand); 0 when none runs.
pid_t launcherProcess(const test::PrivateDesktop& desktop) {
    const QString connection = QStringLiteral("launcher-process");
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    return pid_t(QDBusConnection::connectToBus(desktop.busAddress(), connection)
                     .interface()
                     ->servicePid(QStringLiteral("org.a11y.Bus"))
                     .value());
}

// A GTK window whose field has the focus, on the accessibility bus, and a client that has
// found it there; null when the window could not be shown (the reason is reported).
std::unique_ptr<test::DesktopTool> focusedGtkField(const test::PrivateDesktop& desktop) {
    std::unique_ptr<test::DesktopTool> window = desktop.startGtkWindow();
    if (window) {
        window->request(
            test::DesktopTool::command("set", {{QStringLiteral("text"), QStringLiteral("hello")},
                                               {QStringLiteral("focus"), true}}));
    }
    return window;
}

// Asks the client until it finds the field (holding "hello"), for at most `quietMs` scaled.
bool capturedWithin(test::DesktopTool& client, int quietMs) {
    const QDeadlineTimer deadline(test::scaled(quietMs));
    while (!deadline.hasExpired()) {
        const QJsonObject answer = client.request(test::DesktopTool::command("capture"));
        if (answer.value(QStringLiteral("value")).toString() == QStringLiteral("hello")) {
            return true;
        }
        QThread::msleep(100);
    }
    return false;
}

// While the launcher does not answer and the display has no address of the bus, asking the
// launcher the way libatspi does would hold the asking thread for D-Bus's 25 s, request after
// request. The bus is looked for without waiting: three requests in a row come back before the
// same question, asked of the launcher first here with D-Bus's own timeout, has given up; and
// once the launcher answers, the field is found.
TEST(AtspiDesktopTest, ALauncherThatDoesNotAnswerIsNotWaitedFor) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const std::unique_ptr<test::DesktopTool> window = focusedGtkField(desktop);
    if (!window) {
        PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
    }
    ASSERT_FALSE(desktop.accessibilityBusAddress().isEmpty()) << "the launcher gave no address";
    ASSERT_TRUE(
        desktop.run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("-remove"),
                                              QStringLiteral("AT_SPI_BUS")}));
    const pid_t launcher = launcherProcess(desktop);
    ASSERT_GT(launcher, 0);
    ASSERT_EQ(::kill(launcher, SIGSTOP), 0);
    auto resume = qScopeGuard([launcher] { ::kill(launcher, SIGCONT); });

    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    const QString connection = QStringLiteral("launcher-question");
    const auto disconnect = qScopeGuard([&] { QDBusConnection::disconnectFromBus(connection); });
    const QDBusPendingCall question =
        QDBusConnection::connectToBus(desktop.busAddress(), connection)
            .asyncCall(QDBusMessage::createMethodCall(
                QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"),
                QStringLiteral("org.a11y.Bus"), QStringLiteral("GetAddress")));
    for (int request = 0; request < 3; ++request) {
        const QJsonObject answer = client->request(test::DesktopTool::command("capture"), 120000);
        ASSERT_FALSE(answer.isEmpty()) << client->errorOutput().toStdString();
        EXPECT_FALSE(answer.value(QStringLiteral("captured")).toBool());
    }
    EXPECT_FALSE(question.isFinished()) << "the requests waited for the launcher";

    ASSERT_EQ(::kill(launcher, SIGCONT), 0);
    resume.dismiss();
    EXPECT_TRUE(capturedWithin(*client, 20000)) << client->errorOutput().toStdString();
}

// Whether the client has logged the fragment, asked until it has, for at most `quietMs` scaled.
bool loggedWithin(test::DesktopTool& client, const QString& fragment, int quietMs) {
    const QDeadlineTimer deadline(test::scaled(quietMs));
    while (!deadline.hasExpired()) {
        const QJsonArray lines = client.request(test::DesktopTool::command("log"))
                                     .value(QStringLiteral("lines"))
                                     .toArray();
        for (const QJsonValue& line : lines) {
            if (line.toString().contains(fragment)) {
                return true;
            }
        }
        QThread::msleep(100);
    }
    return false;
}

// A session's restart of the bus launcher ends the bus; the new launcher starts a new one, at
// another address, and the programs started since are on it. libatspi reads one bus for the
// life of a process: it keeps the applications it met by their names on the old bus, names the
// new bus gives to other programs. So a process reading fields lets the dead bus be, answers
// without it (nothing crashes, nothing waits), and says, once the new bus is there, that only a
// new process reads it; a new process reads a field on it.
TEST(AtspiDesktopTest, ALauncherRestartIsToldAndANewProcessReadsTheNewBus) {
    const test::PrivateDesktop desktop;
    if (!desktop.available()) {
        PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop.reason().toStdString();
    }
    const auto client = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(client->greeting().isEmpty()) << client->errorOutput().toStdString();
    {
        const std::unique_ptr<test::DesktopTool> window = focusedGtkField(desktop);
        if (!window) {
            PEMROY_SKIP_UNLESS_CI() << "no GTK window (python3-gi, gir1.2-gtk-3.0)";
        }
        ASSERT_TRUE(capturedWithin(*client, 10000)) << "the window never showed on the bus";
    }
    const QString before = desktop.accessibilityBusAddress();
    const pid_t launcher = launcherProcess(desktop);
    ASSERT_GT(launcher, 0);
    ASSERT_EQ(::kill(launcher, SIGTERM), 0);
    const QDeadlineTimer deadline(test::scaled(10000));
    while (launcherProcess(desktop) == launcher && !deadline.hasExpired()) {
        QThread::msleep(50);
    }
    // Started again on demand, as a session's service manager does.
    const QString after = desktop.accessibilityBusAddress();
    ASSERT_FALSE(after.isEmpty());
    ASSERT_NE(after, before);

    EXPECT_TRUE(loggedWithin(*client, QStringLiteral("only a new process can read"), 10000))
        << client->errorOutput().toStdString();
    const std::unique_ptr<test::DesktopTool> window = focusedGtkField(desktop);
    ASSERT_TRUE(window);
    EXPECT_FALSE(client->request(test::DesktopTool::command("capture")).isEmpty())
        << client->errorOutput().toStdString();
    const auto fresh = desktop.start(QStringLiteral("client"));
    ASSERT_FALSE(fresh->greeting().isEmpty()) << fresh->errorOutput().toStdString();
    EXPECT_TRUE(capturedWithin(*fresh, 10000)) << fresh->errorOutput().toStdString();
}

} // namespace
} // namespace pemroy
