#pragma once

#include "core/mention/file_mention.h"
#include "core/mention/mention_palette_model.h"

#include <QObject>

namespace pemroy {

// The palette's window as the dictation sees it: shown for one session at a time, closed by a
// commit (the chosen file), a cancel, or silently. Exactly one of committed() and cancelled()
// is emitted per session the user ends, after the window has closed; neither when the
// dictation closes it. Main thread only.
class MentionPalettePanel : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    // The palette's state, the same object for every session.
    virtual MentionPaletteModel& model() = 0;
    // Shows the palette for the session just begun on the model, taking the keyboard.
    virtual void present() = 0;
    virtual bool isVisible() const = 0;
    // Closes a visible palette as a cancel; nothing when it is not visible.
    virtual void cancel() = 0;
    // Closes the palette without a signal.
    virtual void dismiss() = 0;

signals:
    // The user chose a file.
    void committed(const FileMention& mention);
    // The user closed the palette without one.
    void cancelled();
};

} // namespace pemroy
