/*
 * Owns the view model, the window and the timer behind the floating recorder panel. Callers push
 * dictation states, live values and translation notices in; each lands in the view model first,
 * and the view redraws from its signals, so the window itself is touched just to show, hide, shape
 * or move it. A translation notice acts as a hold: while one is set, hide() returns early, so code
 * that ends a notice clears it before hiding. Values may arrive before setupPanel(), since the
 * view reads the model when it is built.
 */
#include "ui/recorder_panel/floating_panel_controller.h"

#include "ui/recorder_panel/floating_recorder_view.h"
#include "ui/recorder_panel/recorder_panel_window.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>

#include <chrono>
#include <limits>

namespace pemroy {
// The localizer and the compositing source are kept by reference, so both must outlive this
// object. No window exists yet; the view model does, so updates are accepted from the start.
FloatingPanelController::FloatingPanelController(const SettingsStore& settings,
                                                 const Localizer& localizer,
                                                 FloatingRecorderViewModel::Formatters formatters,
                                                 const DesktopCompositing& compositing,
                                                 QObject* parent)
    : QObject(parent), localizer_(localizer), compositing_(compositing),
      viewModel_(std::make_unique<FloatingRecorderViewModel>(settings, localizer,
                                                             std::move(formatters))) {}

FloatingPanelController::~FloatingPanelController() {
    cancelTranslationDismissal();
    // The window and its view go before the view model they draw.
    panel_.reset();
}

QWidget* FloatingPanelController::panel() const {
    return panel_.get();
}

// A second call returns at once, which keeps the connections below from being made twice.
void FloatingPanelController::setupPanel() {
    if (panel_) {
        return;
    }
    auto* view = new FloatingRecorderView(*viewModel_, localizer_);
    hostingView_ = view;
    panel_ = std::make_unique<RecorderPanelWindow>(view);
    RecorderPanelWindow* window = panel_.get();
    // The window is the context object, so the connection ends with the window whose pointer the
    // lambda holds.
    connect(view, &FloatingRecorderView::cardGeometryChanged, window, [window](const QRect& card) {
        window->setShape(card, FloatingRecorderView::kCardCornerRadius);
    });
    // The view worked out its first outline in its constructor, before the connection above
    // existed, so that outline is handed over by hand.
    window->setShape(view->cardGeometry(), FloatingRecorderView::kCardCornerRadius);
    // The signal reports later changes; the present state has to be read once here.
    window->setCompositing(compositing_.isActive());
    connect(&compositing_, &DesktopCompositing::activeChanged, window,
            &RecorderPanelWindow::setCompositing);
    place();
    window->hide();
}

// The notice is cleared before the state is set, so a following hide() is no longer held back. The
// state is set before the panel is shown, so it comes up with the right content.
void FloatingPanelController::show(DictationState state) {
    cancelTranslationDismissal();
    viewModel_->setTranslationState(std::nullopt);
    viewModel_->setState(state);
    viewModel_->setIsVisible(true);
    showPanelIfNeeded();
}

void FloatingPanelController::hide() {
    if (viewModel_->translationState()) {
        return;
    }
    viewModel_->setIsVisible(false);
    if (panel_) {
        panel_->hide();
    }
}

// Does nothing before setupPanel(); the values already set wait in the view model.
void FloatingPanelController::showPanelIfNeeded() {
    if (!panel_) {
        return;
    }
    // A window manager may have minimised the panel (its "show desktop" does so too); a
    // window shown again comes back in the state it was left in, so the state is reset and the
    // panel shown afresh.
    if (panel_->isMinimized()) {
        // Qt counts a minimised window as visible, so without this hide() the check below would
        // return early and leave it minimised.
        panel_->hide();
    }
    if (panel_->isVisible()) {
        return;
    }
    panel_->setWindowState(Qt::WindowNoState);
    place();
    panel_->show();
    panel_->raise();
}

// The state is stored for every case, including a permission request, where the window is left
// alone. For other states that do not use the panel, a notice brings it up again and the absence
// of one hides it.
void FloatingPanelController::followDictationState(DictationState state) {
    viewModel_->setState(state);
    if (dictationUsesPanel(state)) {
        show(state);
    } else if (state != DictationState::requestingPermission) {
        if (viewModel_->translationState()) {
            showPanelIfNeeded();
        } else {
            hide();
        }
    }
}

// Leaves state, visibility and any translation notice untouched; those change when the next state
// is shown.
void FloatingPanelController::prepareForRecording() {
    viewModel_->setElapsedSeconds(0);
    viewModel_->setLiveTranscript(QString());
    viewModel_->setFormattingStatus(std::nullopt);
    viewModel_->setFormattingSkipReason(std::nullopt);
    viewModel_->setRecordingStopReason(std::nullopt);
    viewModel_->setPressedWhileProcessing(false);
    viewModel_->setMentionKeyUnavailable(false);
}

void FloatingPanelController::updateAudioLevel(float level) {
    viewModel_->setAudioLevel(level);
}

void FloatingPanelController::updateElapsedSeconds(int seconds) {
    viewModel_->setElapsedSeconds(seconds);
}

void FloatingPanelController::updateLiveTranscript(const QString& transcript) {
    viewModel_->setLiveTranscript(transcript);
}

void FloatingPanelController::updateFormattingStatus(std::optional<LanguageModelStatus> status) {
    viewModel_->setFormattingStatus(status);
}

void FloatingPanelController::updateFormattingSkipReason(
    std::optional<FormattingSkipReason> reason) {
    viewModel_->setFormattingSkipReason(reason);
}

void FloatingPanelController::updateRecordingStopReason(std::optional<RecordingStopReason> reason) {
    viewModel_->setRecordingStopReason(reason);
}

// Unlike show(), this keeps the current state and any translation notice. The flag stays set until
// prepareForRecording() clears it.
void FloatingPanelController::showPressedWhileProcessing() {
    // The panel is hidden while the text is pasted; a press then is told all the same.
    viewModel_->setPressedWhileProcessing(true);
    viewModel_->setIsVisible(true);
    showPanelIfNeeded();
}

void FloatingPanelController::showMentionKeyUnavailable() {
    viewModel_->setMentionKeyUnavailable(true);
}

void FloatingPanelController::showTranslationInProgress() {
    cancelTranslationDismissal();
    viewModel_->setTranslationState(TranslationDisplayState::inProgress());
    viewModel_->setIsVisible(true);
    showPanelIfNeeded();
}

// Any earlier timer is cancelled first, so an old deadline cannot cut the new notice short.
void FloatingPanelController::showTranslation(const TranslationDisplayState& state,
                                              quint64 durationSeconds) {
    cancelTranslationDismissal();
    viewModel_->setTranslationState(state);
    viewModel_->setIsVisible(true);
    showPanelIfNeeded();

    // A timer counts in int milliseconds; longer notices simply stay for that long.
    constexpr quint64 longest = std::numeric_limits<int>::max() / 1000;
    auto* timer = new QTimer(this);
    timer->setSingleShot(true);
    // The cap is 2147483647 / 1000 = 2147483 seconds, which is 2147483000 ms and still fits an
    // int. A duration of 5 gives 5000 ms; 0 removes the notice on a coming turn of the event loop.
    timer->setInterval(std::chrono::seconds(std::min(durationSeconds, longest)));
    connect(timer, &QTimer::timeout, this, [this, timer] {
        // A cancelled removal never acts, even when its timeout was already on its way.
        if (translationDismissal_ == timer) {
            dismissTranslation();
        }
    });
    translationDismissal_ = timer;
    timer->start();
}

void FloatingPanelController::cancelTranslationDismissal() {
    if (translationDismissal_) {
        translationDismissal_->stop();
        translationDismissal_->deleteLater();
        translationDismissal_ = nullptr;
    }
}

// Reached from the timeout of the pending timer, so the pointer is set here.
void FloatingPanelController::dismissTranslation() {
    // The timer is still emitting its signal at this point, so it is deleted later rather than at
    // once.
    translationDismissal_->deleteLater();
    translationDismissal_ = nullptr;
    // Must come before hide(), which does nothing while a notice is set.
    viewModel_->setTranslationState(std::nullopt);
    if (!dictationUsesPanel(viewModel_->state())) {
        hide();
    }
}

// With a usable area of 1920 x 1040 at the origin and a panel of 300 x 200, x is 1920 - 300 - 20 =
// 1600 and y is 1040 - 96 - 200 = 744. A pointer outside every screen falls back to the primary
// one, and with no screen the panel keeps its position.
void FloatingPanelController::place() {
    QScreen* screen = QGuiApplication::screenAt(QCursor::pos());
    if (screen == nullptr) {
        screen = QGuiApplication::primaryScreen();
    }
    if (screen == nullptr || !panel_) {
        return;
    }
    // The right and bottom edges of the usable area (without panels and docks).
    const QRect visible = screen->availableGeometry();
    panel_->move(visible.x() + visible.width() - panel_->width() - kRightMargin,
                 visible.y() + visible.height() - kBottomMargin - panel_->height());
}

} // namespace pemroy
