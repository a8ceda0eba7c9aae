/*
 * Fits the system and user prompt of one clean-up call into a character limit by building them,
 * counting them and retrying with less. plan() keeps one Step that only shrinks and passes it to
 * Planning::attempt, which gives a plan when the prompts fit. The last attempt is marked final, so
 * a plan comes back even when the limit is exceeded. The response-token budget depends on
 * transcript and locale alone and plays no part in the fitting.
 */
#include "core/processing/cleanup/prompt_budget_planner.h"

#include "core/text/text_measure.h"

#include <algorithm>
#include <cmath>

namespace pemroy {
namespace {

using Tag = PromptBuilder::OptionalDataTag;

constexpr int kMinimumResponseTokens = 64;
constexpr int kMaximumResponseTokens = 2048;

// Scripts that write a word in one or two characters get a smaller budget and fewer characters
// per token than the Latin ones.
bool isCompactScript(SpeechRecognitionLocale locale) {
    // There is no default label, so a compiler that warns about unhandled enumerators can point
    // out a new locale. Automatic detection counts with the Latin group and gets the larger
    // budget.
    switch (locale) {
    case SpeechRecognitionLocale::japanese:
    case SpeechRecognitionLocale::simplifiedChinese:
    case SpeechRecognitionLocale::traditionalChinese:
    case SpeechRecognitionLocale::korean:
        return true;
    case SpeechRecognitionLocale::automatic:
    case SpeechRecognitionLocale::english:
    case SpeechRecognitionLocale::spanish:
        break;
    }
    return false;
}

// A smaller value means more estimated tokens for the same length: 30 characters give 20 tokens at
// 1.5, but 8 (7.5 rounded up) at 4.0.
double charactersPerToken(SpeechRecognitionLocale locale) {
    return isCompactScript(locale) ? 1.5 : 4.0;
}

// What one step of the plan puts into the prompts.
struct Step {
    bool includeProfile = false;
    bool includeFewShot = false;
    // Has to agree with the data the step puts into the user prompt, so plan() adds and removes a
    // tag together with its data.
    QSet<Tag> tags{};
    bool includeContext = false;
    bool includeExamples = false;
    QStringList vocabulary{};
    QList<DictionaryEntry> dictionary{};
    QList<AcousticHint> hints{};
};

// Counting grapheme clusters of whole prompts is the planner's main cost. Consecutive steps
// often leave one prompt unchanged, so the last count is kept; and every user prompt ends with
// the same transcript block after a line feed (a boundary no cluster crosses), so that block is
// counted once per plan.
class PromptCounter {
public:
    // The count reads the member, not the moved-from parameter, which works because fixedEnding_
    // is declared first and so initialised first. With no ending given, prompts are counted whole.
    explicit PromptCounter(QString fixedEnding = {})
        : fixedEnding_(std::move(fixedEnding)),
          fixedEndingCount_(text::characterCount(fixedEnding_)) {}

    int count(const QString& prompt) {
        if (prompt != last_) {
            last_ = prompt;
            count_ = measure(prompt);
        }
        return count_;
    }

private:
    int measure(const QString& prompt) const {
        if (fixedEnding_.isEmpty() || !prompt.endsWith(fixedEnding_)) {
            return text::characterCount(prompt);
        }
        const QString before = prompt.left(prompt.size() - fixedEnding_.size());
        if (before.isEmpty()) {
            return fixedEndingCount_;
        }
        // Without the line feed a cluster could span the joint, and the two counts would not add
        // up: "e" and a combining accent are two when counted apart but one together.
        if (!before.endsWith(QLatin1Char('\n'))) {
            return text::characterCount(prompt);
        }
        return text::characterCount(before) + fixedEndingCount_;
    }

    QString fixedEnding_;
    int fixedEndingCount_ = 0;
    QString last_;
    int count_ = 0;
};

class Planning {
public:
    // The arguments are kept as references, so they must outlive this object. The user prompt
    // built here without context, hints or examples is the fixed ending that userCounter_ counts
    // only once.
    Planning(const PromptBudgetPlanner& planner, const QString& transcript, const Profile& profile,
             const std::optional<QString>& previousContext,
             const QList<PersonalFewShotExample>& examples, SpeechRecognitionLocale locale)
        : planner_(planner), transcript_(transcript), profile_(profile),
          previousContext_(previousContext), examples_(examples), locale_(locale),
          limit_(PromptBudgetPlanner::characterLimit(locale)),
          responseTokens_(PromptBudgetPlanner::maximumResponseTokens(transcript, locale)),
          userCounter_(PromptBuilder::buildUserPrompt(transcript, std::nullopt, {}, {})) {}

    // The plan of the step when it fits, or when `final` says it ends the plan regardless.
    std::optional<PromptBudgetPlan> attempt(const Step& step, bool final = false) {
        PromptBudgetPlan plan;
        plan.systemPrompt = planner_.promptBuilder.buildSystemPrompt(
            profile_, step.dictionary, step.vocabulary, locale_, step.includeProfile,
            step.includeFewShot, step.tags);
        plan.userPrompt = PromptBuilder::buildUserPrompt(
            transcript_, step.includeContext ? previousContext_ : std::nullopt, step.hints,
            step.includeExamples ? examples_ : QList<PersonalFewShotExample>());
        // Each prompt has its own counter, as a shared one would lose its last prompt at every
        // call. While vocabulary or dictionary entries are dropped, the user prompt stays the same
        // and its count is reused.
        plan.combinedCharacterCount =
            systemCounter_.count(plan.systemPrompt) + userCounter_.count(plan.userPrompt);
        const bool fits = plan.combinedCharacterCount <= limit_;
        if (!fits && !final) {
            return std::nullopt;
        }
        plan.includedAcousticHints = step.hints;
        // A blank profile prompt is reported as not included even when the step asked for it.
        plan.includedProfile =
            step.includeProfile && !text::trimmedWhitespaceAndNewlines(profile_.prompt).isEmpty();
        plan.includedVocabulary = step.vocabulary;
        plan.includedDictionary = step.dictionary;
        plan.includedPreviousContext = step.includeContext;
        plan.includedFewShot = step.includeFewShot;
        plan.characterLimit = limit_;
        plan.maximumResponseTokens = responseTokens_;
        // Can be true only on the final attempt, since any other that does not fit has returned
        // above.
        plan.mandatoryContentExceedsBudget = !fits;
        return plan;
    }

private:
    const PromptBudgetPlanner& planner_;
    const QString& transcript_;
    const Profile& profile_;
    const std::optional<QString>& previousContext_;
    const QList<PersonalFewShotExample>& examples_;
    SpeechRecognitionLocale locale_;
    int limit_;
    int responseTokens_;
    PromptCounter systemCounter_;
    PromptCounter userCounter_;
};

} // namespace

PromptBudgetPlan PromptBudgetPlanner::plan(const QString& transcript, const Profile& profile,
                                           const QList<DictionaryEntry>& dictionary,
                                           const QStringList& vocabulary,
                                           const std::optional<QString>& previousContext,
                                           const QList<AcousticHint>& acousticHints,
                                           const QList<PersonalFewShotExample>& examples,
                                           SpeechRecognitionLocale locale) const {
    // A context of nothing but whitespace is treated as absent: it gets no tag and is never
    // reported as included.
    const bool contextUsable = hasContent(previousContext);
    Planning planning(*this, transcript, profile, previousContext, examples, locale);

    // 1: everything offered.
    Step step;
    // This one step is carried through all the stages below, so whatever a stage drops stays out
    // of the later ones.
    step.includeProfile = true;
    step.includeFewShot = true;
    if (!acousticHints.isEmpty()) {
        step.tags.insert(Tag::acousticHints);
    }
    if (contextUsable) {
        step.tags.insert(Tag::context);
        step.includeContext = true;
    }
    if (!examples.isEmpty()) {
        step.tags.insert(Tag::examples);
        step.includeExamples = true;
    }
    step.vocabulary = vocabulary;
    step.dictionary = dictionary;
    step.hints = acousticHints;
    if (auto plan = planning.attempt(step)) {
        return *plan;
    }

    // 2: without the fixed and the personal examples.
    step.includeFewShot = false;
    step.includeExamples = false;
    step.tags.remove(Tag::examples);
    if (auto plan = planning.attempt(step)) {
        return *plan;
    }

    // 3: without the previous context.
    step.includeContext = false;
    step.tags.remove(Tag::context);
    if (auto plan = planning.attempt(step)) {
        return *plan;
    }

    // 4: vocabulary terms from the end.
    while (!step.vocabulary.isEmpty()) {
        // Removal comes before the attempt because the full list was already tried in the stage
        // above. Three terms lead to attempts with two, one and none.
        step.vocabulary.removeLast();
        if (auto plan = planning.attempt(step)) {
            return *plan;
        }
    }

    // 5: dictionary entries from the end.
    while (!step.dictionary.isEmpty()) {
        step.dictionary.removeLast();
        if (auto plan = planning.attempt(step)) {
            return *plan;
        }
    }

    // 6: without the profile.
    step.includeProfile = false;
    if (auto plan = planning.attempt(step)) {
        return *plan;
    }

    // 7: acoustic hints from the end.
    while (!step.hints.isEmpty()) {
        step.hints.removeLast();
        // The tag goes with the last hint, so the system prompt is not built for hints that the
        // user prompt no longer holds.
        if (step.hints.isEmpty()) {
            step.tags.remove(Tag::acousticHints);
        }
        if (auto plan = planning.attempt(step)) {
            return *plan;
        }
    }

    // 8: the contract and the transcript alone, whether they fit or not.
    step.tags.clear();
    // Dereferencing needs no check: with `final` set, attempt() returns a plan in every case.
    return *planning.attempt(step, true);
}

int PromptBudgetPlanner::characterLimit(SpeechRecognitionLocale locale) {
    return isCompactScript(locale) ? 3200 : 7000;
}

// Allows one and a half times the estimated tokens of the transcript, plus 64. 100 English
// characters give 25 tokens, then 38 + 64 = 102; 100 Japanese ones give 67, then 101 + 64 = 165.
// An empty transcript gives exactly the minimum, and English text reaches the maximum from 5289
// characters on.
int PromptBudgetPlanner::maximumResponseTokens(const QString& transcript,
                                               SpeechRecognitionLocale locale) {
    const double estimatedTokens =
        std::ceil(text::characterCount(transcript) / charactersPerToken(locale));
    const int limit = static_cast<int>(std::ceil(1.5 * estimatedTokens)) + 64;
    return std::clamp(limit, kMinimumResponseTokens, kMaximumResponseTokens);
}

bool PromptBudgetPlanner::hasContent(const std::optional<QString>& text) {
    return text && !text::trimmedWhitespaceAndNewlines(*text).isEmpty();
}

} // namespace pemroy
