#pragma once

#include "core/onboarding/onboarding_view_model.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pemroy {

class OnboardingCheckedLabel;
class OnboardingStepHeader;

// Step 1: what Accessibility is for and, until it is granted, the button to the desktop's
// settings, a waiting hint (the view model polls and moves on by itself) and the relaunch
// for a grant the running process does not see. No message line.
class OnboardingAccessibilityStep : public QWidget {
    Q_OBJECT

public:
    OnboardingAccessibilityStep(OnboardingViewModel& viewModel, QWidget* parent = nullptr);

    void refresh();

private:
    OnboardingViewModel& viewModel_;
    OnboardingStepHeader* header_;
    OnboardingCheckedLabel* granted_;
    QWidget* waiting_;
    QPushButton* openSettings_;
    QLabel* waitingHint_;
    QLabel* restartHint_;
    QPushButton* relaunch_;
};

} // namespace pemroy
