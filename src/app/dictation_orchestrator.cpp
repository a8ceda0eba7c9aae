#include "app/dictation_orchestrator.h"

#include "core/localization/localized_string.h"
#include "core/localization/speech_recognition_locale.h"
#include "core/processing/correction/phonetic_term_corrector.h"
#include "core/storage/settings_keys.h"
#include "core/vocabulary/vocabulary_composer.h"
#include "core/vocabulary/vocabulary_document.h"
#include "core/vocabulary/vocabulary_parser.h"
#include "platform/interface/platform.h"
#include "platform/support/async/main_thread.h"

#include <QPointer>

namespace pemroy {
namespace {

FloatingRecorderViewModel::Formatters panelFormatters() {
    return FloatingRecorderViewModel::Formatters{
        [](LanguageModelStatus status) { return shortReason(status); },
        [](FormattingSkipReason reason) { return shortReason(reason); },
    };
}

} // namespace

DictationOrchestrator::DictationOrchestrator(ApplicationEvents& events, Environment environment,
                                             QObject* parent)
    : QObject(parent), environment_(std::move(environment)),
      localizer_(*platform().resources, *platform().defaults, *platform().languages),
      stateMachine_(std::make_unique<DictationStateMachine>()),
      hotkeyManager_(std::make_unique<HotkeyManager>(*platform().hotkeys, *platform().defaults,
                                                     events, localizer_, environment_.hotkeyClock)),
      audioCapture_(std::make_unique<AudioCaptureManager>(*platform().audioInput, localizer_)),
      speechProvider_(*platform().speechEngine, *platform().languages, localizer_),
      inserter_(std::make_unique<ClipboardPasteInserter>(*platform().pasteboard,
                                                         environment_.insertionWait)),
      permissionManager_(std::make_unique<PermissionManager>(*platform().audioInput,
                                                             *platform().accessibility, events)),
      settingsStore_(*platform().defaults, events),
      floatingPanel_(std::make_unique<FloatingPanelController>(panelFormatters(), settingsStore_)),
      speechModelManager_(*platform().speechEngine) {
    // The history database opens here once the history store exists; until then nothing is
    // saved, no personal examples reach processing and nothing is pruned.
    floatingPanel_->setupPanel();
    defaultProfilesByLocale_ = DefaultProfilesLoader::loadAll(*platform().resources);
    setupCallbacks();
}

DictationOrchestrator::~DictationOrchestrator() {
    stopTimers();
}

void DictationOrchestrator::setupCallbacks() {
    const QPointer<DictationOrchestrator> self(this);
    connect(hotkeyManager_.get(), &HotkeyManager::keyDown, this,
            [self] { postToMainThread(self, [self] { self->handleKeyDown(); }); });
    connect(hotkeyManager_.get(), &HotkeyManager::keyUp, this, [self](double held) {
        postToMainThread(self, [self, held] { self->handleKeyUp(held); });
    });
    // The file-mention key is connected here once the mention palette exists; until then the
    // key is never made available during a recording (see beginRecording).
    connect(audioCapture_.get(), &AudioCaptureManager::maximumDurationReached, this,
            &DictationOrchestrator::handleMaximumDurationReached);
    connect(stateMachine_.get(), &DictationStateMachine::currentStateChanged, this,
            &DictationOrchestrator::mirrorStateOntoPanel);
}

void DictationOrchestrator::mirrorStateOntoPanel(DictationState state) {
    FloatingRecorderViewModel& viewModel = floatingPanel_->viewModel();
    viewModel.setState(state);
    if (dictationUsesPanel(state)) {
        floatingPanel_->show(state);
    } else if (state != DictationState::requestingPermission) {
        if (viewModel.translationState()) {
            floatingPanel_->showPanelIfNeeded();
        } else {
            floatingPanel_->hide();
        }
    }
}

// ---- Press and release ----

void DictationOrchestrator::handleKeyDown() {
    const DictationState state = stateMachine_->currentState();
    if (state == DictationState::recording) {
        recordingStartedByCurrentPress_ = false;
        stopRecordingAndTranscribe(RecordingStopReason::userRequested);
        return;
    }
    if (state != DictationState::ready) {
        recordingStartedByCurrentPress_ = false;
        return;
    }
    recordingStartedByCurrentPress_ = true;
    const QUuid attemptId = QUuid::createUuid();
    recordingAttemptId_ = attemptId;
    targetApplication_ = appDetector_.frontmostApplication();
    targetAccessibilityElement_ = targetApplication_
                                      ? ClipboardPasteInserter::captureFocusedAccessibilityElement(
                                            targetApplication_->processId)
                                      : nullptr;
    transcriptionDestination_ = isTranslationComposerVisible && isTranslationComposerVisible()
                                    ? TranscriptionDestination::translationComposer
                                    : TranscriptionDestination::frontmostApplication;
    const QPointer<DictationOrchestrator> self(this);
    startMainTask(self, [self, attemptId]() -> QCoro::Task<void> {
        if (self) {
            co_await self->beginRecording(attemptId);
        }
    });
}

void DictationOrchestrator::handleKeyUp(double held) {
    if (!recordingStartedByCurrentPress_) {
        return;
    }
    recordingStartedByCurrentPress_ = false;
    if (stateMachine_->currentState() != DictationState::recording) {
        recordingAttemptId_.reset();
        return;
    }
    if (held >= kHoldThresholdSeconds) {
        stopRecordingAndTranscribe(RecordingStopReason::userRequested);
    }
}

// ---- Preflight ----

QCoro::Task<void> DictationOrchestrator::beginRecording(QUuid attemptId) {
    const QPointer<DictationOrchestrator> self(this);
    if (!isCurrentAttempt(attemptId)) {
        co_return;
    }
    const SpeechRecognitionLocale setting = settingsStore_.sttLocale();
    const SpeechRecognitionLocale locale =
        matchingSpeechLocale(resolvedLocale(setting, platform().languages->preferredLanguages(),
                                            speechProvider_.supportedLocales()))
            .value_or(SpeechRecognitionLocale::automatic);

    std::optional<AppContext> targetContext;
    if (targetApplication_ && !targetApplication_->bundleIdentifier.isEmpty() &&
        !targetApplication_->localizedName.isEmpty()) {
        targetContext =
            AppContext{targetApplication_->bundleIdentifier, targetApplication_->localizedName};
    }
    const std::optional<QString> bundleIdentifier =
        targetContext ? std::optional<QString>(targetContext->bundleIdentifier) : std::nullopt;

    Profile profile = defaultProfile(locale);
    if (bundleIdentifier) {
        for (const Profile& candidate : defaultProfiles(locale)) {
            if (candidate.bundleIdentifiers.contains(*bundleIdentifier)) {
                profile = candidate;
                break;
            }
        }
    }

    const VocabularyDocument document = settingsStore_.vocabularyDocument();
    QStringList appTerms;
    if (bundleIdentifier) {
        for (const AppVocabularyList& list : document.appVocabularies) {
            if (list.bundleIdentifier == *bundleIdentifier) {
                appTerms = list.terms;
                break;
            }
        }
    }
    const ComposedVocabulary vocabulary =
        VocabularyComposer::compose(VocabularyParser::sanitize(appTerms, 100),
                                    VocabularyParser::sanitize(document.globalVocabulary, 100));
    const QList<ApprovedCorrectionRule> rules =
        approvedCorrectionRules(document, profile.profileKey, bundleIdentifier, toRaw(locale));
    // Personal examples come from the labelled history once the history store exists; with
    // history off there are none anyway.
    const QList<PersonalFewShotExample> examples;

    // The model is checked for the locale the recogniser will actually use: the automatic
    // setting on a system whose language is none of the six still records in a supported one.
    const Locale recognitionLocale = co_await speechProvider_.resolvedLocale(toRaw(locale));
    if (!self) {
        co_return;
    }
    const bool installed = co_await speechModelManager_.isInstalled(recognitionLocale);
    if (!self || !isCurrentAttempt(attemptId)) {
        co_return;
    }
    if (!installed) {
        // Cleared first: a press while the alert is open starts an attempt of its own.
        recordingStartedByCurrentPress_ = false;
        recordingAttemptId_.reset();
        presentSpeechModelAlert(locale);
        co_return;
    }
    if (!recordingStartedByCurrentPress_ ||
        stateMachine_->currentState() != DictationState::ready) {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("beginRecording: preflight 中にキー解放 or "
                                      "状態不整合。録音を破棄します。"));
        recordingStartedByCurrentPress_ = false;
        recordingAttemptId_.reset();
        co_return;
    }

    const QUuid sessionId = QUuid::createUuid();
    const TranscriptionOptions options =
        buildTranscriptionOptions(locale, vocabulary.sttPromptVocabulary, true);
    const SpeechStreamingSession::TranscriptHandler onTranscript =
        [self, sessionId](const LiveTranscriptSnapshot& snapshot) {
            postToMainThread(self, [self, snapshot, sessionId] {
                self->applyLiveTranscript(snapshot, sessionId);
            });
        };
    std::shared_ptr<SpeechStreamingSession> session;
    std::exception_ptr failure;
    try {
        session = co_await speechProvider_.makeStreamingSession(options, onTranscript);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        if (session) {
            co_await session->cancel();
        }
        co_return;
    }
    if (failure) {
        if (isCurrentAttempt(attemptId)) {
            recordingStartedByCurrentPress_ = false;
            recordingAttemptId_.reset();
            handleError(failure);
        }
        co_return;
    }
    if (!isCurrentAttempt(attemptId)) {
        co_await session->cancel();
        co_return;
    }
    if (!recordingStartedByCurrentPress_ ||
        stateMachine_->currentState() != DictationState::ready) {
        recordingStartedByCurrentPress_ = false;
        recordingAttemptId_.reset();
        co_await session->cancel();
        co_return;
    }

    const bool phoneticLocale =
        locale == SpeechRecognitionLocale::japanese || locale == SpeechRecognitionLocale::english;
    const QList<RegisteredRepository> repositories = settingsStore_.mentionRepositories();
    recordingSessionContext_ = RecordingSessionContext{
        .targetApp = targetContext,
        .matchedProfile = profile,
        .vocabulary = vocabulary,
        .vocabularyRevision = document.revision,
        .sttLocale = locale,
        .approvedCorrectionRules = rules,
        .personalFewShotExamples = examples,
        .phoneticTerms = phoneticLocale ? PhoneticTermCorrector::makeTerms(vocabulary.llmVocabulary)
                                        : QList<PhoneticTerm>{},
        .mentionRepositories = repositories,
        .mentionInsertFormat = settingsStore_.mentionInsertFormat(),
    };
    liveTranscriptionSession_ = session;
    liveTranscriptionSessionId_ = sessionId;
    recordingAttemptId_.reset();

    resetMentionFlowState();
    // The "@" key opens the file palette only once that palette exists; until then it must
    // not be taken from the user during a recording, so mentions stay unavailable and no
    // repository is pre-warmed.
    isMentionAvailableForActiveRecording_ = false;
    const auto router = std::make_shared<AudioChunkRouter>();
    router->setTarget(session);
    mentionChunkRouter_ = router;
    const double maximumDuration = kMaximumRecordingSeconds;

    stateMachine_->transition(DictationState::recording);

    elapsedSeconds_ = 0;
    FloatingRecorderViewModel& viewModel = floatingPanel_->viewModel();
    viewModel.setElapsedSeconds(0);
    viewModel.setLiveTranscript(QString());
    viewModel.setFormattingStatus(std::nullopt);
    floatingPanel_->updateFormattingSkipReason(std::nullopt);
    floatingPanel_->updateRecordingStopReason(std::nullopt);
    floatingPanel_->show(DictationState::recording);

    const QString deviceId = settingsStore_.defaults()
                                 .stringForKey(settings_keys::audioInputDeviceId)
                                 .value_or(QStringLiteral("system-default"));
    logger_.info(QStringLiteral("Recording start requested provider=apple input=%{public}s "
                                "profile=%{public}s"),
                 audioCapture_->nameForInputDevice(deviceId), profile.profileKey);

    startMainTask(self, [self, maximumDuration, router, session]() -> QCoro::Task<void> {
        if (self) {
            co_await self->runCapture(maximumDuration, router, session);
        }
    });
    startRecordingTimers();
}

QCoro::Task<void>
DictationOrchestrator::runCapture(double maximumDuration, std::shared_ptr<AudioChunkRouter> router,
                                  std::shared_ptr<SpeechStreamingSession> session) {
    const QPointer<DictationOrchestrator> self(this);
    if (!isRecordingOrSelecting()) {
        co_return;
    }
    const QString deviceId = settingsStore_.defaults()
                                 .stringForKey(settings_keys::audioInputDeviceId)
                                 .value_or(QStringLiteral("system-default"));
    // Runs on the capture thread: one short lock in the router, nothing else.
    const AudioCaptureManager::ChunkCallback onChunk = [router](const CapturedAudioChunk& chunk) {
        router->route(chunk);
    };
    std::exception_ptr failure;
    try {
        co_await audioCapture_->startRecording(deviceId, maximumDuration, onChunk);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        if (isRecordingOrSelecting()) {
            handleError(failure);
        }
        co_return;
    }
    if (!isRecordingOrSelecting()) {
        // The dictation ended while capture was starting.
        audioCapture_->cancelRecording();
        co_await session->cancel();
    }
}

bool DictationOrchestrator::isRecordingOrSelecting() const {
    const DictationState state = stateMachine_->currentState();
    return state == DictationState::recording || state == DictationState::mentionSelecting;
}

void DictationOrchestrator::presentSpeechModelAlert(SpeechRecognitionLocale locale) {
    const QString body =
        localizedString(QStringLiteral("dictation.alert.speechModelMissing.body"),
                        QStringLiteral("リアルタイム音声入力には%@モデルが必要です。\n"
                                       "設定 > エンジン からダウンロードしてください。"));
    presentAlert(ModalAlert::Content{
        localizedString(QStringLiteral("dictation.alert.speechModelMissing.title"),
                        QStringLiteral("音声モデルが未インストールです")),
        formatLocalized(body, {speechRecognitionLocaleLabel(locale)}),
        {ModalAlert::closeButtonTitle()},
    });
}

int DictationOrchestrator::presentAlert(const ModalAlert::Content& content) const {
    return ModalAlert::present(content, environment_.presentAlert);
}

TranscriptionOptions
DictationOrchestrator::buildTranscriptionOptions(SpeechRecognitionLocale sttLocale,
                                                 const QStringList& sttPromptVocabulary,
                                                 bool enableFastResults) {
    return TranscriptionOptions{
        .language = toRaw(sttLocale),
        .prompt = sttPromptVocabulary.isEmpty()
                      ? std::nullopt
                      : std::optional<QString>(sttPromptVocabulary.join(QStringLiteral(", "))),
        .temperature = 0,
        .responseFormat = ResponseFormat::json,
        .contextualStrings = {},
        .enableContextualStrings = false,
        .enableAlternativeTranscriptions = true,
        .enableTranscriptionConfidence = true,
        .enableFastResults = enableFastResults,
        .enableAudioTimeRange = false,
    };
}

// ---- Live values ----

void DictationOrchestrator::startRecordingTimers() {
    stopTimers();
    levelTimer_ = std::make_unique<QTimer>();
    levelTimer_->setInterval(kLevelInterval);
    connect(levelTimer_.get(), &QTimer::timeout, this, [this] {
        floatingPanel_->viewModel().setAudioLevel(audioCapture_->refreshAudioLevel());
    });
    elapsedTimer_ = std::make_unique<QTimer>();
    elapsedTimer_->setInterval(kElapsedInterval);
    connect(elapsedTimer_.get(), &QTimer::timeout, this, [this] {
        ++elapsedSeconds_;
        floatingPanel_->viewModel().setElapsedSeconds(elapsedSeconds_);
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
    if (!liveTranscriptionSessionId_ || *liveTranscriptionSessionId_ != sessionId ||
        stateMachine_->currentState() != DictationState::recording) {
        return;
    }
    floatingPanel_->viewModel().setLiveTranscript(snapshot.finalized + snapshot.volatileText);
}

void DictationOrchestrator::cancelLiveTranscriptionSession() {
    const std::shared_ptr<SpeechStreamingSession> session = std::move(liveTranscriptionSession_);
    liveTranscriptionSession_.reset();
    liveTranscriptionSessionId_.reset();
    floatingPanel_->viewModel().setLiveTranscript(QString());
    if (session) {
        startMainTask([session]() -> QCoro::Task<void> { co_await session->cancel(); });
    }
}

void DictationOrchestrator::resetMentionFlowState() {
    // The palette, its tasks and the segment results of the file-mention flow are reset here
    // once that flow exists.
    isMentionAvailableForActiveRecording_ = false;
    if (mentionChunkRouter_) {
        mentionChunkRouter_->setTarget(nullptr);
        mentionChunkRouter_.reset();
    }
}

// ---- Stop ----

void DictationOrchestrator::stopRecordingAndTranscribe(RecordingStopReason reason) {
    if (stateMachine_->currentState() != DictationState::recording) {
        return;
    }
    if (!liveTranscriptionSession_ || !liveTranscriptionSessionId_ || !recordingSessionContext_) {
        handleError(VoiceInputError::sttFailed(QStringLiteral("apple"),
                                               QStringLiteral("Recording session context is "
                                                              "missing")));
        return;
    }
    logger_.info(QStringLiteral("Recording stop requested reason=%{public}s"), toRaw(reason));
    floatingPanel_->updateRecordingStopReason(reason);
    stopTimers();
    // A recording in which the file palette was opened hands its segments and file references
    // to the pipeline here, once that flow exists.
    if (currentTask_) {
        currentTask_->cancel();
    }
    const QUuid pipelineId = pipelineGeneration_.begin();
    const CancellationToken cancellation;
    currentTask_ = cancellation;
    const QPointer<DictationOrchestrator> self(this);
    startMainTask(self,
                  [self, pipelineId, session = liveTranscriptionSession_,
                   sessionId = *liveTranscriptionSessionId_, context = *recordingSessionContext_,
                   target = targetApplication_, element = targetAccessibilityElement_,
                   cancellation]() -> QCoro::Task<void> {
                      if (self) {
                          co_await self->runTranscriptionPipeline(pipelineId, session, sessionId,
                                                                  context, target, element,
                                                                  cancellation);
                      }
                  });
}

void DictationOrchestrator::handleMaximumDurationReached() {
    const DictationState state = stateMachine_->currentState();
    // While the file palette is open the limit closes it and stops after resuming; that state
    // is entered only by the file-mention flow.
    if (state != DictationState::recording) {
        return;
    }
    logger_.notice(QStringLiteral("%{public}s"),
                   QStringLiteral("Maximum recording duration reached"));
    recordingStartedByCurrentPress_ = false;
    stopRecordingAndTranscribe(RecordingStopReason::maximumDurationReached);
}

// ---- Default application profiles ----

QList<Profile> DictationOrchestrator::defaultProfiles(SpeechRecognitionLocale locale) const {
    return defaultProfilesByLocale_.value(locale);
}

Profile DictationOrchestrator::defaultProfile(SpeechRecognitionLocale locale) const {
    return DefaultProfilesLoader::generalProfile(defaultProfiles(locale), locale);
}

} // namespace pemroy
