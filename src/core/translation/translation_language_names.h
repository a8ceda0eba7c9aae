#pragma once

#include "core/localization/speech_recognition_locale.h"
#include "core/models/translation_language.h"
#include "platform/support/locale.h"

#include <QString>
#include <QStringView>

#include <optional>

namespace pemroy {

class Localizer;

// The language's own name, the same in every display language ("日本語", "English", ...): for
// pickers and headers, where each language is found by the name its speakers know.
QString nativeName(TranslationLanguage language);

// The language's name in the display language ("英語" in Japanese, "inglés" in Spanish): for
// sentences, where another language's own name would read as a word of that language.
QString displayName(TranslationLanguage language, const Localizer& localizer);

// The form in which a language reaches the translation engine: its raw value as a BCP-47
// language identifier ("zh-Hans" is Chinese in the simplified script).
QString localeLanguage(TranslationLanguage language);

// The language of a code as a language recogniser reports it, compared whole after lower-casing:
// "zh", "zh-cn", "zh-sg", "zh-hans" are simplified Chinese, "zh-tw", "zh-hk", "zh-mo",
// "zh-hant" traditional; other regions or scripts ("en-us", "es-419") give none.
std::optional<TranslationLanguage> translationLanguageFromLanguageCode(QStringView code);

// The translation language of a dictated language; none for the automatic choice.
std::optional<TranslationLanguage> translationLanguage(SpeechRecognitionLocale locale);

// The language of a locale, told apart as the dictated languages are (matchingSpeechLocale):
// by its language code, Chinese by script Hant or by region TW, HK or MO (zh-Hans-TW is
// traditional).
std::optional<TranslationLanguage> translationLanguageFromLocale(const Locale& locale);

} // namespace pemroy
