#pragma once

#include "core/localization/localizer.h"
#include "core/onboarding/speech_model_step_view_model.h"

#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;

namespace pemroy {

class OnboardingSymbol;
class ProgressSpinner;

// Step 2: the speech model of the language the user dictates in: a check when the step comes
// on screen, the download with its progress, a failed download's message, and the choice to
// download later while the model is missing.
class OnboardingSpeechModelStepView : public QWidget {
    Q_OBJECT

public:
    OnboardingSpeechModelStepView(SpeechModelStepViewModel& viewModel, const Localizer& localizer,
                                  QWidget* parent = nullptr);

    void refresh();
    // The whole percent shown for a download's fraction, truncated toward zero.
    static int wholePercent(double fraction);

protected:
    void showEvent(QShowEvent* event) override;

private:
    SpeechModelStepViewModel& viewModel_;
    const Localizer& localizer_;
    OnboardingSymbol* icon_;
    QLabel* title_;
    QLabel* guidance_;
    QPushButton* download_;
    QLabel* sizeHint_;
    QProgressBar* progress_;
    QLabel* percent_;
    ProgressSpinner* spinner_;
    QLabel* downloading_;
    QLabel* error_;
    QLabel* skipHint_;
    QPushButton* skip_;
};

} // namespace pemroy
