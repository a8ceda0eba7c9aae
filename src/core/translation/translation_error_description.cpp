#include "core/translation/translation_error_description.h"

#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "core/translation/translation_service_error.h"
#include "platform/interface/translation_engine.h"

namespace pemroy {

QString translationErrorDescription(const std::exception_ptr& error, const Localizer& localizer) {
    try {
        std::rethrow_exception(error);
    } catch (const VoiceInputError& failure) {
        return failure.errorDescription(localizer);
    } catch (const TranslationServiceError&) {
        return localizer.text(QStringLiteral("translation.error.requestInFlight"));
    } catch (const TranslationEngineError& failure) {
        return localizer.format(QStringLiteral("translation.error.engineFailedFormat"),
                                {failure.message()});
    } catch (...) {
        return localizer.text(QStringLiteral("translation.error.failed"));
    }
}

} // namespace pemroy
