#pragma once

#include "platform/interface/window_picture.h"

#include <QRect>
#include <QString>

namespace pemroy {

// How a window's picture differs from an earlier picture of it: how many pixels changed and the
// rectangle that holds them. Tells text that was drawn from a caret that blinked.
class WindowChange {
public:
    static WindowChange between(const WindowPicture& before, const WindowPicture& after);

    qint64 changedPixels() const { return changedPixels_; }
    // Empty when nothing changed.
    QRect bounds() const { return bounds_; }
    // Whether the window changed its size, which makes every pixel count as changed.
    bool resized() const { return resized_; }
    // Whether more changed than a caret that blinks or moves by a character: a new line of
    // text, however short, is wider than it is tall.
    bool isMoreThanACaret() const;
    // For the log: "<pixels>px <width>x<height>+<x>+<y>".
    QString label() const;

private:
    qint64 changedPixels_ = 0;
    QRect bounds_;
    bool resized_ = false;
};

} // namespace pemroy
