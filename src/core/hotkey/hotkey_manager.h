#pragma once

#include "core/hotkey/four_character_code.h"
#include "core/hotkey/hotkey_registration_outcome.h"
#include "core/models/hotkey_configuration.h"
#include "core/storage/settings_store.h"
#include "platform/interface/hotkey_backend.h"
#include "platform/support/logger.h"

#include <QObject>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pemroy {

// Every system-wide hotkey of the program: the dictation and translation hotkeys for the
// life of the program; Escape, Return with keypad Enter, and the key that types "@" only
// while their enabled flag is set. Press and release events become six callbacks, each
// dispatched asynchronously onto the main thread after the event has been handled, in the
// order of the events, and dropped once the manager is gone.
//
// Registration, unregistration and the enabled-flag work run on the main thread; the flags
// themselves may be set from any thread.
class HotkeyManager : public QObject {
public:
    // Hold times are measured on a monotonic clock, so a change of the wall clock while a key
    // is held cannot turn push-to-talk into hands-free or the reverse. Tests pass their own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr quint32 signature = fourCharacterCode("VIHK");

    // Over the installed platform's hotkeys and user defaults; registers nothing yet.
    explicit HotkeyManager(Clock clock = {}, QObject* parent = nullptr);
    ~HotkeyManager() override;
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // The dictation hotkey was pressed.
    std::function<void()> onKeyDown;
    // The dictation hotkey was released after an accepted press: the seconds it was held.
    std::function<void(double)> onKeyUp;
    std::function<void()> onEscape;
    std::function<void()> onEnter;
    std::function<void()> onTranslationHotkey;
    std::function<void()> onMention;

    // Installs the event handler if needed, registers the dictation and translation hotkeys
    // and aligns Escape and Return/Enter with their flags; what is registered stays
    // registered. Each refused hotkey is announced with hotkeyRegistrationDidFail; the
    // dictation failure wins the result. When events cannot be delivered at all nothing is
    // registered (dead grabs would only swallow the keys) and that is the failure.
    HotkeyRegistrationOutcome registerHotkeys();
    // Drop the hotkey and register it again from the configuration stored now.
    HotkeyRegistrationOutcome reregisterDictationHotkey();
    HotkeyRegistrationOutcome reregisterTranslationHotkey();
    // Removes every hotkey and the event handler and clears the flags.
    void unregister();

    bool escapeEnabled() const;
    void setEscapeEnabled(bool enabled);
    bool enterEnabled() const;
    void setEnterEnabled(bool enabled);
    bool mentionEnabled() const;
    void setMentionEnabled(bool enabled);

    bool isDictationHotkeyRegistered() const { return dictationHotkey_.has_value(); }

private:
    enum class Configured { dictation, translation };

    int installEventHandlerIfNeeded();
    HotkeyRegistrationOutcome registerConfiguredHotkeyIfNeeded(Configured which);
    void unregisterConfiguredHotkey(Configured which);
    HotkeyRegistrationOutcome handleRegistrationOutcome(HotkeyRegistrationOutcome outcome);
    void validateEscapeHotkeyAvailabilityIfNeeded();
    void registerEscapeHotkeyIfNeeded();
    void unregisterEscapeHotkey();
    void registerEnterHotkeyIfNeeded();
    void unregisterEnterHotkey();
    void registerMentionHotkeyIfNeeded();
    void unregisterMentionHotkey();
    HotkeyConfiguration loadConfiguredHotkey() const;
    HotkeyConfiguration loadConfiguredTranslationHotkey() const;

    // Sets the flag and, when it changed, queues `apply`.
    void setFlag(bool HotkeyManager::*flag, bool enabled, void (HotkeyManager::*apply)());
    // Registers or unregisters by the flag as it is when this runs.
    void applyEscapeFlag();
    void applyEnterFlag();
    void applyMentionFlag();

    int handle(const HotkeyEvent& event);
    int handleDictationHotkeyPressed();
    int handleDictationHotkeyReleased();
    int handleEscapeHotkeyPressed();
    int handleEnterHotkeyPressed();
    int handleTranslationHotkeyPressed();
    int handleMentionHotkeyPressed();

    HotkeyRegistration registerKey(quint32 keyCode, quint32 modifierFlags, quint32 id);
    void queue(std::function<void(HotkeyManager&)> work);
    void queueCallback(std::function<void()> HotkeyManager::*callback);

    HotkeyBackend& backend_;
    SettingsStore settings_;
    Clock clock_;
    Logger log_;

    // Guards exactly the enabled flags, the pressed flags and the press time; held only for
    // those reads and writes, never across a platform call, a log line or queuing.
    mutable std::mutex stateLock_;
    bool escapeEnabled_ = false;
    bool enterEnabled_ = false;
    bool mentionEnabled_ = false;
    bool dictationHotkeyPressed_ = false;
    bool enterHotkeyPressed_ = false;
    bool mentionHotkeyPressed_ = false;
    bool translationHotkeyPressed_ = false;
    std::optional<std::chrono::steady_clock::time_point> dictationPressTimestamp_;

    // Main thread only.
    bool didValidateEscapeHotkey_ = false;
    bool eventHandlerInstalled_ = false;
    std::optional<HotkeyHandle> dictationHotkey_;
    std::optional<HotkeyHandle> escapeHotkey_;
    std::optional<HotkeyHandle> translationHotkey_;
    std::vector<HotkeyHandle> enterHotkeys_;
    std::vector<HotkeyHandle> mentionHotkeys_;
};

} // namespace pemroy
