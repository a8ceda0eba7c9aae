// The real program's alerts on a private desktop with a window manager (openbox), as a user
// meets them: another program holds the dictation chord when the program starts, and the alert
// that says so opens over the window the user works in. The alert leaves the keyboard where it
// was and still answers a click; it stays in front of the program's own windows (the first-run
// window, which opens after it and asks for the keyboard); and the tray's Quit ends the program
// while it is up.

#include "core/storage/settings_store.h"
#include "platform/linux/x11_hotkey_backend.h"
#include "support/private_desktop.h"
#include "support/private_sound_server.h"
#include "support/private_tray_host.h"
#include "support/private_window_manager.h"
#include "support/program_windows.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"
#include "support/window_stack.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QRegularExpression>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;
using test::DesktopTool;
using test::english;

// The alert's window is titled after the program.
const QString kAlertTitle = u"Pemroy"_s;
const QString kUsersWindowTitle = u"Pemroy test window"_s;

bool waitUntil(const std::function<bool()>& condition, int timeoutMs) {
    const QDeadlineTimer deadline(test::scaled(timeoutMs));
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        QThread::msleep(50);
    }
    return true;
}

// A desktop with a window manager, a window of another application that the user works in, a
// microphone, and another program holding the dictation chord; the program, started on it,
// meets the chord held and says so in an alert.
class AlertDesktop {
public:
    explicit AlertDesktop(test::PrivateDesktop::AssistiveTechnologies assistiveTechnologies =
                              test::PrivateDesktop::AssistiveTechnologies::on)
        : desktop_({}, assistiveTechnologies), sound_(test::PrivateSoundServer::pipeMicrophone()) {
        if (!desktop_.available()) {
            reason_ = "no private desktop: " + desktop_.reason().toStdString();
            return;
        }
        if (!sound_.running()) {
            reason_ = "no private sound server (scripts/bootstrap installs pulseaudio)";
            return;
        }
        windowManager_.emplace(desktop_);
        if (!windowManager_->running()) {
            reason_ = "openbox did not start (scripts/bootstrap installs it)";
            return;
        }
        probe_ = desktop_.startAccessibilityProbe();
        if (!probe_) {
            reason_ = "Debian's Python cannot read the accessibility bus here";
            return;
        }
        usersWindow_ = desktop_.start(u"window"_s);
        stack_.emplace(desktop_.display());
    }

    const std::string& reason() const { return reason_; }
    const test::PrivateDesktop& desktop() const { return desktop_; }
    test::RunningProgram& program() { return *program_; }
    const test::WindowStack& stack() const { return *stack_; }

    // The user works in the other application's window; the program starts while another
    // program holds its chord. True once the alert is on screen.
    bool startIntoTheAlert() {
        if (!activate(kUsersWindowTitle) || usersWindow() == 0) {
            return false;
        }
        chordHolder_.emplace(desktop_.display().toLocal8Bit());
        const HotkeyRegistration held = chordHolder_->registerHotkey(
            SettingsStore::kDefaultHotkey.keyCode, SettingsStore::kDefaultHotkey.modifierFlags,
            HotkeyIdentifier{1, 1});
        if (held.status != HotkeyStatus::ok) {
            return false;
        }
        environment_ = test::englishProgramEnvironment(desktop_);
        environment_.insert(u"PULSE_SERVER"_s, QString::fromUtf8(sound_.server()));
        program_ = std::make_unique<test::RunningProgram>(environment_);
        return program_->waitFor(u"Failed to register dictation hotkey"_s, 20000) &&
               waitUntil([this] { return alert() != 0; }, 15000);
    }

    // Opens the settings window as a user does with the tray icon hidden: by starting the
    // program again, once the running one listens for that (a while after its launch). Whether
    // the second start said it opened them.
    bool openSettings() {
        const QDeadlineTimer deadline(test::scaled(20000));
        while (true) {
            QProcess second;
            second.setProcessEnvironment(environment_);
            second.start(test::RunningProgram::path(), {});
            if (second.waitForFinished(test::scaled(20000)) && second.exitCode() == 0) {
                return true;
            }
            if (deadline.hasExpired()) {
                return false;
            }
            QThread::msleep(200);
        }
    }

    // The program's managed windows with that title (the tray icon is not managed).
    std::vector<xcb_window_t> programWindows(const QString& title) const {
        std::vector<xcb_window_t> windows;
        for (const xcb_window_t window : windowsOf(program_->processId(), title)) {
            if (stack_->position(window) >= 0) {
                windows.push_back(window);
            }
        }
        return windows;
    }
    // The alert's window; 0 while none is on screen.
    xcb_window_t alert() const { return first(programWindows(kAlertTitle)); }
    xcb_window_t usersWindow() const {
        return first(windowsOf(usersWindow_->processId(), kUsersWindowTitle));
    }
    xcb_window_t firstRunWindow() const {
        return first(programWindows(english("onboarding.window.title")));
    }

    // Gives the window of that title the keyboard as a click on it does, through the window
    // manager.
    bool activate(const QString& title) const {
        return desktop_.run(u"xdotool"_s,
                            {u"search"_s, u"--sync"_s, u"--onlyvisible"_s, u"--name"_s,
                             u'^' + title + u'$', u"windowactivate"_s, u"--sync"_s});
    }
    // Clicks into the window, near its top left corner, away from its buttons.
    bool clickInto(xcb_window_t window) const {
        return desktop_.run(u"xdotool"_s, {u"mousemove"_s, u"--window"_s, QString::number(window),
                                           u"8"_s, u"8"_s, u"click"_s, u"1"_s});
    }
    bool key(const QString& keys) const { return desktop_.run(u"xdotool"_s, {u"key"_s, keys}); }

    // What the window manager shows, for a failure's message.
    std::string seen() const {
        return QStringLiteral("alert %1, first-run window %2, user's window %3, active %4, "
                              "stacking from the bottom at %5, %6 and %7")
            .arg(alert())
            .arg(firstRunWindow())
            .arg(usersWindow())
            .arg(stack_->active())
            .arg(stack_->position(alert()))
            .arg(stack_->position(firstRunWindow()))
            .arg(stack_->position(usersWindow()))
            .toStdString();
    }
    std::string log() const { return program_ ? program_->log().toStdString() : std::string(); }

private:
    static xcb_window_t first(const std::vector<xcb_window_t>& windows) {
        return windows.empty() ? xcb_window_t(0) : windows.front();
    }
    std::vector<xcb_window_t> windowsOf(qint64 processId, const QString& title) const {
        return desktop_.findWindows({u"--onlyvisible"_s, u"--all"_s, u"--pid"_s,
                                     QString::number(processId), u"--name"_s,
                                     u'^' + QRegularExpression::escape(title) + u'$'});
    }

    const test::ScopedPlatform texts_;
    test::PrivateDesktop desktop_;
    test::PrivateSoundServer sound_;
    std::optional<test::PrivateWindowManager> windowManager_;
    std::unique_ptr<DesktopTool> probe_;
    std::unique_ptr<DesktopTool> usersWindow_;
    std::optional<test::WindowStack> stack_;
    std::optional<X11HotkeyBackend> chordHolder_;
    QProcessEnvironment environment_;
    std::unique_ptr<test::RunningProgram> program_;
    std::string reason_;
};

#define SKIP_WITHOUT(rig)                                                                          \
    if (!(rig).reason().empty()) {                                                                 \
        PEMROY_SKIP_UNLESS_CI() << (rig).reason();                                                 \
    }

// The alert opens over the window the user works in without taking the keyboard from it: what
// the user types next goes where they were typing. It is still answered as any window is: a
// click gives it the keyboard, and Escape closes it.
TEST(AlertEndToEndTest, TheAlertLeavesTheKeyboardWhereTheUserWorksAndAnswersAClick) {
    AlertDesktop rig;
    SKIP_WITHOUT(rig);
    ASSERT_TRUE(rig.startIntoTheAlert()) << rig.log() << "\n" << rig.seen();
    const xcb_window_t users = rig.usersWindow();
    // The window manager acts on an activation a moment after the window shows.
    const QDeadlineTimer watched(test::scaled(1500));
    while (!watched.hasExpired() && rig.stack().active() == users) {
        QThread::msleep(50);
    }
    EXPECT_EQ(rig.stack().active(), users) << rig.seen();
    EXPECT_GT(rig.stack().position(rig.alert()), rig.stack().position(users))
        << "the alert is in front: " << rig.seen();

    const xcb_window_t alert = rig.alert();
    ASSERT_TRUE(rig.clickInto(alert));
    EXPECT_TRUE(waitUntil([&] { return rig.stack().active() == alert; }, 10000)) << rig.seen();
    ASSERT_TRUE(rig.key(u"Escape"_s));
    EXPECT_TRUE(waitUntil([&] { return rig.alert() == 0; }, 10000)) << rig.seen();
    EXPECT_FALSE(rig.program().log().contains(u"Settings window show requested"_s)) << rig.log();
}

// A new user's first-run window opens with the alert and asks for the keyboard: the alert stays
// in front of it (a question hidden behind another window leaves the user with nothing to
// answer), also when the user goes back to the first-run window, which keeps the keyboard, and
// in front of the settings window, which opens later.
TEST(AlertEndToEndTest, TheAlertStaysInFrontOfTheProgramsOwnWindows) {
    AlertDesktop rig(test::PrivateDesktop::AssistiveTechnologies::off);
    SKIP_WITHOUT(rig);
    ASSERT_TRUE(rig.startIntoTheAlert()) << rig.log() << "\n" << rig.seen();
    ASSERT_TRUE(rig.program().waitFor(u"Onboarding window shown"_s, 20000)) << rig.log();
    ASSERT_TRUE(waitUntil([&] { return rig.firstRunWindow() != 0; }, 10000)) << rig.seen();
    const auto alertInFront = [&] {
        return rig.alert() != 0 &&
               rig.stack().position(rig.alert()) > rig.stack().position(rig.firstRunWindow());
    };
    // The first-run window is raised and activated as it opens, and may be again a moment later.
    QThread::msleep(test::scaled(1000));
    EXPECT_TRUE(waitUntil(alertInFront, 5000)) << "as the first-run window opened: " << rig.seen();
    EXPECT_EQ(rig.stack().active(), rig.firstRunWindow()) << rig.seen();

    ASSERT_TRUE(rig.activate(english("onboarding.window.title")));
    QThread::msleep(test::scaled(500));
    EXPECT_TRUE(waitUntil(alertInFront, 5000)) << "back in the first-run window: " << rig.seen();
    EXPECT_EQ(rig.stack().active(), rig.firstRunWindow()) << rig.seen();

    // The settings window has the program's title too.
    const xcb_window_t alert = rig.alert();
    ASSERT_TRUE(rig.openSettings());
    ASSERT_TRUE(rig.program().waitFor(u"Settings window show requested"_s, 10000)) << rig.log();
    const auto settingsWindow = [&] {
        for (const xcb_window_t window : rig.programWindows(kAlertTitle)) {
            if (window != alert) {
                return window;
            }
        }
        return xcb_window_t(0);
    };
    ASSERT_TRUE(waitUntil([&] { return settingsWindow() != 0; }, 10000)) << rig.seen();
    const auto inFrontOfSettings = [&] {
        return rig.stack().position(alert) > rig.stack().position(settingsWindow()) &&
               rig.stack().active() == settingsWindow();
    };
    QThread::msleep(test::scaled(1000));
    EXPECT_TRUE(waitUntil(inFrontOfSettings, 5000))
        << "settings window " << settingsWindow() << " at "
        << rig.stack().position(settingsWindow()) << ", alert " << alert << " at "
        << rig.stack().position(alert) << ", active " << rig.stack().active();
    if (HasFailure()) {
        std::printf("%s\n", rig.log().c_str());
    }
}

// The tray icon's menu opens while the alert is up, and its Quit ends the program in order.
TEST(AlertEndToEndTest, TheTraysQuitEndsTheProgramWhileTheAlertIsUp) {
    AlertDesktop rig;
    SKIP_WITHOUT(rig);
    test::PrivateTrayHost tray(rig.desktop());
    if (!tray.running()) {
        PEMROY_SKIP_UNLESS_CI() << "no tray host (scripts/bootstrap installs trayer): "
                                << tray.output().toStdString();
    }
    ASSERT_TRUE(rig.startIntoTheAlert()) << rig.log() << "\n" << rig.seen();
    test::RunningProgram& program = rig.program();
    ASSERT_FALSE(program.log().contains(u"No system tray is available"_s)) << rig.log();

    // A right click on the icon opens its menu, one more window of the program's.
    const auto shown = [&] {
        QProcess search;
        search.setProcessEnvironment(rig.desktop().environment());
        search.start(u"xdotool"_s, {u"search"_s, u"--onlyvisible"_s, u"--pid"_s,
                                    QString::number(program.processId())});
        search.waitForFinished(test::scaled(10000));
        return search.readAllStandardOutput().count('\n');
    };
    const qsizetype windows = shown();
    const QDeadlineTimer deadline(test::scaled(15000));
    while (shown() == windows && !deadline.hasExpired()) {
        tray.clickFirstIcon(3);
        program.readFor(300);
    }
    ASSERT_GT(shown(), windows) << "no menu on a right click on the tray icon\n" << rig.log();
    // Quit is the menu's last item: upwards from the bottom.
    ASSERT_TRUE(
        rig.desktop().run(u"xdotool"_s, {u"key"_s, u"--delay"_s, u"50"_s, u"Up"_s, u"Return"_s}));
    EXPECT_TRUE(program.waitForEnd(15000)) << rig.log();
    EXPECT_TRUE(program.endedWell()) << rig.log();
    EXPECT_TRUE(program.log().contains(u"Quitting: hotkeys released, history closed"_s))
        << rig.log();
}

} // namespace
} // namespace pemroy
