/*
 * A plain value that is compared field by field and reversed by building a new pair, which leaves
 * the original as it was.
 */
#pragma once

#include "core/models/translation_language.h"

namespace pemroy {

// One concrete translation direction; never stored.
struct ResolvedTranslationLanguagePair {
    TranslationLanguage source = TranslationLanguage::japanese;
    TranslationLanguage target = TranslationLanguage::english;

    ResolvedTranslationLanguagePair swapped() const { return {target, source}; }
    bool operator==(const ResolvedTranslationLanguagePair&) const = default;
};

} // namespace pemroy
