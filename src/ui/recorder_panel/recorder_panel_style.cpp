#include "ui/recorder_panel/recorder_panel_style.h"

#include <QApplication>
#include <QWidget>

namespace pemroy::recorder_panel_style {

QFont font(int pixelSize, QFont::Weight weight) {
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QColor textColor(const QPalette& palette, TextStyle style) {
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    switch (style) {
    case TextStyle::primary:
        break;
    case TextStyle::secondary:
        color.setAlphaF(0.6F);
        break;
    case TextStyle::tertiary:
        color.setAlphaF(0.35F);
        break;
    }
    return color;
}

void applyTextStyle(QWidget& widget, TextStyle style) {
    QPalette palette = widget.palette();
    const QColor color = textColor(QApplication::palette(), style);
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive}) {
        palette.setColor(group, QPalette::WindowText, color);
        palette.setColor(group, QPalette::Text, color);
    }
    widget.setPalette(palette);
}

QColor cardFill(const QPalette& palette) {
    QColor color = palette.color(QPalette::Active, QPalette::Window);
    color.setAlphaF(0.94F);
    return color;
}

QColor cardEdge(const QPalette& palette) {
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlphaF(0.12F);
    return color;
}

} // namespace pemroy::recorder_panel_style
