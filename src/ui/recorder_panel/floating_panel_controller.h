#pragma once

#include "core/recorder_panel/floating_recorder_view_model.h"
#include "platform/interface/desktop_compositing.h"

#include <QObject>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace pemroy {

class FloatingRecorderView;
class RecorderPanelWindow;

// The one owner of the floating recorder panel. Dictation states, the dictation's live values
// and translation notices reach the panel only through these operations; the panel is
// placed in the lower right corner of the screen under the pointer each time it comes back on
// screen, and stays where it is while it is shown. A translation notice keeps the panel up
// against hide() until it is removed; showing a dictation state drops it. The panel is
// see-through only while the desktop composites, opaque otherwise, and follows a compositing
// manager that starts or stops. Main thread only.
class FloatingPanelController : public QObject {
    Q_OBJECT

public:
    static constexpr int kRightMargin = 20;
    static constexpr int kBottomMargin = 96;

    FloatingPanelController(const SettingsStore& settings, const Localizer& localizer,
                            FloatingRecorderViewModel::Formatters formatters,
                            const DesktopCompositing& compositing, QObject* parent = nullptr);
    ~FloatingPanelController() override;

    // Builds the panel, hidden. Call once.
    void setupPanel();

    // Drops any translation notice and shows the panel for the dictation state.
    void show(DictationState state);
    // Hides the panel, unless a translation notice holds it; then nothing changes at all.
    void hide();
    // Brings a hidden or minimised panel on screen, placed afresh and no longer minimised,
    // without activating the application.
    void showPanelIfNeeded();

    // The panel's part of a dictation state change: a dictation under way shows itself;
    // otherwise the panel stays only for a translation notice. Asking for permission leaves it
    // as it is.
    void followDictationState(DictationState state);

    // Clears what the previous recording left: elapsed time, live text, notices and stop
    // reason.
    void prepareForRecording();
    void updateAudioLevel(float level);
    void updateElapsedSeconds(int seconds);
    void updateLiveTranscript(const QString& transcript);
    void updateFormattingStatus(std::optional<LanguageModelStatus> status);
    void updateFormattingSkipReason(std::optional<FormattingSkipReason> reason);
    void updateRecordingStopReason(std::optional<RecordingStopReason> reason);
    // Tells the user that a press recorded nothing, as the last dictation is still being
    // written; shown while it is, until the next recording.
    void showPressedWhileProcessing();
    // Tells the user that no key opens the file palette during this recording.
    void showMentionKeyUnavailable();

    // A translation notice that stays until it is replaced or a dictation state is shown.
    void showTranslationInProgress();
    // A translation notice that removes itself after `durationSeconds`; the panel then hides
    // unless a dictation is using it. A new notice replaces this one and restarts the timing.
    void showTranslation(const TranslationDisplayState& state, quint64 durationSeconds);

    FloatingRecorderViewModel& viewModel() { return *viewModel_; }
    const FloatingRecorderViewModel& viewModel() const { return *viewModel_; }
    // The panel's window and its content; null until setupPanel().
    QWidget* panel() const;
    FloatingRecorderView* hostingView() const { return hostingView_; }
    // The pending removal of a translation notice, or null when none is pending. Its timeout
    // removes the notice (tests fire it instead of waiting).
    QTimer* translationDismissalTimer() const { return translationDismissal_; }

private:
    void cancelTranslationDismissal();
    void dismissTranslation();
    void place();

    const Localizer& localizer_;
    const DesktopCompositing& compositing_;
    std::unique_ptr<FloatingRecorderViewModel> viewModel_;
    std::unique_ptr<RecorderPanelWindow> panel_;
    FloatingRecorderView* hostingView_ = nullptr;
    QPointer<QTimer> translationDismissal_;
};

} // namespace pemroy
