/*
 * Draws a padlock or a magnifying glass as vector shapes, scaled to the largest square that fits
 * the widget and centred in it. The padlock routine works in its own larger box, so that other
 * painters can share it, and is scaled down here.
 */
#include "ui/inline_symbol.h"

#include <QPainter>

#include <algorithm>

namespace pemroy {

InlineSymbol::InlineSymbol(Symbol symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void InlineSymbol::paintLock(QPainter& painter, const QColor& color) {
    painter.setPen(QPen(color, 2.0));
    painter.setBrush(Qt::NoBrush);
    // Qt measures arc angles in sixteenths of a degree, counterclockwise from three o'clock, so
    // this is the upper half. It ends at y = 9, where the two straight sides begin.
    painter.drawArc(QRectF(7.0, 3.0, 10.0, 12.0), 0, 180 * 16);
    painter.drawLine(QPointF(7.0, 9.0), QPointF(7.0, 11.0));
    painter.drawLine(QPointF(17.0, 9.0), QPointF(17.0, 11.0));
    painter.setPen(Qt::NoPen);
    painter.setBrush(color);
    painter.drawRoundedRect(QRectF(4.5, 10.5, 15.0, 11.5), 2.0, 2.0);
}

QSize InlineSymbol::sizeHint() const {
    const int side = fontMetrics().height();
    return {side, side};
}

void InlineSymbol::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor color =
        palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, foregroundRole());
    // Drawn in a 16-unit box centred in the widget.
    const qreal side = std::min(width(), height());
    // Moved before scaling, so the offset is in widget pixels. A 30 by 20 widget gives side 20, a
    // shift of 5 to the right and a scale of 1.25.
    painter.translate((width() - side) / 2.0, (height() - side) / 2.0);
    painter.scale(side / 16.0, side / 16.0);
    switch (symbol_) {
    case Symbol::lock:
        // Fits the padlock's 24 units into the 16-unit box.
        painter.scale(16.0 / 24.0, 16.0 / 24.0);
        paintLock(painter, color);
        break;
    case Symbol::magnifyingGlass:
        painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(QRectF(2.5, 2.5, 8.0, 8.0));
        painter.setPen(QPen(color, 2.0, Qt::SolidLine, Qt::RoundCap));
        painter.drawLine(QPointF(9.6, 9.6), QPointF(13.5, 13.5));
        break;
    }
}

} // namespace pemroy
