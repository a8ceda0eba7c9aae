#pragma once

#include <optional>

namespace pemroy {

// The application a paste chord is sent to, as the desktop tells of it while the paste is
// judged: whether it has handled what was sent to it before it was asked (the chord among
// them), and whether it has shown a window since the watch began (a question to the user
// before it pastes). The watch begins before the chord: an application quick to ask for the
// text creates its question's window before a watch begun after the chord would hear of it.
// Main thread only; never waits on the application.
class PasteTargetWatch {
public:
    virtual ~PasteTargetWatch() = default;

    // Sends the application a question it answers from its event loop, after whatever was sent
    // to it before (the chord).
    virtual void ask() = 0;
    // True once the application has answered the question, so it has handled the chord; false
    // while it has not (it is busy); std::nullopt when it cannot be asked or was not.
    virtual std::optional<bool> answered() = 0;
    // Whether a window of the application that was not there when the watch began shows now.
    virtual bool showsANewWindow() = 0;
};

} // namespace pemroy
