/*
 * Paints one of five symbols with vector strokes and fills, so a mark stays sharp at any size. The
 * symbol and its colour are the only state; setSymbol() replaces both and asks for a repaint, and
 * paintEvent() picks the drawing from them.
 */
#include "ui/recorder_panel/symbol_mark.h"

#include <QPainter>
#include <QPainterPath>

namespace pemroy {

SymbolMark::SymbolMark(Symbol symbol, QColor color, int size, QWidget* parent)
    : QWidget(parent), symbol_(symbol), color_(color) {
    setFixedSize(size, size);
}

void SymbolMark::setSymbol(Symbol symbol, QColor color) {
    // Setting the same symbol and colour again costs no repaint, so callers may do it on every
    // refresh.
    if (symbol_ == symbol && color_ == color) {
        return;
    }
    symbol_ = symbol;
    color_ = color;
    update();
}

void SymbolMark::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Drawn in a 12-unit box, scaled to the widget.
    painter.scale(width() / 12.0, height() / 12.0);
    // The inner shapes are painted white over the fill, not cut out of it, so they stay white on
    // any card.
    const QColor cutout = Qt::white;
    // The stroke ends 2.2 units above `bottom`, where the round cap turns a single point into the
    // dot. For the warning, the stroke runs from 4.3 to 7.2 and the dot sits at 9.4.
    const auto exclamation = [&painter](QColor color, qreal x, qreal top, qreal bottom) {
        painter.setPen(QPen(color, 1.4, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(x, top), QPointF(x, bottom - 2.2));
        painter.drawPoint(QPointF(x, bottom));
    };
    switch (symbol_) {
    case Symbol::pause:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
        painter.setBrush(cutout);
        painter.drawRect(QRectF(4.0, 3.5, 1.5, 5));
        painter.drawRect(QRectF(6.5, 3.5, 1.5, 5));
        break;
    case Symbol::clockAlert:
        painter.setPen(QPen(color_, 1.1));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(0.8, 1.5, 8.5, 8.5));
        // Both hands start at the circle's centre: 0.8 + 8.5 / 2 = 5.05 across and 1.5 + 8.5 / 2 =
        // 5.75 down.
        painter.drawLine(QPointF(5.05, 3.5), QPointF(5.05, 5.75));
        painter.drawLine(QPointF(5.05, 5.75), QPointF(6.8, 6.8));
        exclamation(color_, 11.0, 6.0, 11.2);
        break;
    case Symbol::textUnformatted:
        painter.setPen(QPen(color_, 1.1, Qt::SolidLine, Qt::RoundCap));
        for (const qreal y : {3.0, 6.0, 9.0}) {
            // The last line is shorter, like the end of a paragraph. The comparison is exact
            // because y takes the very literal it is compared with.
            painter.drawLine(QPointF(1.0, y), QPointF(y == 9.0 ? 7.0 : 11.0, y));
        }
        painter.drawLine(QPointF(2.0, 11.0), QPointF(10.5, 1.0));
        break;
    case Symbol::checkmark:
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(0.5, 0.5, 11, 11));
        painter.setPen(QPen(cutout, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.drawPolyline(QPolygonF({QPointF(3.3, 6.2), QPointF(5.2, 8.0), QPointF(8.7, 4.2)}));
        break;
    case Symbol::warning: {
        QPainterPath triangle;
        triangle.moveTo(6.0, 0.8);
        triangle.lineTo(11.6, 11.0);
        triangle.lineTo(0.4, 11.0);
        triangle.closeSubpath();
        painter.fillPath(triangle, color_);
        exclamation(cutout, 6.0, 4.3, 9.4);
        break;
    }
    }
}

} // namespace pemroy
