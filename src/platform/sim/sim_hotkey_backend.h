#pragma once

#include "platform/interface/hotkey_backend.h"
#include "platform/sim/sim_keyboard_layout.h"

#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace pemroy {

// Hotkeys in process: a test sees what is registered, refuses combinations, and plays the
// user pressing and releasing keys. Like the real system, a key reaches the handler only
// while a registration holds it, and the handler runs at once on the calling (main) thread.
// The keyboard layout types "@" with Shift+2 (key code 19) until a test sets another.
class SimHotkeyBackend : public HotkeyBackend {
public:
    struct Registration {
        HotkeyHandle handle = 0;
        quint32 keyCode = 0;
        quint32 modifierFlags = 0;
        HotkeyIdentifier identifier;

        bool operator==(const Registration&) const = default;
    };
    // Every registration asked for, refused ones included, in order.
    struct Attempt {
        quint32 keyCode = 0;
        quint32 modifierFlags = 0;
        HotkeyIdentifier identifier;
        HotkeyStatus status = HotkeyStatus::ok;

        bool operator==(const Attempt&) const = default;
    };

    SimHotkeyBackend();

    HotkeyStatus installEventHandler(EventHandler handler) override;
    void removeEventHandler() override;
    HotkeyRegistration registerHotkey(quint32 keyCode, quint32 modifierFlags,
                                      HotkeyIdentifier identifier) override;
    void unregisterHotkey(HotkeyHandle handle) override;
    std::unique_ptr<KeyboardLayout> currentKeyboardLayout() override;
    std::optional<quint32> virtualKeyCodeForScanCode(quint32 scanCode) override;
    // Nothing to hand back: a simulated hotkey takes no keyboard. Counted for tests.
    void yieldKeyboard() override { ++keyboardYields_; }
    // The modifiers of the registrations pressed and not yet released.
    quint32 heldHotkeyModifiers() const override;

    // ---- control surface for tests ----

    // What installing a handler returns from now on (ok by default).
    void setInstallStatus(HotkeyStatus status) { installStatus_ = status; }
    bool hasEventHandler() const { return static_cast<bool>(handler_); }

    // Registrations of the combination fail with status until allowed again, as when another
    // program holds it.
    void refuse(quint32 keyCode, quint32 modifierFlags, HotkeyStatus status);
    void allow(quint32 keyCode, quint32 modifierFlags);

    const std::vector<Registration>& registrations() const { return registrations_; }
    const std::vector<Attempt>& attempts() const { return attempts_; }
    bool isRegistered(quint32 keyCode, quint32 modifierFlags) const;

    // The user presses or releases the combination. When a registration holds it and a
    // handler is installed, the handler gets the event now and its status comes back;
    // otherwise the key goes elsewhere and nothing comes back.
    std::optional<HotkeyStatus> press(quint32 keyCode, quint32 modifierFlags);
    std::optional<HotkeyStatus> release(quint32 keyCode, quint32 modifierFlags);
    // Hands any event to the handler, as the system would.
    std::optional<HotkeyStatus> deliver(const HotkeyEvent& event);

    // How often the keyboard was yielded.
    int keyboardYields() const { return keyboardYields_; }

    // None: no layout can be read.
    void setKeyboardLayout(std::optional<SimKeyboardLayout::Table> table);
    // A keymap of several groups, of which `activeGroup` types now.
    void setKeyboardGroups(std::vector<SimKeyboardLayout::Table> groups, int activeGroup);
    // What virtualKeyCodeForScanCode answers, and the keys the layout's scan codes stand for.
    void setScanCodes(std::map<quint32, quint32> virtualKeyCodeByScanCode);

private:
    // The registration that holds the combination; null when none does.
    const Registration* registrationFor(quint32 keyCode, quint32 modifierFlags) const;
    std::optional<HotkeyStatus> send(HotkeyEvent::Kind kind, quint32 keyCode,
                                     quint32 modifierFlags);

    HotkeyStatus installStatus_ = HotkeyStatus::ok;
    EventHandler handler_;
    std::map<std::pair<quint32, quint32>, HotkeyStatus> refusals_;
    std::vector<Registration> registrations_;
    std::vector<Attempt> attempts_;
    // The groups of the keymap; none: no layout can be read.
    std::optional<std::vector<SimKeyboardLayout::Table>> layout_;
    int activeGroup_ = 0;
    std::map<quint32, quint32> scanCodes_;
    HotkeyHandle nextHandle_ = 1;
    int keyboardYields_ = 0;
    // Presses that a registration took, by combination, until their release.
    std::map<std::pair<quint32, quint32>, int> held_;
};

} // namespace pemroy
