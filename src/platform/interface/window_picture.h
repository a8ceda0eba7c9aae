#pragma once

#include <QByteArray>
#include <QtGlobal>

namespace pemroy {

// What a window showed at one moment: its pixels, row by row, in the display's own format
// (compared, never drawn). Only the part of the window on the screen.
struct WindowPicture {
    // The window it shows, for another picture of the same window later.
    quint64 window = 0;
    int width = 0;
    int height = 0;
    int bytesPerPixel = 4;
    int bytesPerLine = 0;
    QByteArray pixels;
};

} // namespace pemroy
