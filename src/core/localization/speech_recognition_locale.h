#pragma once

#include "core/coding/raw_value_table.h"
#include "core/localization/display_language.h"
#include "platform/support/locale.h"
#include "platform/support/user_defaults.h"

#include <QList>
#include <QStringList>

#include <optional>

namespace pemroy {

// The language that is dictated, stored under "sttLocale"; "system" is the automatic choice.
// The raw value of every other case is also its locale identifier.
enum class SpeechRecognitionLocale {
    automatic,
    japanese,
    english,
    simplifiedChinese,
    traditionalChinese,
    korean,
    spanish,
};

inline constexpr RawValueTable<SpeechRecognitionLocale, 7> kSpeechRecognitionLocaleRawValues{{
    {SpeechRecognitionLocale::automatic, "system"},
    {SpeechRecognitionLocale::japanese, "ja-JP"},
    {SpeechRecognitionLocale::english, "en-US"},
    {SpeechRecognitionLocale::simplifiedChinese, "zh-CN"},
    {SpeechRecognitionLocale::traditionalChinese, "zh-TW"},
    {SpeechRecognitionLocale::korean, "ko-KR"},
    {SpeechRecognitionLocale::spanish, "es-ES"},
}};

inline QString toRaw(SpeechRecognitionLocale value) {
    return rawValueIn(kSpeechRecognitionLocaleRawValues, value);
}
inline std::optional<SpeechRecognitionLocale> speechRecognitionLocaleFromRaw(QStringView raw) {
    return valueForRawIn(kSpeechRecognitionLocaleRawValues, raw);
}
// All cases in declaration order.
QList<SpeechRecognitionLocale> allSpeechRecognitionLocales();

// The name of a case as the program shows it: each language by its own name, the same in every
// display language; the automatic choice in the display language `shownIn`.
QString speechRecognitionLocaleLabel(SpeechRecognitionLocale value, DisplayLanguage shownIn,
                                     const Localizer& localizer);

// The concrete locale to recognise in. preferredLanguages: the system's preferred languages,
// most preferred first; supportedLocales: what the recogniser offers, or empty when only the
// language matters.
Locale resolvedLocale(SpeechRecognitionLocale value, const QStringList& preferredLanguages,
                      const QList<Locale>& supportedLocales);
// Which of the six languages a locale belongs to; never automatic.
std::optional<SpeechRecognitionLocale> matchingSpeechLocale(const Locale& locale);
std::optional<Locale> closestSupportedLocale(const Locale& target,
                                             const QList<Locale>& supportedLocales);
Locale resolveAutomaticLocale(const QStringList& preferredLanguages,
                              const QList<Locale>& supportedLocales);

// Whether a recogniser offering `supportedLocales` can listen to the setting's language on
// this system (the automatic setting resolved against the preferred languages first): true
// when one of the supported locales is of that language.
bool isRecognisable(SpeechRecognitionLocale value, const QStringList& preferredLanguages,
                    const QList<Locale>& supportedLocales);

// The speech language stored under "sttLocale"; absent or unknown values give automatic.
SpeechRecognitionLocale storedSpeechRecognitionLocale(const UserDefaults& defaults);
// The language a setting stands for on this system: the setting resolved against the
// system's preferred languages and classified; automatic when it matches none of the six.
SpeechRecognitionLocale speechLanguageInEffect(SpeechRecognitionLocale setting,
                                               const QStringList& preferredLanguages);

} // namespace pemroy
