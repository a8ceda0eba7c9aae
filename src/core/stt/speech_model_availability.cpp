/*
 * Chooses the localized onboarding sentence for a model state, passing the locale label on for the
 * first two states.
 */
#include "core/stt/speech_model_availability.h"

namespace pemroy {

QString guidanceMessage(const Localizer& localizer, SpeechModelAvailability availability,
                        const QString& localeLabel, DisplayLanguage language) {
    switch (availability) {
    case SpeechModelAvailability::ready:
        return localizer.format(QStringLiteral("onboarding.speechModel.status.ready"),
                                {localeLabel}, language);
    case SpeechModelAvailability::needsDownload:
        return localizer.format(QStringLiteral("onboarding.speechModel.status.needsDownload"),
                                {localeLabel}, language);
    // Leaves the switch for the return below it, so a value outside the enumerators gets that
    // sentence too; with no default, compilers can warn about a state that is not handled.
    case SpeechModelAvailability::unsupportedLocale:
        break;
    }
    return localizer.text(QStringLiteral("onboarding.speechModel.status.unsupportedLocale"),
                          language);
}

} // namespace pemroy
