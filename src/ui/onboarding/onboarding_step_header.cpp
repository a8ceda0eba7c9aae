/*
 * Stacks an icon, a title and a description, and lets a step replace all three in one set() call.
 * The microphone icon given at construction is only a starting value, and both texts are empty
 * until then. The getters read back from the labels, so no second copy has to be kept in step.
 */
#include "ui/onboarding/onboarding_step_header.h"

#include "ui/onboarding/onboarding_style.h"

#include <QLabel>
#include <QVBoxLayout>

namespace pemroy {

using onboarding_style::TextStyle;

OnboardingStepHeader::OnboardingStepHeader(QWidget* parent)
    : QWidget(parent), icon_(new OnboardingSymbol(OnboardingSymbol::Symbol::microphone,
                                                  onboarding_style::kBlue, 56, this)),
      title_(onboarding_style::makeLabel(this, QStringLiteral("title"), TextStyle::title)),
      description_(onboarding_style::makeLabel(this, QStringLiteral("description"),
                                               TextStyle::callout,
                                               onboarding_style::secondaryColor(*this))) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(title_);
    layout->addWidget(description_);
}

void OnboardingStepHeader::set(OnboardingSymbol::Symbol symbol, QColor color, const QString& title,
                               const QString& description) {
    // Symbol and colour change together, so a step can switch to the green tick without a leftover
    // colour.
    icon_->setSymbol(symbol, color);
    title_->setText(title);
    description_->setText(description);
}

QString OnboardingStepHeader::title() const {
    return title_->text();
}

QString OnboardingStepHeader::description() const {
    return description_->text();
}

} // namespace pemroy
