/*
 * Shows the state of the language model as a header whose icon, colour and sentence follow the
 * status, plus a settings button and a skip hint that appear when they apply. The constructor
 * arranges the widgets and wires the button; refresh() reads the status once and derives
 * everything shown from it, so the owner calls it whenever status or language may have changed.
 */
#include "ui/onboarding/onboarding_language_model_step.h"

#include "ui/onboarding/onboarding_step_header.h"
#include "ui/onboarding/onboarding_style.h"

#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace pemroy {

using namespace onboarding_style;

OnboardingLanguageModelStep::OnboardingLanguageModelStep(OnboardingViewModel& viewModel,
                                                         QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), header_(new OnboardingStepHeader(this)),
      openSettings_(makeButton(this, QStringLiteral("openSettingsButton"), ButtonStyle::prominent)),
      skipHint_(
          makeLabel(this, QStringLiteral("skipHint"), TextStyle::caption, secondaryColor(*this))) {
    setObjectName(QStringLiteral("languageModelStep"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(header_);
    layout->addWidget(openSettings_, 0, Qt::AlignHCenter);
    layout->addWidget(skipHint_);
    layout->addStretch();
    connect(openSettings_, &QPushButton::clicked, this,
            [this] { viewModel_.openLanguageModelSettings(); });
}

void OnboardingLanguageModelStep::refresh() {
    const Localizer& localizer = viewModel_.localizer();
    const LanguageModelStatus status = viewModel_.languageModelStatus();
    const bool available = status == LanguageModelStatus::available;
    // An available model gets the green tick; every other status shares the blue sparkles, and
    // guidanceMessage() supplies the sentence that tells them apart.
    header_->set(available ? OnboardingSymbol::Symbol::checkmarkCircle
                           : OnboardingSymbol::Symbol::sparkles,
                 available ? kGreen : kBlue,
                 localizer.text(QStringLiteral("onboarding.appleIntelligence.title")),
                 guidanceMessage(status, localizer));
    openSettings_->setText(localizer.text(QStringLiteral("onboarding.openSystemSettings")));
    // Both conditions must hold: a model that is unavailable for another reason, or a desktop
    // without such a settings page, leaves the button hidden.
    openSettings_->setVisible(status == LanguageModelStatus::languageModelNotEnabled &&
                              viewModel_.canOpenLanguageModelSettings());
    skipHint_->setText(localizer.text(QStringLiteral("onboarding.appleIntelligence.skipHint")));
    skipHint_->setVisible(!available);
}

} // namespace pemroy
