/*
 * Derives the caption fonts and the muted text colour from the font and palette passed in, so they
 * follow the user's theme.
 */
#include "ui/history/history_style.h"

#include <QWidget>

namespace pemroy::history_style {

QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() * 0.85);
    return font;
}

QFont sectionTitleFont(const QFont& base) {
    QFont font = captionFont(base);
    font.setWeight(QFont::DemiBold);
    return font;
}

QColor secondaryColor(const QPalette& palette) {
    QColor color = palette.color(QPalette::WindowText);
    color.setAlphaF(0.6f);
    return color;
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    // Widgets differ in the role they draw text with, labels using WindowText and entry fields
    // Text, so both are set.
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

} // namespace pemroy::history_style
