#pragma once

#include "platform/interface/hotkey_backend.h"
#include "platform/linux/xtest_key_event_poster.h"
#include "platform/support/logger.h"

#include <QByteArray>
#include <QObject>
#include <QTimer>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <utility>
#include <vector>

class QSocketNotifier;
struct xcb_connection_t;
struct xkb_context;

namespace pemroy {

class X11KeyboardLayout;

// Global hotkeys on an X11 display: passive key grabs on the root window, one per lock
// state (CapsLock, NumLock) so that the locks do not hide a hotkey. Events are read from the
// connection on the main thread as soon as its socket has data. Auto-repeat is made
// detectable through XKB, so a held key gives one press and one release.
//
// A held hotkey's grab takes the whole keyboard until the key comes up. When a window of the
// program needs the keys meanwhile, yieldKeyboard() ends that grab; the server then sends the
// held key's release to the focused window, so it is read off the keyboard's state instead.
// A synthetic chord posted for another program while a hotkey is held (a copy key) goes past
// the grab with postPastGrab(), and nothing of the held keys reaches that program.
//
// A key grab lifted while its key was held and yielded is taken back when the key comes up.
// Should another program have taken the combination meanwhile, the handler is told (a `lost`
// event) and the grab is tried again every kLostGrabRetryInterval until it is back (a
// `regained` event).
class X11HotkeyBackend : public QObject, public HotkeyBackend {
    Q_OBJECT

public:
    // A synthetic key event: an X keycode going down (true) or up.
    using SyntheticKey = std::pair<std::uint8_t, bool>;

    static constexpr std::chrono::milliseconds kLostGrabRetryInterval{1000};

    // An empty display name uses $DISPLAY. Nothing connects until first needed. Without
    // askForDetectableAutoRepeat a repeat is recognised by its release and press sharing one
    // timestamp, as on servers that lack the XKB flag.
    explicit X11HotkeyBackend(QByteArray displayName = {}, bool askForDetectableAutoRepeat = true);
    ~X11HotkeyBackend() override;

    HotkeyStatus installEventHandler(EventHandler handler) override;
    void removeEventHandler() override;
    HotkeyRegistration registerHotkey(quint32 keyCode, quint32 modifierFlags,
                                      HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyHandle handle) override;
    std::unique_ptr<KeyboardLayout> currentKeyboardLayout() override;
    std::optional<quint32> virtualKeyCodeForScanCode(quint32 scanCode) override;
    void yieldKeyboard() override;
    quint32 heldHotkeyModifiers() const override;

    // Posts the key events to the window that has the focus while a held hotkey's grab has the
    // keyboard: the grab is let go for exactly these events and taken again (until the held
    // keys come up), all in one request stream that the server handles before anything else,
    // so no repeat of the held keys can reach that window in between. False, posting nothing,
    // when no grab has the keyboard (the caller posts them itself) or the server takes no
    // synthetic input, and when `onlyInto` (a top-level window; 0: whichever has the focus) does
    // not have the focus.
    bool postPastGrab(const std::vector<SyntheticKey>& keys, std::uint32_t onlyInto = 0);
    // Whether postPastGrab would post now: a held hotkey's grab has the keyboard.
    bool canPostPastGrab() const;
    // Whether a key pressed for a hotkey is down still, or a modifier it was pressed with, as
    // the keyboard's state tells: also after the hotkey was unregistered (Escape, once the
    // recording it ended is over), whose grab the server keeps until the key comes up.
    bool isHotkeyChordDown();
    // The three above, for the key poster; they refer to this backend, which outlives it.
    XTestKeyEventPoster::GrabPassage grabPassage();

signals:
    // A registered hotkey went down: until it is released the X server sends the whole
    // keyboard here, and the window that has the focus is told it lost it. Emitted before
    // the press reaches the handler.
    void keyboardGrabStarted();
    // The grab is over: the last held hotkey was released, the keyboard was yielded, or the
    // registration or connection went away.
    void keyboardGrabEnded();

private:
    struct Grab {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
        // The same modifiers as the registration gave them (a stored mask).
        quint32 storedModifiers = 0;
        // The modifier combinations actually grabbed: modifiers with each lock state.
        std::vector<std::uint16_t> variants;
        HotkeyIdentifier identifier;
        // Lifted while its key was yielded and taken by another program before it came back.
        bool lost = false;
    };

    bool ensureConnected();
    void disconnect();
    std::unique_ptr<X11KeyboardLayout> readLayout();
    // Grabs every variant, or none: returns ok or the status of the first refusal.
    HotkeyStatus grabVariants(const Grab& grab);
    void ungrabVariants(const Grab& grab);
    // Whether a registration still listed holds the same combination.
    bool anotherGrabHolds(const Grab& grab) const;
    // Replies to requests can pull events off the socket without the notifier seeing them.
    void scheduleDrain();
    void drainEvents();
    void deliverPendingRelease();
    void handleKeyPress(std::uint8_t keycode, std::uint16_t state);
    void handleKeyRelease(std::uint8_t keycode);
    // Drops the held keys of one registration, or all of them.
    void forgetPressed(std::optional<HotkeyHandle> handle);
    // Whether a held hotkey's grab has the keyboard now: a held key that was not yielded.
    bool holdsKeyboard() const;
    // Announces the grab's start or end that a change of the held keys made.
    void announceGrabChange(bool heldBefore);
    void ungrabKeyboard();
    // Waits until the server has handled every request sent so far.
    void roundTrip();
    // Delivers the release of every yielded key that is up now, and of every held key while the
    // keyboard is held by an explicit grab.
    void pollYieldedKeys();
    // Grabs again the key of a hotkey whose grab was lifted while it was held and yielded; a
    // refusal marks it lost and tells the handler.
    void restoreGrab(const Grab& grab);
    void retryLostGrabs();
    // Marks the lost registrations of the grab's combination held again and tells the handler.
    void announceRegained(const Grab& grab);
    // Notes the key and modifiers of a hotkey that went down, for isHotkeyChordDown().
    void noteChordDown(std::uint8_t keycode, std::uint16_t modifiers);
    // Sends XTEST's fake input request for one key event (not flushed).
    void sendFakeKey(const SyntheticKey& key);
    void deliver(const HotkeyEvent& event);

    QByteArray displayName_;
    bool askForDetectableAutoRepeat_ = true;
    Logger log_;
    xcb_connection_t* connection_ = nullptr;
    std::uint32_t root_ = 0;
    std::int32_t deviceId_ = -1;
    bool detectableAutoRepeat_ = false;
    bool drainScheduled_ = false;
    std::unique_ptr<xkb_context, void (*)(xkb_context*)> context_;
    std::unique_ptr<QSocketNotifier> notifier_;
    EventHandler handler_;
    std::map<HotkeyHandle, Grab> grabs_;
    // Which registration each held key was pressed for; its release goes there whatever
    // modifiers were let go first.
    std::map<std::uint8_t, HotkeyHandle> pressed_;
    // Held keys whose grab was yielded: the server sends their repeats and release elsewhere,
    // and their key grab is lifted until they come up.
    std::set<std::uint8_t> yielded_;
    // The hotkeys pressed whose key or modifiers were not yet seen up, registered or not.
    struct ChordDown {
        std::uint8_t keycode = 0;
        std::uint16_t modifiers = 0;
    };
    std::vector<ChordDown> chordsDown_;
    QTimer yieldedKeyPoll_;
    struct PendingRelease {
        std::uint8_t keycode = 0;
        std::uint32_t time = 0;
    };
    std::optional<PendingRelease> pendingRelease_;
    QTimer releaseTimer_;
    QTimer lostGrabRetry_;
    // The keyboard is ours by an explicit grab taken back after keys were posted past it (not
    // by a key grab, which the server ends with its key): it is let go when the held keys are.
    bool explicitKeyboardGrab_ = false;
    std::uint16_t ignoredModifiers_ = 0;
    HotkeyHandle nextHandle_ = 1;
};

} // namespace pemroy
