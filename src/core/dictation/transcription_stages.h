#pragma once

#include "core/audio/audio_capture_manager.h"
#include "core/audio/recorded_audio.h"
#include "core/dictation/mention_composition_stage.h"
#include "core/dictation/mention_pipeline_payload.h"
#include "core/dictation/recording_session.h"
#include "core/dictation/recording_session_context.h"
#include "core/output/clipboard_paste_inserter.h"
#include "core/output/focused_text_context_reader.h"
#include "core/processing/cleanup/processed_text.h"
#include "core/processing/cleanup/processing_context.h"
#include "core/processing/cleanup/text_processing.h"
#include "core/stt/final_transcription_coordinator.h"
#include "core/stt/speech_provider.h"
#include "core/stt/transcription_result.h"
#include "platform/interface/natural_language.h"
#include "platform/support/logger.h"
#include "platform/support/user_defaults.h"

#include <QCoro/QCoroTask>

#include <chrono>
#include <optional>

namespace pemroy {

// The stages of a transcription pipeline, from a stopped recording to the text in the user's
// application, each a function of what it is handed. The coordinator runs them in order,
// moves the dictation state between them and checks after each whether its pipeline is still
// the current one; a stage itself never looks at the state or at other pipelines.
class TranscriptionStages {
public:
    // How long the final recognition may take before the live result is used.
    static constexpr std::chrono::nanoseconds kFinalTranscriptionTimeout = std::chrono::seconds(20);
    // Text before the caret handed to processing, in characters.
    static constexpr int kFocusedTextContextCharacters = 300;

    struct FinalRecognition {
        TranscriptionResult result{};
        // True when `result` is the final pass's own; otherwise the live result stands in.
        bool usedFinalResult = false;
        // Why the final pass failed, when it did.
        std::optional<QString> failureReason{};
        bool operator==(const FinalRecognition&) const = default;
    };

    enum class Delivery { pasted, leftOnClipboard };

    // `finalRecognitionTimer` waits out the final recognition's time limit; empty: the event
    // loop's clock.
    TranscriptionStages(AudioCaptureManager& audioCapture, const SpeechProvider& speechProvider,
                        TextProcessing& textProcessor, ClipboardPasteInserter& inserter,
                        const FocusedTextContextReader& focusedTextReader,
                        const UserDefaults& defaults, const NaturalLanguage& naturalLanguage,
                        FinalTranscriptionCoordinator::Sleep finalRecognitionTimer);

    // Ends capture; the recording takes the file, so it is deleted whenever the recording
    // ends. A recording under half a second fails as too short.
    QCoro::Task<RecordedAudio> stopCapture(RecordingSession& recording);

    // Ends capture of a recording in which the mention key was used: an empty recording is
    // accepted, and a short one too once a file has been mentioned.
    QCoro::Task<RecordedAudio> stopCaptureWithMentions(RecordingSession& recording,
                                                       bool compositionHasMention);

    // The live session's text of the whole recording.
    static QCoro::Task<TranscriptionResult>
    liveResult(RecordingSession& recording, qint64 durationMs, CancellationToken cancellation);

    // The final recognition of the whole recording, racing its time limit; the live result
    // stands in when it fails, comes back blank or runs out of time. The second pass that
    // followed the recording is finished when there is one (only its tail is left); without
    // one the recorded file is recognised. Never fails: a cancellation shows as the stand-in
    // too, and the gate after this stage drops it.
    QCoro::Task<FinalRecognition>
    finalRecognition(TranscriptionResult liveResult, RecordedAudio audio,
                     RecordingSessionContext context,
                     std::shared_ptr<WholeRecordingPass> wholeRecordingPass,
                     CancellationToken cancellation) const;

    // What processing is told about the recording: its profile and vocabulary, the approved
    // rules as dictionary entries, its locale and, when the setting allows, the text before
    // the caret of the field the dictation is for.
    ProcessingContext processingContext(const RecordingSessionContext& context,
                                        const std::optional<RunningApplication>& target) const;

    // The transcript with the user's approved exact replacements applied; it runs before
    // any other correction, so every later stage sees the user's own wording.
    TranscriptionResult applyApprovedRules(const TranscriptionResult& transcript,
                                           const QList<ApprovedCorrectionRule>& rules) const;

    // The text to insert: approved rules, then the phonetic vocabulary terms, then the
    // language model's clean-up, then paragraphs.
    QCoro::Task<ProcessedText> process(TranscriptionResult transcript,
                                       RecordingSessionContext context,
                                       ProcessingContext processing,
                                       CancellationToken cancellation);

    // The mention route, in place of the final recognition: the last segment joins the
    // composition and the segment results.
    static MentionPipelinePayload composeMentionSegments(MentionPipelinePayload payload,
                                                         const TranscriptionResult& lastSegment);
    // Processing of a recording with mentions: each speech segment on its own, the file
    // references untouched.
    QCoro::Task<ProcessedText> processMentionComposition(MentionPipelinePayload payload,
                                                         RecordingSessionContext context,
                                                         ProcessingContext processing,
                                                         CancellationToken cancellation) const;

    // Whether the text is pasted for this profile, or only left on the clipboard.
    bool autoPasteEnabled(const Profile& profile) const;
    // Begins what the delivery into the target needs, while the text is still being made.
    void prepareDelivery(const RecordingSession::Target& target);
    // Pastes the text into the target, or leaves it on the clipboard when automatic paste is
    // off.
    QCoro::Task<Delivery> deliver(QString text, bool autoPaste, RecordingSession::Target target,
                                  CancellationToken cancellation);
    // The text as it is inserted between the `surroundings` of a caret or selection (none when
    // they were not read), in a dictation of `language` (a locale identifier), where the
    // language puts a space between words: right after a word, or after the punctuation that
    // ends a sentence or a clause or closes a bracket or quotation, it begins with a space; right
    // before a word (a letter or digit), it ends with one.
    static QString
    textForCaret(const QString& text,
                 const std::optional<FocusedTextContextReader::Surroundings>& surroundings,
                 const QString& language);
    // The same where the text goes in `target`: around the caret or selection its field had at
    // the press, or else the caret of the field that has the focus in its application. The
    // characters around it are read for this alone, whatever the context setting says; where
    // none can be read now, those `noted` as the recording began count. Where there are none
    // (a terminal, a password field, no accessibility) the text stays as it is.
    QString textForCaret(const QString& text, const RecordingSession::Target& target,
                         const std::optional<FocusedTextContextReader::Surroundings>& noted,
                         const QString& language) const;
    // Leaves the text on the clipboard for the user: as it is where the clipboard holds it
    // already (a failed insertion left it there, marked, and watches for a late request of
    // the application's), else written as plain text; false when that was refused.
    bool leaveOnClipboard(const QString& text) const;

private:
    AudioCaptureManager& audioCapture_;
    const SpeechProvider& speechProvider_;
    TextProcessing& textProcessor_;
    ClipboardPasteInserter& inserter_;
    const FocusedTextContextReader& focusedTextReader_;
    const UserDefaults& defaults_;
    const NaturalLanguage& naturalLanguage_;
    const FinalTranscriptionCoordinator::Sleep finalRecognitionTimer_;
    // The pipeline's lines keep the category they have always been read under.
    Logger logger_{QStringLiteral("DictationOrchestrator")};
};

} // namespace pemroy
