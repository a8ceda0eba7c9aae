#include "platform/linux/x11_hotkey_backend.h"

#include "platform/linux/x11_keyboard_focus.h"
#include "platform/linux/x11_keyboard_layout.h"
#include "platform/linux/xcb_basics.h"

#include <QSocketNotifier>
#include <QTimer>

#include <sys/uio.h>
#include <xcb/xcb.h>
#include <xcb/xcbext.h>
// xcb's XKB header names a member "explicit".
#define explicit explicit_
#include <xcb/xkb.h>
#undef explicit
#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <algorithm>
#include <chrono>
#include <utility>

namespace pemroy {
namespace {

constexpr std::uint8_t kBadAccess = 10;
// How long a release may wait for the press that would make it an auto-repeat.
constexpr std::chrono::milliseconds kRepeatPressWait{30};
// How often the state of a key held since the keyboard was yielded is read: its release goes
// to the focused window.
constexpr std::chrono::milliseconds kYieldedKeyPollInterval{15};

std::uint8_t eventType(const xcb_generic_event_t* event) {
    return event->response_type & 0x7F;
}

// The XTEST extension's FakeInput request as the protocol lays it out: Debian ships xcb's
// bindings of XTEST in a package of its own, for this one request.
constexpr std::uint8_t kFakeInputOpcode = 2;
struct FakeInputRequest {
    std::uint8_t majorOpcode = 0; // filled in by xcb
    std::uint8_t minorOpcode = 0; // filled in by xcb
    std::uint16_t length = 0;     // filled in by xcb
    std::uint8_t type = 0;
    std::uint8_t detail = 0;
    std::uint8_t pad0[2] = {};
    std::uint32_t delay_ms = 0;
    std::uint32_t root = 0;
    std::uint8_t pad1[8] = {};
    std::int16_t rootX = 0;
    std::int16_t rootY = 0;
    std::uint8_t pad2[7] = {};
    std::uint8_t deviceId = 0;
};
static_assert(sizeof(FakeInputRequest) == 36);

// xcb keeps what it learnt of an extension (its opcode) in the extension's record, which must
// therefore outlive every connection that used it.
xcb_extension_t& xtestExtension() {
    static xcb_extension_t extension{"XTEST", 0};
    return extension;
}

} // namespace

X11HotkeyBackend::X11HotkeyBackend(QByteArray displayName, bool askForDetectableAutoRepeat)
    : displayName_(std::move(displayName)), askForDetectableAutoRepeat_(askForDetectableAutoRepeat),
      log_(QStringLiteral("X11HotkeyBackend")), context_(nullptr, &xkb_context_unref) {
    releaseTimer_.setSingleShot(true);
    QObject::connect(&releaseTimer_, &QTimer::timeout, this, [this] { deliverPendingRelease(); });
    yieldedKeyPoll_.setInterval(kYieldedKeyPollInterval);
    QObject::connect(&yieldedKeyPoll_, &QTimer::timeout, this, [this] { pollYieldedKeys(); });
    lostGrabRetry_.setInterval(kLostGrabRetryInterval);
    QObject::connect(&lostGrabRetry_, &QTimer::timeout, this, [this] { retryLostGrabs(); });
}

X11HotkeyBackend::~X11HotkeyBackend() {
    if (connection_ != nullptr && xcb_connection_has_error(connection_) == 0) {
        for (const auto& [handle, grab] : grabs_) {
            ungrabVariants(grab);
        }
        xcb_flush(connection_);
    }
    disconnect();
}

bool X11HotkeyBackend::ensureConnected() {
    if (connection_ != nullptr) {
        if (xcb_connection_has_error(connection_) == 0) {
            return true;
        }
        log_.error(QStringLiteral("The X connection was lost; its hotkeys are gone"));
        disconnect();
    }
    int screenNumber = 0;
    xcb_connection_t* connection =
        xcb_connect(displayName_.isEmpty() ? nullptr : displayName_.constData(), &screenNumber);
    if (xcb_connection_has_error(connection) != 0) {
        xcb_disconnect(connection);
        log_.error(
            QStringLiteral("No X display (%{public}s): global hotkeys need an X11 "
                           "session, or Xwayland under Wayland"),
            QString::fromLocal8Bit(displayName_.isEmpty() ? qgetenv("DISPLAY") : displayName_));
        return false;
    }
    const xcb_window_t root = rootWindowOfScreen(connection, screenNumber);
    if (root == XCB_WINDOW_NONE ||
        xkb_x11_setup_xkb_extension(
            connection, XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
            XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, nullptr, nullptr) == 0) {
        xcb_disconnect(connection);
        log_.error(QStringLiteral("The X display has no screen or no keyboard extension"));
        return false;
    }
    connection_ = connection;
    root_ = root;
    deviceId_ = xkb_x11_get_core_keyboard_device_id(connection_);
    if (!context_) {
        context_.reset(xkb_context_new(XKB_CONTEXT_NO_DEFAULT_INCLUDES));
    }

    // Without this the server reports a held key as release-press pairs, which would end a
    // push-to-talk recording at the first repeat.
    detectableAutoRepeat_ = false;
    if (askForDetectableAutoRepeat_) {
        const XcbPtr<xcb_xkb_per_client_flags_reply_t> flags(xcb_xkb_per_client_flags_reply(
            connection_,
            xcb_xkb_per_client_flags(connection_, XCB_XKB_ID_USE_CORE_KBD,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT,
                                     XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT, 0, 0, 0),
            nullptr));
        detectableAutoRepeat_ =
            flags && (flags->value & XCB_XKB_PER_CLIENT_FLAG_DETECTABLE_AUTO_REPEAT) != 0;
    }
    if (!detectableAutoRepeat_) {
        log_.notice(QStringLiteral("Detectable auto-repeat is not available; repeats are "
                                   "recognised by their timestamps"));
    }

    notifier_ = std::make_unique<QSocketNotifier>(xcb_get_file_descriptor(connection_),
                                                  QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, this, [this] { drainEvents(); });
    return true;
}

void X11HotkeyBackend::disconnect() {
    notifier_.reset();
    if (connection_ != nullptr) {
        xcb_disconnect(connection_);
        connection_ = nullptr;
    }
    grabs_.clear();
    lostGrabRetry_.stop();
    pendingRelease_.reset();
    explicitKeyboardGrab_ = false;
    chordsDown_.clear();
    forgetPressed(std::nullopt);
}

void X11HotkeyBackend::forgetPressed(std::optional<HotkeyHandle> handle) {
    const bool held = holdsKeyboard();
    std::erase_if(pressed_,
                  [handle](const auto& entry) { return !handle || entry.second == *handle; });
    std::erase_if(yielded_, [this](std::uint8_t keycode) { return !pressed_.contains(keycode); });
    announceGrabChange(held);
}

bool X11HotkeyBackend::holdsKeyboard() const {
    return std::any_of(pressed_.begin(), pressed_.end(),
                       [this](const auto& entry) { return !yielded_.contains(entry.first); });
}

void X11HotkeyBackend::announceGrabChange(bool heldBefore) {
    if (yielded_.empty() && !explicitKeyboardGrab_) {
        yieldedKeyPoll_.stop();
    }
    const bool held = holdsKeyboard();
    if (held && !heldBefore) {
        emit keyboardGrabStarted();
    } else if (heldBefore && !held) {
        if (explicitKeyboardGrab_ && connection_ != nullptr) {
            ungrabKeyboard(); // the server ends only the grab that a key started
        }
        emit keyboardGrabEnded();
    }
}

void X11HotkeyBackend::yieldKeyboard() {
    if (connection_ == nullptr || !holdsKeyboard()) {
        return;
    }
    for (const auto& [keycode, handle] : pressed_) {
        if (!yielded_.insert(keycode).second) {
            continue;
        }
        // A held key repeats, and every repeat would activate the key's grab again and take
        // the keyboard back for a moment: a key typed in that moment would reach us instead of
        // the window that asked for the keys. The key's grab is lifted until the key comes up;
        // its repeats go to that window, which is the program's own.
        if (const auto grab = grabs_.find(handle); grab != grabs_.end()) {
            ungrabVariants(grab->second);
        }
    }
    ungrabKeyboard();
    // Keys posted through another connection once this returns find the keyboard free.
    roundTrip();
    scheduleDrain();
    log_.info(QStringLiteral("Keyboard yielded to the focused window while a hotkey is held"));
    announceGrabChange(true);
    yieldedKeyPoll_.start();
}

quint32 X11HotkeyBackend::heldHotkeyModifiers() const {
    quint32 modifiers = 0;
    for (const auto& [keycode, handle] : pressed_) {
        if (const auto grab = grabs_.find(handle); grab != grabs_.end()) {
            modifiers |= grab->second.storedModifiers;
        }
    }
    return modifiers;
}

void X11HotkeyBackend::ungrabKeyboard() {
    explicitKeyboardGrab_ = false;
    xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
    xcb_flush(connection_);
}

bool X11HotkeyBackend::canPostPastGrab() const {
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0 || !holdsKeyboard()) {
        return false;
    }
    const xcb_query_extension_reply_t* xtest =
        xcb_get_extension_data(connection_, &xtestExtension());
    return xtest != nullptr && xtest->present != 0;
}

XTestKeyEventPoster::GrabPassage X11HotkeyBackend::grabPassage() {
    return {[this] { return canPostPastGrab(); },
            [this](const std::vector<SyntheticKey>& keys, std::uint32_t onlyInto) {
                return postPastGrab(keys, onlyInto);
            },
            [this] { return isHotkeyChordDown(); }};
}

void X11HotkeyBackend::noteChordDown(std::uint8_t keycode, std::uint16_t modifiers) {
    const bool noted = std::any_of(chordsDown_.begin(), chordsDown_.end(), [&](const auto& chord) {
        return chord.keycode == keycode && chord.modifiers == modifiers;
    });
    if (!noted) {
        chordsDown_.push_back({keycode, modifiers});
    }
}

bool X11HotkeyBackend::isHotkeyChordDown() {
    if (chordsDown_.empty() || connection_ == nullptr ||
        xcb_connection_has_error(connection_) != 0) {
        chordsDown_.clear();
        return false;
    }
    // Asked together, answered in one round trip.
    const xcb_query_keymap_cookie_t keymapAsked = xcb_query_keymap(connection_);
    const xcb_get_modifier_mapping_cookie_t mappingAsked = xcb_get_modifier_mapping(connection_);
    const XcbPtr<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_, keymapAsked, nullptr));
    const XcbPtr<xcb_get_modifier_mapping_reply_t> mapping(
        xcb_get_modifier_mapping_reply(connection_, mappingAsked, nullptr));
    scheduleDrain();
    if (!keymap) {
        return false; // the connection is lost: the drain finds out
    }
    const auto isDown = [&keymap](std::uint8_t keycode) {
        return keycode != 0 && (keymap->keys[keycode / 8] & (1U << (keycode % 8))) != 0;
    };
    // A modifier is down when any key of its row of the modifier map is.
    const auto modifierDown = [&](std::uint16_t modifiers) {
        if (!mapping) {
            return false;
        }
        const xcb_keycode_t* const codes = xcb_get_modifier_mapping_keycodes(mapping.get());
        const int perRow = mapping->keycodes_per_modifier;
        for (int row = 0; row < 8; ++row) {
            if ((modifiers & (1U << row)) == 0) {
                continue;
            }
            for (int column = 0; column < perRow; ++column) {
                if (isDown(codes[row * perRow + column])) {
                    return true;
                }
            }
        }
        return false;
    };
    std::erase_if(chordsDown_, [&](const ChordDown& chord) {
        return !isDown(chord.keycode) && !modifierDown(chord.modifiers);
    });
    return !chordsDown_.empty();
}

bool X11HotkeyBackend::postPastGrab(const std::vector<SyntheticKey>& keys, xcb_window_t onlyInto) {
    if (!canPostPastGrab()) {
        return false;
    }
    // One write: the server reads the ungrab, the keys and the grab together and handles them
    // before it waits for anything else, and a held key repeats only from that wait. A repeat
    // that came between a lifted grab and the keys would reach the focused window.
    xcb_grab_keyboard_cookie_t cookie{};
    const auto send = [this, &keys, &cookie] {
        xcb_ungrab_keyboard(connection_, XCB_CURRENT_TIME);
        for (const SyntheticKey& key : keys) {
            sendFakeKey(key);
        }
        cookie = xcb_grab_keyboard(connection_, 0, root_, XCB_CURRENT_TIME, XCB_GRAB_MODE_ASYNC,
                                   XCB_GRAB_MODE_ASYNC);
    };
    if (onlyInto == XCB_WINDOW_NONE) {
        send();
    } else if (!X11KeyboardFocus(connection_, root_).whileKeyboardWindow(onlyInto, send)) {
        return false;
    }
    xcb_flush(connection_);
    const XcbPtr<xcb_grab_keyboard_reply_t> grabbed(
        xcb_grab_keyboard_reply(connection_, cookie, nullptr));
    scheduleDrain();
    explicitKeyboardGrab_ = grabbed && grabbed->status == XCB_GRAB_STATUS_SUCCESS;
    if (explicitKeyboardGrab_) {
        yieldedKeyPoll_.start();
    } else {
        // The keys went out, but the keyboard is someone else's now: the held keys are read as
        // yielded ones, their releases off the keyboard's state.
        log_.error(QStringLiteral("The keyboard could not be taken back after keys were posted "
                                  "past a held hotkey (status=%{public}d)"),
                   grabbed ? int(grabbed->status) : -1);
        yieldKeyboard();
    }
    return true;
}

void X11HotkeyBackend::sendFakeKey(const SyntheticKey& key) {
    FakeInputRequest request;
    request.type = key.second ? XCB_KEY_PRESS : XCB_KEY_RELEASE;
    request.detail = key.first;
    xcb_protocol_request_t protocol{};
    protocol.count = 2;
    protocol.ext = &xtestExtension();
    protocol.opcode = kFakeInputOpcode;
    protocol.isvoid = 1;
    // xcb writes the request's header through the two parts before the first one given.
    iovec parts[4] = {};
    parts[2].iov_base = &request;
    parts[2].iov_len = sizeof(request);
    xcb_send_request(connection_, 0, parts + 2, &protocol);
}

void X11HotkeyBackend::roundTrip() {
    const XcbPtr<xcb_get_input_focus_reply_t> synced(
        xcb_get_input_focus_reply(connection_, xcb_get_input_focus(connection_), nullptr));
}

void X11HotkeyBackend::pollYieldedKeys() {
    // Under an explicit grab a held key's release may have come in the moment the grab was let
    // go, and gone to the focused window: every held key is watched then.
    std::set<std::uint8_t> watched = yielded_;
    if (explicitKeyboardGrab_) {
        for (const auto& [keycode, handle] : pressed_) {
            watched.insert(keycode);
        }
    }
    if (connection_ == nullptr || watched.empty()) {
        yieldedKeyPoll_.stop();
        return;
    }
    const XcbPtr<xcb_query_keymap_reply_t> keymap(
        xcb_query_keymap_reply(connection_, xcb_query_keymap(connection_), nullptr));
    scheduleDrain();
    if (!keymap) {
        return; // the connection is lost: the drain finds out
    }
    std::vector<std::uint8_t> up;
    for (const std::uint8_t keycode : watched) {
        if ((keymap->keys[keycode / 8] & (1u << (keycode % 8))) == 0) {
            up.push_back(keycode);
        }
    }
    for (const std::uint8_t keycode : up) {
        handleKeyRelease(keycode);
        if (connection_ == nullptr) {
            return; // a handler's call lost the connection
        }
    }
}

HotkeyStatus X11HotkeyBackend::installEventHandler(EventHandler handler) {
    if (!ensureConnected()) {
        return HotkeyStatus::unavailable;
    }
    handler_ = std::move(handler);
    scheduleDrain();
    return HotkeyStatus::ok;
}

void X11HotkeyBackend::removeEventHandler() {
    handler_ = nullptr;
}

std::unique_ptr<X11KeyboardLayout> X11HotkeyBackend::readLayout() {
    if (!ensureConnected()) {
        return nullptr;
    }
    std::unique_ptr<X11KeyboardLayout> layout =
        X11KeyboardLayout::read(context_.get(), connection_, deviceId_);
    scheduleDrain();
    if (!layout) {
        log_.error(QStringLiteral("The keyboard mapping of the X display could not be read"));
    }
    return layout;
}

HotkeyRegistration X11HotkeyBackend::registerHotkey(quint32 keyCode, quint32 modifierFlags,
                                                    HotkeyIdentifier identifier) {
    const std::unique_ptr<X11KeyboardLayout> layout = readLayout();
    if (!layout) {
        return {connection_ == nullptr ? HotkeyStatus::unavailable : HotkeyStatus::invalidKey,
                std::nullopt};
    }
    const std::optional<std::uint32_t> keycode = layout->keycodeForVirtualKeyCode(keyCode);
    if (!keycode || *keycode > 255) {
        return {HotkeyStatus::invalidKey, std::nullopt};
    }
    Grab grab;
    grab.keycode = static_cast<std::uint8_t>(*keycode);
    grab.modifiers = layout->modifierMask(modifierFlags);
    grab.storedModifiers = modifierFlags;
    grab.identifier = identifier;
    const std::uint16_t numLock = layout->numLockMask();
    ignoredModifiers_ = XCB_MOD_MASK_LOCK | numLock;
    for (const std::uint16_t locks : {std::uint16_t(0), std::uint16_t(XCB_MOD_MASK_LOCK), numLock,
                                      std::uint16_t(XCB_MOD_MASK_LOCK | numLock)}) {
        const auto variant = static_cast<std::uint16_t>(grab.modifiers | locks);
        if (std::find(grab.variants.begin(), grab.variants.end(), variant) == grab.variants.end()) {
            grab.variants.push_back(variant);
        }
    }
    // The X server lets a client grab the same combination twice; only the first grab asks it.
    if (!anotherGrabHolds(grab)) {
        if (const HotkeyStatus status = grabVariants(grab); status != HotkeyStatus::ok) {
            return {status, std::nullopt};
        }
        announceRegained(grab); // held again, for the lost registrations of it too
    }
    const HotkeyHandle handle = nextHandle_++;
    grabs_.emplace(handle, std::move(grab));
    return {HotkeyStatus::ok, handle};
}

HotkeyStatus X11HotkeyBackend::grabVariants(const Grab& grab) {
    std::vector<xcb_void_cookie_t> cookies;
    cookies.reserve(grab.variants.size());
    for (const std::uint16_t variant : grab.variants) {
        cookies.push_back(xcb_grab_key_checked(connection_, 0, root_, variant, grab.keycode,
                                               XCB_GRAB_MODE_ASYNC, XCB_GRAB_MODE_ASYNC));
    }
    HotkeyStatus status = HotkeyStatus::ok;
    for (const xcb_void_cookie_t cookie : cookies) {
        const XcbPtr<xcb_generic_error_t> error(xcb_request_check(connection_, cookie));
        if (error && status == HotkeyStatus::ok) {
            if (error->error_code == kBadAccess) {
                status = HotkeyStatus::alreadyInUse;
            } else {
                // Any other refusal means the server will not take this key and these
                // modifiers (BadValue); its own code goes to the log.
                log_.error(QStringLiteral("The X server refused a key grab with error "
                                          "%{public}d"),
                           int(error->error_code));
                status = HotkeyStatus::invalidKey;
            }
        }
    }
    scheduleDrain();
    if (xcb_connection_has_error(connection_) != 0) {
        return HotkeyStatus::unavailable;
    }
    if (status != HotkeyStatus::ok) {
        // Some lock states may have been granted before another was refused.
        ungrabVariants(grab);
        xcb_flush(connection_);
    }
    return status;
}

void X11HotkeyBackend::ungrabVariants(const Grab& grab) {
    for (const std::uint16_t variant : grab.variants) {
        xcb_ungrab_key(connection_, grab.keycode, root_, variant);
    }
}

void X11HotkeyBackend::restoreGrab(const Grab& grab) {
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) {
        return;
    }
    const HotkeyStatus status = grabVariants(grab);
    if (status == HotkeyStatus::ok) {
        return;
    }
    log_.error(QStringLiteral("A hotkey could not be taken back after it was let go "
                              "(status=%{public}s); trying again"),
               hotkeyStatusName(status));
    std::vector<HotkeyIdentifier> lost;
    for (auto& [handle, entry] : grabs_) {
        if (entry.keycode == grab.keycode && entry.modifiers == grab.modifiers && !entry.lost) {
            entry.lost = true;
            lost.push_back(entry.identifier);
        }
    }
    lostGrabRetry_.start();
    // After the release that is being handled, which the handler hears of first.
    QTimer::singleShot(0, this, [this, lost] {
        for (const HotkeyIdentifier& identifier : lost) {
            deliver(HotkeyEvent{HotkeyEvent::Kind::lost, identifier});
        }
    });
}

void X11HotkeyBackend::retryLostGrabs() {
    if (connection_ == nullptr || xcb_connection_has_error(connection_) != 0) {
        lostGrabRetry_.stop();
        return;
    }
    for (const auto& [handle, grab] : grabs_) {
        // Another registration of the combination may have taken it back already.
        if (grab.lost && (anotherGrabHolds(grab) || grabVariants(grab) == HotkeyStatus::ok)) {
            log_.notice(QStringLiteral("A hotkey taken by another program is back"));
            announceRegained(grab);
        }
    }
    if (std::none_of(grabs_.begin(), grabs_.end(),
                     [](const auto& entry) { return entry.second.lost; })) {
        lostGrabRetry_.stop();
    }
}

void X11HotkeyBackend::announceRegained(const Grab& grab) {
    std::vector<HotkeyIdentifier> regained;
    for (auto& [handle, entry] : grabs_) {
        if (entry.keycode == grab.keycode && entry.modifiers == grab.modifiers && entry.lost) {
            entry.lost = false;
            regained.push_back(entry.identifier);
        }
    }
    if (regained.empty()) {
        return;
    }
    // Not from inside the registration or the timer that took it back.
    QTimer::singleShot(0, this, [this, regained] {
        for (const HotkeyIdentifier& identifier : regained) {
            deliver(HotkeyEvent{HotkeyEvent::Kind::regained, identifier});
        }
    });
}

bool X11HotkeyBackend::anotherGrabHolds(const Grab& grab) const {
    return std::any_of(grabs_.begin(), grabs_.end(), [&](const auto& entry) {
        return !entry.second.lost && &entry.second != &grab &&
               entry.second.keycode == grab.keycode && entry.second.modifiers == grab.modifiers;
    });
}

void X11HotkeyBackend::unregisterHotkey(HotkeyHandle handle) {
    const auto found = grabs_.find(handle);
    if (found == grabs_.end()) {
        return;
    }
    const Grab grab = found->second;
    grabs_.erase(found);
    const bool lifted = yielded_.contains(grab.keycode) && pressed_.contains(grab.keycode) &&
                        pressed_.at(grab.keycode) == handle;
    forgetPressed(handle);
    if (lifted && anotherGrabHolds(grab)) {
        restoreGrab(grab); // the other registration of the combination keeps its key
        return;
    }
    if (connection_ != nullptr && xcb_connection_has_error(connection_) == 0 &&
        !anotherGrabHolds(grab)) {
        ungrabVariants(grab);
        // The key is free once this returns: another program, or another connection of ours,
        // grabbing it next would otherwise still find it taken.
        roundTrip();
    }
}

std::unique_ptr<KeyboardLayout> X11HotkeyBackend::currentKeyboardLayout() {
    return readLayout();
}

std::optional<quint32> X11HotkeyBackend::virtualKeyCodeForScanCode(quint32 scanCode) {
    const std::unique_ptr<X11KeyboardLayout> layout = readLayout();
    return layout ? layout->virtualKeyCodeForKeycode(scanCode) : std::nullopt;
}

void X11HotkeyBackend::scheduleDrain() {
    if (drainScheduled_) {
        return;
    }
    drainScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        drainScheduled_ = false;
        drainEvents();
    });
}

void X11HotkeyBackend::drainEvents() {
    if (connection_ == nullptr) {
        return;
    }
    std::vector<XcbPtr<xcb_generic_event_t>> events;
    while (xcb_generic_event_t* event = xcb_poll_for_event(connection_)) {
        events.emplace_back(event);
    }
    if (xcb_connection_has_error(connection_) != 0) {
        log_.error(QStringLiteral("The X connection was lost; its hotkeys are gone"));
        disconnect();
        return;
    }
    for (const XcbPtr<xcb_generic_event_t>& event : events) {
        if (eventType(event.get()) == XCB_KEY_PRESS) {
            const auto* press = reinterpret_cast<const xcb_key_press_event_t*>(event.get());
            if (pendingRelease_ && pendingRelease_->keycode == press->detail &&
                pendingRelease_->time == press->time) {
                pendingRelease_.reset(); // a repeat: the key is still held
            } else {
                deliverPendingRelease();
            }
            handleKeyPress(press->detail, press->state);
        } else if (eventType(event.get()) == XCB_KEY_RELEASE) {
            const auto* release = reinterpret_cast<const xcb_key_release_event_t*>(event.get());
            deliverPendingRelease();
            if (!detectableAutoRepeat_ && pressed_.contains(release->detail)) {
                // Without detectable auto-repeat a repeat is a release and a press with the
                // same time; only the next event tells which this is.
                pendingRelease_ = PendingRelease{release->detail, release->time};
                continue;
            }
            handleKeyRelease(release->detail);
        }
        if (connection_ == nullptr) {
            return; // a handler's call lost the connection
        }
    }
    if (pendingRelease_) {
        // The press of a repeat may come in the next read; a real release waits this long.
        releaseTimer_.start(kRepeatPressWait);
    }
}

void X11HotkeyBackend::deliverPendingRelease() {
    if (const std::optional<PendingRelease> release =
            std::exchange(pendingRelease_, std::nullopt)) {
        handleKeyRelease(release->keycode);
    }
}

void X11HotkeyBackend::handleKeyPress(std::uint8_t keycode, std::uint16_t state) {
    if (yielded_.contains(keycode)) {
        // The server takes the keyboard again when a key held since the yield repeats (or is
        // pressed again quicker than its state is read): the keys stay with the focus.
        if (!holdsKeyboard()) {
            ungrabKeyboard();
        }
        return;
    }
    if (pressed_.contains(keycode)) {
        return; // auto-repeat of a held hotkey
    }
    const auto modifiers = static_cast<std::uint16_t>(state & 0xFF & ~ignoredModifiers_);
    const auto match = std::find_if(grabs_.begin(), grabs_.end(), [&](const auto& entry) {
        return entry.second.keycode == keycode && entry.second.modifiers == modifiers;
    });
    if (match == grabs_.end()) {
        return; // another key typed while a grabbed one is held
    }
    const bool held = holdsKeyboard();
    pressed_.emplace(keycode, match->first);
    noteChordDown(keycode, modifiers);
    announceGrabChange(held);
    deliver(HotkeyEvent{HotkeyEvent::Kind::pressed, match->second.identifier});
}

void X11HotkeyBackend::handleKeyRelease(std::uint8_t keycode) {
    const auto held = pressed_.find(keycode);
    if (held == pressed_.end()) {
        return;
    }
    const auto grab = grabs_.find(held->second);
    const bool holding = holdsKeyboard();
    pressed_.erase(held);
    if (yielded_.erase(keycode) != 0 && grab != grabs_.end()) {
        restoreGrab(grab->second);
    }
    announceGrabChange(holding);
    if (grab != grabs_.end()) {
        deliver(HotkeyEvent{HotkeyEvent::Kind::released, grab->second.identifier});
    }
}

void X11HotkeyBackend::deliver(const HotkeyEvent& event) {
    // A grabbed key cannot be handed on to another client, so the handler's answer has no
    // further use here. The copy keeps the handler alive if it replaces itself.
    if (const EventHandler handler = handler_) {
        handler(event);
    }
}

} // namespace pemroy
