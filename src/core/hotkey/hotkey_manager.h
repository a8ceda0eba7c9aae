#pragma once

#include "core/hotkey/four_character_code.h"
#include "core/hotkey/hotkey_registration_outcome.h"
#include "core/hotkey/hotkey_registration_state.h"
#include "core/localization/localizer.h"
#include "core/models/hotkey_configuration.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/interface/hotkey_backend.h"
#include "platform/support/logger.h"

#include <QObject>
#include <QTimer>

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <vector>

namespace pemroy {

// Every system-wide hotkey of the program: the dictation and translation hotkeys for the
// life of the program; Escape, Return with keypad Enter, and the key that types "@" only
// while their enabled flag is set. Press and release events become six signals, emitted in
// the order of the events and never from inside the backend's event handler: the backend
// delivers on the main thread too, and a receiver that registers or unregisters hotkeys must
// not do so while the backend is still dispatching the event. Nothing is emitted once the
// manager is gone. Failed registrations are announced on the application events, and so is a
// dictation or translation hotkey that another program took while it was let go.
//
// A dictation or translation hotkey that another program holds is registered again every
// kMissingHotkeyRetryInterval, quietly, until it is free; retryMissingHotkeys() tries every
// missing one at once. Whether each works now is kept as its registration state. While a chord
// is being recorded no retry runs: a hotkey taken between the click on "Change" and the key
// press would take that press, and start what the hotkey starts instead of being recorded.
//
// Registration, unregistration and the enabled-flag work run on the main thread; the flags
// themselves may be set from any thread.
class HotkeyManager : public QObject {
    Q_OBJECT

public:
    // Hold times are measured on a monotonic clock, so a change of the wall clock while a key
    // is held cannot turn push-to-talk into hands-free or the reverse. Tests pass their own.
    using Clock = std::function<std::chrono::steady_clock::time_point()>;

    static constexpr quint32 signature = fourCharacterCode("VIHK");
    static constexpr std::chrono::milliseconds kMissingHotkeyRetryInterval{3000};

    // The configured hotkeys are read from `defaults`; the localizer words the failures.
    // Registers nothing yet.
    HotkeyManager(HotkeyBackend& backend, UserDefaults& defaults, ApplicationEvents& events,
                  const Localizer& localizer, Clock clock = {}, QObject* parent = nullptr);
    ~HotkeyManager() override;
    HotkeyManager(const HotkeyManager&) = delete;
    HotkeyManager& operator=(const HotkeyManager&) = delete;

    // Installs the event handler if needed, registers the dictation and translation hotkeys
    // and aligns Escape and Return/Enter with their flags; what is registered stays
    // registered. A user who never stored a dictation hotkey but stored its default chord as
    // the translation hotkey (under earlier defaults) keeps that translation hotkey: dictation
    // takes the first of SettingsStore::kDictationHotkeyAlternatives that is not the
    // translation hotkey and can be registered (or the first of them when none can), which is
    // stored and announced with dictationHotkeyWasMoved. Each refused hotkey is announced with
    // hotkeyRegistrationDidFail; the dictation failure wins the result. The hotkeys are read as the
    // settings store reads them (a stored one the recorder would refuse is its default); a
    // translation hotkey that is still the dictation hotkey then is refused without a grab. When
    // events cannot be delivered at all nothing is registered (dead grabs would only swallow the
    // keys) and that is the failure.
    HotkeyRegistrationOutcome registerHotkeys();
    // Drop the hotkey and register it again from the configuration stored now.
    HotkeyRegistrationOutcome reregisterDictationHotkey();
    HotkeyRegistrationOutcome reregisterTranslationHotkey();
    // Removes every hotkey and the event handler and clears the flags.
    void unregister();
    // Registers again the dictation and translation hotkeys that were refused (the user asks
    // for them in the settings: the window opens, or the same chord is recorded again). A
    // refusal again is not announced a second time: the registration state shows it. Does
    // nothing while the retries are paused.
    void retryMissingHotkeys();
    // A chord is being recorded: no missing hotkey is registered until as many
    // resumeRetries() calls have followed (two recorders may record at once).
    void pauseRetries();
    void resumeRetries();
    bool areRetriesPaused() const { return retryPauses_ > 0; }

    bool escapeEnabled() const;
    void setEscapeEnabled(bool enabled);
    bool enterEnabled() const;
    void setEnterEnabled(bool enabled);
    bool mentionEnabled() const;
    void setMentionEnabled(bool enabled);

    bool isDictationHotkeyRegistered() const { return dictationHotkey_.has_value(); }
    HotkeyRegistrationState dictationHotkeyState() const { return dictationState_; }
    HotkeyRegistrationState translationHotkeyState() const { return translationState_; }
    // The timer of the retries of a hotkey another program holds; running only while one is
    // missing for that reason. Tests fire it instead of waiting.
    QTimer& missingHotkeyRetryTimer() { return missingHotkeyRetry_; }
    // Whether the dictation hotkey is held down now: from an accepted press until its
    // release, or until Escape, Return/Enter or the mention key takes over the hold. Tracks
    // the key itself, ahead of the signals, which follow on the main thread.
    bool isDictationHotkeyHeld() const;

signals:
    // The dictation hotkey was pressed.
    void keyDown();
    // The dictation hotkey was released after an accepted press, held for heldDuration_s.
    void keyUp(double heldDuration_s);
    void escapePressed();
    void enterPressed();
    void translationHotkeyPressed();
    void mentionKeyPressed();
    // The mention key was asked for, but no group of the keyboard layout types "@": no key can
    // open the file palette during this recording.
    void mentionKeyUnavailable();
    // The registration state of the dictation or the translation hotkey changed.
    void registrationStatesChanged();

private:
    enum class Configured { dictation, translation };

    HotkeyStatus installEventHandlerIfNeeded();
    void moveDictationHotkeyOffStoredTranslationHotkeyIfNeeded();
    // Whether the combination can be registered now; nothing stays registered.
    bool canRegister(const HotkeyConfiguration& hotkey);
    // A retry logs only its success; the caller announces a failure.
    HotkeyRegistrationOutcome registerConfiguredHotkeyIfNeeded(Configured which,
                                                               bool retry = false);
    void setState(Configured which, HotkeyRegistrationState state);
    // Runs the retry timer exactly while a hotkey is missing because another program holds it.
    void followMissingHotkeys();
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

    HotkeyStatus handle(const HotkeyEvent& event);
    // A grab another program took while it was let go: the user is told as for a refused
    // registration.
    HotkeyStatus handleHotkeyLost(quint32 id);
    // The backend took such a grab back.
    HotkeyStatus handleHotkeyRegained(quint32 id);
    HotkeyStatus handleDictationHotkeyPressed();
    HotkeyStatus handleDictationHotkeyReleased();
    HotkeyStatus handleEscapeHotkeyPressed();
    HotkeyStatus handleEnterHotkeyPressed();
    HotkeyStatus handleTranslationHotkeyPressed();
    HotkeyStatus handleMentionHotkeyPressed();

    HotkeyRegistration registerKey(quint32 keyCode, quint32 modifierFlags, quint32 id);
    // Runs `work` on the main thread once the current event handling is over, unless the
    // manager is gone by then.
    void queue(std::function<void(HotkeyManager&)> work);
    void emitAfterEvent(void (HotkeyManager::*signal)());

    HotkeyBackend& backend_;
    SettingsStore settings_;
    ApplicationEvents& events_;
    const Localizer& localizer_;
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
    HotkeyRegistrationState dictationState_ = HotkeyRegistrationState::notRegistered;
    HotkeyRegistrationState translationState_ = HotkeyRegistrationState::notRegistered;
    QTimer missingHotkeyRetry_;
    int retryPauses_ = 0;
};

} // namespace pemroy
