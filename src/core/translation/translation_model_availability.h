#pragma once

#include "core/models/translation_language.h"
#include "platform/interface/translation_engine.h"

#include <QList>

namespace pemroy {

// Which translation languages the engine offers, and the state of one direction's model. Asks
// the engine afresh every time; neither question starts the engine.
class TranslationModelAvailability {
public:
    explicit TranslationModelAvailability(TranslationEngine& engine) : engine_(engine) {}

    // In declaration order; a language counts when the engine lists its language code with the
    // same script (none for all but Chinese; a region does not matter).
    QList<TranslationLanguage> supportedLanguages() const;
    TranslationPairStatus status(TranslationLanguage source, TranslationLanguage target) const;

private:
    TranslationEngine& engine_;
};

} // namespace pemroy
