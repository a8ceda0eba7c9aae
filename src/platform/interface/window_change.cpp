#include "platform/interface/window_change.h"

#include <algorithm>
#include <cstring>

namespace pemroy {

namespace {

// Whether two pixels of a picture show the same colour: their colour bytes are alike, whatever
// the unused ones hold.
bool sameColour(const char* first, const char* second, const WindowPicture& picture) {
    const quint8 all = quint8((1U << picture.bytesPerPixel) - 1U);
    if ((picture.colourBytes & all) == all) {
        return std::memcmp(first, second, picture.bytesPerPixel) == 0;
    }
    for (int byte = 0; byte < picture.bytesPerPixel; ++byte) {
        if ((picture.colourBytes & (1U << byte)) != 0 && first[byte] != second[byte]) {
            return false;
        }
    }
    return true;
}

// Whether every pixel of the rectangle (inside the picture) has the colour of its first.
bool isOneColour(const WindowPicture& picture, const QRect& box) {
    const int pixelBytes = picture.bytesPerPixel;
    const char* const first = picture.pixels.constData() +
                              qsizetype(box.top()) * picture.bytesPerLine +
                              qsizetype(box.left()) * pixelBytes;
    for (int row = box.top(); row <= box.bottom(); ++row) {
        const char* const line = picture.pixels.constData() + qsizetype(row) * picture.bytesPerLine;
        for (int column = box.left(); column <= box.right(); ++column) {
            if (!sameColour(line + qsizetype(column) * pixelBytes, first, picture)) {
                return false;
            }
        }
    }
    return true;
}

} // namespace

WindowChange WindowChange::between(const WindowPicture& before, const WindowPicture& after) {
    WindowChange change;
    if (before.left != after.left || before.top != after.top || before.width != after.width ||
        before.height != after.height || before.bytesPerPixel != after.bytesPerPixel ||
        before.colourBytes != after.colourBytes || before.bytesPerLine != after.bytesPerLine ||
        before.pixels.size() != after.pixels.size()) {
        change.resized = true;
        change.changedPixels = qint64(after.width) * after.height;
        change.bounds = QRect(0, 0, after.width, after.height);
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
        bool changedRow = false;
        for (int column = 0; column < before.width; ++column) {
            const qsizetype offset = qsizetype(column) * pixelBytes;
            if (!sameColour(old + offset, now + offset, before)) {
                ++change.changedPixels;
                left = std::min(left, column);
                right = std::max(right, column);
                changedRow = true;
            }
        }
        if (changedRow) {
            top = top < 0 ? row : top;
            bottom = row;
        }
    }
    if (change.changedPixels > 0) {
        change.bounds = QRect(QPoint(left, top), QPoint(right, bottom));
        change.oneColourBefore = isOneColour(before, change.bounds);
        change.oneColourAfter = isOneColour(after, change.bounds);
    }
    return change;
}

QString WindowChange::label() const {
    return QStringLiteral("%1px %2x%3+%4+%5")
        .arg(changedPixels)
        .arg(bounds.width())
        .arg(bounds.height())
        .arg(bounds.x())
        .arg(bounds.y());
}

} // namespace pemroy
