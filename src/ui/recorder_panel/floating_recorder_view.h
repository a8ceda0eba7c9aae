#pragma once

#include "core/localization/localizer.h"
#include "core/translation/translation_display_state.h"

#include <QWidget>

class QGraphicsOpacityEffect;
class QLabel;
class QVariantAnimation;

namespace pemroy {

class AudioLevelBar;
class FloatingRecorderViewModel;
class ProgressSpinner;
class RecordingIndicator;
class SymbolMark;
class TranscriptPreview;

// The content of the recorder panel: one card at the bottom of an otherwise transparent
// 420 × 300 area, in one of three layouts chosen from the view model (recording, processing,
// a translation notice), or nothing at all. It redraws whenever the view model changes. When a
// dictation starts or stops dictating (the card appears, or turns from the recording layout to
// the processing one), the card springs to its new size and its content fades in; other
// changes show at once.
class FloatingRecorderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 300;
    static constexpr int kMeterBars = 16;
    static constexpr int kCardCornerRadius = 22;
    // A critically damped spring that settles in about this time (and no overshoot), run for
    // as long as it takes to come within a fraction of a pixel.
    static constexpr double kSpringResponse_s = 0.25;
    static constexpr int kSpringDuration_ms = 450;

    enum class Content { none, recording, processing, translation };

    FloatingRecorderView(FloatingRecorderViewModel& viewModel, const Localizer& localizer,
                         QWidget* parent = nullptr);

    // What the card shows for the view model as it is now; a dictation has priority over a
    // translation notice.
    static Content contentFor(const FloatingRecorderViewModel& viewModel);
    Content content() const { return content_; }
    // The card's outline as drawn, in this widget's coordinates (on its way to the laid-out
    // one while it springs); empty while nothing is shown.
    QRect cardGeometry() const;
    // How opaque the card is drawn: below 1 only while it fades in.
    qreal cardOpacity() const { return cardOpacity_; }
    // The spring of the latest appearance or change of layout (named "cardTransition");
    // stopped once it has settled.
    QVariantAnimation& cardTransition() const { return *cardTransition_; }
    // The spring's share of the way at `progress` (0 to 1) of its run.
    static qreal springProgress(qreal progress);

signals:
    // The card appeared, disappeared or changed its size.
    void cardGeometryChanged(const QRect& geometry);

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* buildRecordingContent();
    QWidget* buildProcessingContent();
    QWidget* buildTranslationContent();

    void refresh();
    void refreshRecording();
    void refreshProcessing();
    void refreshTranslation(const TranslationDisplayState& state);
    void announceCardGeometry();
    // Follows the laid-out card: springs towards it when `dictatingChanged`, else takes it at
    // once (or, mid-spring, lets the spring end there).
    void followCard(bool dictatingChanged);
    void applyTransitionFrame();
    QRect laidOutCard() const;

    FloatingRecorderViewModel& viewModel_;
    const Localizer& localizer_;
    Content content_ = Content::none;
    QRect announcedCard_;
    bool dictating_ = false;
    QRect shownCard_;
    QRect springFrom_;
    QRect springTo_;
    bool fadingCard_ = false;
    qreal cardOpacity_ = 1.0;
    QVariantAnimation* cardTransition_ = nullptr;
    QGraphicsOpacityEffect* contentFade_ = nullptr;

    QWidget* card_ = nullptr;

    QWidget* recordingContent_ = nullptr;
    RecordingIndicator* recordingIndicator_ = nullptr;
    SymbolMark* pauseMark_ = nullptr;
    QLabel* recordingStatus_ = nullptr;
    QLabel* elapsedTime_ = nullptr;
    AudioLevelBar* levelBar_ = nullptr;
    TranscriptPreview* transcriptPreview_ = nullptr;
    QWidget* mentionKeyNotice_ = nullptr;
    QLabel* mentionKeyNoticeText_ = nullptr;
    QLabel* confirmHint_ = nullptr;

    QWidget* processingContent_ = nullptr;
    QLabel* processingStatus_ = nullptr;
    QWidget* limitNotice_ = nullptr;
    QLabel* limitNoticeText_ = nullptr;
    QWidget* formattingNotice_ = nullptr;
    QLabel* formattingNoticeText_ = nullptr;
    QWidget* pressedWhileProcessingNotice_ = nullptr;
    QLabel* pressedWhileProcessingNoticeText_ = nullptr;

    QWidget* translationContent_ = nullptr;
    ProgressSpinner* translationSpinner_ = nullptr;
    SymbolMark* translationMark_ = nullptr;
    QLabel* translationText_ = nullptr;
};

} // namespace pemroy
