/*
 * Carries a dictation from the hotkey to the start of its transcription pipeline. A press creates
 * a RecordingSession and keeps it in recording_; beginRecording checks the speech model, opens the
 * recognizer sessions and starts capture, and startRecording moves the state machine to recording.
 * A release, a stop key, the duration limit or the mention flow leads to
 * stopRecordingAndTranscribe, which hands the session to a cancellable task. Work that suspends
 * must check afterwards that the orchestrator still exists and that its attempt is still the
 * current one, because presses go on arriving meanwhile.
 */
#include "app/dictation_orchestrator.h"

#include "core/audio/audio_input_device.h"
#include "core/coding/settings_keys.h"
#include "core/errors/speech_model_alert.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/vocabulary/vocabulary_composer.h"
#include "platform/support/async/main_thread.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>

namespace pemroy {

// The later members are built from services_ and environment_, which therefore have to be declared
// before them. The panel is set up before the state machine is connected, so the first state
// change that arrives finds it ready.
DictationOrchestrator::DictationOrchestrator(Services services, ProgramEnvironment environment,
                                             QObject* parent)
    : QObject(parent), services_(services), environment_(std::move(environment)),
      preflight_(services_.speechProvider, services_.speechModels, services_.systemLanguages),
      stages_(services_.audioCapture, services_.speechProvider, services_.textProcessor,
              services_.inserter, services_.focusedTextReader, services_.settings.defaults(),
              services_.naturalLanguage, environment_.finalTranscriptionTimer),
      history_(services_.history, services_.settings.defaults()),
      defaultProfilesByLocale_(DefaultProfilesLoader::loadAll(services_.resources)),
      mentions_(services_.stateMachine, services_.audioCapture, services_.mentionCoordinator,
                mentionHost()) {
    services_.panel.setupPanel();
    connect(&services_.stateMachine, &DictationStateMachine::currentStateChanged, this,
            &DictationOrchestrator::mirrorStateOntoPanel);
    connectHotkeys();
    connectMentionFlow();
    connectRecordingLimit();
}

DictationOrchestrator::~DictationOrchestrator() {
    stopTimers();
}

void DictationOrchestrator::connectHotkeys() {
    // The manager already emits after the key event has been handled, on the main thread, so
    // the orchestrator acts on each signal directly and in the order of the keys.
    HotkeyManager& hotkeys = services_.hotkeys;
    connect(&hotkeys, &HotkeyManager::keyDown, this, &DictationOrchestrator::handleKeyDown);
    connect(&hotkeys, &HotkeyManager::keyUp, this, &DictationOrchestrator::handleKeyUp);
    connect(&hotkeys, &HotkeyManager::escapePressed, this, &DictationOrchestrator::handleStopKey);
    connect(&hotkeys, &HotkeyManager::enterPressed, this, &DictationOrchestrator::handleStopKey);
    connect(&hotkeys, &HotkeyManager::mentionKeyPressed, &mentions_,
            &MentionFlow::handleMentionKey);
    connect(&hotkeys, &HotkeyManager::mentionKeyUnavailable, &services_.panel,
            &FloatingPanelController::showMentionKeyUnavailable);
}

// The recording is handed over as a function because recording_ changes with each attempt and the
// mention flow needs the current one. Both functions hold this, which lasts long enough because
// mentions_ is a member of the orchestrator.
MentionFlow::Host DictationOrchestrator::mentionHost() {
    return MentionFlow::Host{
        .recording = [this] { return recording_; },
        .openSession = [this](const RecordingSessionContext& context,
                              QUuid sessionId) { return openLiveSession(context, sessionId); },
    };
}

void DictationOrchestrator::connectMentionFlow() {
    connect(&mentions_, &MentionFlow::recordingPaused, this, &DictationOrchestrator::stopTimers);
    // The timers restart but elapsedSeconds_ is left alone, so the count goes on where the pause
    // stopped it: if the panel showed 12 before the pause, the next tick shows 13.
    connect(&mentions_, &MentionFlow::recordingResumed, this, [this](const QString& liveText) {
        startRecordingTimers();
        services_.panel.updateLiveTranscript(liveText);
    });
    connect(&mentions_, &MentionFlow::failed, this,
            [this](std::exception_ptr error) { handleError(std::move(error)); });
    connect(&mentions_, &MentionFlow::stopRequested, this,
            &DictationOrchestrator::stopRecordingAndTranscribe);
}

void DictationOrchestrator::connectRecordingLimit() {
    connect(&services_.audioCapture, &AudioCaptureManager::maximumDurationReached, this,
            &DictationOrchestrator::handleMaximumDurationReached);
}

void DictationOrchestrator::mirrorStateOntoPanel(DictationState state) {
    services_.panel.followDictationState(state);
}

// Empty without a recording and also during the preflight, until beginRecording has set the
// context.
std::optional<RecordingSessionContext> DictationOrchestrator::recordingSessionContext() const {
    return recording_ ? recording_->context() : std::nullopt;
}

// ---- Press and release ----

void DictationOrchestrator::handleKeyDown() {
    // Only the ready state starts a recording. In the recording state a press is a stop, which is
    // how a recording begun with a short tap can be ended; in a processing stage it only shows a
    // notice; in the remaining states it does no more than end the press.
    const DictationState state = services_.stateMachine.currentState();
    if (state != DictationState::ready) {
        // This press holds nothing: its release must not stop or cancel anything.
        if (recording_) {
            recording_->endPress();
        }
        if (state == DictationState::recording) {
            stopRecordingAndTranscribe(RecordingStopReason::userRequested);
        } else if (isProcessingStage(state)) {
            // A long dictation can take many seconds to write: whoever speaks now must know
            // at once that nothing is being recorded.
            logger_.notice(QStringLiteral("Dictation hotkey pressed while the last dictation is "
                                          "still being written (stage=%{public}s): nothing is "
                                          "recorded"),
                           toRaw(state));
            services_.panel.showPressedWhileProcessing();
        }
        return;
    }
    // The visibility function may be unset, and the text then goes to the frontmost application.
    // Destination and target are both taken at the press, so a change of window during the
    // preflight does not alter them.
    const TranscriptionDestination destination =
        isTranslationComposerVisible && isTranslationComposerVisible()
            ? TranscriptionDestination::translationComposer
            : TranscriptionDestination::frontmostApplication;
    const auto recording =
        std::make_shared<RecordingSession>(services_.appDetector.captureTarget(), destination);
    recording_ = recording;
    const QPointer<DictationOrchestrator> self(this);
    startMainTask(self, [self, recording]() -> QCoro::Task<void> {
        if (self) {
            co_await self->beginRecording(recording);
        }
    });
}

void DictationOrchestrator::handleKeyUp(double held) {
    if (!recordingStartedByCurrentPress()) {
        return;
    }
    recording_->endPress();
    if (services_.stateMachine.currentState() != DictationState::recording) {
        // Released during the preflight: the attempt ends here.
        if (!recording_->hasSpeechSession()) {
            recording_.reset();
        }
        // During the preflight a recording with a speech session stays in place: its press has
        // ended, so beginRecording or startCapture finds isReadyToRecord false after the current
        // wait and drops the attempt, cancelling the capture if that has started.
        return;
    }
    // A press held for at least the threshold is push to talk, and its release stops the
    // recording. A shorter one leaves it running until another press, a stop key or the duration
    // limit.
    if (held >= kHoldThresholdSeconds) {
        stopRecordingAndTranscribe(RecordingStopReason::userRequested);
    }
}

void DictationOrchestrator::handleStopKey() {
    if (services_.stateMachine.currentState() != DictationState::recording) {
        return;
    }
    if (recording_) {
        recording_->endPress();
    }
    stopRecordingAndTranscribe(RecordingStopReason::userRequested);
}

// ---- Preflight ----

void DictationOrchestrator::prepareSpeechRecognition() {
    // First, so that the decoder loaded next already hears them.
    updateRecognizerVocabulary();
    const QPointer<DictationOrchestrator> self(this);
    startMainTask(self, [self]() -> QCoro::Task<void> {
        const RecordingPreflight::SpeechLocaleCheck speech =
            co_await self->preflight_.checkSpeechLocale(self->services_.settings.sttLocale());
        if (self && speech.modelInstalled) {
            self->services_.speechProvider.prepareRecognizer(speech.recognitionLocale);
        }
    });
}

// No target application takes part: the global vocabulary and those of the applications go in
// together. The settings are read once per call, so a later change needs another call to reach the
// recognizer.
void DictationOrchestrator::updateRecognizerVocabulary() {
    const VocabularyDocument document = services_.settings.vocabularyDocument();
    services_.speechProvider.setVocabulary(VocabularyComposer::recognizerVocabulary(
        document.globalVocabulary, document.appVocabularies));
}

// The key must still be down as well. A tap released before capture runs therefore records
// nothing, while one released after the recording began is judged by handleKeyUp against the hold
// threshold.
bool DictationOrchestrator::isReadyToRecord(const RecordingSession& recording) const {
    return recording.isHeldByPress() &&
           services_.stateMachine.currentState() == DictationState::ready;
}

// The recording is taken by value so that it outlives the waits even when recording_ has moved on.
// After a wait self is tested first, since the members behind the other checks are gone with it,
// then whether the attempt is still current, and then whether the key is still held.
QCoro::Task<void>
DictationOrchestrator::beginRecording(std::shared_ptr<RecordingSession> recording) {
    const QPointer<DictationOrchestrator> self(this);
    if (!isCurrentAttempt(recording)) {
        co_return;
    }
    // Read now, off the press: when the text comes, the field may no longer be readable.
    if (const RecordingSession::Target& target = recording->target();
        target.element && target.selection) {
        recording->noteSurroundings(
            services_.focusedTextReader.surroundings(*target.element, *target.selection));
    }
    const RecordingPreflight::SpeechLocaleCheck speech =
        co_await preflight_.checkSpeechLocale(services_.settings.sttLocale());
    if (!self || !isCurrentAttempt(recording)) {
        co_return;
    }
    if (!speech.modelInstalled) {
        // Ended first: a press while the alert is open starts an attempt of its own.
        recording_.reset();
        presentSpeechModelAlert(speech);
        co_return;
    }
    if (!isReadyToRecord(*recording)) {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("beginRecording: the key was released or the state "
                                      "changed during the preflight; the recording is dropped"));
        recording_.reset();
        co_return;
    }

    const RecordingSessionContext context = RecordingPreflight::buildContext(
        contextInputs(speech.language, *recording), services_.naturalLanguage);
    // The error is kept and not handled in the catch block, because the tests below decide whether
    // to report it. An attempt that a newer press has replaced must stay quiet, or its failure
    // would be reported against the new one.
    std::exception_ptr failure;
    try {
        const std::shared_ptr<SpeechStreamingSession> session =
            co_await openLiveSession(context, recording->liveSessionId());
        // From here on the recording ends the session, whichever way this attempt ends.
        recording->attachSpeechSession(session);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!failure && self) {
        co_await openWholeRecordingPass(context, recording);
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (isCurrentAttempt(recording)) {
            recording_.reset();
            handleError(failure);
        }
        co_return;
    }
    if (!isCurrentAttempt(recording)) {
        co_return;
    }
    if (!isReadyToRecord(*recording)) {
        recording_.reset();
        co_return;
    }
    // Set before capture starts: startRecording reads the matched profile from it without a test,
    // and stopRecordingAndTranscribe treats a recording without a context as an error.
    recording->setContext(context);
    // The microphone before the panel: its first buffer is on its way while the panel appears.
    // (Taken before it is tested: g++ 12 never frees a task awaited inside an if's condition.)
    const bool capturing = co_await startCapture(recording);
    if (capturing) {
        startRecording(recording);
    }
}

// Gathers the settings as they are now for buildContext. A general profile is present even when
// the list of profiles is empty, because generalProfile then builds one. The personal examples go
// as a query, since the profile key to ask with is not chosen yet.
RecordingPreflight::ContextInputs
DictationOrchestrator::contextInputs(SpeechRecognitionLocale language,
                                     const RecordingSession& recording) const {
    const SettingsStore& settings = services_.settings;
    return RecordingPreflight::ContextInputs{
        .language = language,
        .targetApplication = recording.target().application,
        .profiles = defaultProfiles(language),
        .generalProfile = defaultProfile(language),
        .vocabulary = settings.vocabularyDocument(),
        .personalExamples =
            [this](const QString& profileKey, const std::optional<QString>& targetAppBundleId,
                   SpeechRecognitionLocale examplesLanguage) {
                return history_.personalExamples(profileKey, targetAppBundleId, examplesLanguage);
            },
        .mentionRepositories = settings.mentionRepositories(),
        .mentionInsertFormat = settings.mentionInsertFormat(),
    };
}

// Serves the first session of a recording and, through mentionHost, the mention flow. The id is
// bound into the connection, so applyLiveTranscript can turn away a transcript whose session is no
// longer the recording's live one. The session is returned even when the orchestrator has gone
// meanwhile; only the connection is left out.
QCoro::Task<std::shared_ptr<SpeechStreamingSession>>
DictationOrchestrator::openLiveSession(const RecordingSessionContext& context,
                                       QUuid liveSessionId) {
    const QPointer<DictationOrchestrator> self(this);
    // Read before the first suspension: `context` belongs to the caller.
    TranscriptionOptions options = transcriptionOptions(context, true);
    std::shared_ptr<SpeechStreamingSession> session =
        co_await services_.speechProvider.makeStreamingSession(std::move(options));
    // Before any audio reaches it, so no transcript goes by unseen.
    if (self) {
        connect(session.get(), &SpeechStreamingSession::transcriptChanged, this,
                [this, liveSessionId](const LiveTranscriptSnapshot& snapshot) {
                    applyLiveTranscript(snapshot, liveSessionId);
                });
    }
    co_return session;
}

QCoro::Task<void>
DictationOrchestrator::openWholeRecordingPass(const RecordingSessionContext& context,
                                              std::shared_ptr<RecordingSession> recording) {
    const QPointer<DictationOrchestrator> self(this);
    try {
        const std::shared_ptr<WholeRecordingPass> pass =
            co_await services_.speechProvider.makeWholeRecordingPass(
                transcriptionOptions(context, false));
        recording->attachWholeRecordingPass(pass);
    } catch (const std::exception& error) {
        // The final recognition reads the recorded file instead, as it always could.
        if (self) {
            logger_.error(QStringLiteral("Whole-recording pass not started: %{public}s"),
                          QString::fromUtf8(error.what()));
        }
    }
}

void DictationOrchestrator::startRecording(const std::shared_ptr<RecordingSession>& recording) {
    // Before the state changes: the mention key is offered with the recording state.
    mentions_.beginRecording(*recording);
    services_.stateMachine.transition(DictationState::recording);

    // Reset here and not in startRecordingTimers, which also runs when a recording resumes after a
    // mention.
    elapsedSeconds_ = 0;
    services_.panel.prepareForRecording();
    services_.panel.show(DictationState::recording);

    logger_.info(QStringLiteral("Recording start requested input=%{public}s profile=%{public}s"),
                 services_.audioCapture.nameForInputDevice(selectedInputDeviceId()),
                 recording->context()->matchedProfile.profileKey);
    startRecordingTimers();
}

// Gives true only when capture runs and the attempt still wants it; an error is reported here, and
// only for the current attempt. The chunk callback holds the two routers and not this, so on the
// capture thread it reads none of the orchestrator's members.
QCoro::Task<bool> DictationOrchestrator::startCapture(std::shared_ptr<RecordingSession> recording) {
    const QPointer<DictationOrchestrator> self(this);
    // Runs on the capture thread: one short lock in each router, nothing else.
    const AudioCaptureManager::ChunkCallback onChunk =
        [live = recording->audioRouter(),
         whole = recording->wholeRecordingRouter()](const CapturedAudioChunk& chunk) {
            live->route(chunk);
            whole->route(chunk);
        };
    std::exception_ptr failure;
    try {
        co_await services_.audioCapture.startRecording(selectedInputDeviceId(),
                                                       kLongestRecordingSeconds, onChunk);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (failure) {
        if (isCurrentAttempt(recording)) {
            handleError(failure);
        }
        co_return false;
    }
    // Capture is running by now, so a release or a newer press during the start has to be undone:
    // capture is cancelled and the recording abandoned. recording_ is cleared only while it still
    // holds this attempt, otherwise a newer one would be lost.
    if (!isCurrentAttempt(recording) || !isReadyToRecord(*recording)) {
        // The attempt ended while capture was starting.
        services_.audioCapture.cancelRecording();
        recording->abandon();
        if (isCurrentAttempt(recording)) {
            recording_.reset();
        }
        co_return false;
    }
    co_return true;
}

// Without a stored choice this is the system's default device. The setting is read at each start,
// so a new choice takes effect with the next recording.
QString DictationOrchestrator::selectedInputDeviceId() const {
    return services_.settings.defaults()
        .stringForKey(settings_keys::audioInputDeviceId)
        .value_or(AudioInputDevice::kSystemDefaultId);
}

void DictationOrchestrator::presentSpeechModelAlert(
    const RecordingPreflight::SpeechLocaleCheck& speech) {
    const Localizer& localizer = services_.localizer;
    const SpeechModelAlert::Texts texts =
        SpeechModelAlert::texts(localizer, speech.language, speech.languageSupported,
                                services_.speechProvider.supportedLocales());
    presentAlert(ModalAlert::Content{
        texts.title,
        texts.body,
        {ModalAlert::closeButtonTitle(localizer)},
    });
}

// ---- Live values ----

void DictationOrchestrator::startRecordingTimers() {
    stopTimers();
    levelTimer_ = std::make_unique<QTimer>();
    levelTimer_->setInterval(kLevelInterval);
    connect(levelTimer_.get(), &QTimer::timeout, this, [this] {
        services_.panel.updateAudioLevel(services_.audioCapture.refreshAudioLevel());
    });
    elapsedTimer_ = std::make_unique<QTimer>();
    elapsedTimer_->setInterval(kElapsedInterval);
    // The figure is a count of ticks and not a measured time. The duration limit is signalled by
    // the capture manager and does not depend on it.
    connect(elapsedTimer_.get(), &QTimer::timeout, this, [this] {
        ++elapsedSeconds_;
        services_.panel.updateElapsedSeconds(elapsedSeconds_);
    });
    levelTimer_->start();
    elapsedTimer_->start();
}

void DictationOrchestrator::stopTimers() {
    levelTimer_.reset();
    elapsedTimer_.reset();
}

void DictationOrchestrator::applyLiveTranscript(const LiveTranscriptSnapshot& snapshot,
                                                const QUuid& sessionId) {
    // Signals can arrive late. The id rejects those of a session that is no longer the recording's
    // live one, and the state test rejects those that come after the recording state was left, for
    // a mention selection or for good.
    if (!recording_ || recording_->liveSessionId() != sessionId ||
        services_.stateMachine.currentState() != DictationState::recording) {
        return;
    }
    // The whole line is rebuilt each time, so text the recognizer revises is replaced and not
    // appended: with the prefix "open ", finalized "the " and volatile "fire", then "file", the
    // panel shows "open the fire" and next "open the file".
    services_.panel.updateLiveTranscript(mentions_.livePrefix() + snapshot.finalized +
                                         snapshot.volatileText);
}

// ---- Stop ----

void DictationOrchestrator::stopRecordingAndTranscribe(RecordingStopReason reason) {
    if (services_.stateMachine.currentState() != DictationState::recording) {
        return;
    }
    // beginRecording attaches the session and sets the context before the state becomes recording,
    // so a gap here means that this order was broken. It is reported as a failed speech
    // recognition.
    if (!recording_ || !recording_->hasSpeechSession() || !recording_->context()) {
        handleError(VoiceInputError::sttFailed(kSpeechProviderId,
                                               QStringLiteral("Recording session context is "
                                                              "missing")));
        return;
    }
    logger_.info(QStringLiteral("Recording stop requested reason=%{public}s"), toRaw(reason));
    services_.panel.updateRecordingStopReason(reason);
    stopTimers();
    // A recording in which the mention key was used hands its segments and file references on.
    std::optional<MentionPipelinePayload> mention = mentions_.pipelinePayload();
    // An earlier pipeline may still be running. It is told to stop before its token in
    // currentTask_ is replaced, because the orchestrator could not reach it through that member
    // afterwards.
    if (currentTask_) {
        currentTask_->cancel();
    }
    const QUuid pipelineId = pipelineGeneration_.begin();
    const CancellationToken cancellation;
    currentTask_ = cancellation;
    const QPointer<DictationOrchestrator> self(this);
    // The task holds its own reference to the recording, so a press that replaces recording_ does
    // not take it away from the pipeline.
    startMainTask(self,
                  [self, pipelineId, recording = recording_, cancellation,
                   mention = std::move(mention)]() -> QCoro::Task<void> {
                      if (self) {
                          co_await self->runTranscriptionPipeline(pipelineId, recording,
                                                                  cancellation, mention);
                      }
                  });
}

void DictationOrchestrator::endInsertionForTheProgramsEnd() {
    ClipboardPasteInserter& inserter = services_.inserter;
    // Any other insertion is left as it is, the clipboard untouched: cancelled, one that reads
    // back a field it wrote would leave its text on the clipboard for the user, in place of
    // their own, and that text cannot outlive the program.
    if (!inserter.isPasting()) {
        return;
    }
    if (currentTask_) {
        currentTask_->cancel();
    }
    // The cancelled waits end on the next turns of the event loop, which has stopped.
    QElapsedTimer elapsed;
    elapsed.start();
    QEventLoop loop;
    QTimer check;
    // The loop waits for a condition and not for a signal, so the condition is polled every 10 ms;
    // the wait ends about one interval after the insertion at the latest.
    connect(&check, &QTimer::timeout, &loop, [&inserter, &loop] {
        if (!inserter.isInserting()) {
            loop.quit();
        }
    });
    check.start(10);
    // Bounds the wait for an insertion that does not end, so the program's exit is not held up
    // indefinitely. With the loop as receiver, a shot still pending when the loop is destroyed is
    // dropped.
    QTimer::singleShot(kInsertionEndLimit_ms, &loop, &QEventLoop::quit);
    // Keyboard and mouse events for the program's windows are held back, while timers go on, as
    // both ways out of this loop need them.
    loop.exec(QEventLoop::ExcludeUserInputEvents);
    logger_.notice(QStringLiteral("Insertion under way ended for the program's end "
                                  "ended=%{bool,public}d elapsedMs=%{public}ld"),
                   !inserter.isInserting(), elapsed.elapsed());
}

void DictationOrchestrator::handleMaximumDurationReached() {
    if (services_.stateMachine.currentState() == DictationState::mentionSelecting) {
        // The palette closes as a cancel, and the recording stops once it has resumed.
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("Maximum recording duration reached during mention "
                                      "selection"));
        // A direct stop would have no effect here, because stopRecordingAndTranscribe accepts only
        // the recording state.
        mentions_.stopAfterResume(RecordingStopReason::maximumDurationReached);
        return;
    }
    if (services_.stateMachine.currentState() != DictationState::recording) {
        return;
    }
    logger_.notice(QStringLiteral("%{public}s"),
                   QStringLiteral("Maximum recording duration reached"));
    if (recording_) {
        // The key may still be down; once the press has ended, its later release does not act on
        // this recording.
        recording_->endPress();
    }
    stopRecordingAndTranscribe(RecordingStopReason::maximumDurationReached);
}

// ---- Default application profiles ----

QList<Profile> DictationOrchestrator::defaultProfiles(SpeechRecognitionLocale locale) const {
    return defaultProfilesByLocale_.value(locale);
}

// There is a result even without a file: if the Korean list could not be loaded, it is empty here
// and generalProfile builds a profile named Default, with the same key at each call.
Profile DictationOrchestrator::defaultProfile(SpeechRecognitionLocale locale) const {
    return DefaultProfilesLoader::generalProfile(defaultProfiles(locale), locale);
}

} // namespace pemroy
