#pragma once

#include "core/errors/voice_input_error.h"
#include "core/state/dictation_state.h"

#include <QObject>

#include <optional>

namespace pemroy {

// The state of the one dictation in progress. A change is accepted only along the allowed
// edges; completed and failed pass straight on to ready, so they are seen only by the
// receivers of currentStateChanged. Main thread only.
class DictationStateMachine : public QObject {
    Q_OBJECT

public:
    explicit DictationStateMachine(QObject* parent = nullptr);

    DictationState currentState() const { return currentState_; }
    // The most recent dictation error; never cleared.
    const std::optional<VoiceInputError>& lastError() const { return lastError_; }

    // Whether the table allows going from `from` to `to`.
    static bool isAllowed(DictationState from, DictationState to);

    // Applies the change when the table allows it; a refused change touches nothing.
    bool transition(DictationState target);
    // Records the error and passes through failed to ready, whatever the current state.
    void transitionToFailed(const VoiceInputError& error);

signals:
    void currentStateChanged(pemroy::DictationState state);
    void lastErrorChanged();

private:
    void enter(DictationState state);

    DictationState currentState_ = DictationState::idle;
    std::optional<VoiceInputError> lastError_;
};

} // namespace pemroy
