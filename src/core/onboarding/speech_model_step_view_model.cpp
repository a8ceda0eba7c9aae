/*
 * Tells whether the speech model for the user's language is present and runs its download, passing
 * results through setters that emit changed() only when a value differs. refresh() and
 * runDownload() are coroutines that may resume after the step is destroyed, so both hold a
 * QPointer and test it after an await before touching a member. download() marks the step busy and
 * detaches runDownload(); while the step still exists, success, failure and cancellation alike end
 * in endDownload().
 */
#include "core/onboarding/speech_model_step_view_model.h"

#include "core/localization/speech_recognition_locale.h"
#include "core/stt/speech_model_download_failure.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/main_thread.h"

#include <QPointer>

#include <exception>

namespace pemroy {

SpeechModelStepViewModel::SpeechModelStepViewModel(const SpeechModelManager& modelManager,
                                                   const SettingsStore& settings,
                                                   const Localizer& localizer,
                                                   const SystemLanguages& systemLanguages,
                                                   QObject* parent)
    : QObject(parent), modelManager_(modelManager), settings_(settings), localizer_(localizer),
      systemLanguages_(systemLanguages) {}

Locale SpeechModelStepViewModel::speechLocale() const {
    // No list of supported locales: an explicit choice stays its own locale even where the
    // engine lacks it, so that the step can say the language is unsupported.
    return resolvedLocale(storedSpeechRecognitionLocale(settings_.defaults()),
                          systemLanguages_.preferredLanguages(), {});
}

QString SpeechModelStepViewModel::localeLabel() const {
    // A locale that matches no listed speech language gets the label of the automatic choice.
    return speechRecognitionLocaleLabel(
        matchingSpeechLocale(speechLocale()).value_or(SpeechRecognitionLocale::automatic),
        localizer_.displayLanguage(), localizer_);
}

QCoro::Task<void> SpeechModelStepViewModel::refresh() {
    const QPointer<SpeechModelStepViewModel> self(this);
    setIsChecking(true);
    const SpeechModelManager& modelManager = modelManager_;
    const SpeechModelAvailability availability = co_await modelManager.availability(speechLocale());
    if (!self) {
        co_return;
    }
    setAvailability(availability);
    // Any other answer leaves the skip and the last error as they were, so a failed download's
    // message survives a later check that still finds no model.
    if (availability == SpeechModelAvailability::ready) {
        setSkippedByUser(false);
        setErrorMessage(std::nullopt);
    }
    setIsChecking(false);
}

void SpeechModelStepViewModel::download() {
    if (isDownloading_) {
        return;
    }
    setErrorMessage(std::nullopt);
    setIsDownloading(true);
    setDownloadProgress(std::nullopt);
    // The locale is resolved once here, so a language changed meanwhile does not redirect the
    // running download; the closing refresh() resolves it anew and may ask about the new language.
    detach(runDownload(QPointer<SpeechModelStepViewModel>(this), modelManager_, speechLocale()));
}

// Static, with the step as a QPointer and the locale by value, so the coroutine's frame does not
// rely on the step; the manager is only referenced and must outlive the download.
QCoro::Task<void> SpeechModelStepViewModel::runDownload(QPointer<SpeechModelStepViewModel> self,
                                                        const SpeechModelManager& modelManager,
                                                        Locale locale) {
    // The manager reports on the main thread, where the step lives.
    const auto onProgress = [self](double fraction) {
        if (self) {
            self->setDownloadProgress(fraction);
        }
    };
    // Both still unset after the try block means success.
    std::optional<QString> failure;
    bool cancelled = false;
    try {
        // Made outside the co_await: g++ 12 would destroy the handler's captures twice there.
        QCoro::Task<void> installation = modelManager.installModel(locale, onProgress);
        // Cancellation needs its own handler ahead of the general one, or it would be shown as a
        // failed download.
        co_await installation;
    } catch (const CancellationError&) {
        cancelled = true;
    } catch (...) {
        if (self) {
            failure = message(self->localizer_,
                              classifySpeechModelDownloadFailure(std::current_exception()),
                              self->localizer_.displayLanguage());
        }
    }
    if (!self) {
        co_return;
    }
    if (failure || cancelled) {
        // A cancelled download must give the download and skip controls back, or the step
        // would have no way on; it has nothing to tell the user.
        self->endDownload(failure);
        co_return;
    }
    // isDownloading_ stays true during this check, so download() keeps refusing until the new
    // availability is known.
    co_await self->refresh();
    if (self) {
        self->endDownload(std::nullopt);
    }
}

// The message is set before the flag drops, so a listener that sees the download end can already
// read the reason.
void SpeechModelStepViewModel::endDownload(std::optional<QString> message) {
    if (message) {
        setErrorMessage(std::move(message));
    }
    setIsDownloading(false);
    setDownloadProgress(std::nullopt);
}

void SpeechModelStepViewModel::setSkippedByUser(bool skipped) {
    if (skippedByUser_ != skipped) {
        skippedByUser_ = skipped;
        emit changed();
    }
}

void SpeechModelStepViewModel::setAvailability(SpeechModelAvailability availability) {
    if (availability_ != availability) {
        availability_ = availability;
        emit changed();
    }
}

void SpeechModelStepViewModel::setIsChecking(bool checking) {
    if (isChecking_ != checking) {
        isChecking_ = checking;
        emit changed();
    }
}

void SpeechModelStepViewModel::setIsDownloading(bool downloading) {
    if (isDownloading_ != downloading) {
        isDownloading_ = downloading;
        emit changed();
    }
}

// None differs from 0.0: the sequence none, 0.0, 0.0, 0.25 emits twice.
void SpeechModelStepViewModel::setDownloadProgress(std::optional<double> progress) {
    if (downloadProgress_ != progress) {
        downloadProgress_ = progress;
        emit changed();
    }
}

void SpeechModelStepViewModel::setErrorMessage(std::optional<QString> message) {
    if (errorMessage_ != message) {
        errorMessage_ = std::move(message);
        emit changed();
    }
}

} // namespace pemroy
