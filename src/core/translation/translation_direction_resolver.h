#pragma once

#include "core/translation/resolved_translation_language_pair.h"
#include "platform/interface/natural_language.h"

#include <QString>

namespace pemroy {

// Which way one text translates: the pair as resolved, or its swap when the text is written in
// the pair's target language.
class TranslationDirectionResolver {
public:
    TranslationDirectionResolver() = delete;

    // pair: two different languages. A text whose language cannot be told (too short, empty)
    // or is a third language keeps the pair.
    static ResolvedTranslationLanguagePair resolve(const QString& text,
                                                   const ResolvedTranslationLanguagePair& pair,
                                                   const NaturalLanguage& naturalLanguage);
};

} // namespace pemroy
