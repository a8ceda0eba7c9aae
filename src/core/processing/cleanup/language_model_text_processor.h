#pragma once

#include "core/processing/cleanup/acoustic_hint.h"
#include "core/processing/cleanup/character_range.h"
#include "core/processing/cleanup/guard_allowed_replacement.h"
#include "core/processing/cleanup/guard_decision.h"
#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/cleanup/prompt_budget_planner.h"
#include "core/processing/cleanup/text_processing.h"
#include "platform/interface/language_model.h"
#include "platform/interface/natural_language.h"
#include "platform/interface/system_languages.h"
#include "platform/support/locale.h"

#include <QList>

#include <optional>

namespace pemroy {

// Cleans a recognised transcript up with the on-device language model under the output
// guard, and falls back to the recognised text (with the reason recorded) whenever the model
// is unavailable, fails or writes something the guard rejects. Keeps no state between calls;
// the processor must outlive the tasks it returns.
class LanguageModelTextProcessor : public TextProcessing {
public:
    // Provider names recorded with the result (and stored in the history).
    static inline const QString kProvider = QStringLiteral("apple-foundation-model");
    static inline const QString kPartialProvider = QStringLiteral("apple-foundation-model-partial");
    static inline const QString kContextualProvider =
        QStringLiteral("apple-foundation-model-contextual");

    // systemLanguages: what the automatic speech setting stands for; naturalLanguage: the names
    // a contextual correction must not touch.
    LanguageModelTextProcessor(LanguageModel& languageModel, const SystemLanguages& systemLanguages,
                               const NaturalLanguage& naturalLanguage);

    QCoro::Task<ProcessedText> process(TranscriptionResult result, ProcessingContext context,
                                       CancellationToken token) override;

    // Whether the on-device model can clean up text of this locale. Synchronous; any thread.
    static LanguageModelStatus status(const LanguageModel& model, const Locale& locale);

    // The hints that lie wholly inside a chunk of the transcript, with offsets counted from the
    // chunk's start.
    static QList<AcousticHint> localAcousticHints(const QList<AcousticHint>& hints,
                                                  CharacterRange chunk);
    // The allowances of a chunk: dictionary ones always, positioned acoustic ones that lie
    // wholly inside it (re-based), contextual ones never (they belong to a whole transcript).
    static QList<GuardAllowedReplacement>
    localAllowedReplacements(const QList<GuardAllowedReplacement>& allowances,
                             CharacterRange chunk);

    PromptBudgetPlanner promptBudgetPlanner{};

private:
    // One model call; the answer without transcript tags.
    QCoro::Task<QString> generate(const PromptBudgetPlan& promptPlan,
                                  const CancellationToken& token) const;
    QCoro::Task<ProcessedText>
    processSinglePrompt(const TranscriptionResult& result, const ProcessingContext& context,
                        const PromptBudgetPlan& promptPlan,
                        const QList<GuardAllowedReplacement>& allowedReplacements,
                        SpeechRecognitionLocale locale, const CancellationToken& token) const;
    QCoro::Task<ProcessedText>
    processLongTranscript(const TranscriptionResult& result, const ProcessingContext& context,
                          SpeechRecognitionLocale speechLocale,
                          const QList<AcousticHint>& acousticHints,
                          const QList<GuardAllowedReplacement>& allowedReplacements,
                          const CancellationToken& token) const;

    // A second chance for a rejected Japanese output that differs from the transcript by one
    // non-word: accepted only when a separate verifier call agrees and the guard, allowing that
    // one replacement, accepts.
    QCoro::Task<std::optional<ProcessedText>>
    rescueContextualCorrection(const QString& original, const QString& primaryCandidate,
                               const ProcessingContext& context, const PromptBudgetPlan& promptPlan,
                               const QList<GuardAllowedReplacement>& allowedReplacements,
                               SpeechRecognitionLocale locale, const TranscriptionResult& result,
                               const GuardDecision& guardDecision,
                               const CancellationToken& token) const;
    QCoro::Task<std::optional<QString>>
    proposeContextualCorrection(const QString& original, SpeechRecognitionLocale locale,
                                const CancellationToken& token) const;
    QCoro::Task<bool> verifyContextualCorrection(const QString& original, const QString& candidate,
                                                 const QString& changedOriginal,
                                                 const QString& changedCandidate,
                                                 const CancellationToken& token) const;

    LanguageModel& languageModel_;
    const SystemLanguages& systemLanguages_;
    const NaturalLanguage& naturalLanguage_;
};

} // namespace pemroy
