#pragma once

#include "app/app_delegate.h"
#include "app/composition_root.h"
#include "app/dictation_orchestrator.h"
#include "app/dictation_service_set.h"
#include "app/program_services.h"
#include "core/stt/speech_session_test_support.h"
#include "platform/sim/sim_audio_input_backend.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_hotkey_backend.h"
#include "platform/sim/sim_language_model.h"
#include "platform/sim/sim_pasteboard.h"
#include "platform/sim/sim_speech_engine.h"
#include "support/event_loop_spin.h"
#include "support/log_lines.h"
#include "support/manual_clock.h"
#include "support/scoped_platform.h"
#include "support/sim_dictation.h"

#include <QCoreApplication>
#include <QObject>

#include <gtest/gtest.h>

#include <vector>

namespace pemroy::test {

// The default dictation hotkey, Ctrl+Alt+Space.
inline constexpr quint32 kHotkeyKeyCode = 49;
inline constexpr quint32 kHotkeyModifiers = 0x1800;
inline constexpr qint64 kEditorPid = 100;

// A simulated desktop for whole dictations: an editor in front with an empty, focused text
// field, the user's clipboard holding text, a microphone the test speaks into, a recogniser
// the test scripts, no language model (the text goes out as recognised), and a clock, pauses
// and alerts under the test's control. Call makeOrchestrator() once the platform is set up.
class DictationRig {
public:
    DictationRig() {
        editor = simDesktop().addApplication(kEditorPid, QStringLiteral("org.example.Editor"),
                                             QStringLiteral("Editor"));
        field = simDesktop().addElement(editor, AccessibilityRole::textArea, QString());
        simDesktop().focus(editor, field);
        simPasteboard().setText(QStringLiteral("the user's clipboard"));
        simLanguageModel().setAvailability(LanguageModelAvailability::notEnabled);
        setLiveWords({QStringLiteral("hello "), QStringLiteral("hello world")});
    }

    ProgramEnvironment environment() {
        ProgramEnvironment environment = simDictationEnvironment(clock);
        if (insertionWait) {
            environment.insertionWait = insertionWait;
        }
        environment.presentAlert = [this](const ModalAlert::Content& content) {
            alerts.push_back(content);
            if (whileAlertIsShown) {
                // As a modal alert's own event loop does: the program runs on meanwhile.
                whileAlertIsShown(content);
            }
            return alertAnswer;
        };
        environment.openPrivacyPane = [this](DesktopSettings::Pane pane) {
            openedPanes.push_back(pane);
        };
        return environment;
    }

    // A ready orchestrator with its hotkeys registered, as after launch.
    DictationOrchestrator& makeOrchestrator() {
        history = std::make_unique<Database>(Database::filePathIn(platformScope->dataDirectory),
                                             Database::Location::privateDataDirectory);
        ownedProgram = std::make_unique<ProgramServices>(*platformScope, events, environment());
        program = ownedProgram.get();
        services = std::make_unique<DictationServiceSet>(*platformScope, *program, *history,
                                                         environment());
        ownedOrchestrator =
            std::make_unique<DictationOrchestrator>(services->services(), environment());
        orchestrator = ownedOrchestrator.get();
        observe(program->stateMachine);
        program->stateMachine.transition(DictationState::ready);
        program->hotkeys.registerHotkeys();
        return *orchestrator;
    }
    // The program's launch on this desktop; `states` starts with the ready state it reached.
    AppDelegate& launch() {
        root = std::make_unique<CompositionRoot>(*platformScope, environment());
        delegate = &root->delegate();
        delegate->applicationDidFinishLaunching();
        orchestrator = delegate->orchestrator();
        program = &root->programServices();
        observe(program->stateMachine);
        states.push_back(state());
        return *delegate;
    }

    void observe(DictationStateMachine& machine) {
        QObject::connect(&machine, &DictationStateMachine::currentStateChanged, &machine,
                         [this](DictationState state) { states.push_back(state); });
    }

    // What the live session recognises: one result per phrase, the last one final.
    static SimSpeechRecognizerScript scriptOf(const QStringList& phrases) {
        SimSpeechRecognizerScript script;
        for (qsizetype i = 0; i < phrases.size(); ++i) {
            script.results.append(resultOfText(phrases[i], i + 1 == phrases.size()));
        }
        return script;
    }
    void setLiveWords(const QStringList& phrases) {
        simSpeechEngine().setRecognizerScript(scriptOf(phrases));
    }
    // What the second pass over the whole recording recognises: the pass that follows the
    // recording (opened with the live session) and the one over the file alike.
    SimSpeechRecognizerScript fileScript = scriptOf({QStringLiteral("Hello from the file.")});

    void press() { simHotkeys().press(kHotkeyKeyCode, kHotkeyModifiers); }
    void release() { simHotkeys().release(kHotkeyKeyCode, kHotkeyModifiers); }

    DictationState state() const { return program->stateMachine.currentState(); }
    bool waitFor(DictationState wanted) {
        return spinUntil([this, wanted] { return state() == wanted; });
    }
    // Waits until a dictation has ended, normally or with an error.
    bool waitForEnd() {
        return spinUntil([this] {
            return states.size() >= 2 && states.back() == DictationState::ready &&
                   (states[states.size() - 2] == DictationState::completed ||
                    states[states.size() - 2] == DictationState::failed);
        });
    }

    // Presses the hotkey and waits for the recording, with capture running, then hands the
    // recogniser its script for the file pass.
    bool startRecording() {
        simSpeechEngine().setSlowResultsScript(fileScript);
        press();
        if (!waitFor(DictationState::recording) ||
            !spinUntil([] { return simAudioInput().isCapturing(); })) {
            return false;
        }
        noteLiveRecognition();
        return true;
    }
    // Finds the current recording's live recogniser among those made, and has recognisers
    // made from now on follow the second pass's script.
    void noteLiveRecognition() {
        liveRecognition = latestLiveRecognition();
        simSpeechEngine().setRecognizerScript(fileScript);
    }
    // The microphone hears `seconds` of sound, in half-second buffers, and the live
    // recognition catches up with it.
    bool speak(double seconds) {
        const auto buffers = qint64(seconds * 2);
        for (qint64 i = 0; i < buffers; ++i) {
            if (!speakFrames(8000)) {
                return false;
            }
        }
        return true;
    }
    // One buffer of sound at 16 kHz; waits for the live recogniser to take it unless that
    // recogniser is known not to run.
    bool speakFrames(qint64 frames, bool recognizerRuns = true) {
        const std::size_t before = liveInputs();
        if (!simAudioInput().deliver(
                SimAudioInputBackend::tone(PcmSampleFormat::int16, 16000, 1, frames, 440, 0.5))) {
            return false;
        }
        if (!recognizerRuns) {
            settle();
            return true;
        }
        return spinUntil([this, before] { return liveInputs() > before; });
    }
    // Lets every queued callback and the work it starts run.
    static void settle() {
        for (int i = 0; i < 50; ++i) {
            QCoreApplication::processEvents();
        }
    }
    std::size_t liveInputs() const {
        return liveRecognition ? std::size_t(liveRecognition->inputs().size()) : 0;
    }

    // A whole push-to-talk dictation: press, speak, hold past the threshold, release.
    bool dictate(double seconds = 1.0) {
        if (!startRecording() || !speak(seconds)) {
            return false;
        }
        clock.advance(std::chrono::milliseconds(1200));
        release();
        return waitForEnd();
    }

    QString fieldText() const { return field->value.value_or(QString()); }
    static bool logContains(const QString& fragment) { return loggedLineCount(fragment, 400) > 0; }

    static std::vector<DictationState> completedDictation() {
        using S = DictationState;
        return {S::ready,      S::recording, S::encoding,  S::transcribing,
                S::processing, S::pasting,   S::completed, S::ready};
    }

    ScopedPlatform platformScope;
    ManualClock clock;
    SimApplicationRef editor;
    SimElementRef field;
    std::vector<DictationState> states;
    std::vector<ModalAlert::Content> alerts;
    // The insertion's pauses, where a test holds the insertion; else none.
    ClipboardPasteInserter::Wait insertionWait;
    // Runs before an alert is answered.
    std::function<void(const ModalAlert::Content&)> whileAlertIsShown;
    int alertAnswer = ModalAlert::kFirstButtonResponse + 9;
    std::vector<DesktopSettings::Pane> openedPanes;
    // The recogniser of the current recording's live session.
    std::shared_ptr<SimSpeechRecognition> liveRecognition;
    ApplicationEvents events;
    // The history of makeOrchestrator(), in the platform's data directory as the program's.
    std::unique_ptr<Database> history;
    std::unique_ptr<ProgramServices> ownedProgram;
    std::unique_ptr<DictationServiceSet> services;
    std::unique_ptr<DictationOrchestrator> ownedOrchestrator;
    std::unique_ptr<CompositionRoot> root;
    AppDelegate* delegate = nullptr;
    DictationOrchestrator* orchestrator = nullptr;
    // What the orchestrator works with: the state machine, the hotkeys, the panel, ...
    ProgramServices* program = nullptr;
};

} // namespace pemroy::test
