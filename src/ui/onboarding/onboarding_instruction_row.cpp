/*
 * Lays out a fixed number in a round disc beside a text that can change later. The number is set
 * at construction and kept, because setText() needs it again to rebuild the accessible name.
 */
#include "ui/onboarding/onboarding_instruction_row.h"

#include "ui/onboarding/onboarding_style.h"

#include <QHBoxLayout>
#include <QLabel>

namespace pemroy {

using namespace onboarding_style;

OnboardingInstructionRow::OnboardingInstructionRow(int number, const QString& objectName,
                                                   QWidget* parent)
    : QWidget(parent), number_(number),
      text_(makeLabel(this, objectName + QStringLiteral("Text"), TextStyle::callout, std::nullopt,
                      Qt::AlignLeft | Qt::AlignTop)) {
    setObjectName(objectName);
    auto* disc = new QLabel(QString::number(number), this);
    QFont discFont = onboarding_style::font(TextStyle::callout);
    discFont.setWeight(QFont::DemiBold);
    disc->setFont(discFont);
    disc->setAlignment(Qt::AlignCenter);
    disc->setFixedSize(22, 22);
    // The radius is half of the 22-pixel side, which turns the square label into a circle; change
    // both together.
    disc->setStyleSheet(
        QStringLiteral("background: %1; color: white; border-radius: 11px;").arg(kBlue.name()));
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    layout->addWidget(disc, 0, Qt::AlignTop);
    layout->addWidget(text_, 1);
}

void OnboardingInstructionRow::setText(const QString& text) {
    text_->setText(text);
    // Number 2 with the text "Speak" is announced as "2 Speak", while text() returns just "Speak".
    setAccessibleName(QString::number(number_) + QLatin1Char(' ') + text);
}

QString OnboardingInstructionRow::text() const {
    return text_->text();
}

} // namespace pemroy
