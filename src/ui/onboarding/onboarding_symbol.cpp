/*
 * Paints one icon from a fixed set of vector drawings into a square widget of fixed size. The
 * constructor and setSymbol store a symbol and a colour, and paintEvent reads both and draws the
 * whole icon afresh, so no picture is cached. Every shape is given in coordinates of a 24-unit
 * box, including those in the helpers star and drawTick, which therefore rely on the painter
 * having been scaled first.
 */
#include "ui/onboarding/onboarding_symbol.h"

#include "ui/inline_symbol.h"

#include <QPainter>
#include <QPainterPath>

#include <cmath>
#include <numbers>

namespace pemroy {
namespace {

// A four-pointed star centred at (x, y).
QPainterPath star(qreal x, qreal y, qreal radius) {
    // The four tips lie at the full radius, and each side is a curve pulled inward by a control
    // point at 0.28 of the radius along both axes. A radius of 8.5 puts the control points 2.38
    // units from the centre on each axis. The last curve ends on the starting tip, which closes
    // the outline.
    QPainterPath path;
    const qreal waist = radius * 0.28;
    path.moveTo(x, y - radius);
    path.quadTo(x + waist, y - waist, x + radius, y);
    path.quadTo(x + waist, y + waist, x, y + radius);
    path.quadTo(x - waist, y + waist, x - radius, y);
    path.quadTo(x - waist, y - waist, x, y - radius);
    return path;
}

// Leaves its own pen and brush set on the painter, so both callers draw the tick last.
void drawTick(QPainter& painter, QColor color, qreal width) {
    painter.setPen(QPen(color, width, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    painter.drawPolyline(QPolygonF({QPointF(7.0, 12.4), QPointF(10.4, 15.6), QPointF(17.0, 8.6)}));
}

} // namespace

OnboardingSymbol::OnboardingSymbol(Symbol symbol, QColor color, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
    // The square keeps the horizontal and vertical scales in paintEvent equal: a size of 12 gives
    // 0.5 on both axes, so circles stay round.
    setFixedSize(size, size);
}

void OnboardingSymbol::setSymbol(Symbol symbol, QColor color) {
    if (symbol_ == symbol && color_ == color) {
        return;
    }
    symbol_ = symbol;
    color_ = color;
    update();
}

void OnboardingSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in a 24-unit box, scaled to the widget.
    painter.scale(width() / 24.0, height() / 24.0);
    // The inner details are painted in white over the coloured shape; they are not holes that show
    // the background.
    const QColor cutout = Qt::white;
    const QRectF disc(1.0, 1.0, 22.0, 22.0);
    switch (symbol_) {
    case Symbol::microphone:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(disc);
        painter.setBrush(cutout);
        painter.drawRoundedRect(QRectF(9.5, 5.5, 5.0, 8.5), 2.5, 2.5);
        painter.setPen(QPen(cutout, 1.3, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        // Qt counts arc angles in sixteenths of a degree, counter-clockwise from three o'clock.
        // Starting at 180 degrees and sweeping 180 more gives the lower half, whose bottom at y =
        // 16 meets the stem drawn next.
        painter.drawArc(QRectF(7.5, 7.5, 9.0, 8.5), 180 * 16, 180 * 16);
        painter.drawLine(QPointF(12.0, 16.0), QPointF(12.0, 18.5));
        break;
    case Symbol::accessibility:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(disc);
        painter.setBrush(cutout);
        painter.drawEllipse(QRectF(10.4, 4.6, 3.2, 3.2));
        painter.setPen(QPen(cutout, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawLine(QPointF(6.5, 9.6), QPointF(17.5, 9.6));
        painter.drawLine(QPointF(12.0, 9.6), QPointF(12.0, 13.5));
        painter.drawPolyline(
            QPolygonF({QPointF(9.0, 18.5), QPointF(12.0, 13.5), QPointF(15.0, 18.5)}));
        break;
    case Symbol::sparkles:
        painter.setPen(Qt::NoPen);
        painter.fillPath(star(10.0, 13.0, 8.5), color_);
        painter.fillPath(star(18.5, 5.5, 4.0), color_);
        painter.fillPath(star(19.0, 18.0, 3.0), color_);
        break;
    case Symbol::checkmarkCircle:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(disc);
        drawTick(painter, cutout, 2.2);
        break;
    case Symbol::checkmarkSeal: {
        QPainterPath seal;
        const int points = 24;
        // Even points lie at radius 11.5 and odd ones at 10, 15 degrees apart, which makes twelve
        // tips. Point 0 is (23.5, 12); the loop includes i = 24, a full turn, to come back to it.
        // The number of points must stay even, or two equal radii would meet at the seam.
        for (int i = 0; i <= points; ++i) {
            const double angle = 2 * std::numbers::pi * i / points;
            const double radius = i % 2 == 0 ? 11.5 : 10.0;
            const QPointF point(12.0 + radius * std::cos(angle), 12.0 + radius * std::sin(angle));
            if (i == 0) {
                seal.moveTo(point);
            } else {
                seal.lineTo(point);
            }
        }
        painter.fillPath(seal, color_);
        drawTick(painter, cutout, 2.2);
        break;
    }
    case Symbol::arrowDownCircle:
        painter.setPen(QPen(color_, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(1.5, 1.5, 21.0, 21.0));
        painter.drawLine(QPointF(12.0, 6.0), QPointF(12.0, 17.0));
        painter.drawPolyline(
            QPolygonF({QPointF(7.5, 12.5), QPointF(12.0, 17.0), QPointF(16.5, 12.5)}));
        break;
    case Symbol::warning: {
        QPainterPath triangle;
        triangle.moveTo(12.0, 1.5);
        triangle.lineTo(23.0, 21.5);
        triangle.lineTo(1.0, 21.5);
        triangle.closeSubpath();
        painter.fillPath(triangle, color_);
        painter.setPen(QPen(cutout, 2.2, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(12.0, 8.5), QPointF(12.0, 14.5));
        // With the round cap, a single point becomes a dot as wide as the pen, 2.2 units.
        painter.drawPoint(QPointF(12.0, 18.0));
        break;
    }
    case Symbol::lock:
        InlineSymbol::paintLock(painter, color_);
        break;
    }
}

} // namespace pemroy
