/*
 * Keeps copies of the display language and the speech language over the settings store, and words
 * texts in the copy of the display language. Each setter returns early on the current value;
 * otherwise it writes to the store, updates the copy and then emits, so slots run after both. The
 * display language read at construction is kept unchanged as the baseline that decides when a
 * relaunch error is out of date.
 */
#include "core/settings/language_settings_view_model.h"

#include "core/settings/settings_value.h"

namespace pemroy {

// The initialisers read services_ and displayLanguage_, so those two must stay declared ahead of
// the members that use them.
LanguageSettingsViewModel::LanguageSettingsViewModel(Services services, QObject* parent)
    : QObject(parent), services_(services), displayLanguage_(services_.settings.displayLanguage()),
      displayLanguageAtOpen_(displayLanguage_), sttLocale_(services_.settings.sttLocale()) {}

template <typename T> bool LanguageSettingsViewModel::assign(T& member, const T& value) {
    if (!storeIfChanged(member, value)) {
        return false;
    }
    emit changed();
    return true;
}

QString LanguageSettingsViewModel::text(const QString& key) const {
    return services_.localizer.text(key, displayLanguage_);
}

QString LanguageSettingsViewModel::format(const QString& key, const QStringList& values) const {
    return services_.localizer.format(key, values, displayLanguage_);
}

QString LanguageSettingsViewModel::speechLanguageLabel(SpeechRecognitionLocale locale) const {
    return speechRecognitionLocaleLabel(locale, displayLanguage_, services_.localizer);
}

void LanguageSettingsViewModel::setDisplayLanguage(DisplayLanguage language) {
    if (language == displayLanguage_) {
        return;
    }
    // Stored before it is announced: the tabs that look their texts up in the stored language
    // relabel on the announcement.
    services_.settings.setDisplayLanguage(language);
    assign(displayLanguage_, language);
    // Back at the language held at construction, no relaunch is needed, so the message of a failed
    // one no longer applies.
    if (language == displayLanguageAtOpen_) {
        assign(relaunchErrorMessage_, std::optional<QString>());
    }
}

void LanguageSettingsViewModel::relaunchApp() {
    // Clearing first means that a second failure with the same text is announced again, because
    // the value passes through none in between.
    assign(relaunchErrorMessage_, std::optional<QString>());
    if (!services_.relauncher.relaunch()) {
        assign(relaunchErrorMessage_,
               std::optional<QString>(text(QStringLiteral("settings.general.relaunchFailed"))));
    }
}

void LanguageSettingsViewModel::setSttLocale(SpeechRecognitionLocale locale) {
    if (locale == sttLocale_) {
        return;
    }
    services_.settings.setSttLocale(locale);
    assign(sttLocale_, locale);
    emit speechLanguageChanged();
}

Locale LanguageSettingsViewModel::resolvedSpeechLocale() const {
    return resolvedLocale(sttLocale_, services_.systemLanguages.preferredLanguages(), {});
}

bool LanguageSettingsViewModel::isSpeechLanguageRecognisable(SpeechRecognitionLocale locale) const {
    return isRecognisable(locale, services_.systemLanguages.preferredLanguages(),
                          services_.speechModels.supportedLocales());
}

} // namespace pemroy
