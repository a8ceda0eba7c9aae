/*
 * Turns key strokes into recorded events and, on key down, into chords typed on the shared
 * desktop. Each stroke posts through a reference to the poster that made it, so the poster must
 * outlive its strokes.
 */
#include "platform/sim/sim_key_event_poster.h"

namespace pemroy {
namespace {

class SimKeyStroke : public SyntheticKeyStroke {
public:
    SimKeyStroke(SimKeyEventPoster& poster, KeyChord chord) : poster_(poster), chord_(chord) {}
    void postKeyDown() override { poster_.post({chord_, true}); }
    bool postKeyDownWhileFocused(const TargetWindow& window) override {
        // On false no event is posted, so neither the log nor the desktop changes and the hook
        // does not run.
        if (!poster_.hasKeyboardFocus(window)) {
            return false;
        }
        postKeyDown();
        return true;
    }
    void postKeyUp() override { poster_.post({chord_, false}); }

private:
    SimKeyEventPoster& poster_;
    KeyChord chord_;
};

} // namespace

SimKeyEventPoster::SimKeyEventPoster(std::shared_ptr<SimDesktop> desktop, SimPasteboard& clipboard,
                                     SimPasteboard& primarySelection)
    : desktop_(std::move(desktop)), clipboard_(clipboard), primarySelection_(primarySelection) {}

bool SimKeyEventPoster::requestPostingAccess() {
    ++accessRequests_;
    if (grantsOnRequest_) {
        allowed_ = true;
    }
    return allowed_;
}

std::unique_ptr<SyntheticKeyStroke> SimKeyEventPoster::createKeyStroke(const KeyChord& chord) {
    if (creationFails_) {
        return nullptr;
    }
    return std::make_unique<SimKeyStroke>(*this, chord);
}

bool SimKeyEventPoster::hasKeyboardFocus(const TargetWindow& window) const {
    return desktop_->hasKeyboardFocus(window);
}

void SimKeyEventPoster::setHotkeyHeld(bool held) {
    hotkeyHeld_ = held;
    desktop_->setKeyboardGrabbed(held);
}

void SimKeyEventPoster::post(const PostedKeyEvent& event) {
    // Recorded even while the hotkey is held, when nothing is typed. Only the down event types, so
    // a full stroke pastes once, while the hook runs for down and up alike.
    events_.push_back(event);
    if (event.down && !hotkeyHeld_) {
        desktop_->typeChord(event.chord, clipboard_, primarySelection_);
    }
    if (afterPost_) {
        afterPost_(event);
    }
}

} // namespace pemroy
