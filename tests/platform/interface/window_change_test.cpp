#include "platform/interface/window_change.h"

#include <gtest/gtest.h>

#include <array>
#include <vector>

namespace pemroy {
namespace {

// A pixel as bytes in the order the picture holds them.
using PixelBytes = std::array<char, 4>;

// A picture of `width` x `height` pixels of 32 bits, filled with `fill`; `colourBytes` says which
// of the four bytes are colour.
WindowPicture pictureOf(int width, int height, PixelBytes fill, quint8 colourBytes) {
    WindowPicture picture;
    picture.width = width;
    picture.height = height;
    picture.bytesPerPixel = 4;
    picture.bytesPerLine = width * 4;
    picture.colourBytes = colourBytes;
    for (int pixel = 0; pixel < width * height; ++pixel) {
        picture.pixels.append(fill.data(), 4);
    }
    return picture;
}

void paint(WindowPicture& picture, int x, int y, PixelBytes bytes) {
    std::copy(bytes.begin(), bytes.end(), picture.pixels.data() + y * picture.bytesPerLine + x * 4);
}

struct Pixel {
    int x;
    int y;
    PixelBytes bytes;
};

TEST(WindowChangeTest, ColoursAreComparedNotTheUnusedByteOfAPixel) {
    struct Case {
        const char* name;
        quint8 colourBytes;
        // Where the unused byte sits: the last of the four, or the first.
        int unused;
        // Drawn over the white picture, before and after.
        std::vector<Pixel> before;
        std::vector<Pixel> after;
        qint64 changedPixels;
        QRect bounds;
        bool oneColourBefore;
        bool oneColourAfter;
    };
    // A black caret 2 pixels wide and 5 high at (3, 1), the unused byte of its pixels unlike
    // (a caret drawn over glyphs gets their coverage there).
    const auto caret = [](int unused) {
        std::vector<Pixel> pixels;
        for (int y = 1; y <= 5; ++y) {
            for (int x = 3; x <= 4; ++x) {
                PixelBytes black{0, 0, 0, 0};
                black[unused] = char(17 * (x + y)); // five values down the caret
                pixels.push_back({x, y, black});
            }
        }
        return pixels;
    };
    const PixelBytes whiteLast{char(255), char(255), char(255), 0};
    const PixelBytes whiteFirst{0, char(255), char(255), char(255)};
    const Case cases[] = {
        {"only the unused byte changed",
         0x7,
         3,
         {},
         {{1, 1, {char(255), char(255), char(255), 9}},
          {6, 4, {char(255), char(255), char(255), 1}}},
         0,
         QRect(),
         false,
         false},
        {"a caret whose unused bytes differ blinks off",
         0x7,
         3,
         caret(3),
         {},
         10,
         QRect(3, 1, 2, 5),
         true,
         true},
        {"the same, with the unused byte first",
         0xE,
         0,
         caret(0),
         {},
         10,
         QRect(3, 1, 2, 5),
         true,
         true},
        {"a colour that changed counts",
         0x7,
         3,
         {},
         {{2, 2, {char(254), char(255), char(255), 0}}},
         1,
         QRect(2, 2, 1, 1),
         true,
         true},
        {"every byte is colour where the picture says so",
         0xF,
         3,
         {},
         {{2, 2, {char(255), char(255), char(255), 9}}},
         1,
         QRect(2, 2, 1, 1),
         true,
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PixelBytes white = c.unused == 3 ? whiteLast : whiteFirst;
        WindowPicture before = pictureOf(8, 7, white, c.colourBytes);
        WindowPicture after = before;
        for (const Pixel& pixel : c.before) {
            paint(before, pixel.x, pixel.y, pixel.bytes);
        }
        for (const Pixel& pixel : c.after) {
            paint(after, pixel.x, pixel.y, pixel.bytes);
        }
        const WindowChange change = WindowChange::between(before, after);
        EXPECT_EQ(change.changedPixels, c.changedPixels);
        EXPECT_EQ(change.bounds, c.bounds);
        EXPECT_EQ(change.oneColourBefore, c.oneColourBefore);
        EXPECT_EQ(change.oneColourAfter, c.oneColourAfter);
        EXPECT_FALSE(change.resized);
    }
}

// What another window stood over in either picture is never compared: a window that appears
// over part of this one, or goes, changes nothing there; a change beside it counts, and the
// change says that part of the window was hidden.
TEST(WindowChangeTest, PartsOtherWindowsStandOverAreNotCompared) {
    struct Case {
        const char* name;
        std::vector<QRect> hiddenBefore;
        std::vector<QRect> hiddenAfter;
        qint64 changedPixels;
        QRect bounds;
    };
    const Case cases[] = {
        {"nothing hidden", {}, {}, 2, QRect(1, 1, 5, 1)},
        {"a window came over the left part", {}, {QRect(0, 0, 3, 7)}, 1, QRect(5, 1, 1, 1)},
        {"a window over the left part went", {QRect(0, 0, 3, 7)}, {}, 1, QRect(5, 1, 1, 1)},
        {"windows over both changes", {QRect(0, 0, 3, 7)}, {QRect(4, 0, 4, 3)}, 0, QRect()},
    };
    const PixelBytes white{char(255), char(255), char(255), 0};
    const PixelBytes black{0, 0, 0, 0};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WindowPicture before = pictureOf(8, 7, white, 0xF);
        WindowPicture after = before;
        // Under the windows that stand over it, the picture shows them.
        paint(after, 1, 1, black);
        paint(after, 5, 1, black);
        before.hidden = c.hiddenBefore;
        after.hidden = c.hiddenAfter;
        const WindowChange change = WindowChange::between(before, after);
        EXPECT_EQ(change.changedPixels, c.changedPixels);
        EXPECT_EQ(change.bounds, c.bounds);
        EXPECT_EQ(change.hidden, !c.hiddenBefore.empty() || !c.hiddenAfter.empty());
        EXPECT_FALSE(change.resized);
    }
}

} // namespace
} // namespace pemroy
