// The transcription pipeline of DictationOrchestrator: the stages in order, the dictation state
// between them and the one gate after each; what each stage does is TranscriptionStages'.

#include "app/dictation_orchestrator.h"

#include "core/dictation/pipeline_gate.h"
#include "core/text/text_measure.h"
#include "platform/support/async/main_thread.h"

#include <QFileInfo>
#include <QMetaMethod>
#include <QPointer>

#include <chrono>

namespace pemroy {
namespace {

// "transcript_too_long" -> "transcriptTooLong": the log names outcomes by their case names.
QString caseName(const QString& rawValue) {
    QString name;
    bool upperNext = false;
    for (const QChar c : rawValue) {
        // An underscore is dropped and only raises the flag, so a doubled or trailing one adds
        // nothing to the name, and a leading one makes the first letter upper case.
        if (c == QLatin1Char('_')) {
            upperNext = true;
            continue;
        }
        name.append(upperNext ? c.toUpper() : c);
        upperNext = false;
    }
    return name;
}

// E needs a toRaw() whose result caseName accepts; an empty optional becomes "none" instead of
// leaving a gap in the log line.
template <typename E> QString caseNameOrNone(const std::optional<E>& value) {
    return value ? caseName(toRaw(*value)) : QStringLiteral("none");
}

QString rawValueOrNone(const std::optional<QString>& value) {
    return value ? *value : QStringLiteral("raw");
}

// The composer takes the recognised text as it is: nothing processed it.
ProcessedText unprocessed(const QString& text) {
    // Only the two texts are set, both to the same string; the other fields keep their defaults,
    // and so reach the history through completeDictation.
    ProcessedText processed;
    processed.original = text;
    processed.processed = text;
    return processed;
}

} // namespace

// Takes the recording through encoding, transcribing, processing and pasting. Each stage's work is
// awaited through gate.pass, and an empty optional from it ends the run at once, without touching
// the shared state again. The shared_ptr parameter keeps the recording alive in this coroutine's
// frame, even when recording_ has been reset or given to a newer recording meanwhile.
QCoro::Task<void> DictationOrchestrator::runTranscriptionPipeline(
    QUuid pipelineId, std::shared_ptr<RecordingSession> recording, CancellationToken cancellation,
    std::optional<MentionPipelinePayload> mention) {
    // The coroutine may be resumed after the orchestrator has been deleted. The QPointer is null
    // by then, so the condition below answers false before it reads pipelineGeneration_.
    const QPointer<DictationOrchestrator> self(this);
    // Open while the orchestrator exists, no newer pipeline or error took over, and no newer
    // stop cancelled this one. Past a closed gate nothing of this object is touched.
    const PipelineGate gate(
        [self, pipelineId] { return self && self->pipelineGeneration_.isCurrent(pipelineId); },
        cancellation);
    // This handler holds a plain this, unlike the gate's condition, so it may be called only while
    // the orchestrator exists.
    const PipelineGate::FailureHandler fail = [this](std::exception_ptr error) {
        handleError(std::move(error));
    };

    // A newer stop may have begun its own pipeline before this one started; the recording is
    // that pipeline's now.
    if (!gate.isOpen()) {
        // Neither the state machine nor the pipeline's bookkeeping is touched on this way out,
        // because both may already serve the newer pipeline.
        co_return;
    }

    // A refusal here or at transcribing comes before there is any text to save, so finishing the
    // pipeline is enough. From processing on, keepTextAfterRefusal has to run first.
    if (!enterStage(DictationState::encoding)) {
        finishPipelineIfCurrent(pipelineId, *recording);
        co_return;
    }
    // What the text's delivery needs is readied while the speech is recognised.
    if (recording->destination() == TranscriptionDestination::frontmostApplication) {
        stages_.prepareDelivery(recording->target());
    }
    logger_.debug(QStringLiteral("%{public}s"), QStringLiteral("Pipeline stage=encoding"));
    // One task per branch: g++ 12 destroys a task made inside a conditional expression twice.
    std::optional<RecordedAudio> audio;
    // The payload is only read here; it is moved out later, when runMentionRoute takes it.
    if (mention) {
        audio = co_await gate.pass(
            stages_.stopCaptureWithMentions(*recording, mention->composition.hasMention()), fail);
    } else {
        audio = co_await gate.pass(stages_.stopCapture(*recording), fail);
    }
    if (!audio) {
        co_return;
    }
    // Only the file's name goes into the public log, not the folder it lies in.
    logger_.debug(QStringLiteral("Pipeline audioReady durationMs=%{public}ld file=%{public}s"),
                  audio->durationMs, QFileInfo(audio->fileUrl.toLocalFile()).fileName());

    if (!enterStage(DictationState::transcribing)) {
        finishPipelineIfCurrent(pipelineId, *recording);
        co_return;
    }
    logger_.debug(QStringLiteral("%{public}s"), QStringLiteral("Pipeline stage=transcribing"));
    // This is the fast result. With a mention it serves as the last segment; otherwise it goes
    // into finalRecognition, which can fall back to it.
    const std::optional<TranscriptionResult> live = co_await gate.pass(
        TranscriptionStages::liveResult(*recording, audio->durationMs, cancellation), fail);
    if (!live) {
        co_return;
    }
    // A newer recording may be showing its own live text in the panel by now, so the panel is
    // cleared only while this recording is still the orchestrator's.
    if (recording_ == recording) {
        services_.panel.updateLiveTranscript(QString());
    }
    logger_.debug(QStringLiteral("Pipeline fastTranscriptionReady chars=%{public}ld"),
                  text::characterCount(live->text));

    if (mention) {
        // The mention route does its own processing and delivery, and skips both the final
        // recognition and the composer. It takes the gate by reference, which holds because this
        // frame stays suspended, with the gate in it, until the route has ended.
        co_await runMentionRoute(pipelineId, recording, gate, *live, std::move(*mention));
        co_return;
    }
    const std::optional<TranscriptionStages::FinalRecognition> recognized =
        co_await gate.pass(stages_.finalRecognition(*live, *audio, *recording->context(),
                                                    recording->wholeRecordingPass(), cancellation),
                           fail);
    if (!recognized) {
        co_return;
    }
    logFinalRecognition(*recognized);
    // The reference points into recognized, which lives in this frame to the end, so it stays
    // valid across the awaits below.
    const QString& transcript = recognized->result.text;
    // Text made only of spaces and line breaks counts as silence: " \n" trims to nothing and is
    // reported as silentAudio. The trimmed copy serves this test alone; the transcript goes on
    // untrimmed.
    if (text::trimmedWhitespaceAndNewlines(transcript).isEmpty()) {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("Pipeline transcription returned empty text -> treat as "
                                      "silentAudio"));
        handleError(VoiceInputError::silentAudio());
        co_return;
    }

    // Asked before the processing stage, so that the composer gets the recognised text. The
    // dictation then completes straight from transcribing, without entering processing or pasting.
    if (routeToComposer(transcript, *recording)) {
        completeDictation(pipelineId, *recording, recognized->result, unprocessed(transcript));
        co_return;
    }

    if (!enterStage(DictationState::processing)) {
        // There is text by now, so it is put on the clipboard before the pipeline is finished;
        // otherwise a refused state change would lose it.
        keepTextAfterRefusal(transcript, DictationState::processing);
        finishPipelineIfCurrent(pipelineId, *recording);
        co_return;
    }
    logger_.debug(QStringLiteral("%{public}s"), QStringLiteral("Pipeline stage=processing"));
    // A steady clock keeps the logged duration right even if the system time is set during the
    // wait.
    const auto processingStart = std::chrono::steady_clock::now();
    const RecordingSessionContext& context = *recording->context();
    const ProcessingContext processing =
        stages_.processingContext(context, recording->target().application);
    const std::optional<ProcessedText> processed = co_await gate.pass(
        stages_.process(recognized->result, context, processing, cancellation), fail);
    if (!processed) {
        co_return;
    }
    logProcessed(*processed, std::chrono::duration_cast<std::chrono::milliseconds>(
                                 std::chrono::steady_clock::now() - processingStart));
    services_.panel.updateFormattingStatus(processed->formattingStatus);
    services_.panel.updateFormattingSkipReason(processed->formattingSkipReason);
    co_await deliverProcessedText(pipelineId, recording, gate, processing, recognized->result,
                                  *processed);
}

// The last stage of both the ordinary and the mention route. The texts and the processing context
// are taken by value, so the frame owns them across the awaits; the gate is a reference, so a
// caller must await this task and keep the gate alive until it ends.
QCoro::Task<void> DictationOrchestrator::deliverProcessedText(
    QUuid pipelineId, std::shared_ptr<RecordingSession> recording, const PipelineGate& gate,
    ProcessingContext processing, TranscriptionResult transcript, ProcessedText processed) {
    const QString& text = processed.processed;
    if (!enterStage(DictationState::pasting)) {
        keepTextAfterRefusal(text, DictationState::pasting);
        finishPipelineIfCurrent(pipelineId, *recording);
        co_return;
    }
    const bool autoPaste = stages_.autoPasteEnabled(processing.selectedProfile);
    logger_.debug(QStringLiteral("Pipeline stage=pasting autoPaste=%{bool,public}d"), autoPaste);
    if (autoPaste) {
        services_.panel.hide();
    }
    // Put into the field right after the text before its caret; the clipboard and the history
    // take the text as it was processed.
    const QString inserted =
        autoPaste
            ? stages_.textForCaret(text, recording->target(), recording->notedSurroundings(),
                                   transcript.language.value_or(processing.locale.identifier()))
            : text;
    // The handler copies text, although text is a reference here. It holds the processed text, not
    // the one adapted to the caret, so that is what a failed delivery leaves on the clipboard.
    const PipelineGate::FailureHandler failKeepingText = [this, text](std::exception_ptr error) {
        // The user can still paste it by hand, and the alert says so only when it is there.
        VoiceInputError failure = reportedError(error);
        // Set before handleError, which gets the failure with the clipboard's outcome already in
        // it.
        failure.setTextOnClipboard(stages_.leaveOnClipboard(text));
        handleError(failure);
    };
    // Called with auto-paste off as well; inserted is then the processed text unchanged.
    const std::optional<TranscriptionStages::Delivery> delivered = co_await gate.pass(
        stages_.deliver(inserted, autoPaste, recording->target(), gate.cancellation()),
        failKeepingText);
    if (!delivered) {
        co_return;
    }
    logger_.info(QStringLiteral("Pipeline completed processedChars=%{public}ld"),
                 text::characterCount(text));
    completeDictation(pipelineId, *recording, transcript, processed);
}

// False means that the state machine refused the change. The caller must then finish the pipeline
// itself and, if it has text, keep that first.
bool DictationOrchestrator::enterStage(DictationState state) {
    return services_.stateMachine.transition(state);
}

// Saves the text but does not end the pipeline: callers follow it with finishPipelineIfCurrent.
// The state is read after the refusal, so the log names the one that was kept.
void DictationOrchestrator::keepTextAfterRefusal(const QString& text, DictationState refused) {
    services_.audioCapture.cancelRecording();
    const bool copied = stages_.leaveOnClipboard(text);
    logger_.error(QStringLiteral("Pipeline state change to %{public}s refused from "
                                 "%{public}s; text left on the clipboard copied=%{bool,public}d"),
                  toRaw(refused), toRaw(services_.stateMachine.currentState()), copied);
}

void DictationOrchestrator::logFinalRecognition(
    const TranscriptionStages::FinalRecognition& outcome) {
    // The failure reason is tested first, so a failed recognition is logged as such whatever
    // usedFinalResult says. The last branch covers a final result that was not used although no
    // reason was given.
    if (outcome.failureReason) {
        logger_.notice(QStringLiteral("Pipeline final transcription failed -> fallback to fast "
                                      "result reason=%{private}s"),
                       *outcome.failureReason);
    } else if (outcome.usedFinalResult) {
        logger_.debug(QStringLiteral("Pipeline finalTranscriptionReady chars=%{public}ld"),
                      text::characterCount(outcome.result.text));
    } else {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("Pipeline final transcription unavailable -> fallback to "
                                      "fast result"));
    }
}

void DictationOrchestrator::logProcessed(const ProcessedText& processed,
                                         std::chrono::milliseconds duration) {
    logger_.debug(QStringLiteral("Pipeline processingReady outputProvider=%{public}s "
                                 "durationMs=%{public}ld formattingStatus=%{public}s "
                                 "formattingSkipReason=%{public}s guardOutcome=%{public}s "
                                 "guardReason=%{public}s"),
                  rawValueOrNone(processed.provider), qint64(duration.count()),
                  caseNameOrNone(processed.formattingStatus),
                  caseNameOrNone(processed.formattingSkipReason),
                  caseNameOrNone(processed.guardOutcome), caseNameOrNone(processed.guardReason));
}

bool DictationOrchestrator::routeToComposer(const QString& text,
                                            const RecordingSession& recording) {
    // The composer takes the raw text when its panel was open at the press.
    if (recording.destination() != TranscriptionDestination::translationComposer ||
        !isSignalConnected(
            QMetaMethod::fromSignal(&DictationOrchestrator::dictatedTextForComposer))) {
        // With another destination, or with nothing connected to the signal, the caller goes on to
        // processing and delivery, so the text is not emitted to nobody and lost.
        return false;
    }
    logger_.debug(QStringLiteral("Pipeline routed to translation composer chars=%{public}ld"),
                  text::characterCount(text));
    emit dictatedTextForComposer(text);
    return true;
}

void DictationOrchestrator::completeDictation(const QUuid& pipelineId,
                                              const RecordingSession& recording,
                                              const TranscriptionResult& transcript,
                                              const ProcessedText& processed) {
    // The transition's answer is not looked at: the text has already been handed over, so the
    // history entry and the clean-up follow in either case.
    services_.stateMachine.transition(DictationState::completed);
    recordInHistory(recording, transcript, processed);
    finishPipelineIfCurrent(pipelineId, recording);
}

void DictationOrchestrator::recordInHistory(const RecordingSession& recording,
                                            const TranscriptionResult& transcript,
                                            const ProcessedText& processed) {
    // A recording without stored audio is saved with a duration of 0.
    const std::optional<RecordedAudio>& audio = recording.recording();
    history_.save(*recording.context(), transcript, processed, audio ? audio->durationMs : 0);
}

void DictationOrchestrator::finishPipelineIfCurrent(const QUuid& pipelineId,
                                                    const RecordingSession& recording) {
    // When the id is no longer the current one, the members below may belong to a newer pipeline,
    // so none of them is reset.
    if (!pipelineGeneration_.finish(pipelineId)) {
        return;
    }
    currentTask_.reset();
    // Compared by address, so a newer recording and its live text are left alone. Resetting
    // recording_ does not invalidate the reference, since the pipeline's own shared_ptr still
    // holds the object.
    if (recording_.get() == &recording) {
        services_.panel.updateLiveTranscript(QString());
        recording_.reset();
    }
    mentions_.reset();
}

} // namespace pemroy
