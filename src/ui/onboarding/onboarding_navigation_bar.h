#pragma once

#include "core/onboarding/onboarding_view_model.h"

#include <QWidget>

class QPushButton;

namespace pemroy {

class OnboardingPageDots;

// Back (from the second step on), Next (enabled while the step lets the user go on) or, on the
// last step, Done (enabled once the test is completed; closes the window), over the page dots.
class OnboardingNavigationBar : public QWidget {
    Q_OBJECT

public:
    OnboardingNavigationBar(OnboardingViewModel& viewModel, QWidget* parent = nullptr);

    void refresh();
    // The page dots' accessible name: "Step n of 5" in the display language.
    static QString pageDotsAccessibilityLabel(const Localizer& localizer, int currentStep);

signals:
    void doneRequested();

private:
    OnboardingViewModel& viewModel_;
    QPushButton* back_;
    QPushButton* next_;
    QPushButton* done_;
    OnboardingPageDots* dots_;
};

} // namespace pemroy
