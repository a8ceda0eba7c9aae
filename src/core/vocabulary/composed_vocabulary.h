#pragma once

#include "core/text/canonical_text.h"

#include <QStringList>

namespace pemroy {

// The vocabulary of one recording.
struct ComposedVocabulary {
    // At most 100 terms for the speech recogniser, the application's terms first.
    QStringList sttPromptVocabulary;
    // Every term for the language model, without repeats.
    QStringList llmVocabulary;

    bool operator==(const ComposedVocabulary& other) const {
        return canonicallyEqualTexts(sttPromptVocabulary, other.sttPromptVocabulary) &&
               canonicallyEqualTexts(llmVocabulary, other.llmVocabulary);
    }
};

} // namespace pemroy
