/*
 * Provides the steps that take a stopped recording to delivered text: ending the capture,
 * obtaining the live result, trying a final recognition, processing the transcript and pasting it
 * or leaving it on the clipboard. The caller chains the steps and passes each one's output to the
 * next, while the recorded file is also handed to the recording, which deletes it. A dictation
 * with mentions has its own capture stop and processing step, and shares the delivery.
 */
#include "core/dictation/transcription_stages.h"

#include "core/coding/settings_keys.h"
#include "core/history/confirmed_correction_replacer.h"
#include "core/history/confirmed_correction_result_transformer.h"
#include "core/output/clipboard_text.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/processing/formatting/paragraph_formatter.h"
#include "core/text/insertable_text.h"
#include "core/text/joining_space.h"
#include "core/text/text_measure.h"

namespace pemroy {
namespace {

// Rethrowing is how the stored exception's type is reached, so the pointer must not be null.
// Anything not derived from std::exception yields "unknown error".
QString reasonOf(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const std::exception& error) {
        return QString::fromUtf8(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

TranscriptionStages::TranscriptionStages(AudioCaptureManager& audioCapture,
                                         const SpeechProvider& speechProvider,
                                         TextProcessing& textProcessor,
                                         ClipboardPasteInserter& inserter,
                                         const FocusedTextContextReader& focusedTextReader,
                                         const UserDefaults& defaults,
                                         const NaturalLanguage& naturalLanguage,
                                         FinalTranscriptionCoordinator::Sleep finalRecognitionTimer)
    : audioCapture_(audioCapture), speechProvider_(speechProvider), textProcessor_(textProcessor),
      inserter_(inserter), focusedTextReader_(focusedTextReader), defaults_(defaults),
      naturalLanguage_(naturalLanguage), finalRecognitionTimer_(std::move(finalRecognitionTimer)) {}

QCoro::Task<RecordedAudio> TranscriptionStages::stopCapture(RecordingSession& recording) {
    const RecordedAudio audio = co_await audioCapture_.stopRecording(true, false);
    // Adopted before the caller gets the result, so the file is deleted with the recording even
    // when a stale pipeline drops the returned value. The recording has to stay alive across the
    // wait above.
    recording.adoptRecording(audio);
    co_return audio;
}

QCoro::Task<RecordedAudio>
TranscriptionStages::stopCaptureWithMentions(RecordingSession& recording,
                                             bool compositionHasMention) {
    // The first flag depends on the composition: without a mention the call is (true, true), with
    // one it is (false, true). stopCapture() passes (true, false).
    const RecordedAudio audio = co_await audioCapture_.stopRecording(!compositionHasMention, true);
    recording.adoptRecording(audio);
    co_return audio;
}

QCoro::Task<TranscriptionResult> TranscriptionStages::liveResult(RecordingSession& recording,
                                                                 qint64 durationMs,
                                                                 CancellationToken cancellation) {
    co_return co_await recording.finishSpeech(durationMs, std::move(cancellation));
}

// Tries to improve on the live result without putting it at risk: whatever resolve() throws
// becomes a failureReason beside the live result. The arguments are taken by value because the
// coroutine may still be suspended when the caller's own objects have changed or gone.
QCoro::Task<TranscriptionStages::FinalRecognition> TranscriptionStages::finalRecognition(
    TranscriptionResult liveResult, RecordedAudio audio, RecordingSessionContext context,
    std::shared_ptr<WholeRecordingPass> wholeRecordingPass, CancellationToken cancellation) const {
    FinalTranscriptionCoordinator::Recognize recognize;
    // An attached pass has been receiving the audio through its own router during the recording,
    // so it only has to be finished. Without one, the recorded file is transcribed from disk.
    if (wholeRecordingPass) {
        recognize = [pass = std::move(wholeRecordingPass),
                     durationMs = audio.durationMs](CancellationToken token) {
            return pass->finish(durationMs, std::move(token));
        };
    } else {
        // Path, duration and options are worked out now and stored in the lambda, so running it
        // later needs neither the audio nor the context. Fast results are off because no partial
        // text is wanted here.
        recognize = [provider = speechProvider_, path = audio.fileUrl.toLocalFile(),
                     durationMs = audio.durationMs,
                     options = transcriptionOptions(context, false)](CancellationToken token) {
            return provider.transcribeWAV(path, durationMs, options, std::move(token));
        };
    }
    // Starts out as the live result, which is what remains when resolve() throws before the
    // assignments below.
    FinalRecognition outcome{.result = liveResult};
    try {
        const FinalTranscriptionResolution resolution =
            co_await FinalTranscriptionCoordinator::resolve(liveResult, kFinalTranscriptionTimeout,
                                                            recognize, std::move(cancellation),
                                                            finalRecognitionTimer_);
        outcome.result = resolution.result;
        outcome.usedFinalResult = resolution.usedFinalResult;
    } catch (...) {
        outcome.failureReason = reasonOf(std::current_exception());
    }
    co_return outcome;
}

// Combines what was fixed when the recording started with the text before the cursor, which is
// read at the time of this call.
ProcessingContext
TranscriptionStages::processingContext(const RecordingSessionContext& context,
                                       const std::optional<RunningApplication>& target) const {
    ProcessingContext processing;
    processing.frontmostApp = context.targetApp;
    processing.selectedProfile = context.matchedProfile;
    for (const ApprovedCorrectionRule& rule : context.approvedCorrectionRules) {
        processing.userDictionary.append(DictionaryEntry{
            .id = rule.id,
            .phrase = rule.phrase,
            .replacement = rule.replacement,
            .pronunciationHint = std::nullopt,
            .category = QStringLiteral("approved-correction"),
        });
    }
    processing.vocabulary = context.vocabulary.llmVocabulary;
    processing.locale = Locale(toRaw(context.sttLocale));
    // With the setting off the field is not read at all, and previousContext keeps its initial
    // value.
    if (defaults_.boolForKey(settings_keys::focusedTextContext)) {
        const FocusedTextContextReadResult read =
            focusedTextReader_.readBeforeCursor(kFocusedTextContextCharacters, target);
        if (read.isText()) {
            processing.previousContext = read.textValue();
            // Only the number of characters is logged, since the text is the content of the user's
            // own field.
            logger_.debug(QStringLiteral("Focused text context available chars=%{public}ld"),
                          text::characterCount(read.textValue()));
        } else {
            logger_.debug(QStringLiteral("Focused text context unavailable reason=%{public}s"),
                          toRaw(*read.reason()));
        }
    }
    processing.personalFewShotExamples = context.personalFewShotExamples;
    // process() applies the approved rules to the transcript before the text processor sees it, so
    // the entries added above are marked as already applied.
    processing.dictionaryAppliedDeterministically = true;
    return processing;
}

TranscriptionResult
TranscriptionStages::applyApprovedRules(const TranscriptionResult& transcript,
                                        const QList<ApprovedCorrectionRule>& rules) const {
    const ConfirmedCorrectionReplacer replacer(naturalLanguage_);
    return ConfirmedCorrectionResultTransformer(replacer).apply(rules, transcript);
}

// The order matters: the approved rules run first, the phonetic correction works on their output,
// and the text processor receives the result of both. Paragraphs are formed last, on the processed
// text, as the processor may have rewritten it.
QCoro::Task<ProcessedText> TranscriptionStages::process(TranscriptionResult transcript,
                                                        RecordingSessionContext context,
                                                        ProcessingContext processing,
                                                        CancellationToken cancellation) {
    const TranscriptionResult approved =
        applyApprovedRules(transcript, context.approvedCorrectionRules);
    // The context carries phonetic terms for Japanese and English only; for other languages the
    // list passed here is empty.
    const TranscriptionResult corrected =
        PhoneticTermCorrector::apply(context.phoneticTerms, approved, naturalLanguage_, false);
    ProcessedText processed =
        co_await textProcessor_.process(corrected, std::move(processing), std::move(cancellation));
    processed.processed = ParagraphFormatter::paragraphed(processed.processed);
    co_return processed;
}

// The last segment goes into both the composition and the result list, which have to stay in step:
// a payload with one finished segment and a mention comes back with two results. The payload is a
// copy, so the caller sees the change only in the returned value.
MentionPipelinePayload
TranscriptionStages::composeMentionSegments(MentionPipelinePayload payload,
                                            const TranscriptionResult& lastSegment) {
    payload.composition.appendSpeech(lastSegment.text);
    payload.segments.append(lastSegment);
    return payload;
}

QCoro::Task<ProcessedText> TranscriptionStages::processMentionComposition(
    MentionPipelinePayload payload, RecordingSessionContext context, ProcessingContext processing,
    CancellationToken cancellation) const {
    const MentionCompositionStage stage(textProcessor_, naturalLanguage_);
    // Awaited here instead of handing the task back, because the stage is a local of this
    // coroutine and has to live until its process() has finished.
    co_return co_await stage.process(std::move(payload.composition), std::move(payload.segments),
                                     std::move(context), std::move(processing),
                                     std::move(cancellation));
}

bool TranscriptionStages::autoPasteEnabled(const Profile& profile) const {
    // The global setting and the profile both have to allow it; either one alone can turn pasting
    // off.
    return defaults_.boolForKey(settings_keys::autoPaste) && profile.autoPaste;
}

void TranscriptionStages::prepareDelivery(const RecordingSession::Target& target) {
    inserter_.prepare(target);
}

QCoro::Task<TranscriptionStages::Delivery>
TranscriptionStages::deliver(QString text, bool autoPaste, RecordingSession::Target target,
                             CancellationToken cancellation) {
    if (!autoPaste) {
        leaveOnClipboard(text);
        co_return Delivery::leftOnClipboard;
    }
    // A failed insertion leaves as an exception, so pasted is returned only after insert() has
    // completed.
    co_await inserter_.insert(text, std::move(target), std::move(cancellation));
    co_return Delivery::pasted;
}

QString TranscriptionStages::textForCaret(
    const QString& text, const std::optional<FocusedTextContextReader::Surroundings>& surroundings,
    const QString& language) {
    if (!surroundings) {
        return text;
    }
    // Otherwise two dictations in a row into one line, or one into the middle of a line, would
    // run their words into the words around them.
    const QString languageCode = Locale(language).languageCode();
    // Each side is judged separately, with the text once as the right and once as the left
    // neighbour. If both need a space, "world" becomes " world "; if only the left does, " world".
    const bool spaceBefore = text::needsJoiningSpace(surroundings->before, text, languageCode);
    const bool spaceAfter = text::needsJoiningSpace(text, surroundings->after, languageCode);
    return (spaceBefore ? QStringLiteral(" ") : QString()) + text +
           (spaceAfter ? QStringLiteral(" ") : QString());
}

QString TranscriptionStages::textForCaret(
    const QString& text, const RecordingSession::Target& target,
    const std::optional<FocusedTextContextReader::Surroundings>& noted,
    const QString& language) const {
    // The exact place is used only when both the element and the selection are known; otherwise
    // the cursor of the target's process is looked up. When this reading and the noted one are
    // both absent, the text is delivered without added spaces.
    const std::optional<FocusedTextContextReader::Surroundings> around =
        target.element && target.selection
            ? focusedTextReader_.surroundings(*target.element, *target.selection)
            : focusedTextReader_.surroundingsOfCursor(target.processId());
    // A field that cannot be read now is taken as it was when the recording began.
    return textForCaret(text, around ? around : noted, language);
}

bool TranscriptionStages::leaveOnClipboard(const QString& text) const {
    // Writes only when the clipboard does not already hold the text. The result is true in that
    // case too, and otherwise reports whether the write succeeded.
    return ClipboardPasteInserter::holdsText(inserter_.pasteboard(), text) ||
           writeClipboardText(inserter_.pasteboard(), text);
}

} // namespace pemroy
