#pragma once

#include "core/translation/resolved_translation_language_pair.h"
#include "core/translation/text_translating.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pemroy {

// Translates a text within its language pair. When the engine finds that the text reads as
// the target language rather than the source, a direction guessed from the text is tried the
// other way round (a few words are easily taken for the other language); when that fails too,
// or the user chose the direction, the text is in no language of the translation.
class PairTranslator {
public:
    PairTranslator() = delete;

    struct Result {
        QString translation;
        // The direction the translation was made in.
        ResolvedTranslationLanguagePair direction;
    };

    // Throws TextLanguageError, or what the translator throws.
    static QCoro::Task<Result> translate(TextTranslating& translator, QString text,
                                         ResolvedTranslationLanguagePair direction,
                                         bool directionGuessed);
};

} // namespace pemroy
