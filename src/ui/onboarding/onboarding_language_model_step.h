#pragma once

#include "core/onboarding/onboarding_view_model.h"

#include <QWidget>

class QLabel;
class QPushButton;

namespace pemroy {

class OnboardingStepHeader;

// Step 3: whether the on-device language model cleans up transcripts, with the status's own
// sentence, the way to the desktop's setting when the model is switched off (where the
// desktop has one), and the reminder that dictation works without it. Never holds the user
// back; no message line.
class OnboardingLanguageModelStep : public QWidget {
    Q_OBJECT

public:
    OnboardingLanguageModelStep(OnboardingViewModel& viewModel, QWidget* parent = nullptr);

    void refresh();

private:
    OnboardingViewModel& viewModel_;
    OnboardingStepHeader* header_;
    QPushButton* openSettings_;
    QLabel* skipHint_;
};

} // namespace pemroy
