#pragma once

#include "core/mention/file_mention.h"
#include "core/mention/mention_palette_model.h"

#include <functional>

namespace pemroy {

// The palette's window as the dictation sees it: shown for one session at a time, closed by a
// commit (the chosen file), a cancel, or silently. Exactly one callback runs per session the
// user ends, after the window has closed; none when the dictation closes it. Main thread only.
class MentionPalettePanel {
public:
    using CommitHandler = std::function<void(const FileMention&)>;
    using CancelHandler = std::function<void()>;

    virtual ~MentionPalettePanel() = default;

    // The palette's state, the same object for every session.
    virtual MentionPaletteModel& model() = 0;
    // Replaced before each session.
    virtual void setHandlers(CommitHandler onCommit, CancelHandler onCancel) = 0;
    // Shows the palette for the session just begun on the model, taking the keyboard.
    virtual void present() = 0;
    virtual bool isVisible() const = 0;
    // Closes a visible palette as a cancel; nothing when it is not visible.
    virtual void cancel() = 0;
    // Closes the palette without calling either handler.
    virtual void dismiss() = 0;
};

} // namespace pemroy
