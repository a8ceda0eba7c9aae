#pragma once

#include "core/audio/audio_chunk_router.h"
#include "core/audio/recorded_audio.h"
#include "core/dictation/recording_session_context.h"
#include "core/output/focused_text_context_reader.h"
#include "core/output/insertion_target.h"
#include "core/stt/speech_streaming_session.h"
#include "core/stt/transcription_result.h"
#include "core/stt/whole_recording_pass.h"
#include "core/translation/transcription_destination.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QUuid>

#include <memory>
#include <optional>

namespace pemroy {

// Everything one recording holds, from the press that starts its attempt to the end of its
// transcription: its identifiers, the window, application and field the text is for, where the text
// goes, the live recognition session and the recorded file. Whoever holds the last reference
// ends it: the recorded file is deleted and a live session that was never finished is
// cancelled, on every path, so no step of the dictation cleans up by hand. Shared by the
// coordinator and the tasks working on the recording (preflight, capture, pipeline), each of
// which lets go when it is done or finds itself stale. Main thread only.
class RecordingSession {
public:
    // Made at the press.
    using Target = InsertionTarget;

    RecordingSession(Target target, TranscriptionDestination destination);
    ~RecordingSession();
    RecordingSession(const RecordingSession&) = delete;
    RecordingSession& operator=(const RecordingSession&) = delete;

    const QUuid& attemptId() const { return attemptId_; }
    // Identifies the live session's transcripts; fixed before the session is opened, so the
    // transcript handler can name it.
    const QUuid& liveSessionId() const { return liveSessionId_; }
    const Target& target() const { return target_; }
    // Notes what surrounds the target's caret or selection, read as the recording begins: when
    // the text comes, the field may no longer be readable (the session restarted its
    // accessibility bus, which this process reads no more).
    void noteSurroundings(std::optional<FocusedTextContextReader::Surroundings> surroundings) {
        notedSurroundings_ = std::move(surroundings);
    }
    const std::optional<FocusedTextContextReader::Surroundings>& notedSurroundings() const {
        return notedSurroundings_;
    }
    TranscriptionDestination destination() const { return destination_; }

    // True from the press that started the attempt until its release or anything else that
    // ends the press's hold on the recording (a stop, Escape, the recording limit). A start
    // from the menu counts as a press whose release never comes.
    bool isHeldByPress() const { return heldByPress_; }
    void endPress() { heldByPress_ = false; }

    // What the recording was started with; absent until the preflight has passed.
    const std::optional<RecordingSessionContext>& context() const { return context_; }
    void setContext(RecordingSessionContext context) { context_ = std::move(context); }

    // Takes the started live session; captured audio reaches it through audioRouter() from
    // now on. The recording ends the session from here on.
    void attachSpeechSession(std::shared_ptr<SpeechStreamingSession> session);
    // The same for a later session of the recording (after a file mention), whose transcripts
    // are named by `sessionId`.
    void attachSpeechSession(std::shared_ptr<SpeechStreamingSession> session, QUuid sessionId);
    // Hands the live session over to the caller, who ends it: audio no longer reaches it and
    // its transcripts no longer name the recording's session.
    std::shared_ptr<SpeechStreamingSession> takeSpeechSession();
    bool hasSpeechSession() const { return speechSession_ != nullptr; }
    // Where the capture callback hands its chunks (on the capture thread).
    const std::shared_ptr<AudioChunkRouter>& audioRouter() const { return audioRouter_; }
    // Ends the live session's input and returns its result. A cancelled `cancellation` (a newer
    // stop) cancels the session while this waits.
    QCoro::Task<TranscriptionResult> finishSpeech(qint64 durationMs,
                                                  CancellationToken cancellation);
    // Takes the started second pass over the whole recording; captured audio reaches it
    // through wholeRecordingRouter() from now on. The final recognition finishes it; otherwise
    // the recording cancels it when it ends.
    void attachWholeRecordingPass(std::shared_ptr<WholeRecordingPass> pass);
    // Null when none was attached.
    const std::shared_ptr<WholeRecordingPass>& wholeRecordingPass() const {
        return wholeRecordingPass_;
    }
    // Where the capture callback hands its chunks for the second pass (on the capture thread).
    const std::shared_ptr<AudioChunkRouter>& wholeRecordingRouter() const {
        return wholeRecordingRouter_;
    }
    // Ends what the recording still holds now instead of when its last holder lets go: audio
    // no longer reaches the live session or the second pass, the session is cancelled unless
    // it has already finished, and so is the pass. Doing it again does nothing.
    void abandon();

    // Takes the recorded file; it is deleted when the recording ends.
    void adoptRecording(const RecordedAudio& audio) { recording_ = audio; }
    const std::optional<RecordedAudio>& recording() const { return recording_; }

private:
    const QUuid attemptId_ = QUuid::createUuid();
    QUuid liveSessionId_ = QUuid::createUuid();
    const Target target_;
    std::optional<FocusedTextContextReader::Surroundings> notedSurroundings_;
    const TranscriptionDestination destination_;
    bool heldByPress_ = true;
    std::optional<RecordingSessionContext> context_;
    std::shared_ptr<SpeechStreamingSession> speechSession_;
    std::shared_ptr<AudioChunkRouter> audioRouter_ = std::make_shared<AudioChunkRouter>();
    std::shared_ptr<WholeRecordingPass> wholeRecordingPass_;
    std::shared_ptr<AudioChunkRouter> wholeRecordingRouter_ = std::make_shared<AudioChunkRouter>();
    // Set once finish() has returned or cancel() has been asked for.
    bool speechEnded_ = false;
    std::optional<RecordedAudio> recording_;
};

} // namespace pemroy
