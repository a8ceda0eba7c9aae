/*
 * Puts the Back, Next and Done buttons in one row with the page dots centred over the same grid
 * cell. Back and Next act on the view model directly, while Done just emits doneRequested() and
 * leaves the rest to whoever is connected. refresh() derives texts, visibility and enabled state
 * from the current step; it is not connected to the view model, so it must be called after each
 * step change and whenever canProceed() or testCompleted() may differ.
 */
#include "ui/onboarding/onboarding_navigation_bar.h"

#include "ui/onboarding/onboarding_page_dots.h"
#include "ui/onboarding/onboarding_style.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace pemroy {

using namespace onboarding_style;

OnboardingNavigationBar::OnboardingNavigationBar(OnboardingViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel),
      back_(makeButton(this, QStringLiteral("backButton"), ButtonStyle::bordered,
                       ControlSize::large)),
      next_(makeButton(this, QStringLiteral("nextButton"), ButtonStyle::prominent,
                       ControlSize::large)),
      done_(makeButton(this, QStringLiteral("doneButton"), ButtonStyle::prominent,
                       ControlSize::large)),
      dots_(new OnboardingPageDots(OnboardingViewModel::kStepCount, this)) {
    setObjectName(QStringLiteral("navigationBar"));
    auto* buttons = new QHBoxLayout;
    buttons->setContentsMargins(0, 0, 0, 0);
    buttons->addWidget(back_);
    buttons->addStretch();
    buttons->addWidget(next_);
    buttons->addWidget(done_);
    // The dots lie centred under the same row as the buttons.
    auto* layout = new QGridLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(buttons, 0, 0);
    // Sharing cell 0,0 with the buttons centres the dots on the full width, whichever buttons are
    // visible. Placed inside the button row, they would shift as Back comes and goes.
    layout->addWidget(dots_, 0, 0, Qt::AlignCenter);

    connect(back_, &QPushButton::clicked, this, [this] { viewModel_.goBack(); });
    connect(next_, &QPushButton::clicked, this, [this] { viewModel_.goNext(); });
    connect(done_, &QPushButton::clicked, this, &OnboardingNavigationBar::doneRequested);
}

QString OnboardingNavigationBar::pageDotsAccessibilityLabel(const Localizer& localizer,
                                                            int currentStep) {
    // Steps count from zero inside the program and from one for the user: step 0 of five is passed
    // as "1" and "5".
    return localizer.format(
        QStringLiteral("onboarding.pageDots.accessibility"),
        {QString::number(currentStep + 1), QString::number(OnboardingViewModel::kStepCount)});
}

void OnboardingNavigationBar::refresh() {
    const Localizer& localizer = viewModel_.localizer();
    const int step = viewModel_.currentStep();
    back_->setText(localizer.text(QStringLiteral("onboarding.nav.back")));
    back_->setVisible(step >= 1);
    next_->setText(localizer.text(QStringLiteral("onboarding.nav.next")));
    // Next and Done split the steps at the language model step, so exactly one of them is visible.
    // With that step at 3, steps 0 to 3 show Next and step 4 shows Done.
    next_->setVisible(step <= OnboardingViewModel::kLanguageModelStep);
    next_->setEnabled(viewModel_.canProceed());
    done_->setText(localizer.text(QStringLiteral("onboarding.nav.done")));
    done_->setVisible(step > OnboardingViewModel::kLanguageModelStep);
    done_->setEnabled(viewModel_.testCompleted());
    dots_->setCurrent(step);
    dots_->setAccessibleName(pageDotsAccessibilityLabel(localizer, step));
}

} // namespace pemroy
