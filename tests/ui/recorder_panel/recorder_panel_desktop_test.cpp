// The recorder panel on a real X11 desktop under a window manager and no compositing manager
// (openbox alone), read back from the screen, and following a compositing manager that comes
// and goes (a stand-in that owns the manager's selection, as every compositing manager does).

#include "support/private_desktop.h"
#include "support/private_window_manager.h"
#include "support/skip_unless_ci.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <gtest/gtest.h>

#include <xcb/xcb.h>

#include <cstdlib>
#include <functional>
#include <string>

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
        panel_ = std::make_unique<DesktopTool>(
            QDir(QCoreApplication::applicationDirPath())
                .filePath(QStringLiteral("pemroy_test_recorder_panel")),
            QStringList{}, desktop_.environment());
        ASSERT_FALSE(panel_->greeting().isEmpty()) << panel_->errorOutput().toStdString();
    }

    QJsonObject request(const char* name) { return panel_->request(DesktopTool::command(name)); }
    // Asks for the panel's state until `done` holds of it; the last state either way.
    QJsonObject waitFor(const std::function<bool(const QJsonObject&)>& done) {
        const QDeadlineTimer deadline(10000);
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
    // The share of black pixels where the transcript is, once the panel has been drawn: a
    // busy machine may take a while to draw it, so the screen is read until it holds no more
    // than `expected`, for at most ten seconds; the last share read.
    double blackShare(double expected) {
        const QDeadlineTimer deadline(10000);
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

} // namespace
} // namespace pemroy::test
