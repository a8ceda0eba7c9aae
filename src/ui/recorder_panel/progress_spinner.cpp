/*
 * Draws a faint full ring with a stronger arc over it. Showing the widget starts a timer in the
 * turning mode only, each tick advances angle_ and asks for a repaint, and hiding stops the timer.
 * The angle survives hiding, so the arc goes on from where it stood.
 */
#include "ui/recorder_panel/progress_spinner.h"

#include "ui/recorder_panel/recorder_panel_style.h"

#include <QPainter>

namespace pemroy {
namespace {

constexpr int kStepDegrees = 30;
constexpr std::chrono::milliseconds kStepInterval{80};

} // namespace

ProgressSpinner::ProgressSpinner(int diameter, QWidget* parent, Motion motion)
    : QWidget(parent), motion_(motion) {
    setFixedSize(diameter, diameter);
    turn_.setInterval(kStepInterval);
    connect(&turn_, &QTimer::timeout, this, [this] {
        // Twelve steps of 30 degrees at 80 ms make a turn in about 960 ms; the remainder takes 330
        // + 30 back to 0.
        angle_ = (angle_ + kStepDegrees) % 360;
        update();
    });
}

void ProgressSpinner::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (motion_ == Motion::turning) {
        turn_.start();
    }
}

void ProgressSpinner::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    turn_.stop();
}

void ProgressSpinner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const qreal pen = std::max(1.5, width() / 8.0);
    // A stroke is centred on its path, so half the pen width is taken off each side to keep it
    // inside the widget.
    const QRectF ring = QRectF(rect()).adjusted(pen / 2, pen / 2, -pen / 2, -pen / 2);
    QColor track =
        recorder_panel_style::textColor(palette(), recorder_panel_style::TextStyle::tertiary);
    painter.setPen(QPen(track, pen));
    painter.drawEllipse(ring);
    painter.setPen(
        QPen(recorder_panel_style::textColor(palette(), recorder_panel_style::TextStyle::secondary),
             pen, Qt::SolidLine, Qt::RoundCap));
    // Qt counts arcs in sixteenths of a degree, anticlockwise from three o'clock.
    painter.drawArc(ring, -angle_ * 16, 100 * 16);
}

} // namespace pemroy
