#include "ui/settings/settings_view_model.h"

namespace pemroy {

bool SettingsViewModel::isSpeechLanguageRecognisable(SpeechRecognitionLocale locale) const {
    return isRecognisable(locale, services_.systemLanguages.preferredLanguages(),
                          services_.speechModels.supportedLocales());
}

QCoro::Task<void> SettingsViewModel::checkSpeechModel() {
    const QPointer<SettingsViewModel> self(this);
    const Locale locale = resolvedSpeechLocale();
    const bool installed = co_await services_.speechModels.isInstalled(locale);
    // Checks overlap when the language changes quickly: only an answer for the language still
    // chosen may speak for it.
    if (self && resolvedSpeechLocale() == locale) {
        assign(speechModelInstalled_, installed);
    }
}

QCoro::Task<void> SettingsViewModel::downloadSpeechModel() {
    if (speechModelDownloading_) {
        co_return;
    }
    const QPointer<SettingsViewModel> self(this);
    assign(speechModelDownloading_, true);
    assign(speechModelError_, std::optional<QString>());
    const Locale locale = resolvedSpeechLocale();
    std::optional<QString> failure;
    try {
        co_await services_.speechModels.installModel(locale);
    } catch (...) {
        failure = describe(std::current_exception());
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        co_await checkSpeechModel();
        if (!self) {
            co_return;
        }
        // An engine that has nothing to install for the language ends without an error; the
        // user must still learn that there is no model.
        const bool installedNow = co_await services_.speechModels.isInstalled(locale);
        if (!self) {
            co_return;
        }
        if (!installedNow) {
            failure = text(QStringLiteral("settings.engine.speechModel.nothingInstalled"));
        }
    }
    if (failure) {
        log_.error(QStringLiteral("Speech model download failed: %{public}s"), *failure);
        assign(speechModelError_,
               std::optional<QString>(
                   format(QStringLiteral("settings.error.speechModelDownloadFailed"), {*failure})));
    }
    assign(speechModelDownloading_, false);
}

} // namespace pemroy
