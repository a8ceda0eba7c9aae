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
    if (pair.languageB != *source) {
        return ResolvedTranslationLanguagePair{*source, pair.languageB};
    }
    for (const QString& preferred : preferredLanguages) {
        const std::optional<TranslationLanguage> language =
            translationLanguageFromLocale(Locale(preferred));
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
    const QStringList preferred = systemLanguages.preferredLanguages();
    const SpeechRecognitionLocale speech = speechLanguageInEffect(settings.sttLocale(), preferred);
    const std::optional<TranslationLanguagePair> stored = settings.storedTranslationLanguagePair();
    const TranslationLanguagePair pair = stored.value_or(TranslationLanguagePair{});
    const std::optional<TranslationLanguage> source = translationLanguage(speech);
    if (!stored && source == pair.languageB && translatableLanguages.size() == 2 &&
        translatableLanguages.contains(*source)) {
        const TranslationLanguage other = translatableLanguages.at(0) == *source
                                              ? translatableLanguages.at(1)
                                              : translatableLanguages.at(0);
        return ResolvedTranslationLanguagePair{*source, other};
    }
    return resolve(pair, speech, preferred);
}

} // namespace pemroy
