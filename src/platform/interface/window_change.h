#pragma once

#include "platform/interface/window_picture.h"

#include <QRect>
#include <QString>

namespace pemroy {

// How a window's picture differs from an earlier picture of it: how many pixels changed and the
// rectangle that holds them.
struct WindowChange {
    qint64 changedPixels = 0;
    // Empty when nothing changed.
    QRect bounds;
    // The window changed its size, or the part of it on the screen changed (moved partly off
    // it): the pictures cannot be compared, and every pixel counts as changed.
    bool resized = false;
    // The changed rectangle was all one colour before, or is all one colour now: what a caret
    // that blinks where it stands leaves, and a cursor that moved on does not.
    bool oneColourBefore = false;
    bool oneColourAfter = false;

    bool operator==(const WindowChange&) const = default;

    static WindowChange between(const WindowPicture& before, const WindowPicture& after);
    // For the log: "<pixels>px <width>x<height>+<x>+<y>".
    QString label() const;
};

} // namespace pemroy
