/*
 * Builds the page that asks for the Accessibility grant and shows one of two states: a green
 * confirmation once granted, otherwise a waiting group with the settings button, hints and a
 * relaunch button. The constructor lays out the widgets without their wording; refresh() fills in
 * the texts and picks the state from the view model. Nothing here listens to the view model, so
 * the owner has to call refresh() before the page is first shown and after each change of grant or
 * language.
 */
#include "ui/onboarding/onboarding_accessibility_step.h"

#include "ui/onboarding/onboarding_checked_label.h"
#include "ui/onboarding/onboarding_step_header.h"
#include "ui/onboarding/onboarding_style.h"
#include "ui/recorder_panel/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemroy {

using namespace onboarding_style;

// Members are initialised in the order the header declares them. waiting_ must stay declared ahead
// of the buttons and hints that take it as their parent.
OnboardingAccessibilityStep::OnboardingAccessibilityStep(OnboardingViewModel& viewModel,
                                                         QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), header_(new OnboardingStepHeader(this)),
      granted_(new OnboardingCheckedLabel(QStringLiteral("granted"), this)),
      waiting_(new QWidget(this)),
      openSettings_(
          makeButton(waiting_, QStringLiteral("openSettingsButton"), ButtonStyle::prominent)),
      waitingHint_(makeLabel(waiting_, QStringLiteral("waitingHint"), TextStyle::caption,
                             secondaryColor(*this), Qt::AlignLeft)),
      restartHint_(makeLabel(waiting_, QStringLiteral("restartHint"), TextStyle::smallCaption,
                             secondaryColor(*this))),
      relaunch_(makeButton(waiting_, QStringLiteral("relaunchButton"), ButtonStyle::bordered,
                           ControlSize::small)) {
    setObjectName(QStringLiteral("accessibilityStep"));
    // makeLabel() turns wrapping on; the hint has to stay on one line beside the spinner.
    waitingHint_->setWordWrap(false);

    // The stretches at both ends share the spare width, which keeps spinner and hint centred as a
    // pair.
    auto* waitingRow = new QHBoxLayout;
    waitingRow->setSpacing(8);
    waitingRow->addStretch();
    // The user is the one awaited, for as long as they like: nothing turns meanwhile, which
    // would wake the program many times a second.
    waitingRow->addWidget(new ProgressSpinner(14, waiting_, ProgressSpinner::Motion::still));
    waitingRow->addWidget(waitingHint_);
    waitingRow->addStretch();

    auto* waitingLayout = new QVBoxLayout(waiting_);
    waitingLayout->setContentsMargins(0, 0, 0, 0);
    waitingLayout->setSpacing(10);
    waitingLayout->addWidget(openSettings_, 0, Qt::AlignHCenter);
    waitingLayout->addLayout(waitingRow);
    waitingLayout->addWidget(restartHint_);
    waitingLayout->addWidget(relaunch_, 0, Qt::AlignHCenter);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(header_);
    layout->addWidget(granted_, 0, Qt::AlignHCenter);
    layout->addWidget(waiting_);
    layout->addStretch();

    // The lambdas reach the view model through the stored reference, so it has to outlive this
    // page.
    connect(openSettings_, &QPushButton::clicked, this,
            [this] { viewModel_.openAccessibilitySettings(); });
    connect(relaunch_, &QPushButton::clicked, this, [this] { viewModel_.relaunchApp(); });
}

void OnboardingAccessibilityStep::refresh() {
    const Localizer& localizer = viewModel_.localizer();
    header_->set(OnboardingSymbol::Symbol::accessibility, kPurple,
                 localizer.text(QStringLiteral("onboarding.accessibility.title")),
                 localizer.text(QStringLiteral("onboarding.accessibility.description")));
    const bool granted = viewModel_.accessibilityGranted();
    granted_->setText(localizer.text(QStringLiteral("onboarding.accessibility.granted")));
    granted_->setVisible(granted);
    openSettings_->setText(localizer.text(QStringLiteral("onboarding.accessibility.allowButton")));
    waitingHint_->setText(localizer.text(QStringLiteral("onboarding.accessibility.waitingHint")));
    restartHint_->setText(localizer.text(QStringLiteral("onboarding.accessibility.restartHint")));
    relaunch_->setText(localizer.text(QStringLiteral("onboarding.accessibility.relaunchButton")));
    // Opposite of granted_, so exactly one state shows. Hiding the container hides its buttons,
    // hints and spinner with it.
    waiting_->setVisible(!granted);
}

} // namespace pemroy
