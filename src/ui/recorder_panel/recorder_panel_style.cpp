/*
 * Works out the panel's fonts and colours from the application's font and a palette. A text colour
 * is found by trial: textColor() composites each candidate over the card, and the card over black
 * and then white, and keeps the first one whose weaker contrast reaches the minimum. Because
 * cardFill() is part of that trial, a change to the card's opacity also changes the text colours.
 */
#include "ui/recorder_panel/recorder_panel_style.h"

#include <QApplication>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace pemroy::recorder_panel_style {
namespace {

// Luminance is a sum over linear light, so each gamma-encoded sRGB channel is decoded first. The
// three weights add up to 1, which gives 0 for black and 1 for white.
double relativeLuminance(const QColor& color) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(color.redF()) + 0.7152 * linear(color.greenF()) +
           0.0722 * linear(color.blueF());
}

// The weakest contrast of `text` over the card, with black or white behind the card.
double worstContrastOnCard(const QColor& text, const QPalette& palette) {
    // 21 is the highest ratio there is, (1 + 0.05) / (0 + 0.05) for white on black, so the first
    // result can only lower it or leave it.
    double worst = 21.0;
    for (const QColor behind : {QColor(Qt::black), QColor(Qt::white)}) {
        const QColor card = composited(cardFill(palette), behind);
        worst = std::min(worst, contrastRatio(composited(text, card), card));
    }
    return worst;
}

qreal nominalOpacity(TextStyle style) {
    switch (style) {
    case TextStyle::primary:
        return 1.0;
    case TextStyle::secondary:
        return 0.6;
    case TextStyle::tertiary:
        return 0.35;
    }
    return 1.0;
}

} // namespace

double contrastRatio(const QColor& a, const QColor& b) {
    const double la = relativeLuminance(a);
    const double lb = relativeLuminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The result is opaque and the alpha of `under` is ignored, so layers have to be combined from the
// bottom up.
QColor composited(const QColor& over, const QColor& under) {
    const float alpha = over.alphaF();
    const auto mix = [alpha](float top, float bottom) {
        return top * alpha + bottom * (1 - alpha);
    };
    return QColor::fromRgbF(mix(over.redF(), under.redF()), mix(over.greenF(), under.greenF()),
                            mix(over.blueF(), under.blueF()));
}

QFont font(int pixelSize, QFont::Weight weight) {
    QFont result = QApplication::font();
    result.setPixelSize(pixelSize);
    result.setWeight(weight);
    return result;
}

QColor textColor(const QPalette& palette, TextStyle style) {
    QColor color = palette.color(QPalette::Active, QPalette::WindowText);
    color.setAlpha(255);
    // The fainter styles get just as much more opacity as the theme's colours need.
    constexpr qreal kStep = 0.01;
    // Secondary text tries 0.60, 0.61 and so on until one is readable. Primary starts at 1.0 and
    // so skips the loop. A faint style that finds no opacity below 1 falls through to the opaque
    // colour and then looks like primary.
    for (qreal opacity = nominalOpacity(style); opacity < 1.0; opacity += kStep) {
        QColor faint = color;
        faint.setAlphaF(float(opacity));
        if (worstContrastOnCard(faint, palette) >= kMinimumTextContrast) {
            return faint;
        }
    }
    if (worstContrastOnCard(color, palette) >= kMinimumTextContrast) {
        return color;
    }
    // A theme whose own text colour is too weak on its window colour: black or white instead.
    const QColor black(Qt::black);
    const QColor white(Qt::white);
    return worstContrastOnCard(black, palette) >= worstContrastOnCard(white, palette) ? black
                                                                                      : white;
}

void applyTextStyle(QWidget& widget, TextStyle style) {
    QPalette palette = widget.palette();
    // Starts from the application's palette, not the widget's own, which may already hold a colour
    // set here; a second call therefore doesn't build on the first. The colour is fixed at the
    // time of the call, so a new palette needs another one.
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
