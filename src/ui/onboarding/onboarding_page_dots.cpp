/*
 * Paints a row of equal dots in the secondary colour and fades all but the current one.
 * setCurrent() schedules a repaint only when the index really changes.
 */
#include "ui/onboarding/onboarding_page_dots.h"

#include "ui/onboarding/onboarding_style.h"

#include <QPainter>

namespace pemroy {

OnboardingPageDots::OnboardingPageDots(int count, QWidget* parent)
    : QWidget(parent), count_(count) {
    setObjectName(QStringLiteral("pageDots"));
    // Gaps lie only between dots: five dots take 5 * 7 + 4 * 8 = 67 pixels across and 7 down.
    setFixedSize(count * kDiameter + (count - 1) * kSpacing, kDiameter);
}

void OnboardingPageDots::setCurrent(int index) {
    if (current_ != index) {
        current_ = index;
        update();
    }
}

double OnboardingPageDots::opacityOf(int index) const {
    return index == current_ ? 1.0 : 0.3;
}

void OnboardingPageDots::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    const QColor base = onboarding_style::secondaryColor(*this);
    for (int i = 0; i < count_; ++i) {
        QColor color = base;
        // Scales the colour's own alpha instead of replacing it: 0.6 stays 0.6 for the current dot
        // and becomes 0.18 for the others.
        color.setAlphaF(float(base.alphaF() * opacityOf(i)));
        painter.setBrush(color);
        painter.drawEllipse(QRectF(i * (kDiameter + kSpacing), 0, kDiameter, kDiameter));
    }
}

} // namespace pemroy
