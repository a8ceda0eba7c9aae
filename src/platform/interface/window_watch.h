#pragma once

#include "platform/interface/window_change.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace pemroy {

// What one look at a watched window found.
struct WindowLook {
    // The window now against the picture that shows it with the focus it has now: the first
    // one while its focus is as it was then, else the one restart() took since. std::nullopt
    // when it can no longer be seen (closed, unmapped, minimised, on another workspace, off the
    // screen). A window moved partly off the screen, or resized, is seen, but `resized`.
    std::optional<WindowChange> change;
    // `change` is against the first picture, taken before whatever the watch is to judge.
    bool againstFirst = true;
    // The window's focus is as in neither picture: it lost the focus (to another window, or to
    // a grab of the keyboard such as a hotkey's) or got it back, and what it draws of that is
    // no more than the change. restart() pictures it as it stands now.
    bool focusChanged = false;
};

// A window pictured when the watch began, looked at again on request to tell what was drawn in
// it since. A window draws itself one way with the focus and another without it (its caret, its
// focus ring): each look compares it with a picture taken with the focus it has then, once it
// has drawn that focus. The first picture shows the window as it stands once it has drawn itself
// with the focus; when the focus goes and comes back (a grab of the keyboard while a key is
// held, a switch to another window and back), the window is compared with it again. The
// pictures are taken and compared off the main thread, over one connection to the display for
// the whole watch: a large window costs the caller no frozen moment.
class WindowWatch {
public:
    virtual ~WindowWatch() = default;

    virtual QCoro::Task<WindowLook> look() = 0;
    // Takes the first picture anew, in one picture: the window as it stands now, begun ahead
    // (while the text was still being made) to have settled by then. Only what happens after it
    // counts, a change of the focus among it. False when the window can no longer be pictured.
    virtual QCoro::Task<bool> retake() = 0;
    // After a look that found the focus changed: pictures the window afresh, once it holds
    // still, as later looks compare with while its focus stays as it is now; the first picture
    // is kept for when the focus is back as it was. False when it can no longer be seen.
    virtual QCoro::Task<bool> restart() = 0;
};

} // namespace pemroy
