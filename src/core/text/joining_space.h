#pragma once

#include <QString>

namespace pemroy::text {

// Whether text inserted right after `before` needs a space first to stay a word of its own:
// it begins with a letter or digit, and `before` ends in a letter, a digit, an emoji, a mark
// that ends a sentence or a clause (. ! ? , ; :) or one that closes a bracket or a quotation
// (`(well)`, `"well"`), in a language written with spaces between words. Never for Japanese or
// Chinese (`languageCode` "ja" or "zh"), and never where either of the two characters belongs
// to a script written without spaces (Han, kana, Thai, ...), whatever the language. An empty
// `languageCode` leaves the decision to the characters. Asked with the inserted text as
// `before` and the text after the caret as `inserted`, it says whether the inserted text needs
// a space at its end.
bool needsJoiningSpace(const QString& before, const QString& inserted, const QString& languageCode);

} // namespace pemroy::text
