/*
 * Tracks whether the speech model of the chosen language is installed and runs its download. Both
 * jobs are coroutines that may resume after the view model is gone or the language has changed, so
 * they hold a guarded pointer and a copy of the locale across each wait. Their results land in
 * three fields, whose changes share the one changed() signal.
 */
#include "core/settings/engine_settings_view_model.h"

#include "core/settings/settings_error_text.h"
#include "core/settings/settings_value.h"

namespace pemroy {

EngineSettingsViewModel::EngineSettingsViewModel(Services services,
                                                 const LanguageSettingsViewModel& languages,
                                                 QObject* parent)
    : QObject(parent), services_(services), languages_(languages) {}

template <typename T> bool EngineSettingsViewModel::assign(T& member, const T& value) {
    if (!storeIfChanged(member, value)) {
        return false;
    }
    emit changed();
    return true;
}

QCoro::Task<void> EngineSettingsViewModel::checkSpeechModel() {
    const QPointer<EngineSettingsViewModel> self(this);
    const Locale locale = languages_.resolvedSpeechLocale();
    const bool installed = co_await services_.speechModels.isInstalled(locale);
    // Checks overlap when the language changes quickly: only an answer for the language still
    // chosen may speak for it.
    if (self && languages_.resolvedSpeechLocale() == locale) {
        assign(speechModelInstalled_, installed);
    }
}

QCoro::Task<void> EngineSettingsViewModel::downloadSpeechModel() {
    // The flag is set before the first wait, so a second call on the main thread ends here until
    // the running download is over.
    if (speechModelDownloading_) {
        co_return;
    }
    const QPointer<EngineSettingsViewModel> self(this);
    assign(speechModelDownloading_, true);
    assign(speechModelError_, std::optional<QString>());
    const Locale locale = languages_.resolvedSpeechLocale();
    std::optional<QString> failure;
    try {
        co_await services_.speechModels.installModel(locale);
    } catch (...) {
        failure = settingsErrorText(std::current_exception(), services_.localizer);
    }
    if (!self) {
        co_return;
    }
    if (!failure) {
        // This asks about the language chosen now, which may have changed during the download. The
        // check after it therefore uses the locale kept from the start, so that a failure is
        // judged by the model that was requested.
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
            failure =
                languages_.text(QStringLiteral("settings.engine.speechModel.nothingInstalled"));
        }
    }
    if (failure) {
        log_.error(QStringLiteral("Speech model download failed: %{public}s"), *failure);
        assign(speechModelError_,
               std::optional<QString>(languages_.format(
                   QStringLiteral("settings.error.speechModelDownloadFailed"), {*failure})));
    }
    // Cleared last, so no new download can start while the result is still being checked and its
    // error set.
    assign(speechModelDownloading_, false);
}

} // namespace pemroy
