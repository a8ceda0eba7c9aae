#pragma once

#include "platform/interface/natural_language.h"

#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// The language a text is written in, by CLD2's statistical recogniser. Deterministic and safe
// from any thread.
class Cld2LanguageRecognizer {
public:
    Cld2LanguageRecognizer() = delete;

    // The BCP-47 language identifier of the text's main language ("en", "ja", "zh" for
    // simplified and "zh-Hant" for traditional Chinese); none when the recogniser cannot tell
    // reliably (too short, too mixed, not words). hintLanguages (BCP-47 identifiers) are the
    // languages the caller expects; they weigh in when the text leaves it open.
    static std::optional<QString> dominantLanguage(const QString& text,
                                                   const QStringList& hintLanguages);

    // Up to three languages of the text, most of it first: the recogniser's reliable answer, or
    // else its best effort, which also answers for a few words.
    static LanguageRanking languageRanking(const QString& text, const QStringList& hintLanguages);
};

} // namespace pemroy
