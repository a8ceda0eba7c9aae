/*
 * Runs a translation for another program through the shared flow and shows its progress and
 * outcome on the floating panel. Failures come back as values: translateSelection catches what the
 * flow throws, and fail turns it into both a notice and a Reply, so the caller and the user get
 * the same message.
 */
#include "app/translation_service_provider.h"

#include "app/selected_text_translation_controller.h"
#include "core/localization/localizer.h"
#include "core/translation/translation_error_description.h"

namespace pemroy {

TranslationServiceProvider::TranslationServiceProvider(SelectedTextTranslationFlow& flow,
                                                       FloatingPanelController& floatingPanel,
                                                       const Localizer& localizer)
    : flow_(flow), floatingPanel_(floatingPanel), localizer_(localizer) {}

TranslationServiceProvider::Reply TranslationServiceProvider::fail(Reply::Failure failure,
                                                                   const QString& message) {
    floatingPanel_.showTranslation(TranslationDisplayState::failed(message),
                                   SelectedTextTranslationController::kFailedNotice_s);
    return Reply{std::nullopt, failure, message};
}

// The text is taken by value because the coroutine may still need it after the caller's string is
// gone.
QCoro::Task<TranslationServiceProvider::Reply>
TranslationServiceProvider::translateSelection(QString text) {
    if (text.isEmpty()) {
        co_return fail(Reply::Failure::emptySelection,
                       localizer_.text(QStringLiteral("translation.error.selectionCaptureFailed")));
    }
    // Read before the flow is asked, since it cannot be told afterwards whose translation was
    // running. With one already under way, its progress notice is left alone, the flow's refusal
    // lands in the catch block, and the reply says busy instead of failed.
    const bool busy = flow_.isInFlight();
    if (!busy) {
        floatingPanel_.showTranslationInProgress();
    }
    try {
        const SelectedTextTranslationFlow::Outcome outcome = co_await flow_.translate(
            text, SelectedTextTranslationFlow::Delivery::clipboardOnly, std::nullopt);
        floatingPanel_.showTranslation(TranslationDisplayState::copied(outcome.translatedText),
                                       SelectedTextTranslationController::kCopiedNotice_s);
        co_return Reply{outcome.translatedText, Reply::Failure::none, {}};
    } catch (...) {
        if (busy) {
            co_return fail(Reply::Failure::busy,
                           localizer_.text(QStringLiteral("translation.error.requestInFlight")));
        }
        co_return fail(Reply::Failure::failed,
                       translationErrorDescription(std::current_exception(), localizer_));
    }
}

// Replaces the notice of success already shown for this translation. The Reply from fail is
// dropped, because there is no one left to receive it.
void TranslationServiceProvider::reportReturnFailed() {
    fail(Reply::Failure::failed,
         localizer_.text(QStringLiteral("translation.error.serviceReturnFailed")));
}

} // namespace pemroy
