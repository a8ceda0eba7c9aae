#pragma once

#include "core/localization/speech_recognition_locale.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// The vocabulary block of the clean-up instructions.
class VocabularyPromptFormatter {
public:
    // The language's header line, then the terms in order joined by ", "; none without terms.
    static std::optional<QString> llmVocabularyBlock(const QStringList& terms,
                                                     SpeechRecognitionLocale locale);
};

} // namespace pemroy
