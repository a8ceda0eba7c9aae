#pragma once

#include "platform/interface/window_change.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace pemroy {

// What one look at a watched window found.
struct WindowLook {
    // The window now against its first picture; std::nullopt when it can no longer be seen
    // (closed, unmapped, moved off the screen).
    std::optional<WindowChange> change;
    // The window lost the keyboard focus (to another window, or to a key grab such as a hotkey's
    // press), or got it back, since the first picture, before this picture was taken: what it
    // drew may be no more than the change, which proves nothing of what it took.
    bool focusChanged = false;
};

// A window pictured when the watch began, looked at again on request to tell what was drawn in
// it since. The first picture shows the window as it stands once it has drawn itself with the
// focus. The pictures are taken and compared off the main thread, over one connection to the
// display for the whole watch: a large window costs the caller no frozen moment.
class WindowWatch {
public:
    virtual ~WindowWatch() = default;

    virtual QCoro::Task<WindowLook> look() = 0;
    // Takes the picture that later looks are compared with anew, in one picture: the window as
    // it stands now, begun ahead (while the text was still being made) to have settled by then.
    // Only what happens after it counts, a loss of the focus among it. False when the window
    // can no longer be pictured.
    virtual QCoro::Task<bool> retake() = 0;
    // Pictures the window afresh, once it holds still, as the picture later looks compare with;
    // a loss of the focus counts from then on. After a loss: what the window drew of the loss
    // is in the new picture, what it draws after it is not. False when it can no longer be seen.
    virtual QCoro::Task<bool> restart() = 0;
};

} // namespace pemroy
