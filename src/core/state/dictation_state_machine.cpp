/*
 * Decides which step of a dictation may follow which and announces each step taken. transition()
 * asks the table in isAllowed() before enter() changes anything, while transitionToFailed() goes
 * through without asking. Reaching completed, or failing with an error, emits two state signals in
 * a row, the second one for ready.
 */
#include "core/state/dictation_state_machine.h"

#include <initializer_list>

namespace pemroy {

QList<DictationState> allDictationStates() {
    return allValuesIn(kDictationStateRawValues);
}

DictationStateMachine::DictationStateMachine(QObject* parent) : QObject(parent) {}

bool DictationStateMachine::isAllowed(DictationState from, DictationState to) {
    using S = DictationState;
    const auto fromAny = [from](std::initializer_list<S> sources) {
        for (const S source : sources) {
            if (source == from) {
                return true;
            }
        }
        return false;
    };
    // Read by target: each case lists the states it may be entered from. From ready, recording is
    // accepted and pasting refused. Nothing leads back to idle, so ready is the resting state
    // afterwards.
    switch (to) {
    case S::idle:
        return false;
    case S::requestingPermission:
        return fromAny({S::idle});
    case S::ready:
        return fromAny({S::idle, S::requestingPermission, S::recording, S::encoding,
                        S::transcribing, S::processing});
    case S::recording:
        return fromAny({S::ready, S::mentionSelecting});
    case S::mentionSelecting:
        return fromAny({S::recording});
    case S::encoding:
        return fromAny({S::recording});
    case S::transcribing:
        return fromAny({S::encoding});
    case S::processing:
        return fromAny({S::transcribing});
    case S::pasting:
        return fromAny({S::processing});
    case S::completed:
        return fromAny({S::pasting, S::transcribing});
    case S::failed:
        return true;
    }
    return false;
}

bool DictationStateMachine::transition(DictationState target) {
    if (!isAllowed(currentState_, target)) {
        return false;
    }
    enter(target);
    if (target == DictationState::completed) {
        enter(DictationState::ready);
    }
    return true;
}

void DictationStateMachine::transitionToFailed(const VoiceInputError& error) {
    // Stored before failed is announced, so a receiver of that state already finds the matching
    // lastError().
    lastError_ = error;
    emit lastErrorChanged();
    enter(DictationState::failed);
    enter(DictationState::ready);
}

void DictationStateMachine::enter(DictationState state) {
    currentState_ = state;
    emit currentStateChanged(state);
}

} // namespace pemroy
