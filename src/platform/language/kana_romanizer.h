#pragma once

#include <QString>
#include <QStringView>

#include <optional>

namespace pemroy {

// Hepburn romanisation of kana, the Latin reading our tokenizer gives Japanese words
// (ジェイソン -> "jeison", トーキョー -> "tōkyō"). A long-vowel mark lengthens the vowel before it
// with a macron; a small tsu doubles the next consonant.
class KanaRomanizer {
public:
    KanaRomanizer() = delete;

    // True when every character is hiragana, katakana (full or half width), the long-vowel
    // mark or an iteration mark, and there is at least one.
    static bool isKana(QStringView text);
    // The romanised text, or none when the text is empty or holds anything but kana.
    static std::optional<QString> romanized(QStringView kana);
};

} // namespace pemroy
