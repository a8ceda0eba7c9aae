/*
 * Holds the fonts, colours and factory functions that give the onboarding widgets a common look.
 * makeLabel() and makeButton() both take their fonts from font(), so a size changed there reaches
 * both. Each factory returns a widget owned by the parent passed in, with an object name set for
 * lookup.
 */
#include "ui/onboarding/onboarding_style.h"

#include <QApplication>
#include <QLabel>
#include <QPalette>
#include <QPushButton>

namespace pemroy::onboarding_style {

QFont font(TextStyle style) {
    // Starting from the application font keeps its family; the pixel size then overrides its size,
    // so these texts do not follow a larger application font.
    QFont font = QApplication::font();
    switch (style) {
    case TextStyle::title:
        font.setPixelSize(22);
        font.setWeight(QFont::Bold);
        break;
    case TextStyle::headline:
        font.setPixelSize(13);
        font.setWeight(QFont::DemiBold);
        break;
    case TextStyle::callout:
        font.setPixelSize(13);
        break;
    case TextStyle::caption:
        font.setPixelSize(11);
        break;
    case TextStyle::smallCaption:
        font.setPixelSize(10);
        break;
    }
    return font;
}

QColor secondaryColor(const QWidget& widget) {
    QColor color = widget.palette().color(QPalette::WindowText);
    // Replaces the alpha instead of multiplying it. The result is a fixed copy of the palette's
    // colour at the time of the call.
    color.setAlphaF(0.6F);
    return color;
}

QLabel* makeLabel(QWidget* parent, const QString& objectName, TextStyle style,
                  std::optional<QColor> color, Qt::Alignment alignment) {
    auto* label = new QLabel(parent);
    label->setObjectName(objectName);
    label->setFont(font(style));
    label->setWordWrap(true);
    label->setAlignment(alignment);
    // Plain text makes translated strings and error messages appear literally, even if they
    // contain characters that look like markup.
    label->setTextFormat(Qt::PlainText);
    // Without a colour the label keeps following the inherited palette.
    if (color) {
        QPalette palette = label->palette();
        palette.setColor(QPalette::WindowText, *color);
        label->setPalette(palette);
    }
    return label;
}

QPushButton* makeButton(QWidget* parent, const QString& objectName, ButtonStyle style,
                        ControlSize size) {
    auto* button = new QPushButton(parent);
    button->setObjectName(objectName);
    button->setFont(font(size == ControlSize::small ? TextStyle::caption : TextStyle::callout));
    // Only the vertical padding depends on the size: 8 for large, 2 for small and 5 for anything
    // else.
    const int padding = size == ControlSize::large ? 8 : size == ControlSize::small ? 2 : 5;
    // The padding is filled in here, before the finished fragment is inserted into either style
    // sheet below.
    const QString shape = QStringLiteral("border-radius: 6px; padding: %1px 14px;").arg(padding);
    if (style == ButtonStyle::prominent) {
        button->setStyleSheet(
            QStringLiteral("QPushButton { background: %1; color: white; border: none; %2 }"
                           "QPushButton:disabled { background: %3; color: #f0f0f0; }")
                .arg(kBlue.name(), shape,
                     QColor(kBlue.red(), kBlue.green(), kBlue.blue(), 90).name(QColor::HexArgb)));
    } else {
        button->setStyleSheet(
            QStringLiteral("QPushButton { border: 1px solid #b0b0b0; background: #f4f4f4; %1 }"
                           "QPushButton:disabled { color: #a0a0a0; }")
                .arg(shape));
    }
    return button;
}

} // namespace pemroy::onboarding_style
