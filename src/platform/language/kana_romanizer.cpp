/*
 * Turns kana into Latin letters by bringing the input to full-width katakana, then walking it left
 * to right with one table lookup per letter. Both public methods share this folding and the same
 * all-or-nothing check, so text that isKana accepts is text that romanized can spell. The walk
 * looks one character ahead for small kana that merge into a syllable, and carries two things
 * forward: a pending doubling and the last syllable written. Nothing outlives a call.
 */
#include "platform/language/kana_romanizer.h"

#include <algorithm>
#include <array>

namespace pemroy {
namespace {

constexpr char16_t kFirstKatakana = u'ァ'; // U+30A1
constexpr char16_t kLastKatakana = u'ヺ';  // U+30FA
constexpr char16_t kSmallTsu = u'ッ';
constexpr char16_t kLongVowel = u'ー';
constexpr char16_t kIteration = u'ヽ';
constexpr char16_t kVoicedIteration = u'ヾ';

// Romaji of every katakana from ァ to ヺ, in code point order.
constexpr std::array<const char*, kLastKatakana - kFirstKatakana + 1> kSyllables = {
    "a",  "a",  "i",   "i",  "u",   "u",   "e",  "e",  "o",  "o",        // ァ..オ
    "ka", "ga", "ki",  "gi", "ku",  "gu",  "ke", "ge", "ko", "go",       // カ..ゴ
    "sa", "za", "shi", "ji", "su",  "zu",  "se", "ze", "so", "zo",       // サ..ゾ
    "ta", "da", "chi", "ji", "tsu", "tsu", "zu", "te", "de", "to", "do", // タ..ド
    "na", "ni", "nu",  "ne", "no",                                       // ナ..ノ
    "ha", "ba", "pa",  "hi", "bi",  "pi",  "fu", "bu", "pu", "he", "be",
    "pe", "ho", "bo",  "po",                                 // ハ..ポ
    "ma", "mi", "mu",  "me", "mo",                           // マ..モ
    "ya", "ya", "yu",  "yu", "yo",  "yo",                    // ャ..ヨ
    "ra", "ri", "ru",  "re", "ro",                           // ラ..ロ
    "wa", "wa", "i",   "e",  "o",   "n",   "vu", "ka", "ke", // ヮ..ヶ
    "va", "vi", "ve",  "vo",                                 // ヷ..ヺ
};

bool isSmallY(char16_t c) {
    return c == u'ャ' || c == u'ュ' || c == u'ョ';
}
bool isSmallVowel(char16_t c) {
    return c == u'ァ' || c == u'ィ' || c == u'ゥ' || c == u'ェ' || c == u'ォ';
}
bool isVowel(QChar c) {
    return c == u'a' || c == u'i' || c == u'u' || c == u'e' || c == u'o';
}

// Empty for characters outside the table, which include the long-vowel and iteration marks; the
// range check also keeps the index within bounds.
QString syllableOf(char16_t c) {
    if (c < kFirstKatakana || c > kLastKatakana) {
        return {};
    }
    return QString::fromLatin1(kSyllables[c - kFirstKatakana]);
}

// Half-width forms and separate voicing marks need folding first.
bool needsFolding(QStringView text) {
    return std::any_of(text.begin(), text.end(), [](QChar c) {
        return (c.unicode() >= 0xFF00 && c.unicode() <= 0xFFEF) || c == u'\u3099' || c == u'\u309A';
    });
}

// Hiragana and half-width katakana become full-width katakana, so one table serves all.
QString katakanaOf(QStringView text) {
    // NFKC also joins a letter and its voicing mark into one character (ｶﾞ becomes ガ), which the
    // lookup by single code point relies on. The result can therefore be shorter than the input.
    QString result = needsFolding(text) ? text.toString().normalized(QString::NormalizationForm_KC)
                                        : text.toString();
    for (QChar& c : result) {
        const char16_t u = c.unicode();
        // Hiragana lie 0x60 below their katakana: ぁ U+3041 becomes ァ U+30A1, and ゝ U+309D becomes
        // ヽ U+30FD.
        if ((u >= u'ぁ' && u <= u'ゖ') || u == u'ゝ' || u == u'ゞ') {
            c = QChar(static_cast<char16_t>(u + 0x60));
        }
    }
    return result;
}

// The three marks lie past ヺ, so they are named one by one; the middle dot U+30FB between them and
// the letters is refused.
bool isKatakanaLetter(char16_t c) {
    return (c >= kFirstKatakana && c <= kLastKatakana) || c == kLongVowel || c == kIteration ||
           c == kVoicedIteration;
}

// キ + ャ -> "kya", シ + ャ -> "sha", ジ + ョ -> "jo".
QString withSmallY(const QString& base, char16_t small) {
    const QString vowel = syllableOf(small).right(1);
    // The base must end in its vowel, which is dropped here: "ki" leaves "k", "shi" leaves "sh".
    const QString stem = base.chopped(1);
    if (stem.endsWith(QLatin1String("sh")) || stem.endsWith(QLatin1String("ch")) ||
        stem.endsWith(QLatin1String("j"))) {
        return stem + vowel;
    }
    return stem + QLatin1Char('y') + vowel;
}

// ジ + ェ -> "je", テ + ィ -> "ti", フ + ァ -> "fa", ウ + ィ -> "wi", イ + ェ -> "ye".
QString withSmallVowel(const QString& base, char16_t kana, char16_t small) {
    const QString vowel = syllableOf(small);
    if (kana == u'ウ') {
        return QLatin1Char('w') + vowel;
    }
    if (kana == u'イ') {
        return QLatin1Char('y') + vowel;
    }
    return base.chopped(1) + vowel;
}

// Expects one of the five plain vowels; whatever is not a, i, u or e comes out as ō.
QChar withMacron(QChar vowel) {
    switch (vowel.unicode()) {
    case u'a':
        return QChar(u'ā');
    case u'i':
        return QChar(u'ī');
    case u'u':
        return QChar(u'ū');
    case u'e':
        return QChar(u'ē');
    default:
        return QChar(u'ō');
    }
}

QString doubledConsonant(const QString& syllable) {
    // The empty check comes first because front() needs a character, and an iteration mark with
    // nothing before it yields an empty syllable.
    if (syllable.isEmpty() || isVowel(syllable.front()) || syllable.front() == u'n') {
        return syllable;
    }
    // ッチ gives "tchi", not "cchi"; other consonants repeat their first letter, as in ッシ, "sshi".
    if (syllable.startsWith(QLatin1String("ch"))) {
        return QLatin1Char('t') + syllable;
    }
    return syllable.front() + syllable;
}

bool isAllKatakana(const QString& katakana) {
    return !katakana.isEmpty() && std::all_of(katakana.begin(), katakana.end(), [](QChar c) {
        return isKatakanaLetter(c.unicode());
    });
}

} // namespace

bool KanaRomanizer::isKana(QStringView text) {
    return isAllKatakana(katakanaOf(text));
}

std::optional<QString> KanaRomanizer::romanized(QStringView kana) {
    const QString katakana = katakanaOf(kana);
    if (!isAllKatakana(katakana)) {
        return std::nullopt;
    }
    QString result;
    QString lastSyllable;
    bool doubleNext = false;
    for (qsizetype i = 0; i < katakana.size(); ++i) {
        const char16_t c = katakana[i].unicode();
        if (c == kSmallTsu) {
            // Only noted here and applied to the next syllable, so a small tsu at the end of the
            // text adds nothing.
            doubleNext = true;
            continue;
        }
        if (c == kLongVowel) {
            // A vowel that already has its macron is not in isVowel, so a second mark in a row
            // changes nothing, nor does one at the start or after ン.
            if (!result.isEmpty() && isVowel(result.back())) {
                result.back() = withMacron(result.back());
            }
            continue;
        }
        QString syllable;
        if (c == kIteration || c == kVoicedIteration) {
            syllable = lastSyllable;
        } else {
            syllable = syllableOf(c);
            // Zero stands for the end of the text and matches no small kana.
            const char16_t next = i + 1 < katakana.size() ? katakana[i + 1].unicode() : 0;
            const bool isSmall = isSmallY(c) || isSmallVowel(c);
            // The length test keeps a bare "i" from losing its only letter: イャ stays "iya", while
            // キャ becomes "kya".
            if (!isSmall && isSmallY(next) && syllable.size() > 1 && syllable.endsWith(u'i')) {
                syllable = withSmallY(syllable, next);
                ++i;
            } else if (!isSmall && isSmallVowel(next) &&
                       (syllable.size() > 1 || c == u'ウ' || c == u'イ')) {
                // ン is kept out by its one-letter syllable, as cutting that would erase the "n"; ウ
                // and イ are let in because they get their own consonant.
                syllable = withSmallVowel(syllable, c, next);
                ++i;
            }
        }
        if (doubleNext) {
            syllable = doubledConsonant(syllable);
            doubleNext = false;
        }
        result += syllable;
        lastSyllable = syllable;
    }
    return result;
}

} // namespace pemroy
