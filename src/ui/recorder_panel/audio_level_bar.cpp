#include "ui/recorder_panel/audio_level_bar.h"

#include "ui/recorder_panel/recorder_panel_style.h"

#include <QPainter>
#include <QPainterPath>

namespace pemroy {

AudioLevelBar::AudioLevelBar(int barCount, QWidget* parent)
    : QWidget(parent), barCount_(std::max(barCount, 1)) {
    setFixedSize(sizeHint());
}

AudioLevelBar::Bar AudioLevelBar::barAt(int index, float level, int barCount) {
    // The fraction is taken in single precision, as the level is, so a level that equals a
    // bar's position never lights that bar through a rounding difference.
    const float fraction = float(index) / float(barCount);
    if (!(fraction < level)) {
        return Bar{false, Tone::unlit, kUnlitHeight};
    }
    const Tone tone = fraction < 0.6F ? Tone::green : fraction < 0.8F ? Tone::yellow : Tone::red;
    return Bar{true, tone, 6.0 + 14.0 * double(index) / double(barCount)};
}

QColor AudioLevelBar::colorOf(Tone tone, const QPalette& palette) {
    switch (tone) {
    case Tone::green:
        return recorder_panel_style::kMeterGreen;
    case Tone::yellow:
        return recorder_panel_style::kMeterYellow;
    case Tone::red:
        return recorder_panel_style::kMeterRed;
    case Tone::unlit:
        break;
    }
    QColor unlit =
        recorder_panel_style::textColor(palette, recorder_panel_style::TextStyle::secondary);
    unlit.setAlphaF(unlit.alphaF() * 0.2F);
    return unlit;
}

void AudioLevelBar::setLevel(float level) {
    if (level_ == level) {
        return;
    }
    level_ = level;
    update();
}

QRectF AudioLevelBar::barRect(int index) const {
    const double height = barAt(index, level_, barCount_).height;
    const double x = index * (kBarWidth + kSpacing);
    return {x, (kHeight - height) / 2.0, double(kBarWidth), height};
}

QSize AudioLevelBar::sizeHint() const {
    return {barCount_ * kBarWidth + (barCount_ - 1) * kSpacing, kHeight};
}

void AudioLevelBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    for (int i = 0; i < barCount_; ++i) {
        QPainterPath path;
        path.addRoundedRect(barRect(i), 1.5, 1.5);
        painter.fillPath(path, colorOf(barAt(i, level_, barCount_).tone, palette()));
    }
}

} // namespace pemroy
