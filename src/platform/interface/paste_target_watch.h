#pragma once

#include <optional>

namespace pemroy {

// The application a paste chord was just sent to, as the desktop tells of it while the paste is
// judged: whether it has handled what was sent to it before the watch began (the chord among
// them), and whether it has shown a window since (a question to the user before it pastes).
// Main thread only; never waits on the application.
class PasteTargetWatch {
public:
    virtual ~PasteTargetWatch() = default;

    // True once the application has answered a question sent after the chord, so it has
    // handled the chord; false while it has not (it is busy); std::nullopt when it cannot be
    // asked.
    virtual std::optional<bool> answered() = 0;
    // Whether a window of the application that was not there when the watch began shows now.
    virtual bool showsANewWindow() = 0;
};

} // namespace pemroy
