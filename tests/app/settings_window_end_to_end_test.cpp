// The real program's settings window on a desktop with a window manager (openbox) and a screen
// 800 pixels high, as many laptops have: the window fits the screen, frame and all; a window the
// window manager minimised comes back when the settings are asked for again; and `--help` and
// `--version` print what they are asked for and leave the running instance alone.

#include "platform/support/build_configuration.h"
#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/program_windows.h"
#include "support/running_program.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <optional>

namespace pemroy {
namespace {

using namespace Qt::StringLiterals;

constexpr int kScreenHeight = 800;

// Where a window and the window manager's frame around it are on screen.
struct FramedWindow {
    int frameTop = 0;
    int frameBottom = 0;
    int height = 0;
};

class SettingsWindowEndToEndTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop_.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop_.reason().toStdString();
        }
        windowManager_ = std::make_unique<test::PrivateWindowManager>(desktop_);
        if (!windowManager_->running()) {
            PEMROY_SKIP_UNLESS_CI() << "openbox did not start (scripts/bootstrap installs it)";
        }
        environment_ = test::englishProgramEnvironment(desktop_);
        program_ = std::make_unique<test::RunningProgram>(environment_);
        ASSERT_TRUE(program_->waitFor(u"Registered dictation hotkey"_s, 20000)) << log();
        connection_ = xcb_connect(desktop_.display().toLocal8Bit().constData(), nullptr);
    }
    void TearDown() override {
        if (connection_ != nullptr) {
            xcb_disconnect(connection_);
        }
    }

    std::string log() const { return program_ ? program_->log().toStdString() : std::string(); }

    struct Run {
        int exitCode = -1;
        QString output;
    };
    // The program started again with these arguments, in `environment`.
    static Run runProgram(const QStringList& arguments, const QProcessEnvironment& environment) {
        QProcess second;
        second.setProcessEnvironment(environment);
        second.start(test::RunningProgram::path(), arguments);
        second.closeWriteChannel();
        if (!second.waitForFinished(test::scaled(20000))) {
            return {};
        }
        return {second.exitCode(), QString::fromUtf8(second.readAllStandardOutput()) +
                                       QString::fromUtf8(second.readAllStandardError())};
    }
    Run startAgain(const QStringList& arguments = {}) {
        return runProgram(arguments, environment_);
    }

    // The running instance's settings window while it is on screen; 0 when it is not.
    xcb_window_t settingsWindow() const {
        QProcess search;
        search.setProcessEnvironment(desktop_.environment());
        search.start(u"xdotool"_s,
                     {u"search"_s, u"--all"_s, u"--onlyvisible"_s, u"--pid"_s,
                      QString::number(program_->processId()), u"--name"_s, u"^Pemroy$"_s});
        search.waitForFinished(test::scaled(10000));
        return search.readAllStandardOutput().split('\n').first().trimmed().toUInt();
    }
    // Waits for the window to come on screen (true) or to leave it (false).
    bool waitForSettingsWindow(bool shown) const {
        const QDeadlineTimer deadline(test::scaled(15000));
        while ((settingsWindow() != 0) != shown && !deadline.hasExpired()) {
            QThread::msleep(100);
        }
        return (settingsWindow() != 0) == shown;
    }

    // The window's place on the screen with its frame, once the window manager has framed it.
    std::optional<FramedWindow> framed(xcb_window_t window) const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_translate_coordinates_reply_t* origin = xcb_translate_coordinates_reply(
            connection_, xcb_translate_coordinates(connection_, window, screen->root, 0, 0),
            nullptr);
        xcb_get_geometry_reply_t* geometry =
            xcb_get_geometry_reply(connection_, xcb_get_geometry(connection_, window), nullptr);
        const char name[] = "_NET_FRAME_EXTENTS";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        xcb_get_property_reply_t* extents =
            atom == nullptr
                ? nullptr
                : xcb_get_property_reply(
                      connection_,
                      xcb_get_property(connection_, 0, window, atom->atom, XCB_ATOM_CARDINAL, 0, 4),
                      nullptr);
        std::optional<FramedWindow> result;
        if (origin != nullptr && geometry != nullptr && extents != nullptr &&
            xcb_get_property_value_length(extents) == 16) {
            const auto* sides = static_cast<const std::uint32_t*>(xcb_get_property_value(extents));
            result =
                FramedWindow{origin->dst_y - int(sides[2]),
                             origin->dst_y + geometry->height + int(sides[3]), geometry->height};
        }
        std::free(origin);
        std::free(geometry);
        std::free(atom);
        std::free(extents);
        return result;
    }

    test::PrivateDesktop desktop_{{u"-screen"_s, u"0"_s, u"1280x%1x24"_s.arg(kScreenHeight)}};
    std::unique_ptr<test::PrivateWindowManager> windowManager_;
    QProcessEnvironment environment_;
    std::unique_ptr<test::RunningProgram> program_;
    xcb_connection_t* connection_ = nullptr;
};

TEST_F(SettingsWindowEndToEndTest, TheWindowAndItsFrameFitAScreen800PixelsHigh) {
    ASSERT_EQ(startAgain().exitCode, 0);
    ASSERT_TRUE(waitForSettingsWindow(true)) << log();
    const xcb_window_t window = settingsWindow();
    // The window manager frames the window, and the program may then fit it.
    const QDeadlineTimer deadline(test::scaled(10000));
    std::optional<FramedWindow> seen = framed(window);
    while ((!seen || seen->frameTop < 0 || seen->frameBottom > kScreenHeight) &&
           !deadline.hasExpired()) {
        QThread::msleep(100);
        seen = framed(window);
    }
    ASSERT_TRUE(seen.has_value());
    EXPECT_GE(seen->frameTop, 0);
    EXPECT_LE(seen->frameBottom, kScreenHeight) << "the frame ends below the screen's edge";
    // Still the tall General tab, not a window squeezed to nothing.
    EXPECT_GT(seen->height, kScreenHeight - 100);
}

// Neither a second start nor the tray's item (both ask for the settings the same way) may
// leave a minimised window where it is.
TEST_F(SettingsWindowEndToEndTest, AMinimisedWindowComesBackWhenTheSettingsAreAskedForAgain) {
    ASSERT_EQ(startAgain().exitCode, 0);
    ASSERT_TRUE(waitForSettingsWindow(true)) << log();
    ASSERT_TRUE(
        desktop_.run(u"xdotool"_s, {u"windowminimize"_s, QString::number(settingsWindow())}));
    ASSERT_TRUE(waitForSettingsWindow(false)) << "the window manager did not minimise it";

    const Run second = startAgain();
    EXPECT_EQ(second.exitCode, 0) << second.output.toStdString();
    EXPECT_TRUE(waitForSettingsWindow(true)) << log();
}

TEST_F(SettingsWindowEndToEndTest, HelpAndVersionPrintAndLeaveTheRunningInstanceAlone) {
    struct Case {
        QStringList arguments;
        QString printed;
    };
    const QString version = u"Pemroy "_s + BuildConfiguration::applicationVersion() + u'\n';
    const Case cases[] = {
        {{u"--help"_s}, u"Usage: pemroy"_s},
        {{u"-h"_s}, u"Usage: pemroy"_s},
        {{u"--version"_s}, version},
        {{u"--translate-selection"_s, u"--help"_s}, u"Usage: pemroy"_s},
    };
    QProcessEnvironment noDisplay = environment_;
    noDisplay.remove(u"DISPLAY"_s);
    for (const Case& c : cases) {
        for (const QProcessEnvironment& environment : {environment_, noDisplay}) {
            const std::string name = c.arguments.join(u' ').toStdString() +
                                     (environment.contains(u"DISPLAY"_s) ? "" : " without X");
            const Run run = runProgram(c.arguments, environment);
            EXPECT_EQ(run.exitCode, 0) << name << ": " << run.output.toStdString();
            EXPECT_TRUE(run.output.startsWith(c.printed))
                << name << ": " << run.output.toStdString();
        }
    }
    program_->readFor(500);
    EXPECT_FALSE(program_->log().contains(u"Settings window show requested"_s)) << log();
    EXPECT_EQ(settingsWindow(), 0u);
}

} // namespace
} // namespace pemroy
