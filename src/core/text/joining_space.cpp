#include "core/text/joining_space.h"

#include "core/text/text_measure.h"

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

// Punctuation after which the next word of a language written with spaces stands apart.
bool isSentenceOrClausePunctuation(const QString& character) {
    static const QString kMarks = QStringLiteral(".!?,;:");
    return character.size() == 1 && kMarks.contains(character.front());
}

} // namespace

bool needsJoiningSpace(const QString& before, const QString& inserted,
                       const QString& languageCode) {
    if (languageCode == QStringLiteral("ja") || languageCode == QStringLiteral("zh")) {
        return false;
    }
    const QString last = endCharacters(before).last;
    return (isWordCharacterOfSpacedScript(last) || isSentenceOrClausePunctuation(last)) &&
           isWordCharacterOfSpacedScript(endCharacters(inserted).first);
}

} // namespace pemroy::text
