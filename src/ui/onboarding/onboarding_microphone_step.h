#pragma once

#include "core/onboarding/onboarding_view_model.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pemroy {

class OnboardingCheckedLabel;
class OnboardingStepHeader;

// Step 0: what the microphone is for, the button that asks for it (disabled while the request
// is outstanding) or the granted state, and the window's message line.
class OnboardingMicrophoneStep : public QWidget {
    Q_OBJECT

public:
    OnboardingMicrophoneStep(OnboardingViewModel& viewModel, QWidget* parent = nullptr);

    // Re-reads the view model and the texts in the current display language.
    void refresh();

private:
    OnboardingViewModel& viewModel_;
    OnboardingStepHeader* header_;
    QPushButton* allowButton_;
    OnboardingCheckedLabel* granted_;
    QLabel* error_;
};

} // namespace pemroy
