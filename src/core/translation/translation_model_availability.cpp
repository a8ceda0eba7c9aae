/*
 * Bridges the engine's string identifiers and the program's languages: listed identifiers are
 * parsed and matched against the known languages, and status questions are passed on in the
 * engine's form.
 */
#include "core/translation/translation_model_availability.h"

#include "core/translation/translation_language_names.h"
#include "platform/support/locale.h"

namespace pemroy {

QList<TranslationLanguage> TranslationModelAvailability::supportedLanguages() const {
    QList<Locale> listed;
    for (const QString& identifier : engine_.supportedLanguages()) {
        listed.append(Locale(identifier));
    }
    QList<TranslationLanguage> supported;
    for (const TranslationLanguage language : allTranslationLanguages()) {
        const Locale wanted(localeLanguage(language));
        for (const Locale& candidate : listed) {
            // An identifier without a language code never counts. Comparing scripts keeps
            // "zh-Hans" from standing in for "zh-Hant".
            if (!candidate.languageCode().isEmpty() &&
                candidate.languageCode() == wanted.languageCode() &&
                candidate.scriptCode() == wanted.scriptCode()) {
                supported.append(language);
                // Stops at the first match, so a language listed for several regions is added
                // once.
                break;
            }
        }
    }
    return supported;
}

TranslationPairStatus TranslationModelAvailability::status(TranslationLanguage source,
                                                           TranslationLanguage target) const {
    return engine_.status(localeLanguage(source), localeLanguage(target));
}

} // namespace pemroy
