/*
 * Checks where a window lands when it is centred, first as plain arithmetic over invented screens,
 * then by moving a real widget on the primary screen.
 */
#include "ui/window_centering.h"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(WindowCenteringTest, CentredInTheAvailableAreaOfTheScreenUnderThePointer) {
    // A main screen at the origin with a top panel, and a second screen to its right.
    const QList<ScreenArea> screens = {
        {QRect(0, 0, 1440, 900), QRect(0, 25, 1440, 875)},
        {QRect(1440, 0, 1920, 1080), QRect(1440, 0, 1920, 1040)},
    };
    // mainScreen is an index into the screen list, empty when there is none.
    struct Case {
        const char* name;
        QPoint pointer;
        std::optional<qsizetype> mainScreen;
        QSize window;
        std::optional<QPoint> expected;
    };
    // Centring uses the available area, the second rectangle. On the first screen x is (1440 -
    // 400) / 2 = 520 and y is 25 + (875 - 300) / 2 = 312.5, rounded to 313. A window 2000 wide
    // gives (1440 - 2000) / 2 = -280, which is kept and not clamped to the edge.
    const Case cases[] = {
        {"pointer on the main screen", {100, 100}, 0, {400, 300}, QPoint(520, 313)},
        {"pointer on the second screen", {2000, 500}, 0, {400, 300}, QPoint(2200, 370)},
        {"the far edge belongs to the next screen", {1440, 10}, 0, {400, 300}, QPoint(2200, 370)},
        {"outside every screen: the main screen", {-50, 5000}, 1, {400, 300}, QPoint(2200, 370)},
        {"outside every screen, no main screen: the first",
         {-50, -50},
         {},
         {400, 300},
         QPoint(520, 313)},
        {"wider than the area: overhangs on both sides",
         {10, 10},
         0,
         {2000, 875},
         QPoint(-280, 25)},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(centeredWindowOrigin(c.pointer, screens, c.mainScreen, c.window), c.expected)
            << c.name;
    }
    // Without screens there is no origin to give, not even a default one.
    EXPECT_EQ(centeredWindowOrigin({0, 0}, {}, std::nullopt, {400, 300}), std::nullopt);
}

TEST(WindowCenteringTest, MovesAWindowToTheMiddleOfTheScreen) {
    QScreen* screen = QGuiApplication::primaryScreen();
    ASSERT_NE(screen, nullptr);
    QWidget window;
    window.resize(300, 200);
    window.move(0, 0);
    centerOnActiveScreen(&window);
    const QRect area = screen->availableGeometry();
    // The frame is centred, title bar and borders included, so its size is read after the move.
    EXPECT_EQ(window.frameGeometry().topLeft(),
              QPoint(area.x() + qRound((area.width() - window.frameGeometry().width()) * 0.5),
                     area.y() + qRound((area.height() - window.frameGeometry().height()) * 0.5)));
    EXPECT_EQ(window.size(), QSize(300, 200));
}

} // namespace
} // namespace pemroy
