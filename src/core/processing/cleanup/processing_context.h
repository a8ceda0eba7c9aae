#pragma once

#include "core/processing/cleanup/acoustic_hint.h"
#include "core/processing/cleanup/app_context.h"
#include "core/processing/cleanup/dictionary_entry.h"
#include "core/processing/cleanup/guard_allowed_replacement.h"
#include "core/processing/cleanup/personal_few_shot_example.h"
#include "core/processing/cleanup/profile.h"
#include "platform/support/locale.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace pemroy {

// Everything transcript processing needs for one dictation.
struct ProcessingContext {
    // The target application.
    std::optional<AppContext> frontmostApp{};
    // The profile that matched the target application.
    Profile selectedProfile{};
    QList<DictionaryEntry> userDictionary{};
    // Vocabulary terms for the language model.
    QStringList vocabulary{};
    // The speech-recognition language.
    Locale locale{};
    // Text before the caret in the focused field.
    std::optional<QString> previousContext{};
    QList<AcousticHint> acousticHints{};
    QList<GuardAllowedReplacement> allowedGuardReplacements{};
    QList<PersonalFewShotExample> personalFewShotExamples{};
    // The dictionary's replacements were applied to the transcript before the language model
    // sees it.
    bool dictionaryAppliedDeterministically = false;

    bool operator==(const ProcessingContext& other) const;
};

} // namespace pemroy
