#pragma once

#include "core/vocabulary/left_out_terms.h"
#include "core/vocabulary/vocabulary_document.h"

namespace pemroy::VocabularyDocumentValidator {

// Limits of a valid document.
inline constexpr qsizetype kMaximumAppLists = 100;
inline constexpr qsizetype kMaximumRules = 1000;
inline constexpr qsizetype kMaximumTermsPerList = 100;
inline constexpr qsizetype kMaximumRuleTextLength = 64;

// The normalised copy of the document: term lists cleaned and cut, blank app names replaced
// by the bundle identifier, rule phrases and replacements trimmed. Throws
// VocabularySyncError (unsupportedSchema or invalidDocument) at the first rule broken.
VocabularyDocument validate(const VocabularyDocument& document);

// The normalised copy, and the terms its lists left out (every list's counts added up).
struct ValidatedDocument {
    VocabularyDocument document;
    LeftOutTerms leftOut;
};
ValidatedDocument validateCounting(const VocabularyDocument& document);

} // namespace pemroy::VocabularyDocumentValidator
