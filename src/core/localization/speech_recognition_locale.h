#pragma once

#include "core/models/raw_value_table.h"

#include <QList>

namespace pemroy {

// The language that is dictated, stored under "sttLocale"; "system" is the automatic choice.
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

} // namespace pemroy
