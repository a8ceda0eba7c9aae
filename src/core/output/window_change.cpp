#include "core/output/window_change.h"

#include <algorithm>
#include <cstring>

namespace pemroy {
namespace {

// A caret's blink, measured on X: a Tk entry's 2 by 17 pixels (34), a GTK or Qt field's 1 pixel
// wide line, a terminal's block of one character cell (xterm and urxvt with their default font:
// 6 by 13, 78 pixels; larger fonts grow it in both directions), an underline cursor one cell
// wide and 1 or 2 pixels high. What sets them apart from text is their shape: a caret is never
// wider than it is tall but for an underline, which changes only a few dozen pixels. Text
// pasted into a line is a run of characters (two of them already wider than tall) and
// changes more pixels than an underline, from its first characters on.
constexpr qint64 kCaretPixels = 48;

} // namespace

WindowChange WindowChange::between(const WindowPicture& before, const WindowPicture& after) {
    WindowChange change;
    if (before.width != after.width || before.height != after.height ||
        before.bytesPerPixel != after.bytesPerPixel || before.bytesPerLine != after.bytesPerLine ||
        before.pixels.size() != after.pixels.size()) {
        change.resized_ = true;
        change.changedPixels_ = qint64(after.width) * after.height;
        change.bounds_ = QRect(0, 0, after.width, after.height);
        return change;
    }
    const int pixelBytes = before.bytesPerPixel;
    const qsizetype rowBytes = qsizetype(before.width) * pixelBytes;
    int left = before.width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    for (int row = 0; row < before.height; ++row) {
        const char* const old = before.pixels.constData() + qsizetype(row) * before.bytesPerLine;
        const char* const now = after.pixels.constData() + qsizetype(row) * after.bytesPerLine;
        // Most rows are as they were: one comparison each.
        if (std::memcmp(old, now, rowBytes) == 0) {
            continue;
        }
        for (int column = 0; column < before.width; ++column) {
            const qsizetype offset = qsizetype(column) * pixelBytes;
            if (std::memcmp(old + offset, now + offset, pixelBytes) != 0) {
                ++change.changedPixels_;
                left = std::min(left, column);
                right = std::max(right, column);
            }
        }
        top = top < 0 ? row : top;
        bottom = row;
    }
    if (change.changedPixels_ > 0) {
        change.bounds_ = QRect(QPoint(left, top), QPoint(right, bottom));
    }
    return change;
}

bool WindowChange::isMoreThanACaret() const {
    return resized_ || (changedPixels_ > kCaretPixels && bounds_.width() > bounds_.height());
}

QString WindowChange::label() const {
    return QStringLiteral("%1px %2x%3+%4+%5")
        .arg(changedPixels_)
        .arg(bounds_.width())
        .arg(bounds_.height())
        .arg(bounds_.x())
        .arg(bounds_.y());
}

} // namespace pemroy
