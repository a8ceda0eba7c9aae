#pragma once

#include "platform/interface/window_picture.h"

#include <QBitArray>
#include <QRect>
#include <QString>

#include <optional>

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
    // Other windows stood over part of it in one picture or both: what lies under them was not
    // compared, so nothing drawn there can be seen.
    bool hidden = false;

    bool operator==(const WindowChange&) const = default;

    // Whether two pictures show the same part of the window, laid out alike: only then are their
    // pixels compared one by one.
    static bool laidOutAlike(const WindowPicture& first, const WindowPicture& second);
    static WindowChange between(const WindowPicture& before, const WindowPicture& after);
    // The pixels (one bit each, row by row) whose colour differs between two pictures of the
    // same part of a window, but for those either shows hidden; none when the size or the part
    // changed.
    static std::optional<QBitArray> changedMask(const WindowPicture& before,
                                                const WindowPicture& after);
    // For the log: "<pixels>px <width>x<height>+<x>+<y>".
    QString label() const;
};

} // namespace pemroy
