/*
 * Cleans up a dictated transcript with a language model and falls back to the recognised text when
 * the model, the budget or the guard stands in the way. A transcript that fits the prompt budget
 * takes one model call; a longer one is cut along its segments and takes up to one call per chunk.
 * An answer is unescaped, stripped of wrapping quotes and judged by CleanOutputGuard before it can
 * replace anything. On the single-prompt path, a rejected Japanese answer may still lead to one
 * small correction that another model call confirms.
 */
#include "core/processing/cleanup/language_model_text_processor.h"

#include "core/localization/speech_recognition_locale.h"
#include "core/processing/cleanup/acoustic_hint_aligner.h"
#include "core/processing/cleanup/clean_output_guard.h"
#include "core/processing/cleanup/contextual_correction_candidate.h"
#include "core/processing/cleanup/contextual_correction_proposal.h"
#include "core/processing/cleanup/contextual_correction_verifier.h"
#include "core/processing/cleanup/long_transcript_aggregation.h"
#include "core/processing/cleanup/long_transcript_chunk_planner.h"
#include "core/processing/correction/japanese_surface_normalizer.h"
#include "core/text/text_measure.h"
#include "platform/support/async/cancellation_error.h"
#include "platform/support/logger.h"

#include <QElapsedTimer>

#include <algorithm>

namespace pemroy {
namespace {

const Logger& processorLog() {
    static const Logger logger(QStringLiteral("LanguageModelTextProcessor"));
    return logger;
}

constexpr double kLowConfidenceThreshold = 0.6;
// Characters of the preceding text that a chunk gets as context.
constexpr int kChunkContextCharacters = 300;
// Shared by the proposer and the verifier. The verifier needs one word, but the proposer returns a
// full text, so this bounds the length of dictation it can correct.
constexpr int kContextualResponseTokens = 96;

// The range is half open and the span must fit completely. In a chunk from 10 to 20, offset 18
// with count 2 ends at 20 and passes; count 3 ends at 21 and fails.
bool liesInside(int offset, int count, CharacterRange chunk) {
    return chunk.lowerBound <= offset && offset < chunk.upperBound &&
           offset + count <= chunk.upperBound;
}

bool isBlank(const QString& text) {
    return text::trimmedWhitespaceAndNewlines(text).isEmpty();
}

// The automatic speech setting reaches processing as its raw value, which names no language;
// ask about the language the recogniser actually listened for.
Locale availabilityLocale(const Locale& contextLocale, const SystemLanguages& systemLanguages) {
    // An empty identifier names no language either, so it is treated like the automatic setting.
    const bool automatic = contextLocale.identifier().isEmpty() ||
                           speechRecognitionLocaleFromRaw(contextLocale.identifier()) ==
                               SpeechRecognitionLocale::automatic;
    if (!automatic) {
        return contextLocale;
    }
    return resolvedLocale(SpeechRecognitionLocale::automatic, systemLanguages.preferredLanguages(),
                          {});
}

// A dictionary already applied to the transcript has nothing left to tell the model.
QList<DictionaryEntry> promptDictionary(const ProcessingContext& context) {
    // This affects the prompt alone. The guard still receives the full dictionary from the
    // context, so it knows the entries that the prompt leaves out.
    return context.dictionaryAppliedDeterministically ? QList<DictionaryEntry>()
                                                      : context.userDictionary;
}

// What a failed model call reports, for the log.
QString failureDescription(const std::exception& error) {
    const auto* modelError = dynamic_cast<const LanguageModelError*>(&error);
    return modelError ? modelError->message() : QString::fromUtf8(error.what());
}

// A model failure while the caller is cancelling is the cancellation, whatever the model said.
void rethrowIfCancelled(const CancellationToken& token) {
    if (token.isCancelled()) {
        throw CancellationError();
    }
}

// The fallback result: the normalised transcript with no provider and no guard outcome, since no
// model text was judged.
ProcessedText recognisedText(const TranscriptionResult& result, SpeechRecognitionLocale locale) {
    ProcessedText processed;
    processed.original = result.text;
    processed.processed = JapaneseSurfaceNormalizer::normalize(result.text, locale);
    return processed;
}

// The skip reason lets a caller tell a transcript left alone for its length from one whose model
// call failed, which carries no such mark.
ProcessedText skippedAsTooLong(const TranscriptionResult& result, SpeechRecognitionLocale locale) {
    ProcessedText processed = recognisedText(result, locale);
    processed.formattingSkipReason = FormattingSkipReason::transcriptTooLong;
    return processed;
}

void logPhoneticEvidence(const QString& format, const GuardDecision& decision) {
    if (decision.phoneticEvidence) {
        processorLog().debug(format, toRaw(*decision.phoneticEvidence));
    }
}

bool isRescuable(GuardReason reason) {
    // Each reason is named and there is no default label, so a compiler with enum warnings on
    // points here when GuardReason grows. A reason listed in neither group would not be rescued.
    switch (reason) {
    case GuardReason::whitespaceChanged:
    case GuardReason::contentDeleted:
    case GuardReason::lengthChangeExceeded:
    case GuardReason::editDistanceExceeded:
    case GuardReason::conflictingPhoneticEvidence:
        return true;
    case GuardReason::nonEmptyOutputForEmptyInput:
    case GuardReason::emptyOutput:
    case GuardReason::urlChanged:
    case GuardReason::numericTokenChanged:
    case GuardReason::alphanumericTokenChanged:
    case GuardReason::symbolOnlyInputExpanded:
        break;
    }
    return false;
}

GenerationOptions optionsWithLimit(int maximumResponseTokens) {
    GenerationOptions options;
    // Temperature zero asks for the least random answer, so the same dictation tends to give the
    // same text.
    options.temperature = 0.0;
    options.maximumResponseTokens = maximumResponseTokens;
    return options;
}

// One call of the contextual proposer or verifier. A failure other than cancellation is logged
// with `failureFormat` and gives nothing: the rescue then simply does not happen.
QCoro::Task<std::optional<QString>> askContextualModel(LanguageModel& model, QString instructions,
                                                       QString prompt, QString failureFormat,
                                                       CancellationToken token) {
    // The session belongs to this coroutine and lives until the answer has arrived. A new one per
    // call keeps the proposer's exchange out of the verifier's judgement.
    const std::unique_ptr<LanguageModelSession> session = model.makeSession(instructions);
    const GenerationOptions options = optionsWithLimit(kContextualResponseTokens);
    try {
        // The await has to stay inside the try block, because a failure of the call surfaces where
        // its result is awaited.
        co_return co_await session->respond(prompt, options, token);
    } catch (const CancellationError&) {
        // Listed before the general handler, so a cancellation is not taken for a model failure
        // and turned into an empty answer.
        throw CancellationError();
    } catch (const std::exception& error) {
        rethrowIfCancelled(token);
        processorLog().error(failureFormat, failureDescription(error));
        co_return std::nullopt;
    }
}

} // namespace

LanguageModelTextProcessor::LanguageModelTextProcessor(LanguageModel& languageModel,
                                                       const SystemLanguages& systemLanguages,
                                                       const NaturalLanguage& naturalLanguage)
    : languageModel_(languageModel), systemLanguages_(systemLanguages),
      naturalLanguage_(naturalLanguage) {}

// The arguments are taken by value so that they live in the coroutine frame across suspensions.
// The helper coroutines take them by reference, which holds because this method awaits each helper
// before it returns.
QCoro::Task<ProcessedText> LanguageModelTextProcessor::process(TranscriptionResult result,
                                                               ProcessingContext context,
                                                               CancellationToken token) {
    // A locale that matches no speech setting is handled as automatic. The Japanese rescue later
    // needs an exact match, so it does not run for such a locale.
    const SpeechRecognitionLocale speechLocale =
        matchingSpeechLocale(context.locale).value_or(SpeechRecognitionLocale::automatic);

    // Tested before the model's availability, so a dictation of whitespace costs no model query
    // and reports no status.
    if (isBlank(result.text)) {
        ProcessedText blank;
        blank.original = result.text;
        co_return blank;
    }

    const LanguageModelStatus availability =
        status(languageModel_, availabilityLocale(context.locale, systemLanguages_));
    if (availability != LanguageModelStatus::available) {
        // An unusable model does not lose the dictation: the normalised text is returned, and the
        // status says why it was not formatted.
        ProcessedText unavailable = recognisedText(result, speechLocale);
        unavailable.formattingStatus = availability;
        co_return unavailable;
    }

    QList<AcousticHint> hints = context.acousticHints;
    QList<GuardAllowedReplacement> allowedReplacements = context.allowedGuardReplacements;
    // The aligner's offsets are counted over the segments. They fit the transcript just when the
    // joined segments equal it; otherwise hints and allowances would point at the wrong
    // characters, so none are derived.
    if (TranscriptionResult::joinedText(result.segments) == result.text) {
        const AcousticHintAlignment alignment =
            AcousticHintAligner::align(result.segments, kLowConfidenceThreshold);
        hints.append(alignment.hints);
        allowedReplacements.append(alignment.allowedReplacements);
    }

    const QList<DictionaryEntry> dictionary = promptDictionary(context);
    const PromptBudgetPlan plan = promptBudgetPlanner.plan(
        result.text, context.selectedProfile, dictionary, context.vocabulary,
        context.previousContext, hints, context.personalFewShotExamples, speechLocale);

    // The long path discards this plan and plans again per chunk, with that chunk's own hints and
    // preceding text.
    if (plan.mandatoryContentExceedsBudget) {
        co_return co_await processLongTranscript(result, context, speechLocale, hints,
                                                 allowedReplacements, token);
    }
    co_return co_await processSinglePrompt(result, context, plan, allowedReplacements, speechLocale,
                                           token);
}

LanguageModelStatus LanguageModelTextProcessor::status(const LanguageModel& model,
                                                       const Locale& locale) {
    // Locale support matters just for a model that is available. An unspecified reason has no
    // status of its own and is reported as not ready.
    switch (model.availability()) {
    case LanguageModelAvailability::available:
        return model.supportsLocale(locale.identifier()) ? LanguageModelStatus::available
                                                         : LanguageModelStatus::unsupportedLocale;
    case LanguageModelAvailability::deviceNotEligible:
        return LanguageModelStatus::deviceNotEligible;
    case LanguageModelAvailability::notEnabled:
        return LanguageModelStatus::languageModelNotEnabled;
    case LanguageModelAvailability::modelNotReady:
    case LanguageModelAvailability::otherReason:
        break;
    }
    return LanguageModelStatus::modelNotReady;
}

QList<AcousticHint> LanguageModelTextProcessor::localAcousticHints(const QList<AcousticHint>& hints,
                                                                   CharacterRange chunk) {
    QList<AcousticHint> local;
    // The loop copies each hint, so shifting it leaves the caller's list unchanged for the next
    // chunk. With a chunk from 100 to 200, a hint at 130 moves to 30, while one at 195 with 10
    // characters crosses the end and is dropped.
    for (AcousticHint hint : hints) {
        if (liesInside(hint.startCharacterOffset, hint.characterCount, chunk)) {
            hint.startCharacterOffset -= chunk.lowerBound;
            local.append(hint);
        }
    }
    return local;
}

QList<GuardAllowedReplacement> LanguageModelTextProcessor::localAllowedReplacements(
    const QList<GuardAllowedReplacement>& allowances, CharacterRange chunk) {
    QList<GuardAllowedReplacement> local;
    for (GuardAllowedReplacement allowance : allowances) {
        switch (allowance.source) {
        // A dictionary replacement is not tied to one place, so it is passed on unshifted, even if
        // it carries an offset.
        case GuardReplacementSource::dictionary:
            local.append(allowance);
            break;
        case GuardReplacementSource::acousticAlternative:
            // Without both an offset and a count, the allowance cannot be assigned to a chunk.
            // Passing it on anyway would tolerate the change in places where the recogniser
            // offered no alternative.
            if (allowance.startCharacterOffset && allowance.characterCount &&
                liesInside(*allowance.startCharacterOffset, *allowance.characterCount, chunk)) {
                *allowance.startCharacterOffset -= chunk.lowerBound;
                local.append(allowance);
            }
            break;
        // Contextual allowances are created in rescueContextualCorrection for one evaluation of a
        // whole text, so chunks do not take them over.
        case GuardReplacementSource::contextualNonword:
            break;
        }
    }
    return local;
}

// Sends one planned prompt and returns the answer without its transcript wrapper, still escaped
// and unjudged. Model failures pass through as exceptions, because the two callers fall back
// differently.
QCoro::Task<QString> LanguageModelTextProcessor::generate(const PromptBudgetPlan& promptPlan,
                                                          const CancellationToken& token) const {
    const std::unique_ptr<LanguageModelSession> session =
        languageModel_.makeSession(promptPlan.systemPrompt);
    const GenerationOptions options = optionsWithLimit(promptPlan.maximumResponseTokens);
    QElapsedTimer timer;
    timer.start();
    const QString answer = co_await session->respond(promptPlan.userPrompt, options, token);
    const QString unwrapped = PromptBuilder::unwrapTranscript(answer);
    const QString message =
        QStringLiteral("Generation completed inputCharacters=%1 maximumResponseTokens=%2 "
                       "outputCharacters=%3 elapsedMilliseconds=%4")
            .arg(promptPlan.combinedCharacterCount)
            .arg(promptPlan.maximumResponseTokens)
            .arg(text::characterCount(unwrapped))
            .arg(timer.elapsed());
    // The message holds counts and timing but no dictated text, so it is logged as public; the
    // failure descriptions in this file are logged as private.
    processorLog().notice(QStringLiteral("%{public}s"), message);
    co_return unwrapped;
}

QCoro::Task<ProcessedText> LanguageModelTextProcessor::processSinglePrompt(
    const TranscriptionResult& result, const ProcessingContext& context,
    const PromptBudgetPlan& promptPlan, const QList<GuardAllowedReplacement>& allowedReplacements,
    SpeechRecognitionLocale locale, const CancellationToken& token) const {
    QString answer;
    try {
        answer = co_await generate(promptPlan, token);
    } catch (const CancellationError&) {
        throw CancellationError();
    } catch (const std::exception& error) {
        rethrowIfCancelled(token);
        processorLog().error(QStringLiteral("Generation failed: %{private}s"),
                             failureDescription(error));
        const auto* modelError = dynamic_cast<const LanguageModelError*>(&error);
        // The budget counts characters while the model has its own limit, so a planned prompt can
        // still be too large. That is reported as a skipped long transcript, not as a plain
        // failure.
        if (modelError && modelError->kind() == LanguageModelError::Kind::contextWindowExceeded) {
            co_return skippedAsTooLong(result, locale);
        }
        co_return recognisedText(result, locale);
    }
    // The model may answer normally although the caller has cancelled meanwhile, so this is tested
    // again before the guard and a possible rescue start.
    rethrowIfCancelled(token);

    // The transcript went into the prompt in escaped form, so the answer must be unescaped before
    // it is compared with anything.
    const QString dictated = PromptBuilder::restoringEscapedData(answer, result.text);
    const QString stripped = PromptBuilder::strippingWrappingQuotes(dictated, result.text);
    // Input and output pass through the same normaliser, so differences that it removes are not
    // counted against the model.
    const QString normalizedInput = JapaneseSurfaceNormalizer::normalize(result.text, locale);
    const QString normalizedOutput = JapaneseSurfaceNormalizer::normalize(stripped, locale);
    // The allowances point into the recognised text; the guard judges the normalised one.
    const QList<GuardAllowedReplacement> allowances =
        CleanOutputGuard::allowancesAfterNormalization(allowedReplacements, result.text, locale);
    const GuardDecision decision = CleanOutputGuard::evaluate(
        normalizedInput, normalizedOutput, context.userDictionary, promptPlan.includedVocabulary,
        allowances, locale, naturalLanguage_);
    logPhoneticEvidence(QStringLiteral("Guard phoneticEvidence=%{public}s"), decision);

    ProcessedText processed;
    processed.original = result.text;
    if (decision.outcome == GuardOutcome::accepted) {
        processed.processed = normalizedOutput;
        processed.provider = kProvider;
        processed.guardOutcome = GuardOutcome::accepted;
        processed.guardReason = decision.reason;
        co_return processed;
    }

    // The rescue works on the normalised pair, the same text that the remapped allowances point
    // into. Passing the raw transcript instead would shift its offsets.
    std::optional<ProcessedText> rescued =
        co_await rescueContextualCorrection(normalizedInput, normalizedOutput, context, promptPlan,
                                            allowances, locale, result, decision, token);
    if (rescued) {
        co_return *rescued;
    }
    // The user gets the normalised transcript, and the refused answer is kept separately. The
    // reason is that of the first evaluation, even when a rescue was tried and failed afterwards.
    processed.processed = normalizedInput;
    processed.guardOutcome = GuardOutcome::rejected;
    processed.guardReason = decision.reason;
    processed.rejectedProcessed = normalizedOutput;
    co_return processed;
}

// Formats the transcript chunk by chunk, in order, and joins the results. A chunk that cannot be
// formatted keeps its recognised text, so one failure does not cost the others their formatting.
QCoro::Task<ProcessedText> LanguageModelTextProcessor::processLongTranscript(
    const TranscriptionResult& result, const ProcessingContext& context,
    SpeechRecognitionLocale speechLocale, const QList<AcousticHint>& acousticHints,
    const QList<GuardAllowedReplacement>& allowedReplacements,
    const CancellationToken& token) const {
    // Chunks are cut along segments and carry character ranges into the transcript. If the
    // segments do not join to exactly that text, those ranges would select the wrong hints and
    // allowances.
    if (result.segments.isEmpty() ||
        TranscriptionResult::joinedText(result.segments) != result.text) {
        processorLog().notice(QStringLiteral(
            "Transcript exceeds budget without reliable Result boundaries -> skip formatting"));
        co_return skippedAsTooLong(result, speechLocale);
    }
    // The budget for chunk text is the character limit minus the fixed cost of a prompt, measured
    // by building both prompts empty. With a limit of 4000, a system prompt of 900 and a user
    // prompt of 100, for example, 3000 characters remain. A negative remainder becomes 0.
    const int bareContract =
        text::characterCount(promptBudgetPlanner.promptBuilder.buildSystemPrompt(
            Profile{}, {}, {}, speechLocale, false, false, {}));
    const int emptyTranscript =
        text::characterCount(PromptBuilder::buildUserPrompt(QString(), std::nullopt, {}, {}));
    const int budget = std::max(0, PromptBudgetPlanner::characterLimit(speechLocale) -
                                       bareContract - emptyTranscript);
    const LongTranscriptChunkPlan chunkPlan =
        LongTranscriptChunkPlanner::plan(result.segments, budget);
    if (chunkPlan.kind == LongTranscriptChunkPlan::Kind::notChunkable ||
        chunkPlan.chunks.isEmpty()) {
        co_return skippedAsTooLong(result, speechLocale);
    }

    const QList<DictionaryEntry> dictionary = promptDictionary(context);
    // Starts with the text before the dictation and then carries the output of the latest chunk.
    // This makes each chunk depend on the one before it, so they cannot run in parallel or out of
    // order.
    std::optional<QString> runningContext = context.previousContext;
    QList<ProcessedTranscriptChunk> processedChunks;
    for (const TranscriptChunk& chunk : chunkPlan.chunks) {
        // Tested per chunk, so a cancellation also stops a run of chunks that make no model call.
        token.throwIfCancelled();
        const QList<AcousticHint> hints =
            localAcousticHints(acousticHints, chunk.sourceCharacterRange);
        const QList<GuardAllowedReplacement> allowances =
            localAllowedReplacements(allowedReplacements, chunk.sourceCharacterRange);
        std::optional<QString> previousContext;
        if (runningContext) {
            // Keeps the end of the text, which stands next to the chunk. Of 1000 characters, the
            // part from 700 on is used; with 120 the start would be -180, so it is raised to 0 and
            // all of them are used.
            const int count = text::characterCount(*runningContext);
            previousContext =
                text::midCharacters(*runningContext, std::max(0, count - kChunkContextCharacters));
        }
        const PromptBudgetPlan plan = promptBudgetPlanner.plan(
            chunk.text, context.selectedProfile, dictionary, context.vocabulary, previousContext,
            hints, context.personalFewShotExamples, speechLocale);

        ProcessedTranscriptChunk processed;
        processed.original = chunk.text;
        // The recognised text is the starting value and remains for a blank chunk, one over budget
        // and one whose model call failed.
        processed.output = chunk.text;
        // The chunk was sized against empty prompts, while this plan is made with the real
        // profile, context and hints. If it is over budget even so, the chunk is left as
        // recognised.
        if (!isBlank(chunk.text) && !plan.mandatoryContentExceedsBudget) {
            std::optional<QString> answer;
            try {
                answer = co_await generate(plan, token);
            } catch (const CancellationError&) {
                throw CancellationError();
            } catch (const std::exception& error) {
                // Without a cancellation, the failure is logged and `answer` stays empty, so the
                // loop goes on with the next chunk.
                rethrowIfCancelled(token);
                processorLog().error(
                    QStringLiteral("Chunk generation failed -> raw fallback: %{private}s"),
                    failureDescription(error));
            }
            if (answer) {
                const QString dictated = PromptBuilder::restoringEscapedData(*answer, chunk.text);
                const QString stripped =
                    PromptBuilder::strippingWrappingQuotes(dictated, chunk.text);
                token.throwIfCancelled();
                // The guard judges the raw chunk here, not a normalised one. The shifted
                // allowances therefore fit as they are, without the remapping that the
                // single-prompt path needs.
                const GuardDecision decision = CleanOutputGuard::evaluate(
                    chunk.text, stripped, context.userDictionary, plan.includedVocabulary,
                    allowances, speechLocale, naturalLanguage_);
                logPhoneticEvidence(QStringLiteral("Chunk guard phoneticEvidence=%{public}s"),
                                    decision);
                if (decision.outcome == GuardOutcome::accepted) {
                    // The boundary whitespace is put back last, after normalising, so that the
                    // normaliser cannot remove it and the chunk still joins its neighbours as in
                    // the transcript.
                    processed.output = chunk.restoringBoundaryWhitespace(
                        JapaneseSurfaceNormalizer::normalize(stripped, speechLocale));
                    processed.usedModelOutput = true;
                } else {
                    // A rejected chunk falls back directly; the contextual rescue belongs to the
                    // single-prompt path.
                    processed.output =
                        JapaneseSurfaceNormalizer::normalize(chunk.text, speechLocale);
                }
                // Set for judged chunks alone, so the aggregation can tell a chunk the guard ruled
                // on from one that never got an answer.
                processed.guardDecision = decision;
            }
        }
        // The next chunk sees the text that is actually delivered, including a fallback, and not
        // an answer the guard refused.
        runningContext = processed.output;
        processedChunks.append(processed);
    }

    const LongTranscriptAggregation aggregation =
        LongTranscriptAggregation::aggregate(processedChunks);
    const qsizetype modelChunks =
        std::count_if(processedChunks.begin(), processedChunks.end(),
                      [](const ProcessedTranscriptChunk& chunk) { return chunk.usedModelOutput; });
    ProcessedText processed;
    processed.original = result.text;
    // Chunks kept as recognised have not been normalised yet, and this pass over the joined text
    // covers them too.
    processed.processed = JapaneseSurfaceNormalizer::normalize(aggregation.text, speechLocale);
    // With three chunks, three model outputs name the full provider, one or two the partial one,
    // and none leaves the provider unset. The list cannot be empty here, since a plan without
    // chunks returned earlier; otherwise 0 == 0 would claim full model output.
    if (modelChunks == processedChunks.size()) {
        processed.provider = kProvider;
    } else if (modelChunks > 0) {
        processed.provider = kPartialProvider;
    }
    processed.guardOutcome = aggregation.guardOutcome;
    processed.guardReason = aggregation.guardReason;
    co_return processed;
}

// Tries to save one small correction after the guard has rejected the full answer. The rejected
// answer itself is used if it is a single local replacement; if not, the model is asked for a new
// proposal. Either way the change must pass the verifier and then the guard, and a refusal at any
// step returns nothing, so the caller keeps the recognised text.
QCoro::Task<std::optional<ProcessedText>> LanguageModelTextProcessor::rescueContextualCorrection(
    const QString& original, const QString& primaryCandidate, const ProcessingContext& context,
    const PromptBudgetPlan& promptPlan, const QList<GuardAllowedReplacement>& allowedReplacements,
    SpeechRecognitionLocale locale, const TranscriptionResult& result,
    const GuardDecision& guardDecision, const CancellationToken& token) const {
    // The cheap tests come first, so another language or a reason outside the rescuable group
    // costs no further model call.
    if (locale != SpeechRecognitionLocale::japanese || !guardDecision.reason ||
        !isRescuable(*guardDecision.reason)) {
        co_return std::nullopt;
    }
    const QStringList& vocabulary = promptPlan.includedVocabulary;
    const QList<DictionaryEntry>& dictionary = context.userDictionary;

    std::optional<ContextualCorrectionCandidate> candidate =
        ContextualCorrectionCandidate::singleLocalReplacement(
            original, primaryCandidate, vocabulary, dictionary, naturalLanguage_);
    QString corrected;
    if (candidate) {
        const bool accepted = co_await verifyContextualCorrection(
            original, primaryCandidate, candidate->original, candidate->replacement, token);
        // A refused primary candidate ends the rescue; the proposer is not asked for a second
        // opinion.
        if (!accepted) {
            co_return std::nullopt;
        }
        corrected = primaryCandidate;
    } else {
        const std::optional<QString> proposal =
            co_await proposeContextualCorrection(original, locale, token);
        if (!proposal) {
            co_return std::nullopt;
        }
        processorLog().notice(
            QStringLiteral("Contextual correction proposal characters=%{public}ld"),
            text::characterCount(*proposal));
        // The proposal is a full text and may differ in several places, so it has to pass the same
        // local-replacement test as the primary answer.
        candidate = ContextualCorrectionCandidate::singleLocalReplacement(
            original, *proposal, vocabulary, dictionary, naturalLanguage_);
        if (!candidate) {
            processorLog().notice(
                QStringLiteral("Contextual correction candidate available=false"));
            co_return std::nullopt;
        }
        const bool accepted = co_await verifyContextualCorrection(
            original, *proposal, candidate->original, candidate->replacement, token);
        if (!accepted) {
            processorLog().notice(QStringLiteral("Contextual correction verifier accepted=false"));
            co_return std::nullopt;
        }
        corrected = *proposal;
    }

    // The verified change is added to a copy of the allowances, tied to its exact place in
    // `original`. The same replacement elsewhere is not what the verifier confirmed.
    QList<GuardAllowedReplacement> allowances = allowedReplacements;
    allowances.append({candidate->original, candidate->replacement,
                       GuardReplacementSource::contextualNonword, candidate->startCharacterOffset,
                       candidate->characterCount});
    // The verifier's consent is not enough: the guard evaluates the complete corrected text again,
    // now with the one extra allowance.
    const GuardDecision second =
        CleanOutputGuard::evaluate(original, corrected, dictionary, vocabulary, allowances,
                                   SpeechRecognitionLocale::japanese, naturalLanguage_);
    if (second.outcome != GuardOutcome::accepted) {
        co_return std::nullopt;
    }
    processorLog().notice(
        QStringLiteral("Contextual correction accepted source=contextual_nonword"));
    ProcessedText rescued;
    // `original` is the normalised input here, so the raw transcript has to come from `result`.
    rescued.original = result.text;
    rescued.processed = corrected;
    rescued.provider = kContextualProvider;
    rescued.guardOutcome = GuardOutcome::accepted;
    rescued.guardReason = second.reason;
    co_return rescued;
}

// Asks the model for a corrected text and returns it when it parses as a real change. A failed
// call and an unusable answer both give nothing, and the rescue ends there.
QCoro::Task<std::optional<QString>> LanguageModelTextProcessor::proposeContextualCorrection(
    const QString& original, SpeechRecognitionLocale locale, const CancellationToken& token) const {
    const QString instructions = ContextualCorrectionProposal::instructions();
    const QString prompt = ContextualCorrectionProposal::prompt(original);
    const QString failure = QStringLiteral("Contextual correction proposal failed: %{private}s");
    const std::optional<QString> response =
        co_await askContextualModel(languageModel_, instructions, prompt, failure, token);
    if (!response) {
        co_return std::nullopt;
    }
    const QString dictated = PromptBuilder::restoringEscapedData(*response, original);
    const QString stripped = PromptBuilder::strippingWrappingQuotes(dictated, original);
    // `original` is already normalised, so the answer must be too; otherwise a mere difference in
    // surface form would pass as a proposal.
    const std::optional<QString> proposal = ContextualCorrectionProposal::parseCorrectedText(
        JapaneseSurfaceNormalizer::normalize(stripped, locale), original);
    processorLog().notice(
        QStringLiteral("Contextual correction proposal available=%{bool,public}d"),
        proposal.has_value());
    co_return proposal;
}

QCoro::Task<bool> LanguageModelTextProcessor::verifyContextualCorrection(
    const QString& original, const QString& candidate, const QString& changedOriginal,
    const QString& changedCandidate, const CancellationToken& token) const {
    const QString instructions = ContextualCorrectionVerifier::instructions();
    const QString prompt = ContextualCorrectionVerifier::prompt(original, candidate,
                                                                changedOriginal, changedCandidate);
    const QString failure =
        QStringLiteral("Contextual correction verification failed: %{private}s");
    const std::optional<QString> response =
        co_await askContextualModel(languageModel_, instructions, prompt, failure, token);
    // No answer counts as a refusal, so a failing verifier cannot let a correction through.
    if (!response) {
        co_return false;
    }
    const std::optional<ContextualCorrectionVerdict> verdict =
        ContextualCorrectionVerifier::parseVerdict(*response);
    // An unreadable answer is logged apart from a clear rejection, although both refuse the
    // correction.
    QString verdictName = QStringLiteral("invalid");
    if (verdict) {
        verdictName = *verdict == ContextualCorrectionVerdict::accept ? QStringLiteral("accept")
                                                                      : QStringLiteral("reject");
    }
    processorLog().notice(QStringLiteral("Contextual correction verification verdict=%{public}s"),
                          verdictName);
    // An empty optional is unequal to any value, so a missing verdict gives false without a test
    // of its own.
    co_return verdict == ContextualCorrectionVerdict::accept;
}

} // namespace pemroy
