#pragma once

#include "core/onboarding/onboarding_view_model.h"

#include <QWidget>

#include <memory>

class QLabel;
class QStackedWidget;

namespace pemroy {

class OnboardingAccessibilityStep;
class OnboardingLanguageModelStep;
class OnboardingMicrophoneStep;
class OnboardingNavigationBar;
class OnboardingSpeechModelStepView;
class OnboardingTestStep;

// The whole content of the first-run window: one step at a time, the note that everything
// stays on this computer, and the navigation bar. Holds the window's view model. Each time it
// comes on screen it reads the state anew and picks the step to start with; the Accessibility
// and language-model polls run only while their step is on screen. Keeps no texts: every
// redraw looks them up in the display language of that moment.
class OnboardingView : public QWidget {
    Q_OBJECT

public:
    static constexpr QSize kSize{560, 560};

    explicit OnboardingView(std::unique_ptr<OnboardingViewModel> viewModel,
                            QWidget* parent = nullptr);
    ~OnboardingView() override;

    OnboardingViewModel& viewModel() { return *viewModel_; }
    // The step whose content is on screen; none while the view is hidden.
    std::optional<int> shownStep() const { return shownStep_; }

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void refresh();
    void showStep(std::optional<int> step);

    std::unique_ptr<OnboardingViewModel> viewModel_;
    QStackedWidget* steps_;
    OnboardingMicrophoneStep* microphone_;
    OnboardingAccessibilityStep* accessibility_;
    OnboardingSpeechModelStepView* speechModel_;
    OnboardingLanguageModelStep* languageModel_;
    OnboardingTestStep* test_;
    QWidget* noStep_;
    QLabel* footnote_;
    OnboardingNavigationBar* navigation_;
    std::optional<int> shownStep_;
};

} // namespace pemroy
