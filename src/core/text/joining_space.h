#pragma once

#include <QString>

namespace pemroy::text {

// Whether text inserted right after `before` needs a space first to stay a word of its own:
// it begins with a letter or digit, and `before` ends in a letter, a digit or a mark that ends a
// sentence or a clause (. ! ? , ; :), in a language written with spaces between words. Never for
// Japanese or Chinese (`languageCode` "ja" or "zh"), and never where either of the two characters
// belongs to a script written without spaces (Han, kana, Thai, ...), whatever the language. An
// empty `languageCode` leaves the decision to the characters.
bool needsJoiningSpace(const QString& before, const QString& inserted, const QString& languageCode);

} // namespace pemroy::text
