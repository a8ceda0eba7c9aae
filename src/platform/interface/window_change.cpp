/*
 * Compares two pictures of a window pixel by pixel, and sums the difference up as a count and a
 * bounding rectangle or lays it out as a bit mask. Both forms first require the pictures to be
 * laid out alike, because the shared walk over the pixels applies the measures of the earlier
 * picture to both buffers. That walk reports changes row by row from the top, and the summary
 * relies on this order.
 */
#include "platform/interface/window_change.h"

#include <algorithm>
#include <cstring>

namespace pemroy {

namespace {

// Whether two pixels of a picture show the same colour: their colour bytes are alike, whatever
// the unused ones hold.
bool sameColour(const char* first, const char* second, const WindowPicture& picture) {
    // One bit for each byte of a pixel: 4 bytes give 0xF. With `colourBytes` 0xF the whole pixel
    // is compared at once; with 0x7 the loop below skips the fourth byte.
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
    // QRect's bottom() and right() are the last row and column inside it, hence `<=` in both
    // loops.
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

// Whether a pixel is in a part that either picture shows hidden.
bool hiddenInEither(const WindowPicture& before, const WindowPicture& after, int column, int row) {
    const auto covers = [column, row](const QRect& part) { return part.contains(column, row); };
    return std::any_of(before.hidden.begin(), before.hidden.end(), covers) ||
           std::any_of(after.hidden.begin(), after.hidden.end(), covers);
}

// Calls `changed(column, row)` for every pixel whose colour differs between two pictures laid
// out alike, but for those either shows hidden.
template <typename Changed>
void forEachChange(const WindowPicture& before, const WindowPicture& after, Changed&& changed) {
    const bool anyHidden = !before.hidden.empty() || !after.hidden.empty();
    // Only the pixels' own bytes: what `bytesPerLine` adds beyond them at the end of a row is not
    // compared.
    const qsizetype rowBytes = qsizetype(before.width) * before.bytesPerPixel;
    for (int row = 0; row < before.height; ++row) {
        const char* const old = before.pixels.constData() + qsizetype(row) * before.bytesPerLine;
        const char* const now = after.pixels.constData() + qsizetype(row) * after.bytesPerLine;
        // Most rows are as they were: one comparison each.
        if (std::memcmp(old, now, rowBytes) == 0) {
            continue;
        }
        // A row can get here because only unused bytes or hidden parts differ, so each pixel is
        // judged again by its colour. The hidden rectangles are searched last, and only for pixels
        // that do differ.
        for (int column = 0; column < before.width; ++column) {
            const qsizetype offset = qsizetype(column) * before.bytesPerPixel;
            if (!sameColour(old + offset, now + offset, before) &&
                !(anyHidden && hiddenInEither(before, after, column, row))) {
                changed(column, row);
            }
        }
    }
}

} // namespace

bool WindowChange::laidOutAlike(const WindowPicture& first, const WindowPicture& second) {
    return first.left == second.left && first.top == second.top && first.width == second.width &&
           first.height == second.height && first.bytesPerPixel == second.bytesPerPixel &&
           first.colourBytes == second.colourBytes && first.bytesPerLine == second.bytesPerLine &&
           first.pixels.size() == second.pixels.size();
}

std::optional<QBitArray> WindowChange::changedMask(const WindowPicture& before,
                                                   const WindowPicture& after) {
    if (!laidOutAlike(before, after)) {
        return std::nullopt;
    }
    QBitArray changed(qsizetype(before.width) * before.height);
    forEachChange(before, after, [&](int column, int row) {
        // With a width of 100, the pixel at column 5 of row 2 is bit 205.
        changed.setBit(qsizetype(row) * before.width + column);
    });
    return changed;
}

WindowChange WindowChange::between(const WindowPicture& before, const WindowPicture& after) {
    WindowChange change;
    change.hidden = !before.hidden.empty() || !after.hidden.empty();
    if (!laidOutAlike(before, after)) {
        // Nothing is compared here: the whole later picture counts as changed, and both one-colour
        // flags stay false.
        change.resized = true;
        change.changedPixels = qint64(after.width) * after.height;
        change.bounds = QRect(0, 0, after.width, after.height);
        return change;
    }
    // Start values that any changed pixel replaces: `left` lies past the last column, and -1 in
    // `top` means no row was seen yet.
    int left = before.width;
    int right = -1;
    int top = -1;
    int bottom = -1;
    forEachChange(before, after, [&](int column, int row) {
        ++change.changedPixels;
        left = std::min(left, column);
        right = std::max(right, column);
        // Rows come in ascending order, so the first one reported is the top and the latest is the
        // bottom.
        top = top < 0 ? row : top;
        bottom = row;
    });
    if (change.changedPixels > 0) {
        // Both corners are inside the rectangle: columns 3 to 5 give a width of 3. Without a
        // change `bounds` stays empty, and isOneColour(), which reads a first pixel, is not
        // called.
        change.bounds = QRect(QPoint(left, top), QPoint(right, bottom));
        change.oneColourBefore = isOneColour(before, change.bounds);
        change.oneColourAfter = isOneColour(after, change.bounds);
    }
    return change;
}

// Twelve changed pixels in a rectangle 3 wide and 4 high at (10, 20) read "12px 3x4+10+20".
QString WindowChange::label() const {
    return QStringLiteral("%1px %2x%3+%4+%5")
        .arg(changedPixels)
        .arg(bounds.width())
        .arg(bounds.height())
        .arg(bounds.x())
        .arg(bounds.y());
}

} // namespace pemroy
