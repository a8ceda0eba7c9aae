// The file-mention route of DictationOrchestrator's pipeline: in place of the final
// recognition, the recording's speech segments and file references are composed and each
// segment is processed on its own.

#include "app/dictation_orchestrator.h"

#include "core/text/text_measure.h"

namespace pemroy {

QCoro::Task<void> DictationOrchestrator::runMentionRoute(
    QUuid pipelineId, std::shared_ptr<RecordingSession> recording, const PipelineGate& gate,
    TranscriptionResult lastSegment, MentionPipelinePayload mention) {
    const PipelineGate::FailureHandler fail = [this](std::exception_ptr error) {
        handleError(std::move(error));
    };
    // The file was recognised in segments already; a second pass could not be split again.
    logger_.debug(QStringLiteral("%{public}s"),
                  QStringLiteral("Pipeline final transcription skipped for file mention"));
    const MentionPipelinePayload composed =
        TranscriptionStages::composeMentionSegments(std::move(mention), lastSegment);
    if (!composed.composition.hasMeaningfulContent()) {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("Pipeline mention composition is empty -> treat as "
                                      "silentAudio"));
        handleError(VoiceInputError::silentAudio());
        co_return;
    }
    const RecordingSessionContext& context = *recording->context();
    if (!enterStage(DictationState::processing)) {
        keepTextAfterRefusal(composed.composition.render(std::nullopt, context.mentionInsertFormat),
                             DictationState::processing);
        finishPipelineIfCurrent(pipelineId, *recording);
        co_return;
    }
    logger_.debug(QStringLiteral("%{public}s"), QStringLiteral("Pipeline stage=processing"));
    const ProcessingContext processing =
        stages_.processingContext(context, recording->target().application);
    const std::optional<ProcessedText> processed = co_await gate.pass(
        stages_.processMentionComposition(composed, context, processing, gate.cancellation()),
        fail);
    if (!processed) {
        co_return;
    }
    services_.panel.updateFormattingStatus(processed->formattingStatus);
    services_.panel.updateFormattingSkipReason(processed->formattingSkipReason);
    logger_.debug(QStringLiteral("Pipeline mention composition processed segments=%{public}ld "
                                 "chars=%{public}ld"),
                  qint64(composed.segments.size()), text::characterCount(processed->processed));
    // The history keeps what was said with the references as they were inserted.
    TranscriptionResult spoken = std::move(lastSegment);
    spoken.text = composed.composition.render(std::nullopt, context.mentionInsertFormat);
    co_await deliverProcessedText(pipelineId, recording, gate, processing, std::move(spoken),
                                  *processed);
}

} // namespace pemroy
