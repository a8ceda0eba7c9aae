/*
 * Hosts the step pages in a stack and shows the one that the view model names as current. A change
 * signal leads to refresh, which updates and selects the page; a step change goes through
 * showStep, which first hands over from one step's poll to the next. Showing and hiding the widget
 * begin and end this activity, and shownStep_ is empty while it is hidden. The view owns the view
 * model, and its pages and navigation bar only refer to it, so they have to be destroyed first.
 */
#include "ui/onboarding/onboarding_view.h"

#include "ui/onboarding/onboarding_accessibility_step.h"
#include "ui/onboarding/onboarding_language_model_step.h"
#include "ui/onboarding/onboarding_microphone_step.h"
#include "ui/onboarding/onboarding_navigation_bar.h"
#include "ui/onboarding/onboarding_speech_model_step_view.h"
#include "ui/onboarding/onboarding_style.h"
#include "ui/onboarding/onboarding_symbol.h"
#include "ui/onboarding/onboarding_test_step.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace pemroy {

using namespace onboarding_style;

// The view model must not be null, since the pages receive it by reference here. The initialisers
// use the member, not the moved-from parameter, and so depend on viewModel_ being declared before
// the widgets.
OnboardingView::OnboardingView(std::unique_ptr<OnboardingViewModel> viewModel, QWidget* parent)
    : QWidget(parent), viewModel_(std::move(viewModel)), steps_(new QStackedWidget(this)),
      microphone_(new OnboardingMicrophoneStep(*viewModel_, steps_)),
      accessibility_(new OnboardingAccessibilityStep(*viewModel_, steps_)),
      speechModel_(new OnboardingSpeechModelStepView(viewModel_->speechModelStep(),
                                                     viewModel_->localizer(), steps_)),
      languageModel_(new OnboardingLanguageModelStep(*viewModel_, steps_)),
      test_(new OnboardingTestStep(*viewModel_, steps_)), noStep_(new QWidget(steps_)),
      footnote_(makeLabel(this, QStringLiteral("footnote"), TextStyle::caption,
                          secondaryColor(*this), Qt::AlignLeft)),
      navigation_(new OnboardingNavigationBar(*viewModel_, this)) {
    setObjectName(QStringLiteral("onboardingView"));
    setFixedSize(kSize);
    for (QWidget* step : std::initializer_list<QWidget*>{microphone_, accessibility_, speechModel_,
                                                         languageModel_, test_, noStep_}) {
        steps_->addWidget(step);
    }
    footnote_->setWordWrap(false);

    auto* content = new QVBoxLayout;
    content->setContentsMargins(44, 36, 44, 0);
    content->addWidget(steps_);

    auto* footnoteRow = new QHBoxLayout;
    footnoteRow->setContentsMargins(0, 0, 0, 14);
    footnoteRow->setSpacing(4);
    footnoteRow->addStretch();
    footnoteRow->addWidget(
        new OnboardingSymbol(OnboardingSymbol::Symbol::lock, secondaryColor(*this), 12, this));
    footnoteRow->addWidget(footnote_);
    footnoteRow->addStretch();

    auto* navigationRow = new QVBoxLayout;
    navigationRow->setContentsMargins(20, 0, 20, 20);
    navigationRow->addWidget(navigation_);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    // The stretch factor gives the spare height to the step, which holds the footnote and the
    // navigation bar at the bottom.
    layout->addLayout(content, 1);
    layout->addLayout(footnoteRow);
    layout->addLayout(navigationRow);

    connect(viewModel_.get(), &OnboardingViewModel::changed, this, &OnboardingView::refresh);
    // While the view is hidden, a step change must not start a poll. It is ignored here, and
    // showEvent picks up the current step later.
    connect(viewModel_.get(), &OnboardingViewModel::currentStepChanged, this, [this](int step) {
        if (shownStep_) {
            showStep(step);
        }
    });
    connect(navigation_, &OnboardingNavigationBar::doneRequested, this, [this] {
        // Done writes nothing: closing only hides the window, which keeps its state.
        window()->close();
    });
    steps_->setCurrentWidget(microphone_);
    refresh();
}

// QWidget's destructor would delete the children only after the members, the view model included,
// were gone. Deleting a child here also takes it off its parent's list, so it is not deleted
// twice.
OnboardingView::~OnboardingView() {
    // The steps hold the view model by reference: they go before it does.
    delete steps_;
    delete navigation_;
}

void OnboardingView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    viewModel_->watchPermissions(true);
    // The step is read only after this call, which may change it. Since shownStep_ is still empty
    // after a hide, a change signalled during the call is ignored and showStep runs once, with the
    // final step.
    viewModel_->syncInitialState();
    showStep(viewModel_->currentStep());
}

void OnboardingView::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    viewModel_->watchPermissions(false);
    // An empty step stops the poll of the page that was showing and starts none.
    showStep(std::nullopt);
}

void OnboardingView::showStep(std::optional<int> step) {
    // Keeps a repeated call for the same step from starting its poll a second time.
    if (shownStep_ == step) {
        return;
    }
    // The step that leaves the screen stops its poll, the one that comes starts its own.
    if (shownStep_ == OnboardingViewModel::kAccessibilityStep) {
        viewModel_->stopAccessibilityPolling();
    } else if (shownStep_ == OnboardingViewModel::kLanguageModelStep) {
        viewModel_->stopLanguageModelPolling();
    }
    // Recorded before the new poll starts, so a step change signalled during that start is
    // compared with the new step and not with the one just left.
    shownStep_ = step;
    if (step == OnboardingViewModel::kAccessibilityStep) {
        viewModel_->startAccessibilityPolling();
    } else if (step == OnboardingViewModel::kLanguageModelStep) {
        viewModel_->startLanguageModelPolling();
    }
    refresh();
}

// Follows the view model's current step, not shownStep_, so it also works while hidden, as in the
// constructor. Only the current page is updated; the others may hold old texts, which is why each
// page is refreshed before it is brought forward.
void OnboardingView::refresh() {
    footnote_->setText(
        viewModel_->localizer().text(QStringLiteral("onboarding.footnote.localProcessing")));
    switch (viewModel_->currentStep()) {
    case OnboardingViewModel::kMicrophoneStep:
        microphone_->refresh();
        steps_->setCurrentWidget(microphone_);
        break;
    case OnboardingViewModel::kAccessibilityStep:
        accessibility_->refresh();
        steps_->setCurrentWidget(accessibility_);
        break;
    case OnboardingViewModel::kSpeechModelStep:
        speechModel_->refresh();
        steps_->setCurrentWidget(speechModel_);
        break;
    case OnboardingViewModel::kLanguageModelStep:
        languageModel_->refresh();
        steps_->setCurrentWidget(languageModel_);
        break;
    case OnboardingViewModel::kTestStep:
        test_->refresh();
        steps_->setCurrentWidget(test_);
        break;
    // A step number outside the five known ones gets the empty page.
    default:
        steps_->setCurrentWidget(noStep_);
        break;
    }
    navigation_->refresh();
}

} // namespace pemroy
