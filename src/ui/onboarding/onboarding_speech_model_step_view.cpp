/*
 * Shows the speech model's availability, its download and the offer to skip, all derived from the
 * view model each time refresh() runs. Coming on screen draws the known state at once and then
 * starts a new check; the view model's changed signal brings later results back into refresh().
 * Clicks only call the view model, so the page holds no download state of its own. View model and
 * localizer are kept by reference and must outlive the page.
 */
#include "ui/onboarding/onboarding_speech_model_step_view.h"

#include "platform/support/async/main_thread.h"
#include "ui/onboarding/onboarding_style.h"
#include "ui/onboarding/onboarding_symbol.h"
#include "ui/recorder_panel/progress_spinner.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace pemroy {

using namespace onboarding_style;

OnboardingSpeechModelStepView::OnboardingSpeechModelStepView(SpeechModelStepViewModel& viewModel,
                                                             const Localizer& localizer,
                                                             QWidget* parent)
    : QWidget(parent), viewModel_(viewModel), localizer_(localizer),
      icon_(new OnboardingSymbol(OnboardingSymbol::Symbol::arrowDownCircle, kBlue, 56, this)),
      title_(makeLabel(this, QStringLiteral("title"), TextStyle::title)),
      guidance_(
          makeLabel(this, QStringLiteral("guidance"), TextStyle::callout, secondaryColor(*this))),
      download_(makeButton(this, QStringLiteral("downloadButton"), ButtonStyle::prominent)),
      sizeHint_(makeLabel(this, QStringLiteral("sizeHint"), TextStyle::smallCaption,
                          secondaryColor(*this))),
      progress_(new QProgressBar(this)),
      percent_(makeLabel(this, QStringLiteral("downloadingPercent"), TextStyle::caption,
                         secondaryColor(*this))),
      spinner_(new ProgressSpinner(16, this)),
      downloading_(makeLabel(this, QStringLiteral("downloading"), TextStyle::caption,
                             secondaryColor(*this))),
      error_(makeLabel(this, QStringLiteral("error"), TextStyle::caption, kRed)),
      skipHint_(makeLabel(this, QStringLiteral("skipHint"), TextStyle::smallCaption,
                          secondaryColor(*this))),
      skip_(makeButton(this, QStringLiteral("skipButton"), ButtonStyle::bordered,
                       ControlSize::small)) {
    setObjectName(QStringLiteral("speechModelStep"));
    progress_->setObjectName(QStringLiteral("progress"));
    // A thousand steps let the bar move in tenths of a percent, finer than the whole number shown
    // below it.
    progress_->setRange(0, 1000);
    progress_->setTextVisible(false);
    progress_->setMaximumWidth(240);
    progress_->setFixedHeight(6);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(16);
    layout->addStretch();
    layout->addWidget(icon_, 0, Qt::AlignHCenter);
    layout->addWidget(title_);
    layout->addWidget(guidance_);
    // The status area: the download control, or the running download.
    auto* status = new QVBoxLayout;
    // Download button, bar and spinner sit in one column with tighter spacing. refresh() shows one
    // group at a time, and hidden widgets take no room in the layout.
    status->setSpacing(6);
    status->addWidget(download_, 0, Qt::AlignHCenter);
    status->addWidget(sizeHint_);
    status->addWidget(progress_, 0, Qt::AlignHCenter);
    status->addWidget(percent_);
    status->addWidget(spinner_, 0, Qt::AlignHCenter);
    status->addWidget(downloading_);
    layout->addLayout(status);
    layout->addWidget(error_);
    layout->addWidget(skipHint_);
    layout->addWidget(skip_, 0, Qt::AlignHCenter);
    layout->addStretch();

    // Neither click changes a widget here; what the user sees follows from the next refresh().
    connect(download_, &QPushButton::clicked, this, [this] { viewModel_.download(); });
    connect(skip_, &QPushButton::clicked, this, [this] { viewModel_.setSkippedByUser(true); });
    // This connection lets the page follow a running download without its owner calling refresh().
    connect(&viewModel_, &SpeechModelStepViewModel::changed, this,
            &OnboardingSpeechModelStepView::refresh);
}

int OnboardingSpeechModelStepView::wholePercent(double fraction) {
    // Truncating keeps 100 from appearing early: 0.999 gives 99, where rounding would give 100.
    return static_cast<int>(std::trunc(fraction * 100.0));
}

void OnboardingSpeechModelStepView::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // Draws the present state first, so that texts are filled in before the check has an answer.
    refresh();
    // Not waited for: the event handler returns, and a result arrives through the changed signal.
    detach(viewModel_.refresh());
}

void OnboardingSpeechModelStepView::refresh() {
    const SpeechModelAvailability availability = viewModel_.availability();
    // There is no default branch, so a new availability value needs its own icon here; without one
    // the previous icon would stay.
    switch (availability) {
    case SpeechModelAvailability::ready:
        icon_->setSymbol(OnboardingSymbol::Symbol::checkmarkCircle, kGreen);
        break;
    case SpeechModelAvailability::needsDownload:
        icon_->setSymbol(OnboardingSymbol::Symbol::arrowDownCircle, kBlue);
        break;
    case SpeechModelAvailability::unsupportedLocale:
        icon_->setSymbol(OnboardingSymbol::Symbol::warning, kOrange);
        break;
    }
    title_->setText(localizer_.text(QStringLiteral("onboarding.speechModel.title")));
    guidance_->setText(guidanceMessage(localizer_, availability, viewModel_.localeLabel(),
                                       localizer_.displayLanguage()));

    // These two flags select the status area: a missing model shows either the button with its
    // size hint or the running download. For any other availability, both are hidden.
    const bool downloading = viewModel_.isDownloading();
    const bool offersDownload = availability == SpeechModelAvailability::needsDownload;
    download_->setText(localizer_.text(QStringLiteral("onboarding.speechModel.downloadButton")));
    // While a check is running the button stays visible but cannot be pressed.
    download_->setEnabled(!viewModel_.isChecking());
    download_->setVisible(offersDownload && !downloading);
    sizeHint_->setText(localizer_.text(QStringLiteral("onboarding.speechModel.sizeHint")));
    sizeHint_->setVisible(offersDownload && !downloading);

    const std::optional<double> fraction = viewModel_.downloadProgress();
    // An absent fraction and a fraction of zero both count as unknown, so the spinner turns until
    // there is real progress to draw; an empty bar is never shown.
    const bool determinate = fraction && *fraction > 0;
    const bool showDownload = offersDownload && downloading;
    progress_->setVisible(showDownload && determinate);
    percent_->setVisible(showDownload && determinate);
    spinner_->setVisible(showDownload && !determinate);
    downloading_->setVisible(showDownload && !determinate);
    // Guards the dereference of the optional. In the other case bar and percent text keep their
    // old values, which does no harm because both are hidden.
    if (determinate) {
        // Clamping keeps the value within the bar's range, which matters because QProgressBar
        // ignores values outside it. A fraction of 0.4567 becomes 456.
        progress_->setValue(static_cast<int>(std::clamp(*fraction, 0.0, 1.0) * 1000));
        percent_->setText(
            localizer_.format(QStringLiteral("onboarding.speechModel.downloadingPercent"),
                              {QString::number(wholePercent(*fraction))}));
    }
    downloading_->setText(localizer_.text(QStringLiteral("onboarding.speechModel.downloading")));

    error_->setText(viewModel_.errorMessage().value_or(QString()));
    // The message has its own condition, so it can appear beside the download button after a
    // failure.
    error_->setVisible(viewModel_.errorMessage().has_value());

    // An unsupported locale offers skipping too, though it has no download button. During a
    // download the offer is withdrawn, and with a ready model there is nothing to skip.
    const bool offersSkip = availability != SpeechModelAvailability::ready && !downloading;
    skipHint_->setText(localizer_.text(QStringLiteral("onboarding.speechModel.skipHint")));
    skip_->setText(localizer_.text(QStringLiteral("onboarding.speechModel.skipButton")));
    skipHint_->setVisible(offersSkip);
    skip_->setVisible(offersSkip);
}

} // namespace pemroy
