#pragma once

#include "core/processing/cleanup/acoustic_hint.h"
#include "core/processing/cleanup/dictionary_entry.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace pemroy {

// The two prompts of one clean-up call after fitting them into the language's budget, and what
// they still contain.
struct PromptBudgetPlan {
    QString systemPrompt{};
    QString userPrompt{};
    // A prefix of the hints offered.
    QList<AcousticHint> includedAcousticHints{};
    // The profile's (non-blank) prompt is in the system prompt.
    bool includedProfile = false;
    // A prefix of the terms offered; the output guard tolerates exactly these.
    QStringList includedVocabulary{};
    // A prefix of the entries offered.
    QList<DictionaryEntry> includedDictionary{};
    bool includedPreviousContext = false;
    // The fixed examples of the instructions (and the user's own examples).
    bool includedFewShot = false;
    // Characters of both prompts together.
    int combinedCharacterCount = 0;
    int characterLimit = 0;
    int maximumResponseTokens = 0;
    // Even the contract and the transcript alone exceed the limit.
    bool mandatoryContentExceedsBudget = false;

    bool operator==(const PromptBudgetPlan&) const = default;
};

} // namespace pemroy
