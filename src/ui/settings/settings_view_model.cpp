/*
 * Holds the settings as members and carries each change to the settings store, the system and
 * other parts of the program. The constructor loads the stored values and checks them against the
 * system; what needs waiting for, such as the speech model and translation languages, follows in a
 * main-thread task. Setters update the shown member through assign() and write the store, in an
 * order that matters where listeners read the store or where the system can refuse. Tasks hold the
 * object by a guarded pointer, since it may be gone when they resume.
 */
#include "ui/settings/settings_view_model.h"

#include "core/coding/settings_keys.h"
#include "core/errors/voice_input_error.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/platform_error.h"

#include <algorithm>

namespace pemroy {

SettingsViewModel::SettingsViewModel(Services services, QObject* parent)
    : QObject(parent), services_(std::move(services)),
      availableTranslationLanguages_(allTranslationLanguages()) {
    // Loading comes first because the microphone refresh may replace the device id: loaded
    // afterwards, the stored id would be shown again even when the device list could not be read.
    loadStoredSettings();
    refreshAudioInputDevices();
    refreshDatabaseStatus();
    startInitialRefresh();
}

SettingsViewModel::~SettingsViewModel() = default;

QString SettingsViewModel::text(const QString& key) const {
    return services_.localizer.text(key, displayLanguage_);
}

QString SettingsViewModel::format(const QString& key, const QStringList& values) const {
    return services_.localizer.format(key, values, displayLanguage_);
}

void SettingsViewModel::loadStoredSettings() {
    const SettingsStore& store = services_.settings;
    UserDefaults& defaults = store.defaults();

    // The system's answer wins over the stored flag. With true stored but the login item no longer
    // enabled, the switch shows off and false is written back. Any status other than enabled
    // counts as off.
    launchAtLogin_ = services_.loginItem.status() == LoginItemStatus::enabled;
    if (defaults.boolForKey(settings_keys::launchAtLogin) != launchAtLogin_) {
        defaults.setBool(settings_keys::launchAtLogin, launchAtLogin_);
    }

    autoPaste_ = defaults.boolForKey(settings_keys::autoPaste);
    showStatusItem_ = store.showStatusItem();
    audioInputDeviceId_ = defaults.stringForKey(settings_keys::audioInputDeviceId)
                              .value_or(AudioInputDevice::kSystemDefaultId);
    saveHistory_ = defaults.boolForKey(settings_keys::saveHistory);
    focusedTextContext_ = defaults.boolForKey(settings_keys::focusedTextContext);
    historyRetentionPeriod_ = store.historyRetentionPeriod();
    hotkeyConfiguration_ = store.hotkeyConfiguration();
    translationHotkeyConfiguration_ = store.translationHotkeyConfiguration();
    translationComposerCommitShortcut_ = store.translationComposerCommitShortcut();
    displayLanguage_ = store.displayLanguage();
    // The language at loading time, kept so that setDisplayLanguage() can tell when the user has
    // gone back to it.
    displayLanguageAtOpen_ = displayLanguage_;
    sttLocale_ = store.sttLocale();
    translationLanguagePair_ = store.translationLanguagePair();
}

void SettingsViewModel::startInitialRefresh() {
    startMainTask(this, [self = QPointer<SettingsViewModel>(this)]() -> QCoro::Task<void> {
        co_await self->checkSpeechModel();
        // The object may have been deleted while the coroutine was suspended, so the pointer is
        // tested again before use. The last await needs no such test because nothing is touched
        // after it.
        if (!self) {
            co_return;
        }
        const QList<TranslationLanguage> supported =
            self->services_.translationAvailability.supportedLanguages();
        // An empty answer leaves the full list from the constructor in place, so the choice of
        // languages does not vanish.
        if (!supported.isEmpty()) {
            self->assign(self->availableTranslationLanguages_, supported);
        }
        co_await self->refreshTranslationPairStatus();
    });
}

// ---- Start, menu bar, output ----

void SettingsViewModel::setLaunchAtLogin(bool enabled) {
    if (enabled == launchAtLogin_) {
        return;
    }
    const bool previous = launchAtLogin_;
    // The switch moves before the system is asked, and goes back if the call throws. Turning it on
    // from off with a failing registerItem() gives: shown on, error text set, shown off again,
    // stored flag still false.
    assign(launchAtLogin_, enabled);
    try {
        if (enabled) {
            services_.loginItem.registerItem();
        } else {
            services_.loginItem.unregisterItem();
        }
        // Reached only if the system call did not throw, so a refused change is not stored.
        services_.settings.defaults().setBool(settings_keys::launchAtLogin, enabled);
        assign(launchAtLoginError_, std::optional<QString>());
    } catch (...) {
        const QString reason = describe(std::current_exception());
        // The reason may name the autostart entry's path in the user's home: the user sees it
        // below the switch; the log, which the diagnostics report carries, does not.
        log_.error(QStringLiteral("Login item change failed: %{private}s"), reason);
        assign(launchAtLoginError_,
               std::optional<QString>(
                   format(QStringLiteral("settings.error.launchAtLoginFailed"), {reason})));
        // Back to where the switch was, without asking the system a second time.
        assign(launchAtLogin_, previous);
    }
}

void SettingsViewModel::setShowStatusItem(bool visible) {
    // The store is written only when assign() returns true; setAutoPaste() below writes on every
    // call.
    if (assign(showStatusItem_, visible)) {
        services_.settings.setShowStatusItem(visible);
    }
}

void SettingsViewModel::setAutoPaste(bool enabled) {
    assign(autoPaste_, enabled);
    services_.settings.defaults().setBool(settings_keys::autoPaste, enabled);
}

// ---- Hotkeys ----

void SettingsViewModel::applyHotkey(HotkeyConfiguration& member,
                                    const HotkeyConfiguration& configuration,
                                    const QString& keyCodeKey, const QString& modifierFlagsKey,
                                    void (ApplicationEvents::*announce)()) {
    if (member == configuration || !configuration.hasRequiredModifier()) {
        // A combination without a modifier would take a plain key from every program; the
        // previous one stays shown and stored.
        return;
    }
    // Shown member, then both stored numbers, then the signal: a listener that reads the store on
    // the announcement finds the complete new combination, not a new key with old modifiers.
    assign(member, configuration);
    UserDefaults& defaults = services_.settings.defaults();
    defaults.setInteger(keyCodeKey, configuration.keyCode);
    defaults.setInteger(modifierFlagsKey, configuration.modifierFlags);
    // The signal is called through a pointer to member, which lets both hotkeys share this method
    // while each announces its own change.
    emit(services_.events.*announce)();
}

void SettingsViewModel::setHotkeyConfiguration(const HotkeyConfiguration& configuration) {
    applyHotkey(hotkeyConfiguration_, configuration, settings_keys::hotkeyKeyCode,
                settings_keys::hotkeyModifierFlags, &ApplicationEvents::hotkeyDidChange);
}

void SettingsViewModel::setTranslationHotkeyConfiguration(
    const HotkeyConfiguration& configuration) {
    applyHotkey(translationHotkeyConfiguration_, configuration,
                settings_keys::translationHotkeyKeyCode,
                settings_keys::translationHotkeyModifierFlags,
                &ApplicationEvents::translationHotkeyDidChange);
}

void SettingsViewModel::setTranslationComposerCommitShortcut(
    TranslationComposerCommitShortcut shortcut) {
    if (assign(translationComposerCommitShortcut_, shortcut)) {
        services_.settings.defaults().setString(settings_keys::translationComposerCommitShortcut,
                                                toRaw(shortcut));
    }
}

// ---- Microphone ----

void SettingsViewModel::setAudioInputDeviceId(const QString& id) {
    assign(audioInputDeviceId_, id);
    services_.settings.defaults().setString(settings_keys::audioInputDeviceId, id);
}

// A list of one entry, so that the default id set when the devices cannot be read still matches
// something in the list.
QList<AudioInputDevice> SettingsViewModel::systemDefaultOnly() const {
    return {AudioInputDevice{AudioInputDevice::kSystemDefaultId,
                             services_.localizer.text(QStringLiteral("audio.device.systemDefault")),
                             true}};
}

void SettingsViewModel::refreshAudioInputDevices() {
    // A callback that is not set is treated like one that returns no list. An empty list is
    // different: it counts as readable, with the stored device missing from it.
    const std::optional<QList<AudioInputDevice>> devices =
        services_.listMicrophones ? services_.listMicrophones() : std::nullopt;
    if (!devices) {
        log_.notice(QStringLiteral("%{public}s"),
                    QStringLiteral("Microphone list unreadable; the stored choice is kept"));
        assign(audioInputDevices_, systemDefaultOnly());
        // Changes only what is shown. With "mic-2" stored, an unreadable list shows the default;
        // once a later list contains "mic-2" again, it is selected again.
        assign(audioInputDeviceId_, AudioInputDevice::kSystemDefaultId);
        return;
    }
    assign(audioInputDevices_, *devices);
    // The stored choice, not the one shown: an unreadable list earlier showed the default.
    const QString stored = services_.settings.defaults()
                               .stringForKey(settings_keys::audioInputDeviceId)
                               .value_or(AudioInputDevice::kSystemDefaultId);
    const bool listed =
        std::any_of(devices->begin(), devices->end(),
                    [&stored](const AudioInputDevice& d) { return d.id == stored; });
    if (listed) {
        assign(audioInputDeviceId_, stored);
    } else {
        // This goes through the setter and so overwrites the stored choice: a device missing from
        // a readable list is forgotten, and plugging it in again does not bring it back by itself.
        setAudioInputDeviceId(AudioInputDevice::kSystemDefaultId);
    }
}

// ---- Languages ----

void SettingsViewModel::setDisplayLanguage(DisplayLanguage language) {
    if (language == displayLanguage_) {
        return;
    }
    // Stored before it is announced: the tabs that look their texts up in the stored language
    // relabel on the announcement.
    services_.settings.setDisplayLanguage(language);
    assign(displayLanguage_, language);
    // Back at the language the settings were loaded with, an earlier message about a failed
    // relaunch no longer applies.
    if (language == displayLanguageAtOpen_) {
        assign(relaunchErrorMessage_, std::optional<QString>());
    }
}

void SettingsViewModel::relaunchApp() {
    // Clears the previous failure first, so an old message does not stay up during a new attempt.
    assign(relaunchErrorMessage_, std::optional<QString>());
    if (!services_.relauncher.relaunch()) {
        assign(relaunchErrorMessage_,
               std::optional<QString>(text(QStringLiteral("settings.general.relaunchFailed"))));
    }
}

void SettingsViewModel::setSttLocale(SpeechRecognitionLocale locale) {
    // Returning early also spares the speech model check and the translation pair validation,
    // which run after each real change.
    if (locale == sttLocale_) {
        return;
    }
    services_.settings.setSttLocale(locale);
    assign(sttLocale_, locale);
    startSpeechLanguageFollowUp();
}

void SettingsViewModel::startSpeechLanguageFollowUp() {
    startMainTask(this, [self = QPointer<SettingsViewModel>(this)]() -> QCoro::Task<void> {
        // The model check finishes before the translation pair is validated, and the pointer is
        // tested in between because the object may be deleted during the wait.
        co_await self->checkSpeechModel();
        if (self) {
            co_await self->validateTranslationPairForCurrentSttLocale();
        }
    });
}

Locale SettingsViewModel::resolvedSpeechLocale() const {
    // Worked out anew on each call, so a change in the system's preferred languages is taken into
    // account without anything cached to update.
    return resolvedLocale(sttLocale_, services_.systemLanguages.preferredLanguages(), {});
}

// ---- History switches ----

void SettingsViewModel::setSaveHistory(bool enabled) {
    assign(saveHistory_, enabled);
    services_.settings.defaults().setBool(settings_keys::saveHistory, enabled);
}

void SettingsViewModel::setFocusedTextContext(bool enabled) {
    assign(focusedTextContext_, enabled);
    services_.settings.defaults().setBool(settings_keys::focusedTextContext, enabled);
}

void SettingsViewModel::setHistoryRetentionPeriod(HistoryRetentionPeriod period) {
    if (assign(historyRetentionPeriod_, period)) {
        services_.settings.setHistoryRetentionPeriod(period);
    }
}

// Rethrows the exception to choose the text by its type. The handler for std::exception must stay
// below the specific ones, or it could catch their types first. The pointer must not be null; the
// caller meets this by passing std::current_exception() from inside a catch block. Something
// thrown that is of none of these types gives an empty string.
QString SettingsViewModel::describe(std::exception_ptr error) const {
    try {
        std::rethrow_exception(std::move(error));
    } catch (const PlatformError& platformError) {
        return platformError.message();
    } catch (const VoiceInputError& voiceInputError) {
        return voiceInputError.errorDescription(services_.localizer);
    } catch (const std::exception& other) {
        return QString::fromUtf8(other.what());
    } catch (...) {
        return {};
    }
}

} // namespace pemroy
