// The recorder panel on a real X11 desktop under a window manager and no compositing manager
// (openbox alone), read back from the screen, and following a compositing manager that comes
// and goes (a stand-in that owns the manager's selection, as every compositing manager does, and
// a real one, xcompmgr); and what the window manager does to the panel between recordings.

#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/scaled_time.h"
#include "support/skip_unless_ci.h"
#include "support/stop_process.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pemroy::test {
namespace {

std::string dump(const QJsonObject& object) {
    return QJsonDocument(object).toJson(QJsonDocument::Compact).toStdString();
}

// Owns _NET_WM_CM_S0 on the display while it exists, as a compositing manager does.
class StandInCompositor {
public:
    explicit StandInCompositor(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        const xcb_window_t window = xcb_generate_id(connection_);
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window, screen->root, 0, 0, 1, 1, 0,
                          XCB_WINDOW_CLASS_INPUT_ONLY, XCB_COPY_FROM_PARENT, 0, nullptr);
        const char name[] = "_NET_WM_CM_S0";
        xcb_intern_atom_reply_t* atom = xcb_intern_atom_reply(
            connection_, xcb_intern_atom(connection_, 0, sizeof name - 1, name), nullptr);
        if (atom != nullptr) {
            xcb_set_selection_owner(connection_, window, atom->atom, XCB_CURRENT_TIME);
            std::free(atom);
        }
        xcb_get_input_focus_reply_t* synced =
            xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr);
        owning_ = atom != nullptr && synced != nullptr;
        std::free(synced);
    }
    // The connection's end takes the selection with it, as a manager that stops or crashes.
    ~StandInCompositor() { xcb_disconnect(connection_); }
    StandInCompositor(const StandInCompositor&) = delete;
    StandInCompositor& operator=(const StandInCompositor&) = delete;

    bool owning() const { return owning_; }

private:
    xcb_connection_t* connection_;
    bool owning_ = false;
};

// A connection of the test's own to the desktop, for what the window manager made of a window
// and for the requests a pager or a taskbar sends it.
class DisplayConnection {
public:
    explicit DisplayConnection(const QString& display)
        : connection_(xcb_connect(display.toLocal8Bit().constData(), nullptr)) {}
    ~DisplayConnection() { xcb_disconnect(connection_); }
    DisplayConnection(const DisplayConnection&) = delete;
    DisplayConnection& operator=(const DisplayConnection&) = delete;

    // Whether the window and every window above it are mapped: the window is on screen.
    bool viewable(xcb_window_t window) const {
        xcb_get_window_attributes_reply_t* attributes = xcb_get_window_attributes_reply(
            connection_, xcb_get_window_attributes(connection_, window), nullptr);
        const bool result =
            attributes != nullptr && attributes->map_state == XCB_MAP_STATE_VIEWABLE;
        std::free(attributes);
        return result;
    }
    // Whether a compositing manager owns its selection on the screen.
    bool compositorRunning() const {
        const xcb_atom_t selection = atom("_NET_WM_CM_S0");
        xcb_get_selection_owner_reply_t* owner = xcb_get_selection_owner_reply(
            connection_, xcb_get_selection_owner(connection_, selection), nullptr);
        const bool result = owner != nullptr && owner->owner != XCB_WINDOW_NONE;
        std::free(owner);
        return result;
    }
    // The request "show the desktop" of a taskbar's button, to the window manager.
    void showDesktop() const {
        const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(connection_)).data;
        xcb_client_message_event_t message{};
        message.response_type = XCB_CLIENT_MESSAGE;
        message.format = 32;
        message.window = screen->root;
        message.type = atom("_NET_SHOWING_DESKTOP");
        message.data.data32[0] = 1;
        xcb_send_event(connection_, 0, screen->root,
                       XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY | XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT,
                       reinterpret_cast<const char*>(&message));
        xcb_flush(connection_);
    }

private:
    xcb_atom_t atom(const std::string& name) const {
        xcb_intern_atom_reply_t* reply = xcb_intern_atom_reply(
            connection_,
            xcb_intern_atom(connection_, 0, static_cast<std::uint16_t>(name.size()), name.c_str()),
            nullptr);
        xcb_atom_t result = XCB_ATOM_NONE;
        if (reply != nullptr) {
            result = reply->atom;
        }
        std::free(reply);
        return result;
    }

    xcb_connection_t* connection_;
};

// xcompmgr, as a user runs it: it composites every window until it is stopped.
class RealCompositor {
public:
    explicit RealCompositor(const PrivateDesktop& desktop) {
        const QString program = QStandardPaths::findExecutable(QStringLiteral("xcompmgr"));
        if (program.isEmpty()) {
            return;
        }
        process_.setProcessEnvironment(desktop.environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(program, {});
        const DisplayConnection display(desktop.display());
        const QDeadlineTimer deadline(test::scaled(10000));
        while (!display.compositorRunning() && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning) {
            QThread::msleep(20);
        }
        running_ = display.compositorRunning();
    }
    ~RealCompositor() { stop(); }
    RealCompositor(const RealCompositor&) = delete;
    RealCompositor& operator=(const RealCompositor&) = delete;

    bool running() const { return running_; }
    void stop() { stopProcess(process_); }

private:
    QProcess process_;
    bool running_ = false;
};

class RecorderPanelDesktopTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!desktop_.available()) {
            PEMROY_SKIP_UNLESS_CI() << "no private desktop: " << desktop_.reason().toStdString();
        }
        windowManager_ = std::make_unique<PrivateWindowManager>(desktop_);
        if (!windowManager_->running()) {
            PEMROY_SKIP_UNLESS_CI() << "openbox did not start (scripts/bootstrap installs it)";
        }
    }

    // Starts the panel's program, which shows the panel as a recording does.
    void startPanel() {
        panel_ = std::make_unique<DesktopTool>(
            QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral("pemroy_test_recorder_panel")),
            QStringList{}, desktop_.environment());
        ASSERT_FALSE(panel_->greeting().isEmpty()) << panel_->errorOutput().toStdString();
    }

    QJsonObject request(const char* name) { return panel_->request(DesktopTool::command(name)); }
    // Asks for the panel's state until `done` holds of it; the last state either way.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& done) {
        const QDeadlineTimer deadline(test::scaled(10000));
        QJsonObject state = request("state");
        while (!done(state) && !deadline.hasExpired()) {
            QThread::msleep(50);
            state = request("state");
        }
        return state;
    }
    static bool translucent(const QJsonObject& state) {
        return state.value(QStringLiteral("translucent")).toBool();
    }
    static bool visible(const QJsonObject& state) {
        return state.value(QStringLiteral("visible")).toBool();
    }
    static xcb_window_t windowOf(const QJsonObject& state) {
        return static_cast<xcb_window_t>(state.value(QStringLiteral("window")).toInteger());
    }
    // The window on screen of the program with that process id; 0 (none) when there is none.
    xcb_window_t visibleWindowOf(qint64 processId) {
        QProcess search;
        search.setProcessEnvironment(desktop_.environment());
        search.start(QStringLiteral("xdotool"),
                     {QStringLiteral("search"), QStringLiteral("--sync"),
                      QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                      QString::number(processId)});
        search.waitForFinished(test::scaled(10000));
        const QList<QByteArray> found = search.readAllStandardOutput().split('\n');
        return found.first().trimmed().toUInt();
    }
    // The dictation ends and the next recording starts; the panel's state once it shows again
    // (as far as the program knows).
    QJsonObject nextRecording() {
        request("finish");
        request("record");
        return waitFor(visible);
    }
    // The share of black pixels where the transcript is, once the panel has been drawn: a
    // busy machine may take a while to draw it, so the screen is read until it holds no more
    // than `expected`, for at most ten seconds; the last share read.
    double blackShare(double expected) {
        const QDeadlineTimer deadline(test::scaled(10000));
        double share = 1.0;
        do {
            QThread::msleep(200);
            const QJsonObject seen = request("look");
            EXPECT_GT(seen.value(QStringLiteral("pixels")).toInt(), 1000) << dump(seen);
            share = seen.value(QStringLiteral("blackShare")).toDouble(1.0);
        } while (share >= expected && !deadline.hasExpired());
        return share;
    }

    PrivateDesktop desktop_;
    std::unique_ptr<PrivateWindowManager> windowManager_;
    std::unique_ptr<DesktopTool> panel_;
};

TEST_F(RecorderPanelDesktopTest, OpaqueWithoutACompositorAndFollowingOneThatComesAndGoes) {
    startPanel();
    QJsonObject state =
        waitFor([](const QJsonObject& s) { return s.value(QStringLiteral("visible")).toBool(); });
    ASSERT_TRUE(state.value(QStringLiteral("visible")).toBool()) << dump(state);
    EXPECT_FALSE(translucent(state)) << dump(state);
    // The card shows its colour behind the words, not a black box (the words themselves are
    // a small share of the area).
    EXPECT_LT(blackShare(0.3), 0.3);

    {
        const StandInCompositor compositor(desktop_.display());
        ASSERT_TRUE(compositor.owning());
        state = waitFor(translucent);
        EXPECT_TRUE(translucent(state)) << dump(state);
        EXPECT_TRUE(state.value(QStringLiteral("visible")).toBool()) << dump(state);
    }
    state = waitFor([](const QJsonObject& s) { return !translucent(s); });
    EXPECT_FALSE(translucent(state)) << dump(state);
    EXPECT_TRUE(state.value(QStringLiteral("visible")).toBool()) << dump(state);
    EXPECT_LT(blackShare(0.3), 0.3);
}

// A compositing manager that stops while the panel shows: the panel is made again opaque and
// drawn, for the rest of that recording and for every later one.
TEST_F(RecorderPanelDesktopTest, DrawnAfterARealCompositorStopsAndAtEveryLaterRecording) {
    RealCompositor compositor(desktop_);
    if (!compositor.running()) {
        PEMROY_SKIP_UNLESS_CI() << "xcompmgr did not start (scripts/bootstrap installs it)";
    }
    startPanel();
    QJsonObject state = waitFor([](const QJsonObject& s) { return visible(s) && translucent(s); });
    ASSERT_TRUE(visible(state) && translucent(state)) << dump(state);
    EXPECT_LT(blackShare(0.3), 0.3);

    compositor.stop();
    state = waitFor([](const QJsonObject& s) { return !translucent(s); });
    EXPECT_FALSE(translucent(state)) << dump(state);
    EXPECT_TRUE(visible(state)) << dump(state);
    EXPECT_LT(blackShare(0.3), 0.3) << "the recording under way";
    for (int recording = 1; recording <= 3; ++recording) {
        state = nextRecording();
        EXPECT_TRUE(visible(state)) << recording << ": " << dump(state);
        EXPECT_LT(blackShare(0.3), 0.3) << "later recording " << recording;
    }
}

// Whatever the window manager did to the panel between two recordings, the next recording
// shows it on screen.
TEST_F(RecorderPanelDesktopTest, EveryRecordingShowsThePanelWhateverTheWindowManagerDidToIt) {
    const std::unique_ptr<DesktopTool> editor = desktop_.start(QStringLiteral("window"));
    ASSERT_FALSE(editor->greeting().isEmpty()) << editor->errorOutput().toStdString();
    const xcb_window_t editorWindow = visibleWindowOf(editor->processId());
    ASSERT_NE(editorWindow, XCB_WINDOW_NONE);
    startPanel();
    const DisplayConnection display(desktop_.display());
    struct Case {
        const char* name;
        std::function<void(xcb_window_t panel)> windowManagerAction;
    };
    const std::vector<Case> cases = {
        {"minimised",
         [&](xcb_window_t panel) {
             desktop_.run(QStringLiteral("xdotool"),
                          {QStringLiteral("windowminimize"), QString::number(panel)});
         }},
        // The window manager hides every window for "show desktop"; a click back into one
        // window shows that one and leaves the others minimised.
        {"hidden by \"show desktop\", then a click back into the editor",
         [&](xcb_window_t) {
             display.showDesktop();
             const QDeadlineTimer deadline(test::scaled(10000));
             while (display.viewable(editorWindow) && !deadline.hasExpired()) {
                 QThread::msleep(50);
             }
             desktop_.run(QStringLiteral("xdotool"),
                          {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                           QString::number(editorWindow)});
             const QJsonObject minimised = waitFor([](const QJsonObject& s) {
                 return s.value(QStringLiteral("minimised")).toBool();
             });
             EXPECT_TRUE(minimised.value(QStringLiteral("minimised")).toBool()) << dump(minimised);
         }},
    };
    // Shown, and mapped by the window manager, which maps a window a moment after it is asked
    // to.
    const auto onScreen = [&display](const QJsonObject& state) {
        return visible(state) && display.viewable(windowOf(state));
    };
    for (const Case& c : cases) {
        QJsonObject state = waitFor(onScreen);
        ASSERT_TRUE(onScreen(state)) << c.name << dump(state);
        c.windowManagerAction(windowOf(state));
        const QDeadlineTimer deadline(test::scaled(10000));
        while (display.viewable(windowOf(state)) && !deadline.hasExpired()) {
            QThread::msleep(50);
        }
        ASSERT_FALSE(display.viewable(windowOf(state))) << c.name << ": the panel stayed";
        for (int recording = 1; recording <= 2; ++recording) {
            nextRecording();
            state = waitFor(onScreen);
            EXPECT_TRUE(onScreen(state))
                << c.name << ", recording " << recording << ": " << dump(state);
            EXPECT_LT(blackShare(0.3), 0.3) << c.name << ", recording " << recording;
        }
    }
}

} // namespace
} // namespace pemroy::test
