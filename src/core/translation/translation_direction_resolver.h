#pragma once

#include "core/translation/resolved_translation_language_pair.h"
#include "platform/interface/natural_language.h"

#include <QString>

#include <optional>

namespace pemroy {

// Which way one text translates: the pair as resolved, or its swap when the text is written in
// the pair's target language.
class TranslationDirectionResolver {
public:
    TranslationDirectionResolver() = delete;

    // pair: two different languages. Whichever of the two the recogniser ranks higher is the
    // source, also when it is unsure (a few words). A text with nothing to tell a language by
    // keeps the pair; none when the recogniser is sure the text is in another language.
    static std::optional<ResolvedTranslationLanguagePair>
    resolve(const QString& text, const ResolvedTranslationLanguagePair& pair,
            const NaturalLanguage& naturalLanguage);
};

} // namespace pemroy
