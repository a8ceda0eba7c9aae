/*
 * Keeps the placement arithmetic free of live Qt state: one function works on plain rectangles,
 * the other gathers screens, pointer and frame size for it and applies the result.
 */
#include "ui/window_centering.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace pemroy {

std::optional<QPoint> centeredWindowOrigin(const QPoint& pointer, const QList<ScreenArea>& screens,
                                           std::optional<qsizetype> mainScreen,
                                           const QSize& windowSize) {
    if (screens.isEmpty()) {
        return std::nullopt;
    }
    qsizetype target = -1;
    for (qsizetype i = 0; i < screens.size() && target < 0; ++i) {
        if (screens.at(i).frame.contains(pointer)) {
            target = i;
        }
    }
    if (target < 0) {
        // The index is range-checked before use; 0 is valid here because an empty list has already
        // returned.
        target = mainScreen && *mainScreen >= 0 && *mainScreen < screens.size() ? *mainScreen : 0;
    }
    const QRect area = screens.at(target).available;
    // With an available area at (0, 30) of 1920x1050 and a 560x400 window, this gives (680, 355);
    // a 2000-wide window gets x = -40.
    return QPoint(area.x() + qRound((area.width() - windowSize.width()) * 0.5),
                  area.y() + qRound((area.height() - windowSize.height()) * 0.5));
}

void centerOnActiveScreen(QWidget* window) {
    if (window == nullptr) {
        return;
    }
    const QList<QScreen*> screens = QGuiApplication::screens();
    QList<ScreenArea> areas;
    std::optional<qsizetype> mainScreen;
    for (QScreen* screen : screens) {
        if (screen == QGuiApplication::primaryScreen()) {
            // Taken before the append, so the size equals the index this screen is about to get.
            mainScreen = areas.size();
        }
        areas.append(ScreenArea{screen->geometry(), screen->availableGeometry()});
    }
    // The frame's size matches move(), which places a top-level window by its frame's corner.
    const std::optional<QPoint> origin =
        centeredWindowOrigin(QCursor::pos(), areas, mainScreen, window->frameGeometry().size());
    if (origin) {
        window->move(*origin);
    }
}

} // namespace pemroy
