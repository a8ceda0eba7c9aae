#pragma once

#include "core/processing/cleanup/personal_few_shot_example.h"
#include "core/processing/cleanup/prompt_budget_plan.h"
#include "core/processing/cleanup/prompt_builder.h"

#include <optional>

namespace pemroy {

// Fits the prompts of one clean-up call into the character budget of the language by leaving
// out optional parts, least important first: the examples, the previous context, vocabulary
// terms, dictionary entries, the profile, acoustic hints. Lists lose entries from their end, so
// what is listed first survives longest.
struct PromptBudgetPlanner {
    PromptBuilder promptBuilder{};

    PromptBudgetPlan plan(const QString& transcript, const Profile& profile,
                          const QList<DictionaryEntry>& dictionary, const QStringList& vocabulary,
                          const std::optional<QString>& previousContext,
                          const QList<AcousticHint>& acousticHints,
                          const QList<PersonalFewShotExample>& personalFewShotExamples,
                          SpeechRecognitionLocale locale) const;

    // Characters both prompts of one call may have together.
    static int characterLimit(SpeechRecognitionLocale locale);
    // The response-token limit of a call: half again the transcript's estimated tokens plus a
    // margin, within 64 and 2048.
    static int maximumResponseTokens(const QString& transcript, SpeechRecognitionLocale locale);
    // Present and not blank.
    static bool hasContent(const std::optional<QString>& text);
};

} // namespace pemroy
