/*
 * Shows the microphone request as a button that gives way to a green confirmation, with an error
 * line below. A click starts the request through the view model; the page keeps no result itself
 * and learns the outcome when refresh() reads the granted, loading and error state again. The
 * owner has to trigger that refresh, since no change signal is connected here.
 */
#include "ui/onboarding/onboarding_microphone_step.h"

#include "platform/support/async/main_thread.h"
#include "ui/onboarding/onboarding_checked_label.h"
#include "ui/onboarding/onboarding_step_header.h"
#include "ui/onboarding/onboarding_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemroy {

using namespace onboarding_style;

OnboardingMicrophoneStep::OnboardingMicrophoneStep(OnboardingViewModel& viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), header_(new OnboardingStepHeader(this)),
      allowButton_(makeButton(this, QStringLiteral("allowButton"), ButtonStyle::prominent)),
      granted_(new OnboardingCheckedLabel(QStringLiteral("granted"), this)),
      error_(makeLabel(this, QStringLiteral("error"), TextStyle::caption, kRed)) {
    setObjectName(QStringLiteral("microphoneStep"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(header_);
    layout->addWidget(allowButton_, 0, Qt::AlignHCenter);
    layout->addWidget(granted_, 0, Qt::AlignHCenter);
    layout->addWidget(error_);
    layout->addStretch();
    // The click handler keeps no handle on the request; its outcome is read from the view model
    // later.
    connect(allowButton_, &QPushButton::clicked, this,
            [this] { detach(viewModel_.requestMicrophonePermission()); });
}

void OnboardingMicrophoneStep::refresh() {
    const Localizer& localizer = viewModel_.localizer();
    header_->set(OnboardingSymbol::Symbol::microphone, kBlue,
                 localizer.text(QStringLiteral("onboarding.microphone.title")),
                 localizer.text(QStringLiteral("onboarding.microphone.description")));
    const bool granted = viewModel_.microphoneGranted();
    allowButton_->setText(localizer.text(QStringLiteral("onboarding.microphone.allowButton")));
    // Disabling the button during loading keeps a second click from starting another request.
    allowButton_->setEnabled(!viewModel_.isLoading());
    allowButton_->setVisible(!granted);
    granted_->setText(localizer.text(QStringLiteral("onboarding.microphone.granted")));
    granted_->setVisible(granted);
    // No message becomes an empty text and a hidden label, so an earlier error does not linger
    // after a refresh.
    error_->setText(viewModel_.errorMessage().value_or(QString()));
    error_->setVisible(viewModel_.errorMessage().has_value());
}

} // namespace pemroy
