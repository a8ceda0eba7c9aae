/*
 * Chooses the direction of one text from the recogniser's ranking: the first ranked code that maps
 * to either language of the pair decides.
 */
#include "core/translation/translation_direction_resolver.h"

#include "core/translation/translation_language_names.h"

namespace pemroy {

std::optional<ResolvedTranslationLanguagePair>
TranslationDirectionResolver::resolve(const QString& text,
                                      const ResolvedTranslationLanguagePair& pair,
                                      const NaturalLanguage& naturalLanguage) {
    const LanguageRanking ranking = naturalLanguage.languageRanking(
        text, {localeLanguage(pair.source), localeLanguage(pair.target)});
    for (const QString& code : ranking.languages) {
        // A code outside the translation languages, such as "fr", gives an empty optional that
        // equals neither side, so the search goes on.
        const std::optional<TranslationLanguage> language =
            translationLanguageFromLanguageCode(code);
        if (language == pair.source) {
            return pair;
        }
        if (language == pair.target) {
            return pair.swapped();
        }
    }
    // Reached only when no ranked code belongs to the pair.
    if (ranking.reliable && !ranking.languages.isEmpty()) {
        return std::nullopt;
    }
    return pair;
}

} // namespace pemroy
