#pragma once

#include <QString>

namespace pemroy {

// Whether a text holds anything a translation would change.
class TranslatableText {
public:
    TranslatableText() = delete;

    // True when a letter stands outside web addresses and e-mail addresses. White space,
    // digits, punctuation, symbols and emoji alone, or a link, read the same in every language.
    static bool hasWords(const QString& text);
};

} // namespace pemroy
