#include "platform/linux/x11_hotkey_backend.h"

#include "platform/linux/x11_keyboard_layout.h"
#include "platform/linux/xtest_key_event_poster.h"

#include "core/hotkey/mention_key_resolver.h"
#include "core/models/hotkey_configuration.h"
#include "support/event_loop_spin.h"
#include "support/private_x_server.h"
#include "support/scoped_platform.h"
#include "support/skip_unless_ci.h"

#include <gtest/gtest.h>

#include <xcb/xcb.h>
// xcb's XKB header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>

#include <chrono>
#include <cstdlib>
#include <vector>

namespace pemroy {
namespace {

using namespace std::chrono_literals;

constexpr quint32 kSignature = 0x5649484B;
constexpr quint32 kSpace = 49;

// The events a backend delivered, as "pressed 1" / "released 1".
class EventRecord {
public:
    HotkeyBackend::EventHandler handler() {
        return [this](const HotkeyEvent& event) {
            events_.push_back(
                (event.kind == HotkeyEvent::Kind::pressed ? "pressed " : "released ") +
                (event.identifier ? std::to_string(event.identifier->id) : std::string("?")));
            return HotkeyStatus::ok;
        };
    }
    const std::vector<std::string>& events() const { return events_; }
    bool waitFor(std::size_t count) {
        return test::spinUntil([this, count] { return events_.size() >= count; });
    }

private:
    std::vector<std::string> events_;
};

// A window of another client that has the keyboard focus, counting the keys it receives.
class FocusedWindow {
public:
    explicit FocusedWindow(const QByteArray& display) {
        int screenNumber = 0;
        connection_ = xcb_connect(display.constData(), &screenNumber);
        if (xcb_connection_has_error(connection_) != 0) {
            return;
        }
        xcb_screen_iterator_t screens = xcb_setup_roots_iterator(xcb_get_setup(connection_));
        for (int i = 0; i < screenNumber; ++i) {
            xcb_screen_next(&screens);
        }
        window_ = xcb_generate_id(connection_);
        const std::uint32_t mask = XCB_EVENT_MASK_KEY_PRESS | XCB_EVENT_MASK_KEY_RELEASE;
        xcb_create_window(connection_, XCB_COPY_FROM_PARENT, window_, screens.data->root, 0, 0, 100,
                          100, 0, XCB_WINDOW_CLASS_INPUT_OUTPUT, XCB_COPY_FROM_PARENT,
                          XCB_CW_EVENT_MASK, &mask);
        xcb_map_window(connection_, window_);
        xcb_set_input_focus(connection_, XCB_INPUT_FOCUS_POINTER_ROOT, window_, XCB_CURRENT_TIME);
        free(xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
    }
    ~FocusedWindow() { xcb_disconnect(connection_); }
    FocusedWindow(const FocusedWindow&) = delete;
    FocusedWindow& operator=(const FocusedWindow&) = delete;

    // The key presses that reached the window so far.
    int presses() {
        read();
        return presses_;
    }
    // Every key event that reached the window so far, as (press, X keycode, state).
    struct Key {
        bool press = false;
        std::uint8_t keycode = 0;
        std::uint16_t state = 0;
    };
    const std::vector<Key>& keys() {
        read();
        return keys_;
    }
    xcb_connection_t* connection() const { return connection_; }
    xcb_window_t window() const { return window_; }

private:
    void read() {
        while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
            const std::uint8_t type = event->response_type & 0x7F;
            if (type == XCB_KEY_PRESS || type == XCB_KEY_RELEASE) {
                const auto* key = reinterpret_cast<const xcb_key_press_event_t*>(event);
                keys_.push_back(Key{type == XCB_KEY_PRESS, key->detail, key->state});
                presses_ += type == XCB_KEY_PRESS ? 1 : 0;
            }
            free(event);
        }
    }

    xcb_connection_t* connection_ = nullptr;
    xcb_window_t window_ = 0;
    int presses_ = 0;
    std::vector<Key> keys_;
};

// Every test runs on an X server of its own that repeats a held key after 30 ms, every 20 ms,
// and keeps its keyboard layout when the last client leaves (it would reset otherwise).
class X11HotkeyBackendTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!test::PrivateXServer::installed()) {
            PEMROY_SKIP_UNLESS_CI() << "Xvfb is not installed (scripts/bootstrap installs it)";
        }
        server_ = std::make_unique<test::PrivateXServer>(
            QStringList{QStringLiteral("-noreset"), QStringLiteral("-ardelay"),
                        QStringLiteral("30"), QStringLiteral("-arinterval"), QStringLiteral("20")});
        if (server_->display().isEmpty()) {
            PEMROY_SKIP_UNLESS_CI() << "the private X server (Xvfb) could not start";
        }
        if (QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
            PEMROY_SKIP_UNLESS_CI() << "xdotool is not installed (scripts/bootstrap installs it)";
        }
    }

    bool xdotool(const QStringList& arguments) const {
        return server_->run(QStringLiteral("xdotool"), arguments);
    }
    // The same with this thread's event loop turning meanwhile, as a program's does while the
    // user types: what the backend must answer at once is answered.
    bool xdotoolListening(const QStringList& arguments) const {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(server_->display()));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(QStringLiteral("xdotool"), arguments);
        return test::spinUntil([&client] { return client.state() == QProcess::NotRunning; }) &&
               client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

    // Writes what the backend announces and hands on into one list, in the order it happens.
    static void recordEvents(X11HotkeyBackend& backend, std::vector<std::string>& events) {
        QObject::connect(&backend, &X11HotkeyBackend::keyboardGrabStarted,
                         [&events] { events.emplace_back("grab started"); });
        QObject::connect(&backend, &X11HotkeyBackend::keyboardGrabEnded,
                         [&events] { events.emplace_back("grab ended"); });
        ASSERT_EQ(backend.installEventHandler([&events](const HotkeyEvent& event) {
            events.emplace_back(event.kind == HotkeyEvent::Kind::pressed ? "pressed" : "released");
            return HotkeyStatus::ok;
        }),
                  HotkeyStatus::ok);
    }

    // Records what the backend announces and registers Ctrl+Alt+Shift+T, the hotkey held while
    // keys are posted past its grab.
    static void registerHeldHotkey(X11HotkeyBackend& backend, std::vector<std::string>& events) {
        ASSERT_NO_FATAL_FAILURE(recordEvents(backend, events));
        const quint32 chord = kControlModifier | kOptionModifier | kShiftModifier;
        ASSERT_EQ(backend.registerHotkey(17, chord, HotkeyIdentifier{kSignature, 3}).status,
                  HotkeyStatus::ok);
    }

    // The X keycode of a stored key code in the backend's keyboard layout.
    static std::optional<std::uint32_t> keycodeOf(X11HotkeyBackend& backend, quint32 keyCode) {
        const std::unique_ptr<KeyboardLayout> layout = backend.currentKeyboardLayout();
        if (!layout) {
            return std::nullopt;
        }
        return static_cast<const X11KeyboardLayout&>(*layout).keycodeForVirtualKeyCode(keyCode);
    }

    std::unique_ptr<test::PrivateXServer> server_;
};

TEST(X11HotkeyBackendNoDisplayTest, EveryRegistrationFailsAsUnavailable) {
    X11HotkeyBackend backend(":4711");
    EXPECT_EQ(backend.installEventHandler([](const HotkeyEvent&) { return HotkeyStatus::ok; }),
              HotkeyStatus::unavailable);
    const HotkeyRegistration registration =
        backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1});
    EXPECT_EQ(registration.status, HotkeyStatus::unavailable);
    EXPECT_FALSE(registration.handle.has_value());
    EXPECT_EQ(backend.currentKeyboardLayout(), nullptr);
}

TEST_F(X11HotkeyBackendTest, AKeystrokeGivesOnePressAndOneRelease) {
    struct Case {
        const char* name;
        bool askForDetectableAutoRepeat;
        std::chrono::milliseconds held;
    };
    // Held for 150 ms the server repeats the key several times.
    const Case cases[] = {
        {"tap", true, 0ms},
        {"held, repeats flagged by the server", true, 150ms},
        {"held, repeats recognised by their timestamps", false, 150ms},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        X11HotkeyBackend backend(server_->display(), c.askForDetectableAutoRepeat);
        EventRecord record;
        ASSERT_EQ(backend.installEventHandler(record.handler()), HotkeyStatus::ok);
        const HotkeyRegistration registration =
            backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1});
        ASSERT_EQ(registration.status, HotkeyStatus::ok);
        ASSERT_TRUE(registration.handle.has_value());

        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt+space")}));
        ASSERT_TRUE(record.waitFor(1));
        test::spinUntil([] { return false; }, c.held);
        // Alt goes up before Space: the release still belongs to the hotkey.
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space")}));
        ASSERT_TRUE(record.waitFor(2));
        // Anything still in flight arrives with the next keystroke, before its press.
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+space")}));
        ASSERT_TRUE(record.waitFor(4));
        EXPECT_EQ(record.events(),
                  (std::vector<std::string>{"pressed 1", "released 1", "pressed 1", "released 1"}));
        backend.unregisterHotkey(*registration.handle);
    }
}

// The grab takes the keyboard's focus from the focused window: it is announced before the press
// reaches the handler and its end at the release, once however often a held key repeats.
TEST_F(X11HotkeyBackendTest, TheKeyboardGrabIsAnnouncedAroundAHeldHotkey) {
    for (const bool askForDetectableAutoRepeat : {true, false}) {
        SCOPED_TRACE(askForDetectableAutoRepeat ? "repeats flagged by the server"
                                                : "repeats recognised by their timestamps");
        X11HotkeyBackend backend(server_->display(), askForDetectableAutoRepeat);
        std::vector<std::string> events;
        ASSERT_NO_FATAL_FAILURE(recordEvents(backend, events));
        ASSERT_EQ(
            backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1}).status,
            HotkeyStatus::ok);

        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt+space")}));
        ASSERT_TRUE(test::spinUntil([&events] { return !events.empty(); }));
        test::spinUntil([] { return false; }, 150ms);
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt+space")}));
        ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 4; }));
        test::spinUntil([] { return false; }, 100ms);
        EXPECT_EQ(events,
                  (std::vector<std::string>{"grab started", "pressed", "grab ended", "released"}));
    }
}

// The key that ended a recording (the hotkey tapped, Escape) may still be down when the text is
// pasted, and its grab with it, also once the recording is over and its registration gone: the
// key poster sees it down until it and the modifiers pressed with it are up.
TEST_F(X11HotkeyBackendTest, AHotkeysKeysAreSeenDownUntilTheyAreUpRegisteredOrNot) {
    for (const bool unregisteredWhileHeld : {false, true}) {
        SCOPED_TRACE(unregisteredWhileHeld ? "unregistered while held, as Escape once the "
                                             "recording it ended is over"
                                           : "registered");
        X11HotkeyBackend backend(server_->display());
        EventRecord record;
        ASSERT_EQ(backend.installEventHandler(record.handler()), HotkeyStatus::ok);
        const HotkeyRegistration registration =
            backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1});
        ASSERT_TRUE(registration.handle.has_value());
        XTestKeyEventPoster poster(server_->display(), backend.grabPassage());
        EXPECT_FALSE(poster.isHotkeyHeld());

        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("alt+space")}));
        ASSERT_TRUE(record.waitFor(1));
        EXPECT_TRUE(poster.isHotkeyHeld());
        if (unregisteredWhileHeld) {
            backend.unregisterHotkey(*registration.handle);
        }
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("space")}));
        EXPECT_TRUE(poster.isHotkeyHeld()) << "Alt, pressed with the hotkey, is still down";
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("alt")}));
        EXPECT_FALSE(poster.isHotkeyHeld());
        // Another key of the keyboard held is none of the program's hotkeys.
        ASSERT_TRUE(xdotool({QStringLiteral("keydown"), QStringLiteral("shift")}));
        EXPECT_FALSE(poster.isHotkeyHeld());
        ASSERT_TRUE(xdotool({QStringLiteral("keyup"), QStringLiteral("shift")}));
        if (!unregisteredWhileHeld) {
            backend.unregisterHotkey(*registration.handle);
        }
    }
}

// A window of the program that needs the keys while the hotkey is held (the mention palette
// opened by a key typed with the dictation key down) gets them once the keyboard is yielded,
// and the held key's release still ends the hold: once, however the key repeated meanwhile,
// and with the next keystroke of the hotkey seen afresh.
TEST_F(X11HotkeyBackendTest, AYieldedKeyboardReachesTheFocusAndTheReleaseStillArrives) {
    struct Case {
        const char* name;
        bool askForDetectableAutoRepeat;
        // Another key typed before the yield, as "@" is, which stops the held key's repeats.
        bool typeBeforeYield;
    };
    const Case cases[] = {
        {"a key typed first, repeats flagged by the server", true, true},
        {"still repeating, repeats flagged by the server", true, false},
        {"still repeating, repeats recognised by their timestamps", false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FocusedWindow window(server_->display());
        X11HotkeyBackend backend(server_->display(), c.askForDetectableAutoRepeat);
        std::vector<std::string> events;
        ASSERT_NO_FATAL_FAILURE(recordEvents(backend, events));
        const HotkeyRegistration registration =
            backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1});
        ASSERT_EQ(registration.status, HotkeyStatus::ok);

        // Nothing held: nothing to yield.
        backend.yieldKeyboard();
        ASSERT_TRUE(xdotoolListening({QStringLiteral("keydown"), QStringLiteral("alt+space")}));
        ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 2; }));
        // Alt went down before the grab began: the window had that one.
        const int before = window.presses();
        if (c.typeBeforeYield) {
            ASSERT_TRUE(xdotoolListening({QStringLiteral("key"), QStringLiteral("b")}));
            test::spinUntil([] { return false; }, 50ms);
            EXPECT_EQ(window.presses(), before) << "the grab had the keyboard";
        }
        backend.yieldKeyboard();
        backend.yieldKeyboard();
        test::spinUntil([] { return false; }, 100ms);
        ASSERT_TRUE(xdotoolListening({QStringLiteral("keyup"), QStringLiteral("alt")}));
        ASSERT_TRUE(xdotoolListening({QStringLiteral("type"), QStringLiteral("--delay"),
                                      QStringLiteral("20"), QStringLiteral("abc")}));
        // The typed keys reach the window even where the held Space still repeats: its key
        // grab is lifted until it comes up, so a repeat cannot take the keyboard back (the
        // repeats go to the window too, which is the program's own where this is used).
        EXPECT_TRUE(test::spinUntil([&] { return window.presses() >= before + 3; }))
            << window.presses() - before;
        EXPECT_EQ(events, (std::vector<std::string>{"grab started", "pressed", "grab ended"}));

        ASSERT_TRUE(xdotoolListening({QStringLiteral("keyup"), QStringLiteral("space")}));
        ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 4; }));
        test::spinUntil([] { return false; }, 100ms);
        EXPECT_EQ(events,
                  (std::vector<std::string>{"grab started", "pressed", "grab ended", "released"}));

        events.clear();
        ASSERT_TRUE(xdotoolListening({QStringLiteral("key"), QStringLiteral("alt+space")}));
        ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 4; }));
        EXPECT_EQ(events,
                  (std::vector<std::string>{"grab started", "pressed", "grab ended", "released"}));
        backend.unregisterHotkey(*registration.handle);
    }
}

// A chord posted for the focused window while a hotkey is held (the copy key of a translation
// asked for by the held hotkey) reaches that window, and nothing of the held hotkey does: not
// its repeats, however they fall between the posted keys, and not its release. The copy key
// does not repeat here, so the held key keeps repeating all along, as a key of another
// keyboard would.
TEST_F(X11HotkeyBackendTest, KeysPostedPastAHeldHotkeyReachTheFocusAndNothingOfTheHotkeyDoes) {
    FocusedWindow window(server_->display());
    X11HotkeyBackend backend(server_->display());
    XTestKeyEventPoster poster(server_->display(), backend.grabPassage());
    std::vector<std::string> events;
    ASSERT_NO_FATAL_FAILURE(registerHeldHotkey(backend, events));
    const std::optional<std::uint32_t> t = keycodeOf(backend, 17);
    const std::optional<std::uint32_t> c = keycodeOf(backend, 8);
    ASSERT_TRUE(t && c);
    {
        const std::uint32_t values[] = {*c, XCB_AUTO_REPEAT_MODE_OFF};
        xcb_change_keyboard_control(window.connection(), XCB_KB_KEY | XCB_KB_AUTO_REPEAT_MODE,
                                    values);
        free(xcb_get_input_focus_reply(window.connection(),
                                       xcb_get_input_focus(window.connection()), nullptr));
    }
    // Nothing held: posted as usual.
    EXPECT_FALSE(backend.postPastGrab({{std::uint8_t(*c), true}, {std::uint8_t(*c), false}}));

    ASSERT_TRUE(xdotoolListening({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+shift+t")}));
    ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 2; }));
    const std::size_t before = window.keys().size(); // the modifiers, pressed before the grab
    constexpr int kCopies = 25;
    for (int i = 0; i < kCopies; ++i) {
        const std::unique_ptr<SyntheticKeyStroke> copy =
            poster.createKeyStroke(KeyChord{'c', true});
        ASSERT_NE(copy, nullptr);
        copy->postKeyDown();
        copy->postKeyUp();
        // Out of step with the repeats, which come every 20 ms.
        test::spinUntil([] { return false; }, std::chrono::milliseconds(7 + 3 * (i % 5)));
    }
    ASSERT_TRUE(xdotoolListening({QStringLiteral("keyup"), QStringLiteral("t")}));
    ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 4; }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"grab started", "pressed", "grab ended", "released"}));
    ASSERT_TRUE(xdotoolListening({QStringLiteral("keyup"), QStringLiteral("ctrl+alt+shift")}));
    test::spinUntil([] { return false; }, 100ms);

    int copies = 0;
    const std::vector<FocusedWindow::Key>& keys = window.keys();
    for (std::size_t i = before; i < keys.size(); ++i) {
        EXPECT_NE(keys[i].keycode, *t) << (keys[i].press ? "press" : "release") << " of the hotkey";
        copies += keys[i].press && keys[i].keycode == *c && (keys[i].state & XCB_MOD_MASK_CONTROL)
                      ? 1
                      : 0;
    }
    EXPECT_EQ(copies, kCopies);
    // Once let go, the hotkey comes round as before.
    events.clear();
    ASSERT_TRUE(xdotoolListening({QStringLiteral("key"), QStringLiteral("ctrl+alt+shift+t")}));
    ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 4; }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"grab started", "pressed", "grab ended", "released"}));
}

// The paste key meant for one window goes out only while that window has the keyboard focus,
// whether the poster sends it itself or past a held hotkey's grab: meant for a window behind,
// it is pressed nowhere.
TEST_F(X11HotkeyBackendTest, AKeyMeantForOneWindowGoesOutOnlyWhileThatWindowHasTheFocus) {
    X11HotkeyBackend backend(server_->display());
    std::vector<std::string> events;
    ASSERT_NO_FATAL_FAILURE(registerHeldHotkey(backend, events));
    const std::optional<std::uint32_t> v = keycodeOf(backend, 9);
    ASSERT_TRUE(v);
    FocusedWindow behind(server_->display());
    FocusedWindow front(server_->display());
    XTestKeyEventPoster poster(server_->display(), backend.grabPassage());
    const auto pasteInto = [&poster](const FocusedWindow& window) {
        const std::unique_ptr<SyntheticKeyStroke> paste =
            poster.createKeyStroke(KeyChord{'v', true});
        TargetWindow target;
        target.window = window.window();
        const bool posted = paste && paste->postKeyDownWhileFocused(target);
        if (paste) {
            paste->postKeyUp();
        }
        return posted;
    };
    const auto pastesIn = [&v](FocusedWindow& window, std::size_t from) {
        int pastes = 0;
        const std::vector<FocusedWindow::Key>& keys = window.keys();
        for (std::size_t i = from; i < keys.size(); ++i) {
            pastes += keys[i].press && keys[i].keycode == *v &&
                              (keys[i].state & XCB_MOD_MASK_CONTROL) != 0
                          ? 1
                          : 0;
        }
        return pastes;
    };
    for (const bool held : {false, true}) {
        SCOPED_TRACE(held ? "a hotkey held" : "no hotkey held");
        events.clear();
        if (held) {
            ASSERT_TRUE(
                xdotoolListening({QStringLiteral("keydown"), QStringLiteral("ctrl+alt+shift+t")}));
            ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 2; }));
        }
        const std::size_t frontBefore = front.keys().size();
        const std::size_t behindBefore = behind.keys().size();
        EXPECT_FALSE(pasteInto(behind));
        EXPECT_TRUE(pasteInto(front));
        if (held) {
            ASSERT_TRUE(
                xdotoolListening({QStringLiteral("keyup"), QStringLiteral("t+ctrl+alt+shift")}));
            ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 4; }));
        }
        test::spinUntil([] { return false; }, 100ms);
        EXPECT_EQ(pastesIn(behind, behindBefore), 0);
        EXPECT_EQ(pastesIn(front, frontBefore), 1);
    }
}

// A hotkey whose grab was lifted while its key was yielded, and taken by another program before
// the key came up: the handler is told it is lost, and the grab comes back once the other
// program lets go, without anyone registering it again; the handler is told that too.
TEST_F(X11HotkeyBackendTest, AHotkeyTakenWhileLetGoIsReportedAndTakenBack) {
    X11HotkeyBackend backend(server_->display());
    std::vector<std::string> events;
    ASSERT_EQ(backend.installEventHandler([&events](const HotkeyEvent& event) {
        const char* kinds[] = {"pressed", "released", "lost", "regained"};
        events.emplace_back(std::string(kinds[int(event.kind)]) + " " +
                            std::to_string(event.identifier ? event.identifier->id : 0));
        return HotkeyStatus::ok;
    }),
              HotkeyStatus::ok);
    ASSERT_EQ(
        backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1}).status,
        HotkeyStatus::ok);
    ASSERT_TRUE(xdotoolListening({QStringLiteral("keydown"), QStringLiteral("alt+space")}));
    ASSERT_TRUE(test::spinUntil([&events] { return !events.empty(); }));
    backend.yieldKeyboard();

    X11HotkeyBackend other(server_->display());
    const HotkeyRegistration taken =
        other.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 7});
    ASSERT_EQ(taken.status, HotkeyStatus::ok);
    ASSERT_TRUE(xdotoolListening({QStringLiteral("keyup"), QStringLiteral("alt+space")}));
    ASSERT_TRUE(test::spinUntil([&events] { return events.size() >= 3; }));
    EXPECT_EQ(events, (std::vector<std::string>{"pressed 1", "released 1", "lost 1"}));

    other.unregisterHotkey(*taken.handle);
    // Once the grab is back, a third program finds the combination taken again, and the next
    // keystroke is the hotkey's.
    X11HotkeyBackend third(server_->display());
    EXPECT_TRUE(test::spinUntil([&third] {
        const HotkeyRegistration attempt =
            third.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 8});
        if (attempt.handle) {
            third.unregisterHotkey(*attempt.handle);
        }
        return attempt.status == HotkeyStatus::alreadyInUse;
    }));
    EXPECT_TRUE(test::spinUntil([&events] { return events.size() >= 4; }));
    EXPECT_EQ(events,
              (std::vector<std::string>{"pressed 1", "released 1", "lost 1", "regained 1"}));
    events.clear();
    ASSERT_TRUE(xdotoolListening({QStringLiteral("key"), QStringLiteral("alt+space")}));
    EXPECT_TRUE(test::spinUntil([&events] { return events.size() >= 2; }));
    EXPECT_EQ(events, (std::vector<std::string>{"pressed 1", "released 1"}));
}

TEST_F(X11HotkeyBackendTest, LockKeysDoNotHideAHotkey) {
    X11HotkeyBackend backend(server_->display());
    EventRecord record;
    ASSERT_EQ(backend.installEventHandler(record.handler()), HotkeyStatus::ok);
    ASSERT_EQ(backend.registerHotkey(17, 0x1800, HotkeyIdentifier{kSignature, 3}).status,
              HotkeyStatus::ok);
    // Each step toggles one lock, so the four lock states come in turn.
    const char* const toggles[] = {nullptr, "Num_Lock", "Caps_Lock", "Num_Lock"};
    std::size_t expected = 0;
    for (const char* toggle : toggles) {
        SCOPED_TRACE(toggle == nullptr ? "no lock" : toggle);
        if (toggle != nullptr) {
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(toggle)}));
        }
        ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("ctrl+alt+t")}));
        expected += 2;
        ASSERT_TRUE(record.waitFor(expected));
    }
    EXPECT_EQ(record.events().size(), 8u);
}

TEST_F(X11HotkeyBackendTest, ACombinationHeldByAnotherProgramIsAlreadyInUse) {
    X11HotkeyBackend other(server_->display());
    const HotkeyRegistration held =
        other.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1});
    ASSERT_EQ(held.status, HotkeyStatus::ok);

    X11HotkeyBackend backend(server_->display());
    EventRecord record;
    ASSERT_EQ(backend.installEventHandler(record.handler()), HotkeyStatus::ok);
    const HotkeyRegistration refused =
        backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1});
    EXPECT_EQ(refused.status, HotkeyStatus::alreadyInUse);
    EXPECT_FALSE(refused.handle.has_value());

    // Once the other program lets go, nothing of the refused attempt is left in the way.
    other.unregisterHotkey(*held.handle);
    ASSERT_EQ(
        backend.registerHotkey(kSpace, kOptionModifier, HotkeyIdentifier{kSignature, 1}).status,
        HotkeyStatus::ok);
    ASSERT_TRUE(xdotool({QStringLiteral("key"), QStringLiteral("alt+space")}));
    ASSERT_TRUE(record.waitFor(2));
    EXPECT_EQ(record.events(), (std::vector<std::string>{"pressed 1", "released 1"}));
}

TEST_F(X11HotkeyBackendTest, KeysNotOnTheKeyboardAreInvalid) {
    X11HotkeyBackend backend(server_->display());
    for (const quint32 keyCode : {quint32(57), quint32(127), quint32(500)}) {
        EXPECT_EQ(backend.registerHotkey(keyCode, kOptionModifier, HotkeyIdentifier{kSignature, 1})
                      .status,
                  HotkeyStatus::invalidKey)
            << keyCode;
    }
}

// Locks the keyboard's layout group, as the user's switch between layouts does.
bool lockGroup(const QByteArray& display, int group) {
    int screenNumber = 0;
    xcb_connection_t* connection = xcb_connect(display.constData(), &screenNumber);
    bool locked = false;
    if (xcb_connection_has_error(connection) == 0 &&
        xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) != 0) {
        xcb_generic_error_t* error = xcb_request_check(
            connection, xcb_xkb_latch_lock_state_checked(connection, XCB_XKB_ID_USE_CORE_KBD, 0, 0,
                                                         1, std::uint8_t(group), 0, 0, 0));
        locked = error == nullptr;
        free(error);
    }
    xcb_disconnect(connection);
    return locked;
}

// The key that types "@" as the user types it, in the group in use or, where that group has
// none (Russian), in the group that has it: pressed in the group in use, it reaches the program.
TEST_F(X11HotkeyBackendTest, TheAtSignKeyFollowsTheLayout) {
    struct Case {
        const char* layout;
        int group; // the group in use
        std::optional<HotkeyConfiguration> atSign;
        const char* pressAtSign; // the keys xdotool presses to type it; none: not pressed
    };
    const Case cases[] = {
        {"us", 0, HotkeyConfiguration{19, kShiftModifier}, "shift+2"},
        {"gb", 0, HotkeyConfiguration{39, kShiftModifier}, "shift+apostrophe"},
        {"de", 0, HotkeyConfiguration{12, kAltGraphModifier}, "ISO_Level3_Shift+q"},
        {"be", 0, HotkeyConfiguration{0, kAltGraphModifier}, "ISO_Level3_Shift+a"},
        {"ru,us", 0, HotkeyConfiguration{19, kShiftModifier}, "shift+2"},
        {"us,ru", 1, HotkeyConfiguration{19, kShiftModifier}, "shift+2"},
        // Pressed only by someone whose Russian layout has an AltGr: resolved and grabbed here.
        {"ru,de", 0, HotkeyConfiguration{12, kAltGraphModifier}, nullptr},
        {"ru", 0, std::nullopt, nullptr},
    };
    test::ScopedPlatform platform;
    platform->hotkeys = std::make_unique<X11HotkeyBackend>(server_->display());
    auto& backend = static_cast<X11HotkeyBackend&>(*platform->hotkeys);
    EventRecord record;
    ASSERT_EQ(backend.installEventHandler(record.handler()), HotkeyStatus::ok);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.layout);
        ASSERT_TRUE(server_->run(QStringLiteral("setxkbmap"),
                                 {QStringLiteral("-layout"), QString::fromLatin1(c.layout)}));
        ASSERT_TRUE(lockGroup(server_->display(), c.group));
        const std::unique_ptr<KeyboardLayout> layout = backend.currentKeyboardLayout();
        ASSERT_NE(layout, nullptr);
        EXPECT_EQ(layout->activeGroup(), c.group);
        const std::optional<HotkeyConfiguration> resolved =
            MentionKeyResolver::resolveAtSignConfiguration(backend);
        EXPECT_EQ(resolved, c.atSign);
        if (!resolved || !c.atSign) {
            continue;
        }

        const HotkeyRegistration registration = backend.registerHotkey(
            resolved->keyCode, resolved->modifierFlags, HotkeyIdentifier{kSignature, 4});
        ASSERT_EQ(registration.status, HotkeyStatus::ok);
        if (c.pressAtSign != nullptr) {
            const std::size_t before = record.events().size();
            ASSERT_TRUE(xdotool({QStringLiteral("key"), QString::fromLatin1(c.pressAtSign)}));
            ASSERT_TRUE(record.waitFor(before + 2));
            EXPECT_EQ(record.events()[before], "pressed 4");
        }
        backend.unregisterHotkey(*registration.handle);
        // The press did not switch the group.
        EXPECT_EQ(backend.currentKeyboardLayout()->activeGroup(), c.group);
    }
}

TEST_F(X11HotkeyBackendTest, KeysAndTextsOfTheCurrentLayout) {
    X11HotkeyBackend backend(server_->display());
    ASSERT_TRUE(server_->run(QStringLiteral("setxkbmap"), {QStringLiteral("fr")}));
    const std::unique_ptr<KeyboardLayout> layout = backend.currentKeyboardLayout();
    ASSERT_NE(layout, nullptr);
    struct TextCase {
        quint32 keyCode;
        quint32 modifiers;
        const char* text;
    };
    const TextCase texts[] = {
        {0, 0, "a"},
        {0, kShiftModifier, "A"},
        {12, 0, "q"},
        {29, 0, "\xc3\xa0"}, // à
        {29, kShiftModifier, "0"},
        {57, 0, ""},
        {49, 0, " "},
    };
    for (const TextCase& c : texts) {
        EXPECT_EQ(layout->typedText(c.keyCode, c.modifiers), QString::fromUtf8(c.text))
            << c.keyCode << "/" << c.modifiers;
    }
    // X keycodes of an evdev keyboard: 10 is the key of "1" (shifted on this layout), 24 the
    // key that types "a" here, 65 Space.
    const std::pair<quint32, std::optional<quint32>> scanCodes[] = {
        {10, 18}, {24, 0}, {65, 49}, {50, std::nullopt}};
    for (const auto& [scanCode, expected] : scanCodes) {
        EXPECT_EQ(backend.virtualKeyCodeForScanCode(scanCode), expected) << scanCode;
    }
}

} // namespace
} // namespace pemroy
