#pragma once

#include "core/localization/speech_recognition_locale.h"
#include "core/models/translation_language_pair.h"
#include "core/translation/resolved_translation_language_pair.h"

#include <QStringList>

#include <optional>

namespace pemroy {

class SettingsStore;
class SystemLanguages;

// Turns the stored pair into one concrete direction.
class TranslationPairResolver {
public:
    TranslationPairResolver() = delete;

    // The source is language A, or the speech language's own language when A follows it
    // (none for automatic); the target is language B, or when that equals the source, the
    // first preferred system language that is another translation language. None when no
    // direction forms.
    static std::optional<ResolvedTranslationLanguagePair>
    resolve(const TranslationLanguagePair& pair, SpeechRecognitionLocale sttLocale,
            const QStringList& preferredLanguages);

    // The stored pair (the default pair when none is stored or it does not decode) resolved
    // against the speech language in effect: the stored setting resolved with the system's
    // preferred languages and classified, so automatic stands for the first preferred of the
    // six languages, else English. With no pair stored and an engine that offers exactly two
    // languages, a resolution that gives no pair of those two gives that pair instead, from
    // the language of the two that the resolution had (on an English desktop English into
    // Spanish rather than nothing; on a Japanese one the same rather than Japanese, which the
    // engine does not translate).
    static std::optional<ResolvedTranslationLanguagePair>
    resolveStored(const SettingsStore& settings, const SystemLanguages& systemLanguages,
                  const QList<TranslationLanguage>& translatableLanguages);
};

} // namespace pemroy
