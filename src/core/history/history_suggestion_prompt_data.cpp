/*
 * Cleans text for the prompt one Unicode scalar at a time, then trims it and cuts it to length.
 */
#include "core/history/history_suggestion_prompt_data.h"

#include "core/text/text_measure.h"

#include <unicode/uchar.h>

namespace pemroy {
namespace {

// A line break is a control character, so "a<b" followed by one becomes "a＜b" and a space.
char32_t cleaned(char32_t scalar) {
    switch (u_charType(static_cast<UChar32>(scalar))) {
    case U_LINE_SEPARATOR:
    case U_PARAGRAPH_SEPARATOR:
    case U_CONTROL_CHAR:
    case U_FORMAT_CHAR:
        return U' ';
    default:
        break;
    }
    switch (scalar) {
    case U'&':
        return U'\uFF06';
    case U'<':
        return U'\uFF1C';
    case U'>':
        return U'\uFF1E';
    default:
        return scalar;
    }
}

} // namespace

QString HistorySuggestionPromptData::sanitize(const QString& text, int maximumCharacters) {
    QString mapped;
    mapped.reserve(text.size());
    text::forEachScalar(text, [&](char32_t scalar) {
        const char32_t replacement = cleaned(scalar);
        mapped.append(QString::fromUcs4(&replacement, 1));
        return true;
    });
    // Trimming comes after the mapping, so that control characters at the edges, by now spaces, go
    // too and do not count towards the limit.
    return text::leftCharacters(text::trimmedWhitespaceAndNewlines(mapped), maximumCharacters);
}

} // namespace pemroy
