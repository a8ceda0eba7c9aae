#pragma once

#include "core/models/translation_language.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace pemroy {

// Translation of one text from one language into another.
class TextTranslating {
public:
    virtual ~TextTranslating() = default;

    // The whole text translated. Throws what the translator reports (TranslationServiceError,
    // TranslationEngineError).
    virtual QCoro::Task<QString> translate(QString text, TranslationLanguage source,
                                           TranslationLanguage target) = 0;
};

} // namespace pemroy
