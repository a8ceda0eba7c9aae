/*
 * Draws a dot whose opacity follows an animation for as long as the widget is shown. Show and hide
 * events go through setAnimating(), the animation's values land in opacity_, and paintEvent()
 * draws with it. A run lasts 600 ms, so a full pulse out and back takes about 1.2 seconds.
 */
#include "ui/recorder_panel/recording_indicator.h"

#include "ui/recorder_panel/recorder_panel_style.h"

#include <QPainter>

namespace pemroy {

RecordingIndicator::RecordingIndicator(QWidget* parent) : QWidget(parent) {
    setFixedSize(kDiameter, kDiameter);
    pulse_.setStartValue(1.0);
    pulse_.setEndValue(kDimOpacity);
    pulse_.setDuration(kPulseDuration_ms);
    // The curve is slow at both ends, so the turn from one run to the next shows no jerk.
    pulse_.setEasingCurve(QEasingCurve::InOutSine);
    connect(&pulse_, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
        opacity_ = value.toReal();
        update();
    });
    // Out and back, for ever: each run ends by turning round.
    connect(&pulse_, &QVariantAnimation::finished, this, [this] {
        if (!isAnimating_) {
            return;
        }
        pulse_.setDirection(pulse_.direction() == QAbstractAnimation::Forward
                                ? QAbstractAnimation::Backward
                                : QAbstractAnimation::Forward);
        pulse_.start();
    });
}

void RecordingIndicator::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    setAnimating(true);
}

void RecordingIndicator::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    setAnimating(false);
}

void RecordingIndicator::setAnimating(bool animating) {
    if (isAnimating_ == animating) {
        return;
    }
    // Set before the animation is touched: a finished signal that arrives while or after it stops
    // then finds false and doesn't start another run.
    isAnimating_ = animating;
    if (animating) {
        // The last run may have been a backward one, which would start at the dim end; forward
        // starts at full opacity.
        pulse_.setDirection(QAbstractAnimation::Forward);
        pulse_.start();
    } else {
        pulse_.stop();
        opacity_ = 1.0;
        update();
    }
}

void RecordingIndicator::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setOpacity(opacity_);
    painter.setBrush(recorder_panel_style::kRecordingRed);
    painter.drawEllipse(rect());
}

} // namespace pemroy
