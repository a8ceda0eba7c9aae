#pragma once

#include "core/onboarding/onboarding_view_model.h"

#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;

namespace pemroy {

class OnboardingCheckedLabel;
class OnboardingInstructionRow;
class OnboardingStepHeader;

// Step 4: a test dictation into the window's own field, with instructions that name the
// configured hotkey, the confirm button (Return in the field only ends editing) or the done
// state, and the window's message line.
class OnboardingTestStep : public QWidget {
    Q_OBJECT

public:
    OnboardingTestStep(OnboardingViewModel& viewModel, QWidget* parent = nullptr);

    void refresh();

private:
    OnboardingViewModel& viewModel_;
    OnboardingStepHeader* header_;
    QLabel* instructionsTitle_;
    OnboardingInstructionRow* steps_[3];
    QLineEdit* field_;
    QLabel* confirmHint_;
    QPushButton* confirm_;
    OnboardingCheckedLabel* completed_;
    QLabel* error_;
};

} // namespace pemroy
