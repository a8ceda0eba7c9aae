/*
 * Keeps the General tab's values in step with the settings store, the login item, the hotkey
 * manager and the microphone list. Construction loads the stored values, then reads the
 * microphones and the hotkey states; later registration changes arrive by signal. Each setter
 * updates its field through assign(), which emits changed() for a real change, and passes the edit
 * on to the store or service. The shown value and the stored one may differ on purpose, as when
 * the microphones cannot be listed.
 */
#include "core/settings/general_settings_view_model.h"

#include "core/coding/settings_keys.h"
#include "core/settings/settings_error_text.h"
#include "core/settings/settings_value.h"

#include <algorithm>

namespace pemroy {

GeneralSettingsViewModel::GeneralSettingsViewModel(Services services,
                                                   const LanguageSettingsViewModel& languages,
                                                   QObject* parent)
    : QObject(parent), services_(std::move(services)), languages_(languages) {
    // Must come before anything reads the hotkey or microphone fields. It writes them without
    // assign(), so it announces nothing; that is enough here, as no one can be connected to
    // changed() yet.
    loadStoredSettings();
    refreshAudioInputDevices();
    readHotkeyStates();
    connect(&services_.hotkeys, &HotkeyManager::registrationStatesChanged, this,
            &GeneralSettingsViewModel::readHotkeyStates);
}

template <typename T> bool GeneralSettingsViewModel::assign(T& member, const T& value) {
    if (!storeIfChanged(member, value)) {
        return false;
    }
    emit changed();
    return true;
}

void GeneralSettingsViewModel::loadStoredSettings() {
    const SettingsStore& store = services_.settings;
    UserDefaults& defaults = store.defaults();

    // The system's login item decides, not the stored flag. If the store says true but the entry
    // was removed outside the program, the switch shows false and the store is corrected to false.
    launchAtLogin_ = services_.loginItem.status() == LoginItemStatus::enabled;
    if (defaults.boolForKey(settings_keys::launchAtLogin) != launchAtLogin_) {
        defaults.setBool(settings_keys::launchAtLogin, launchAtLogin_);
    }

    autoPaste_ = defaults.boolForKey(settings_keys::autoPaste);
    showStatusItem_ = store.showStatusItem();
    audioInputDeviceId_ = defaults.stringForKey(settings_keys::audioInputDeviceId)
                              .value_or(AudioInputDevice::kSystemDefaultId);
    hotkeyConfiguration_ = store.hotkeyConfiguration();
    translationHotkeyConfiguration_ = store.translationHotkeyConfiguration();
}

// ---- Start, menu bar, output ----

void GeneralSettingsViewModel::setLaunchAtLogin(bool enabled) {
    if (enabled == launchAtLogin_) {
        return;
    }
    const bool previous = launchAtLogin_;
    // The switch moves before the system is asked, so the window shows the user's choice at once.
    // The catch block below moves it back if the call throws.
    assign(launchAtLogin_, enabled);
    try {
        if (enabled) {
            services_.loginItem.registerItem();
        } else {
            services_.loginItem.unregisterItem();
        }
        // Reached only when the login item call did not throw, so a failed change leaves the
        // stored flag as it was. An error left by an earlier try is cleared on the next line.
        services_.settings.defaults().setBool(settings_keys::launchAtLogin, enabled);
        assign(launchAtLoginError_, std::optional<QString>());
    } catch (...) {
        const QString reason = settingsErrorText(std::current_exception(), services_.localizer);
        // The reason may name the autostart entry's path in the user's home: the user sees it
        // below the switch; the log, which the diagnostics report carries, does not.
        log_.error(QStringLiteral("Login item change failed: %{private}s"), reason);
        assign(launchAtLoginError_,
               std::optional<QString>(languages_.format(
                   QStringLiteral("settings.error.launchAtLoginFailed"), {reason})));
        // Back to where the switch was, without asking the system a second time.
        assign(launchAtLogin_, previous);
    }
}

void GeneralSettingsViewModel::setShowStatusItem(bool visible) {
    if (assign(showStatusItem_, visible)) {
        services_.settings.setShowStatusItem(visible);
    }
}

void GeneralSettingsViewModel::setAutoPaste(bool enabled) {
    assign(autoPaste_, enabled);
    services_.settings.defaults().setBool(settings_keys::autoPaste, enabled);
}

// ---- Hotkeys ----

void GeneralSettingsViewModel::applyHotkey(HotkeyConfiguration& member,
                                           const HotkeyConfiguration& configuration,
                                           const QString& keyCodeKey,
                                           const QString& modifierFlagsKey,
                                           void (ApplicationEvents::*announce)()) {
    // Both hotkeys go through here, each with its own field, pair of store keys and signal. An
    // unchanged chord is neither stored nor announced again; it only prompts another try for
    // hotkeys that are missing.
    if (member == configuration) {
        // The user who records the chord of a hotkey that does not work asks for it again.
        services_.hotkeys.retryMissingHotkeys();
        return;
    }
    if (!configuration.hasRequiredModifier()) {
        // A combination without a modifier would take a plain key from every program; the
        // previous one stays shown and stored.
        return;
    }
    assign(member, configuration);
    UserDefaults& defaults = services_.settings.defaults();
    // Both halves of the chord are stored before the announcement, so a listener that reads the
    // store when the signal arrives finds the new key together with its new modifiers.
    defaults.setInteger(keyCodeKey, configuration.keyCode);
    defaults.setInteger(modifierFlagsKey, configuration.modifierFlags);
    emit(services_.events.*announce)();
}

void GeneralSettingsViewModel::setHotkeyConfiguration(const HotkeyConfiguration& configuration) {
    applyHotkey(hotkeyConfiguration_, configuration, settings_keys::hotkeyKeyCode,
                settings_keys::hotkeyModifierFlags, &ApplicationEvents::hotkeyDidChange);
}

void GeneralSettingsViewModel::setTranslationHotkeyConfiguration(
    const HotkeyConfiguration& configuration) {
    // Nothing here compares the chord with the dictation hotkey: an equal one is stored as well. A
    // clash shows through the sameAsDictation state, which problemText() puts into words.
    applyHotkey(translationHotkeyConfiguration_, configuration,
                settings_keys::translationHotkeyKeyCode,
                settings_keys::translationHotkeyModifierFlags,
                &ApplicationEvents::translationHotkeyDidChange);
}

void GeneralSettingsViewModel::retryMissingHotkeys() {
    services_.hotkeys.retryMissingHotkeys();
}

void GeneralSettingsViewModel::setRecordingChord(bool recording) {
    // A call with true needs a later one with false, as nothing else in this class resumes the
    // retries.
    if (recording) {
        services_.hotkeys.pauseRetries();
    } else {
        services_.hotkeys.resumeRetries();
    }
}

// Both states are read at each signal, as it is not used to tell which hotkey changed. The fields
// hold states rather than texts, so a message follows a later change of the display language.
void GeneralSettingsViewModel::readHotkeyStates() {
    assign(hotkeyState_, services_.hotkeys.dictationHotkeyState());
    assign(translationHotkeyState_, services_.hotkeys.translationHotkeyState());
}

std::optional<QString> GeneralSettingsViewModel::hotkeyProblem() const {
    return problemText(hotkeyState_);
}

std::optional<QString> GeneralSettingsViewModel::translationHotkeyProblem() const {
    return problemText(translationHotkeyState_);
}

std::optional<QString> GeneralSettingsViewModel::problemText(HotkeyRegistrationState state) const {
    // notRegistered is also the value before the first reading, so it counts as no problem, just
    // like registered.
    switch (state) {
    case HotkeyRegistrationState::notRegistered:
    case HotkeyRegistrationState::registered:
        return std::nullopt;
    case HotkeyRegistrationState::inUseElsewhere:
        return languages_.text(QStringLiteral("settings.general.hotkeyState.inUseElsewhere"));
    case HotkeyRegistrationState::refused:
        return languages_.text(QStringLiteral("settings.general.hotkeyState.refused"));
    case HotkeyRegistrationState::noDisplay:
        return languages_.text(QStringLiteral("settings.general.hotkeyState.noDisplay"));
    case HotkeyRegistrationState::sameAsDictation:
        return languages_.text(QStringLiteral("settings.general.hotkeyState.sameAsDictation"));
    }
    return std::nullopt;
}

// ---- Microphone ----

void GeneralSettingsViewModel::setAudioInputDeviceId(const QString& id) {
    // The store is written even when the shown value stays the same. If the microphones could not
    // be listed, the default is shown while "usb-1" may still be stored; a user who then picks the
    // default changes nothing on screen, yet the choice must replace "usb-1".
    assign(audioInputDeviceId_, id);
    services_.settings.defaults().setString(settings_keys::audioInputDeviceId, id);
}

QList<AudioInputDevice> GeneralSettingsViewModel::systemDefaultOnly() const {
    return {AudioInputDevice{AudioInputDevice::kSystemDefaultId,
                             services_.localizer.text(QStringLiteral("audio.device.systemDefault")),
                             true}};
}

void GeneralSettingsViewModel::refreshAudioInputDevices() {
    // A lister that was not supplied is treated like a sound server that does not answer, since
    // calling an empty std::function would throw.
    const std::optional<QList<AudioInputDevice>> devices =
        services_.listMicrophones ? services_.listMicrophones() : std::nullopt;
    if (!devices) {
        log_.notice(QStringLiteral("%{public}s"),
                    QStringLiteral("Microphone list unreadable; the stored choice is kept"));
        assign(audioInputDevices_, systemDefaultOnly());
        // Goes through assign() and not setAudioInputDeviceId(), which would overwrite the stored
        // choice. With "usb-1" stored, the default is shown now, and the next readable list that
        // contains "usb-1" selects it again.
        assign(audioInputDeviceId_, AudioInputDevice::kSystemDefaultId);
        return;
    }
    assign(audioInputDevices_, *devices);
    // The stored choice, not the one shown: an unreadable list earlier showed the default.
    const QString stored = services_.settings.defaults()
                               .stringForKey(settings_keys::audioInputDeviceId)
                               .value_or(AudioInputDevice::kSystemDefaultId);
    // An empty list that was read successfully contains no match, so it ends in the fallback
    // below.
    const bool listed =
        std::any_of(devices->begin(), devices->end(),
                    [&stored](const AudioInputDevice& d) { return d.id == stored; });
    if (listed) {
        assign(audioInputDeviceId_, stored);
    } else {
        // This replaces the stored id, so a microphone that is plugged in again later is not
        // selected by itself; the user has to choose it anew.
        setAudioInputDeviceId(AudioInputDevice::kSystemDefaultId);
    }
}

} // namespace pemroy
