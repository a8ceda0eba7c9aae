#pragma once

#include "core/models/translation_language.h"

#include <QList>

#include <exception>

namespace pemroy {

// The text is not in a language the translation can start from: in neither language of the
// pair, or, for a direction the user chose, not in its source language.
class TextLanguageError : public std::exception {
public:
    // expected: the one or two languages the text is in none of.
    explicit TextLanguageError(QList<TranslationLanguage> expected)
        : expected_(std::move(expected)) {}

    const QList<TranslationLanguage>& expectedLanguages() const { return expected_; }
    const char* what() const noexcept override {
        return "the text is not in a language of the translation";
    }

private:
    QList<TranslationLanguage> expected_;
};

} // namespace pemroy
