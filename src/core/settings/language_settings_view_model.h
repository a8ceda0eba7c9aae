#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/storage/settings_store.h"
#include "core/stt/speech_model_manager.h"
#include "core/system/app_relauncher.h"
#include "platform/interface/system_languages.h"
#include "platform/support/locale.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// The two languages of the settings window, which every tab reads: the display language the
// tabs are worded in (a change takes effect fully after a relaunch) and the speech language.
// Each choice is stored the moment it is made. Main thread only.
class LanguageSettingsViewModel : public QObject {
    Q_OBJECT

public:
    struct Services {
        SettingsStore& settings;
        const Localizer& localizer;
        const SystemLanguages& systemLanguages;
        const AppRelauncher& relauncher;
        const SpeechModelManager& speechModels;
    };

    explicit LanguageSettingsViewModel(Services services, QObject* parent = nullptr);

    // A text of the tabs, in the display language chosen now.
    QString text(const QString& key) const;
    QString format(const QString& key, const QStringList& values) const;
    // The speech language's name, in the display language chosen now.
    QString speechLanguageLabel(SpeechRecognitionLocale locale) const;

    DisplayLanguage displayLanguage() const { return displayLanguage_; }
    void setDisplayLanguage(DisplayLanguage language);
    DisplayLanguage displayLanguageAtOpen() const { return displayLanguageAtOpen_; }
    const std::optional<QString>& relaunchErrorMessage() const { return relaunchErrorMessage_; }
    void relaunchApp();

    SpeechRecognitionLocale sttLocale() const { return sttLocale_; }
    void setSttLocale(SpeechRecognitionLocale locale);
    // The speech language resolved against the system's preferred languages.
    Locale resolvedSpeechLocale() const;
    // Whether the recogniser of this system can listen to the language at all (with or
    // without its model installed); asked anew at each call.
    bool isSpeechLanguageRecognisable(SpeechRecognitionLocale locale) const;

signals:
    void changed();
    // After changed(), when another speech language was chosen.
    void speechLanguageChanged();

private:
    template <typename T> bool assign(T& member, const T& value);

    const Services services_;
    DisplayLanguage displayLanguage_ = DisplayLanguage::system;
    DisplayLanguage displayLanguageAtOpen_ = DisplayLanguage::system;
    std::optional<QString> relaunchErrorMessage_;
    SpeechRecognitionLocale sttLocale_ = SpeechRecognitionLocale::automatic;
};

} // namespace pemroy
