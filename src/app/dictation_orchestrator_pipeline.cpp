// The transcription pipeline of DictationOrchestrator: from the stop of capture to the text in
// the target application (or on the clipboard, or in the translation composer).

#include "app/dictation_orchestrator.h"

#include "core/localization/speech_recognition_locale.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/processing/formatting/paragraph_formatter.h"
#include "core/storage/settings_keys.h"
#include "core/text/text_measure.h"
#include "platform/interface/platform.h"
#include "platform/support/async/main_thread.h"

#include <QFileInfo>
#include <QPointer>

#include <chrono>

namespace pemroy {
namespace {

// "transcript_too_long" -> "transcriptTooLong": the log names outcomes by their case names.
QString caseName(const QString& rawValue) {
    QString name;
    bool upperNext = false;
    for (const QChar c : rawValue) {
        if (c == QLatin1Char('_')) {
            upperNext = true;
            continue;
        }
        name.append(upperNext ? c.toUpper() : c);
        upperNext = false;
    }
    return name;
}

template <typename E> QString caseNameOrNone(const std::optional<E>& value) {
    return value ? caseName(toRaw(*value)) : QStringLiteral("none");
}

QString rawValueOrNone(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("raw");
}

} // namespace

QCoro::Task<void> DictationOrchestrator::runTranscriptionPipeline(
    QUuid pipelineId, std::shared_ptr<SpeechStreamingSession> session, QUuid sessionId,
    RecordingSessionContext sessionContext, std::optional<RunningApplication> targetApplication,
    AccessibilityElementRef targetAccessibilityElement, CancellationToken cancellation) {
    const QPointer<DictationOrchestrator> self(this);
    // After every suspension: the orchestrator still exists, no newer pipeline or error took
    // over, and no newer stop cancelled this one.
    const auto passesGate = [&self, &pipelineId, &cancellation] {
        return self && self->pipelineGeneration_.isCurrent(pipelineId) &&
               !cancellation.isCancelled();
    };
    const AudioEncoder encoder;

    // 1. A newer stop may have begun its own pipeline before this one started; the session it
    //    still holds is that pipeline's to end.
    if (!pipelineGeneration_.isCurrent(pipelineId)) {
        if (session != liveTranscriptionSession_) {
            co_await session->cancel();
        }
        co_return;
    }

    // 2-3. Encoding.
    if (!stateMachine_->transition(DictationState::encoding)) {
        co_await session->cancel();
        if (self) {
            finishPipelineIfCurrent(pipelineId, sessionId);
        }
        co_return;
    }
    logger_.debug(QStringLiteral("%{public}s"), QStringLiteral("Pipeline stage=encoding"));

    // 4-6. The recording.
    RecordedAudio recording;
    std::exception_ptr failure;
    try {
        recording = co_await audioCapture_->stopRecording(true, false);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        co_await session->cancel();
        if (passesGate()) {
            clearLiveSessionIfMatching(sessionId);
            handleError(failure);
        }
        co_return;
    }
    if (!passesGate()) {
        co_await session->cancel();
        encoder.deleteTemporaryFile(recording.fileUrl);
        co_return;
    }
    logger_.debug(QStringLiteral("Pipeline audioReady durationMs=%{public}ld file=%{public}s"),
                  recording.durationMs, QFileInfo(recording.fileUrl.toLocalFile()).fileName());

    // 7-8. Transcribing.
    if (!stateMachine_->transition(DictationState::transcribing)) {
        co_await session->cancel();
        encoder.deleteTemporaryFile(recording.fileUrl);
        if (self) {
            finishPipelineIfCurrent(pipelineId, sessionId);
        }
        co_return;
    }
    logger_.debug(QStringLiteral("%{public}s"),
                  QStringLiteral("Pipeline stage=transcribing provider=apple"));

    // 9-12. The live result. A newer stop cancels the session while this waits for it.
    TranscriptionResult fastResult;
    {
        const CancellationToken::Registration cancelSession = cancellation.onCancel([session] {
            startMainTask([session]() -> QCoro::Task<void> { co_await session->cancel(); });
        });
        try {
            fastResult = co_await session->finish(recording.durationMs);
        } catch (...) {
            failure = std::current_exception();
        }
    }
    if (failure) {
        encoder.deleteTemporaryFile(recording.fileUrl);
        if (passesGate()) {
            clearLiveSessionIfMatching(sessionId);
            handleError(failure);
        }
        co_return;
    }
    if (!passesGate()) {
        encoder.deleteTemporaryFile(recording.fileUrl);
        co_return;
    }
    clearLiveSessionIfMatching(sessionId);
    logger_.debug(QStringLiteral("Pipeline fastTranscriptionReady provider=%{public}s "
                                 "chars=%{public}ld"),
                  fastResult.provider, text::characterCount(fastResult.text));

    // 13. The final recognition of the whole file races the live result. (A recording in
    //     which the file palette was opened skips it and composes its segments instead, once
    //     that flow exists.)
    const TranscriptionOptions options = buildTranscriptionOptions(
        sessionContext.sttLocale, sessionContext.vocabulary.sttPromptVocabulary, false);
    const FinalTranscriptionCoordinator::Recognize recognize =
        [provider = speechProvider_, path = recording.fileUrl.toLocalFile(),
         durationMs = recording.durationMs, options](CancellationToken token) {
            return provider.transcribeWAV(path, durationMs, options, std::move(token));
        };
    const FinalTranscriptionCoordinator::Sleep timer = environment_.finalTranscriptionTimer;
    FinalTranscriptionResolution resolution;
    try {
        resolution = co_await FinalTranscriptionCoordinator::resolve(
            fastResult, kFinalTranscriptionTimeout, recognize, cancellation, timer);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!passesGate()) {
        encoder.deleteTemporaryFile(recording.fileUrl);
        co_return;
    }
    TranscriptionResult chosen;
    if (failure) {
        QString reason = QStringLiteral("unknown error");
        try {
            std::rethrow_exception(failure);
        } catch (const std::exception& error) {
            reason = QString::fromUtf8(error.what());
        } catch (...) {
        }
        logger_.notice(QStringLiteral("Pipeline final transcription failed -> fallback to fast "
                                      "result reason=%{private}s"),
                       reason);
        chosen = fastResult;
        failure = nullptr;
    } else {
        chosen = resolution.result;
        if (resolution.usedFinalResult) {
            logger_.debug(QStringLiteral("Pipeline finalTranscriptionReady provider=%{public}s "
                                         "chars=%{public}ld"),
                          chosen.provider, text::characterCount(chosen.text));
        } else {
            logger_.notice(QStringLiteral("%{public}s"),
                           QStringLiteral("Pipeline final transcription unavailable -> fallback "
                                          "to fast result"));
        }
    }
    encoder.deleteTemporaryFile(recording.fileUrl);
    if (!passesGate()) {
        co_return;
    }
    if (text::trimmedWhitespaceAndNewlines(chosen.text).isEmpty()) {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("Pipeline transcription returned empty text -> treat as "
                                      "silentAudio"));
        handleError(VoiceInputError::silentAudio());
        co_return;
    }

    // 14. The translation composer takes the raw text when its panel was open at the press.
    if (transcriptionDestination_ == TranscriptionDestination::translationComposer &&
        appendToTranslationComposer) {
        logger_.debug(QStringLiteral("Pipeline routed to translation composer chars=%{public}ld"),
                      text::characterCount(chosen.text));
        appendToTranslationComposer(chosen.text);
        stateMachine_->transition(DictationState::completed);
        // The dictation is saved to the history here once the history store exists.
        finishPipelineIfCurrent(pipelineId, sessionId);
        co_return;
    }

    // A refused change means something else moved the dictation on: the text still reaches
    // the user, on the clipboard, and nothing is left recording.
    const auto keepTextAfterRefusal = [this](const QString& text, DictationState refused) {
        audioCapture_->cancelRecording();
        const bool copied = copyToPasteboard(text);
        logger_.error(
            QStringLiteral("Pipeline state change to %{public}s refused from "
                           "%{public}s; text left on the clipboard copied=%{bool,public}d"),
            toRaw(refused), toRaw(stateMachine_->currentState()), copied);
    };

    // 15-17. Processing.
    if (!stateMachine_->transition(DictationState::processing)) {
        keepTextAfterRefusal(chosen.text, DictationState::processing);
        finishPipelineIfCurrent(pipelineId, sessionId);
        co_return;
    }
    logger_.debug(QStringLiteral("%{public}s"), QStringLiteral("Pipeline stage=processing"));
    const auto processingStart = std::chrono::steady_clock::now();
    const ProcessingContext context = buildProcessingContext(sessionContext, targetApplication);
    // Approved exact replacements are applied to the transcript here, before any other
    // correction, once the history store exists.
    const TranscriptionResult corrected = PhoneticTermCorrector::apply(
        sessionContext.phoneticTerms, chosen, *platform().naturalLanguage, false);
    ProcessedText processed;
    try {
        processed = co_await textProcessor_.process(corrected, context, cancellation);
        processed.processed = ParagraphFormatter::paragraphed(processed.processed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        if (passesGate()) {
            handleError(failure);
        }
        co_return;
    }
    if (!passesGate()) {
        co_return;
    }
    const QString text = processed.processed;
    const auto processingMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                                  std::chrono::steady_clock::now() - processingStart)
                                  .count();
    logger_.debug(QStringLiteral("Pipeline processingReady outputProvider=%{public}s "
                                 "durationMs=%{public}ld formattingStatus=%{public}s "
                                 "formattingSkipReason=%{public}s guardOutcome=%{public}s "
                                 "guardReason=%{public}s"),
                  rawValueOrNone(processed.provider), qint64(processingMs),
                  caseNameOrNone(processed.formattingStatus),
                  caseNameOrNone(processed.formattingSkipReason),
                  caseNameOrNone(processed.guardOutcome), caseNameOrNone(processed.guardReason));
    floatingPanel_->updateFormattingStatus(processed.formattingStatus);
    floatingPanel_->updateFormattingSkipReason(processed.formattingSkipReason);

    // 21-23. Pasting.
    if (!stateMachine_->transition(DictationState::pasting)) {
        keepTextAfterRefusal(text, DictationState::pasting);
        finishPipelineIfCurrent(pipelineId, sessionId);
        co_return;
    }
    const bool autoPaste = settingsStore_.defaults().boolForKey(settings_keys::autoPaste) &&
                           context.selectedProfile.autoPaste;
    logger_.debug(QStringLiteral("Pipeline stage=pasting autoPaste=%{bool,public}d"), autoPaste);
    if (autoPaste) {
        floatingPanel_->hide();
        try {
            co_await inserter_->insert(text, targetApplication, targetAccessibilityElement,
                                       cancellation);
        } catch (...) {
            failure = std::current_exception();
        }
        if (failure) {
            if (passesGate()) {
                // The user can still paste it by hand.
                copyToPasteboard(text);
                handleError(failure);
            }
            co_return;
        }
        if (!passesGate()) {
            co_return;
        }
    } else {
        copyToPasteboard(text);
        if (!passesGate()) {
            co_return;
        }
    }

    // 24-27. Completed.
    logger_.info(QStringLiteral("Pipeline completed processedChars=%{public}ld"),
                 text::characterCount(text));
    stateMachine_->transition(DictationState::completed);
    // The dictation is saved to the history here once the history store exists.
    finishPipelineIfCurrent(pipelineId, sessionId);
}

ProcessingContext DictationOrchestrator::buildProcessingContext(
    const RecordingSessionContext& sessionContext,
    const std::optional<RunningApplication>& targetApplication) const {
    ProcessingContext context;
    context.frontmostApp = sessionContext.targetApp;
    context.selectedProfile = sessionContext.matchedProfile;
    for (const ApprovedCorrectionRule& rule : sessionContext.approvedCorrectionRules) {
        context.userDictionary.append(DictionaryEntry{
            .id = rule.id,
            .phrase = rule.phrase,
            .replacement = rule.replacement,
            .pronunciationHint = std::nullopt,
            .category = QStringLiteral("approved-correction"),
        });
    }
    context.vocabulary = sessionContext.vocabulary.llmVocabulary;
    context.locale = Locale(toRaw(sessionContext.sttLocale));
    if (settingsStore_.defaults().boolForKey(settings_keys::focusedTextContext)) {
        const FocusedTextContextReadResult read = focusedTextContextReader_.readBeforeCursor(
            kFocusedTextContextCharacters, targetApplication);
        if (read.isText()) {
            context.previousContext = read.textValue();
            logger_.debug(QStringLiteral("Focused text context available chars=%{public}ld"),
                          text::characterCount(read.textValue()));
        } else {
            logger_.debug(QStringLiteral("Focused text context unavailable reason=%{public}s"),
                          toRaw(*read.reason()));
        }
    }
    context.personalFewShotExamples = sessionContext.personalFewShotExamples;
    context.dictionaryAppliedDeterministically = true;
    return context;
}

void DictationOrchestrator::finishPipelineIfCurrent(const QUuid& pipelineId,
                                                    const QUuid& sessionId) {
    if (!pipelineGeneration_.finish(pipelineId)) {
        return;
    }
    clearLiveSessionIfMatching(sessionId);
    currentTask_.reset();
    targetApplication_.reset();
    targetAccessibilityElement_.reset();
    recordingSessionContext_.reset();
    resetMentionFlowState();
}

void DictationOrchestrator::clearLiveSessionIfMatching(const QUuid& sessionId) {
    if (!liveTranscriptionSessionId_ || *liveTranscriptionSessionId_ != sessionId) {
        return;
    }
    liveTranscriptionSession_.reset();
    liveTranscriptionSessionId_.reset();
    floatingPanel_->viewModel().setLiveTranscript(QString());
}

bool DictationOrchestrator::copyToPasteboard(const QString& text) const {
    Pasteboard& pasteboard = inserter_->pasteboard();
    pasteboard.clearContents();
    return pasteboard.writeItems({PasteboardItem{{{Pasteboard::plainTextType, text.toUtf8()}}}});
}

} // namespace pemroy
