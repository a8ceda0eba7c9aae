#pragma once

#include <QList>
#include <QPoint>
#include <QRect>
#include <QSize>

#include <optional>

class QWidget;

namespace pemroy {

// One screen as window placement sees it: its whole frame and the part that windows may use
// (without panels and docks).
struct ScreenArea {
    QRect frame;
    QRect available;

    bool operator==(const ScreenArea&) const = default;
};

// Where a window of this size goes so that it is centred in the available area of the screen
// under the pointer: the first screen whose frame holds the pointer (the far right and bottom
// edges are outside), else the main screen, else the first one. The size is kept and nothing
// is clamped, so a window larger than the area overhangs it equally on both sides. None
// without screens.
std::optional<QPoint> centeredWindowOrigin(const QPoint& pointer, const QList<ScreenArea>& screens,
                                           std::optional<qsizetype> mainScreen,
                                           const QSize& windowSize);

// Moves the window (frame included) to the centre of the available area of the screen under
// the mouse pointer. Main thread only.
void centerOnActiveScreen(QWidget* window);

} // namespace pemroy
