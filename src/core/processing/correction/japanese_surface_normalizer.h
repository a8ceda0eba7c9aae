#pragma once

#include "core/localization/speech_recognition_locale.h"

#include <QList>
#include <QString>

namespace pemroy {

// Written Japanese has no word spaces, but the recogniser and the language model put some in
// ("今日 は React の話"). For Japanese dictation this drops every run of plain spaces that
// touches a Japanese character or "。"; runs with a tab or a line break, spaces at either end
// of the text and spaces between two non-Japanese characters stay. Other languages are never
// touched.
class JapaneseSurfaceNormalizer {
public:
    JapaneseSurfaceNormalizer() = delete;

    static QString normalize(const QString& text, SpeechRecognitionLocale locale);

    // The same normalisation, remembering where each kept UTF-16 unit came from, so that
    // positions counted in the input can be found in the output.
    struct Tracked {
        QString text;
        // For every UTF-16 unit of `text`, its offset in the input.
        QList<qsizetype> sourceOffsets;
    };
    static Tracked normalizeTracked(const QString& text, SpeechRecognitionLocale locale);

    // Kana, a katakana phonetic extension or a CJK ideograph.
    static bool isJapaneseScalar(char32_t scalar);
    // A character counts as Japanese when one of its scalars does.
    static bool isJapaneseCharacter(QStringView character);
};

} // namespace pemroy
