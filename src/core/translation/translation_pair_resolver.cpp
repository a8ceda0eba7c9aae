/*
 * Forms a concrete source and target from the language settings. The stored route first settles
 * the speech language, then runs the general resolution, and replaces its result only when no pair
 * was stored and the engine offers exactly two languages that do not cover it.
 */
#include "core/translation/translation_pair_resolver.h"

#include "core/storage/settings_store.h"
#include "core/translation/translation_language_names.h"
#include "platform/interface/system_languages.h"

namespace pemroy {

std::optional<ResolvedTranslationLanguagePair>
TranslationPairResolver::resolve(const TranslationLanguagePair& pair,
                                 SpeechRecognitionLocale sttLocale,
                                 const QStringList& preferredLanguages) {
    const std::optional<TranslationLanguage> source = pair.languageA.isFollowSpeechLanguage()
                                                          ? translationLanguage(sttLocale)
                                                          : pair.languageA.language;
    if (!source) {
        return std::nullopt;
    }
    // From here on the target equals the source, and a substitute must be found.
    if (pair.languageB != *source) {
        return ResolvedTranslationLanguagePair{*source, pair.languageB};
    }
    for (const QString& preferred : preferredLanguages) {
        const std::optional<TranslationLanguage> language =
            translationLanguageFromLocale(Locale(preferred));
        // With English as source and target and preferred languages "en-US", "ja-JP", the first is
        // skipped as the source and the second gives English into Japanese.
        if (language && *language != *source) {
            return ResolvedTranslationLanguagePair{*source, *language};
        }
    }
    return std::nullopt;
}

std::optional<ResolvedTranslationLanguagePair>
TranslationPairResolver::resolveStored(const SettingsStore& settings,
                                       const SystemLanguages& systemLanguages,
                                       const QList<TranslationLanguage>& translatableLanguages) {
    // Read once, so the speech language and the substitute target are judged by the same list.
    const QStringList preferred = systemLanguages.preferredLanguages();
    const SpeechRecognitionLocale speech = speechLanguageInEffect(settings.sttLocale(), preferred);
    const std::optional<TranslationLanguagePair> stored = settings.storedTranslationLanguagePair();
    const std::optional<ResolvedTranslationLanguagePair> resolved =
        resolve(stored.value_or(TranslationLanguagePair{}), speech, preferred);
    // A stored pair is returned as resolved, even when empty or not offered by the engine.
    if (stored || translatableLanguages.size() != 2 ||
        (resolved && translatableLanguages.contains(resolved->source) &&
         translatableLanguages.contains(resolved->target))) {
        return resolved;
    }
    // Out of the box, a pair the engine cannot translate is no default: the one pair it can
    // takes its place, starting from the language the resolution had of the two.
    std::optional<TranslationLanguage> start = translationLanguage(speech);
    if (resolved) {
        // At most one of the two is translatable here. With English and Spanish offered, Japanese
        // into English starts from English and becomes English into Spanish.
        start =
            translatableLanguages.contains(resolved->source) ? resolved->source : resolved->target;
    }
    const TranslationLanguage first = translatableLanguages.at(0);
    const TranslationLanguage second = translatableLanguages.at(1);
    // A start that is empty or neither of the two languages falls to the first one listed.
    return start == second ? ResolvedTranslationLanguagePair{second, first}
                           : ResolvedTranslationLanguagePair{first, second};
}

} // namespace pemroy
