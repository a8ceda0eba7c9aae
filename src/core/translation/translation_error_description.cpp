/*
 * Turns a stored exception into display text by rethrowing it and letting the catch clauses sort
 * it by type; the texts come from the localizer, except a failed translation's own detail, which
 * is returned as it stands.
 */
#include "core/translation/translation_error_description.h"

#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "core/translation/text_language_error.h"
#include "core/translation/translation_language_names.h"
#include "core/translation/translation_service_error.h"
#include "platform/interface/translation_engine.h"

namespace pemroy {
namespace {

// One expected language takes the sentence with a single name; any other count takes the "neither"
// sentence, its names in the order the error lists them.
QString describe(const TextLanguageError& error, const Localizer& localizer) {
    QStringList names;
    for (const TranslationLanguage language : error.expectedLanguages()) {
        names.append(displayName(language, localizer));
    }
    return names.size() == 1
               ? localizer.format(QStringLiteral("translation.error.textNotInLanguageFormat"),
                                  names)
               : localizer.format(QStringLiteral("translation.error.textInNeitherLanguageFormat"),
                                  names);
}

} // namespace

QString translationErrorDescription(const std::exception_ptr& error, const Localizer& localizer) {
    try {
        // Needs a non-null pointer: rethrowing an empty exception_ptr is undefined behaviour.
        std::rethrow_exception(error);
    } catch (const VoiceInputError& failure) {
        // A failed translation carries its reason as the user reads it: that is what to show.
        if (failure.errorCase() == VoiceInputError::Case::translationFailed &&
            !failure.detail().isEmpty()) {
            return failure.detail();
        }
        // Also reached by a translationFailed error whose detail is empty, so an empty reason is
        // not shown.
        return failure.errorDescription(localizer);
    } catch (const TranslationServiceError&) {
        return localizer.text(QStringLiteral("translation.error.requestInFlight"));
    } catch (const TextLanguageError& failure) {
        return describe(failure, localizer);
    } catch (const TranslationEngineError& failure) {
        return localizer.format(QStringLiteral("translation.error.engineFailedFormat"),
                                {failure.message()});
    } catch (...) {
        // Takes types not named above, even those not derived from std::exception.
        return localizer.text(QStringLiteral("translation.error.failed"));
    }
}

} // namespace pemroy
