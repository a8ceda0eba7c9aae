#pragma once

#include <QByteArray>
#include <QRect>
#include <QtGlobal>

#include <vector>

namespace pemroy {

// What a window showed at one moment: its pixels, row by row, in the display's own format
// (compared, never drawn). Only the part of the window on the screen.
struct WindowPicture {
    // The window it shows, for another picture of the same window later.
    quint64 window = 0;
    // Where the part pictured begins, in the window's own coordinates: past 0 where the window
    // reaches past the screen's left or top edge.
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    // Which bytes of a pixel hold its colour, one bit a byte (bit 0 the first byte): a 24-bit
    // colour in 32-bit pixels leaves one byte unused, where a toolkit may write what it likes
    // (Xft writes glyph coverage there) without changing what the screen shows.
    quint8 colourBytes = 0xF;
    int bytesPerLine = 0;
    QByteArray pixels;
    // Parts (in the picture's coordinates) that other windows stood over as it was taken: their
    // pixels show those windows, not this one, and are never compared.
    std::vector<QRect> hidden;
};

} // namespace pemroy
