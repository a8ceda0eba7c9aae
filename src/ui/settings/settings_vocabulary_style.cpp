/*
 * Derives the fonts and text colours of captions, notes and message lines from what a widget
 * already has. The font helpers return changed copies, while the label helpers write font,
 * wrapping and palette straight to the label, taking the toned-down colour from the application's
 * palette.
 */
#include "ui/settings/settings_vocabulary_style.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QWidget>

#include <algorithm>

namespace pemroy::settings_vocabulary_style {

QFont captionFont(const QFont& base) {
    QFont font = base;
    // One point below the base but at least 8: 10 gives 9, 8.5 gives 8. A font sized in pixels
    // reports -1 and so also gets 8.
    font.setPointSizeF(std::max(8.0, base.pointSizeF() - 1.0));
    return font;
}

QFont smallCaptionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(std::max(7.0, base.pointSizeF() - 2.0));
    return font;
}

QFont headlineFont(const QFont& base) {
    QFont font = base;
    font.setBold(true);
    return font;
}

// From the application's palette, not the widget's, which a message may have coloured red.
QColor secondaryColor(const QWidget& widget) {
    QColor color = QApplication::palette(&widget).color(QPalette::WindowText);
    color.setAlphaF(0.6);
    return color;
}

void setTextColor(QWidget& widget, const QColor& color) {
    QPalette palette = widget.palette();
    palette.setColor(QPalette::WindowText, color);
    palette.setColor(QPalette::Text, color);
    widget.setPalette(palette);
}

void makeNote(QLabel& label, bool small) {
    // Starts from the label's current font, so a second call can shrink it further.
    label.setFont(small ? smallCaptionFont(label.font()) : captionFont(label.font()));
    label.setWordWrap(true);
    setTextColor(label, secondaryColor(label));
}

void showMessage(QLabel& label, const std::optional<QString>& message, bool isError) {
    // An empty string still counts as a message and keeps the label visible; only nullopt hides
    // it.
    label.setVisible(message.has_value());
    label.setText(message.value_or(QString()));
    label.setWordWrap(true);
    setTextColor(label, isError ? kErrorRed : secondaryColor(label));
}

} // namespace pemroy::settings_vocabulary_style
