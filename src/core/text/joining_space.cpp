#include "core/text/joining_space.h"

#include "core/text/text_measure.h"

#include <unicode/uchar.h>
#include <unicode/uscript.h>

#include <algorithm>
#include <array>

namespace pemroy::text {
namespace {

// Scripts whose words follow one another without a space.
bool isWrittenWithoutSpaces(char32_t scalar) {
    static constexpr std::array kScripts{USCRIPT_HAN,    USCRIPT_HIRAGANA, USCRIPT_KATAKANA,
                                         USCRIPT_THAI,   USCRIPT_LAO,      USCRIPT_KHMER,
                                         USCRIPT_MYANMAR};
    UErrorCode status = U_ZERO_ERROR;
    const UScriptCode script = uscript_getScript(static_cast<UChar32>(scalar), &status);
    return U_SUCCESS(status) &&
           std::find(kScripts.begin(), kScripts.end(), script) != kScripts.end();
}

// A letter or digit of a script written with spaces.
bool isWordCharacterOfSpacedScript(const QString& character) {
    const std::optional<char32_t> scalar = firstScalar(character);
    return scalar && (isLetterCharacter(character) || isNumberCharacter(character)) &&
           !isWrittenWithoutSpaces(*scalar);
}

// A pictograph (an emoji, with its modifiers or as a flag): it stands apart from the words
// next to it as a word does.
bool isPictograph(const QString& character) {
    const std::optional<char32_t> scalar = firstScalar(character);
    return scalar &&
           (u_hasBinaryProperty(static_cast<UChar32>(*scalar), UCHAR_EXTENDED_PICTOGRAPHIC) ||
            u_hasBinaryProperty(static_cast<UChar32>(*scalar), UCHAR_REGIONAL_INDICATOR));
}

// Punctuation after which the next word of a language written with spaces stands apart.
bool isSentenceOrClausePunctuation(const QString& character) {
    static const QString kMarks = QStringLiteral(".!?,;:");
    return character.size() == 1 && kMarks.contains(character.front());
}

// A bracket or quotation mark that closes what it encloses, as the last character of `text`.
// A straight double quote closes where it follows something other than a space or a mark that
// opens (`"well"`, `("well")`); after a space or at the start it opens. Apostrophes are left
// out: the single quote and U+2019 also elide ("l'école"), where no space follows.
bool endsWithClosingMark(const QString& text, const QString& last) {
    static const QString kClosing = QStringLiteral(")]}\u201D");
    if (last.size() != 1) {
        return false;
    }
    if (kClosing.contains(last.front())) {
        return true;
    }
    if (last.front() != u'"' || text.size() < 2) {
        return false;
    }
    const QChar previous = text.at(text.size() - 2);
    const QChar::Category category = previous.category();
    return !previous.isSpace() && category != QChar::Punctuation_Open &&
           category != QChar::Punctuation_InitialQuote;
}

} // namespace

bool needsJoiningSpace(const QString& before, const QString& inserted,
                       const QString& languageCode) {
    if (languageCode == QStringLiteral("ja") || languageCode == QStringLiteral("zh")) {
        return false;
    }
    const QString last = endCharacters(before).last;
    return (isWordCharacterOfSpacedScript(last) || isPictograph(last) ||
            isSentenceOrClausePunctuation(last) || endsWithClosingMark(before, last)) &&
           isWordCharacterOfSpacedScript(endCharacters(inserted).first);
}

} // namespace pemroy::text
