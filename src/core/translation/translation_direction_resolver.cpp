#include "core/translation/translation_direction_resolver.h"

#include "core/translation/translation_language_names.h"

namespace pemroy {

ResolvedTranslationLanguagePair
TranslationDirectionResolver::resolve(const QString& text,
                                      const ResolvedTranslationLanguagePair& pair,
                                      const NaturalLanguage& naturalLanguage) {
    const std::optional<QString> dominant = naturalLanguage.dominantLanguage(
        text, {localeLanguage(pair.source), localeLanguage(pair.target)});
    if (!dominant) {
        return pair;
    }
    const std::optional<TranslationLanguage> language =
        translationLanguageFromLanguageCode(*dominant);
    return language == pair.target ? pair.swapped() : pair;
}

} // namespace pemroy
