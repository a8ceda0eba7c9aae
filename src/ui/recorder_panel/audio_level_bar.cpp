/*
 * Draws a row of level bars that light up from the left and ease from one level to the next.
 * setLevel records what is on screen as the starting point, stores the new level and runs a single
 * animation from 0 to 1 for the whole row. Each tick only requests a repaint; drawn then blends
 * the recorded bar with its target according to the animation's current value. The painting and
 * the accessors barRect and barColor all go through drawn, so they agree in the middle of a
 * transition too.
 */
#include "ui/recorder_panel/audio_level_bar.h"

#include "ui/recorder_panel/recorder_panel_style.h"

#include <QPainter>
#include <QPainterPath>
#include <QVariantAnimation>

namespace pemroy {
namespace {

// The usual ease-out: fast at first, settling gently.
QEasingCurve easeOut() {
    QEasingCurve curve(QEasingCurve::BezierSpline);
    curve.addCubicBezierSegment(QPointF(0.0, 0.0), QPointF(0.58, 1.0), QPointF(1.0, 1.0));
    return curve;
}

// Blends each channel in a straight line, 0 giving the first colour and 1 the second. Alpha is
// included, so a bar fades between its translucent unlit colour and its lit one.
QColor mixed(const QColor& from, const QColor& to, double progress) {
    const auto mix = [progress](float a, float b) { return a + (b - a) * float(progress); };
    return QColor::fromRgbF(mix(from.redF(), to.redF()), mix(from.greenF(), to.greenF()),
                            mix(from.blueF(), to.blueF()), mix(from.alphaF(), to.alphaF()));
}

} // namespace

AudioLevelBar::AudioLevelBar(int barCount, QWidget* parent)
    : QWidget(parent), barCount_(std::max(barCount, 1)), transition_(new QVariantAnimation(this)) {
    // The size depends on barCount_, already raised to at least 1, which also keeps barAt from
    // dividing by zero.
    setFixedSize(sizeHint());
    transition_->setObjectName(QStringLiteral("levelTransition"));
    transition_->setStartValue(0.0);
    transition_->setEndValue(1.0);
    transition_->setDuration(kTransition_ms);
    transition_->setEasingCurve(easeOut());
    connect(transition_, &QVariantAnimation::valueChanged, this, [this] { update(); });
}

AudioLevelBar::Bar AudioLevelBar::barAt(int index, float level, int barCount) {
    // The fraction is taken in single precision, as the level is, so a level that equals a
    // bar's position never lights that bar through a rounding difference.
    const float fraction = float(index) / float(barCount);
    // The comparison is strict: with 10 bars and a level of 0.5, bars 0 to 4 light and bar 5,
    // exactly at 0.5, does not. Level 0 lights none. Written as a negation, it also leaves every
    // bar unlit for a level that is not a number.
    if (!(fraction < level)) {
        return Bar{false, Tone::unlit, kUnlitHeight};
    }
    // The tone depends on the bar's position, not on the level: of 10 bars, 0 to 5 are green, 6
    // and 7 yellow, 8 and 9 red. Lit bars grow to the right, so bar 5 is 6 + 14 * 0.5 = 13 high.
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
    // Scales the text colour's own alpha instead of replacing it: 0.5 would become 0.1.
    unlit.setAlphaF(unlit.alphaF() * 0.2F);
    return unlit;
}

void AudioLevelBar::setLevel(float level) {
    if (level_ == level) {
        return;
    }
    // Taken before the level changes and the animation stops, since drawn depends on both. A level
    // that arrives mid-transition thus continues from the blended bars without a jump. The
    // separate vector is needed because drawn still reads from_ while it is being filled.
    std::vector<Drawn> onScreen;
    onScreen.reserve(static_cast<size_t>(barCount_));
    for (int i = 0; i < barCount_; ++i) {
        onScreen.push_back(drawn(i));
    }
    from_ = std::move(onScreen);
    level_ = level;
    // Starting an animation that is already running does nothing, so it is stopped first to begin
    // again from 0.
    transition_->stop();
    // A hidden meter has nothing to ease from: it shows the level at once when it appears.
    if (isVisible()) {
        transition_->start();
    }
    update();
}

AudioLevelBar::Drawn AudioLevelBar::target(int index) const {
    const Bar bar = barAt(index, level_, barCount_);
    return {bar.height, colorOf(bar.tone, palette())};
}

AudioLevelBar::Drawn AudioLevelBar::drawn(int index) const {
    const Drawn to = target(index);
    // With no transition running, or no recorded bar for this index, the target is shown as it is.
    // Otherwise, halfway through the eased progress, a bar going from 6 to 16 is 11 high.
    if (transition_->state() == QAbstractAnimation::Stopped ||
        index >= static_cast<int>(from_.size())) {
        return to;
    }
    const Drawn& from = from_[static_cast<size_t>(index)];
    const double progress = transition_->currentValue().toDouble();
    return {from.height + (to.height - from.height) * progress,
            mixed(from.color, to.color, progress)};
}

QRectF AudioLevelBar::barRect(int index) const {
    const double height = drawn(index).height;
    const double x = index * (kBarWidth + kSpacing);
    return {x, (kHeight - height) / 2.0, double(kBarWidth), height};
}

QColor AudioLevelBar::barColor(int index) const {
    return drawn(index).color;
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
        const Drawn bar = drawn(i);
        // Uses the same geometry as barRect, so a change to one must be made in the other. The bar
        // is centred vertically and grows both up and down.
        path.addRoundedRect(QRectF(i * (kBarWidth + kSpacing), (kHeight - bar.height) / 2.0,
                                   double(kBarWidth), bar.height),
                            1.5, 1.5);
        painter.fillPath(path, bar.color);
    }
}

} // namespace pemroy
