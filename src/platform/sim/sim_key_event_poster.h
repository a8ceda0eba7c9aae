#pragma once

#include "platform/interface/key_event_poster.h"
#include "platform/sim/sim_desktop.h"
#include "platform/sim/sim_pasteboard.h"

#include <functional>
#include <memory>
#include <vector>

namespace pemroy {

// One synthetic key event as posted.
struct PostedKeyEvent {
    KeyChord chord;
    bool down = false;

    bool operator==(const PostedKeyEvent&) const = default;
};

// Records the posted key events and types them into the simulated desktop: the front
// application's paste chord pastes the text of the clipboard or of the primary selection,
// whichever it pastes from, into its focused field.
class SimKeyEventPoster : public KeyEventPoster {
public:
    SimKeyEventPoster(std::shared_ptr<SimDesktop> desktop, SimPasteboard& clipboard,
                      SimPasteboard& primarySelection);

    bool isPostingAllowed() override { return allowed_; }
    bool requestPostingAccess() override;
    std::unique_ptr<SyntheticKeyStroke> createKeyStroke(const KeyChord& chord) override;
    bool isAnyKeyDown() override { return keysDown_ || hotkeyHeld_; }
    bool isHotkeyHeld() override { return hotkeyHeld_; }

    // Whether the user holds a key (the hotkey, say) now.
    void setKeysDown(bool down) { keysDown_ = down; }
    // The user holds a key the program's hotkey grab took (the hotkey, Escape): the grab has
    // the keyboard, so chords posted meanwhile go to it and type nothing, and the front window
    // is told it lost the focus until the key is up.
    void setHotkeyHeld(bool held);
    void setPostingAllowed(bool allowed) { allowed_ = allowed; }
    // Whether asking the user grants the permission.
    void setGrantsOnRequest(bool grants) { grantsOnRequest_ = grants; }
    void setCreationFails(bool fails) { creationFails_ = fails; }
    // Runs after each event is posted and typed, e.g. to write the pasteboard as another
    // application would while the system waits.
    void setAfterPost(std::function<void(const PostedKeyEvent&)> hook) {
        afterPost_ = std::move(hook);
    }

    const std::vector<PostedKeyEvent>& events() const { return events_; }
    int accessRequests() const { return accessRequests_; }

    // Used by the strokes this poster creates.
    void post(const PostedKeyEvent& event);
    bool hasKeyboardFocus(const TargetWindow& window) const;

private:
    std::shared_ptr<SimDesktop> desktop_;
    SimPasteboard& clipboard_;
    SimPasteboard& primarySelection_;
    bool allowed_ = true;
    bool grantsOnRequest_ = false;
    bool creationFails_ = false;
    bool keysDown_ = false;
    bool hotkeyHeld_ = false;
    int accessRequests_ = 0;
    std::vector<PostedKeyEvent> events_;
    std::function<void(const PostedKeyEvent&)> afterPost_;
};

} // namespace pemroy
