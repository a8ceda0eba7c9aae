#pragma once

#include "app/modal_alert.h"
#include "app/program_environment.h"
#include "platform/sim/sim_speech_engine.h"
#include "platform/support/async/sleep_for.h"
#include "support/manual_clock.h"
#include "support/sim_backends.h"

#include <QList>
#include <QString>

#include <chrono>
#include <memory>

// Whole dictations on the simulated platform, as benchmarks and tests drive them.
namespace pemroy::test {

// A recogniser's script of one final result.
inline SimSpeechRecognizerScript finalScriptOf(const QString& text) {
    SpeechRecognitionResult result;
    result.text.runs.append(SpeechAttributedText::Run{text});
    result.isFinal = true;
    SimSpeechRecognizerScript script;
    script.results.append(result);
    return script;
}

// The live session's recogniser of the latest recording (the live sessions ask for fast
// results); none before the first.
inline std::shared_ptr<SimSpeechRecognition> latestLiveRecognition() {
    const QList<std::shared_ptr<SimSpeechRecognition>> made = simSpeechEngine().recognitions();
    for (auto recognition = made.crbegin(); recognition != made.crend(); ++recognition) {
        if ((*recognition)->configuration().fastResults) {
            return *recognition;
        }
    }
    return nullptr;
}

// The hotkey's clock and the final recognition's limit on `clock`, no pause before insertion,
// every alert answered with its first button.
inline ProgramEnvironment simDictationEnvironment(ManualClock& clock) {
    ProgramEnvironment environment;
    environment.hotkeyClock = clock.nowFunction();
    environment.insertionWait = [](std::chrono::milliseconds, CancellationToken token) {
        return sleepFor(std::chrono::milliseconds(0), std::move(token));
    };
    environment.finalTranscriptionTimer = clock.sleepFunction();
    environment.presentAlert = [](const ModalAlert::Content&) {
        return ModalAlert::kFirstButtonResponse;
    };
    return environment;
}

} // namespace pemroy::test
