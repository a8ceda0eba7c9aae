#include "ui/inline_symbol.h"

#include <QPainter>

#include <algorithm>

namespace pemroy {

InlineSymbol::InlineSymbol(Symbol symbol, QWidget* parent) : QWidget(parent), symbol_(symbol) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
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
    painter.translate((width() - side) / 2.0, (height() - side) / 2.0);
    painter.scale(side / 16.0, side / 16.0);
    switch (symbol_) {
    case Symbol::lock:
        painter.setPen(QPen(color, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawArc(QRectF(4.8, 1.8, 6.4, 8.0), 0, 180 * 16);
        painter.drawLine(QPointF(4.8, 5.8), QPointF(4.8, 7.5));
        painter.drawLine(QPointF(11.2, 5.8), QPointF(11.2, 7.5));
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawRoundedRect(QRectF(3.0, 7.0, 10.0, 7.5), 1.5, 1.5);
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
