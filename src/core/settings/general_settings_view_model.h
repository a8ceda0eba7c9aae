#pragma once

#include "core/audio/audio_input_device.h"
#include "core/hotkey/hotkey_manager.h"
#include "core/localization/localizer.h"
#include "core/models/hotkey_configuration.h"
#include "core/settings/language_settings_view_model.h"
#include "core/state/application_events.h"
#include "core/storage/settings_store.h"
#include "platform/interface/login_item_service.h"
#include "platform/support/logger.h"

#include <QList>
#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

// The General tab but for its translation section: start at login, the tray icon, automatic
// paste, both hotkeys (and whether each works now) and the microphone. Loads every value when it
// is made and saves each edit the moment it is made, with its side effects. A write that changes
// a value emits changed() once; writing the current value again runs the value's rule but tells
// nobody. Main thread only.
class GeneralSettingsViewModel : public QObject {
    Q_OBJECT

public:
    // The microphones to choose from (the system-default entry first); none when the sound
    // server could not be asked, which is not the same as having no microphone.
    using MicrophoneLister = std::function<std::optional<QList<AudioInputDevice>>()>;

    struct Services {
        SettingsStore& settings;
        const Localizer& localizer;
        ApplicationEvents& events;
        HotkeyManager& hotkeys;
        LoginItemService& loginItem;
        MicrophoneLister listMicrophones;
    };

    // Messages are worded in the display language that languages holds when they are made.
    GeneralSettingsViewModel(Services services, const LanguageSettingsViewModel& languages,
                             QObject* parent = nullptr);

    // ---- Start, menu bar, output ----
    bool launchAtLogin() const { return launchAtLogin_; }
    void setLaunchAtLogin(bool enabled);
    const std::optional<QString>& launchAtLoginError() const { return launchAtLoginError_; }
    bool showStatusItem() const { return showStatusItem_; }
    void setShowStatusItem(bool visible);
    bool autoPaste() const { return autoPaste_; }
    void setAutoPaste(bool enabled);

    // ---- Hotkeys ----
    HotkeyConfiguration hotkeyConfiguration() const { return hotkeyConfiguration_; }
    // A combination without a modifier other than Shift is refused: the previous one stays.
    // The combination already stored is registered again if it is missing, as the user who
    // records it again asks.
    void setHotkeyConfiguration(const HotkeyConfiguration& configuration);
    HotkeyConfiguration translationHotkeyConfiguration() const {
        return translationHotkeyConfiguration_;
    }
    void setTranslationHotkeyConfiguration(const HotkeyConfiguration& configuration);
    // Why the hotkey does not work now, in the display language chosen now; none while it works
    // (or has not been asked for).
    std::optional<QString> hotkeyProblem() const;
    std::optional<QString> translationHotkeyProblem() const;
    // Registers the hotkeys that are missing again: the window was opened to mend them.
    void retryMissingHotkeys();
    // A recorder of the tab started or stopped recording a chord: no missing hotkey is
    // registered meanwhile, so none takes the press being recorded.
    void setRecordingChord(bool recording);

    // ---- Microphone ----
    const QString& audioInputDeviceId() const { return audioInputDeviceId_; }
    void setAudioInputDeviceId(const QString& id);
    const QList<AudioInputDevice>& audioInputDevices() const { return audioInputDevices_; }
    // Reads the microphones again. A stored microphone that is gone falls back to the system
    // default, stored; while the sound server cannot be asked the system default is shown and
    // nothing is stored, so the user's choice survives a server that is down.
    void refreshAudioInputDevices();

signals:
    void changed();

private:
    template <typename T> bool assign(T& member, const T& value);
    void loadStoredSettings();
    QList<AudioInputDevice> systemDefaultOnly() const;
    void applyHotkey(HotkeyConfiguration& member, const HotkeyConfiguration& configuration,
                     const QString& keyCodeKey, const QString& modifierFlagsKey,
                     void (ApplicationEvents::*announce)());
    void readHotkeyStates();
    std::optional<QString> problemText(HotkeyRegistrationState state) const;

    // The settings window's log category, which all its view models share.
    Logger log_{QStringLiteral("SettingsViewModel")};
    const Services services_;
    const LanguageSettingsViewModel& languages_;

    bool launchAtLogin_ = false;
    std::optional<QString> launchAtLoginError_;
    bool showStatusItem_ = true;
    bool autoPaste_ = true;
    QString audioInputDeviceId_ = AudioInputDevice::kSystemDefaultId;
    QList<AudioInputDevice> audioInputDevices_;
    HotkeyConfiguration hotkeyConfiguration_;
    HotkeyConfiguration translationHotkeyConfiguration_;
    HotkeyRegistrationState hotkeyState_ = HotkeyRegistrationState::notRegistered;
    HotkeyRegistrationState translationHotkeyState_ = HotkeyRegistrationState::notRegistered;
};

} // namespace pemroy
