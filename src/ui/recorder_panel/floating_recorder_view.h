#pragma once

#include "core/localization/localizer.h"
#include "core/models/translation_display_state.h"

#include <QWidget>

class QLabel;

namespace pemroy {

class AudioLevelBar;
class FloatingRecorderViewModel;
class ProgressSpinner;
class RecordingIndicator;
class SymbolMark;
class TranscriptPreview;

// The content of the recorder panel: one card at the bottom of an otherwise transparent
// 420 × 300 area, in one of three layouts chosen from the view model (recording, processing,
// a translation notice), or nothing at all. It redraws whenever the view model changes.
class FloatingRecorderView : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 420;
    static constexpr int kHeight = 300;
    static constexpr int kMeterBars = 16;
    static constexpr int kCardCornerRadius = 22;

    enum class Content { none, recording, processing, translation };

    FloatingRecorderView(FloatingRecorderViewModel& viewModel, const Localizer& localizer,
                         QWidget* parent = nullptr);

    // What the card shows for the view model as it is now; a dictation has priority over a
    // translation notice.
    static Content contentFor(const FloatingRecorderViewModel& viewModel);
    Content content() const { return content_; }
    // The card's outline in this widget's coordinates; empty while nothing is shown.
    QRect cardGeometry() const;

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

    FloatingRecorderViewModel& viewModel_;
    const Localizer& localizer_;
    Content content_ = Content::none;
    QRect announcedCard_;

    QWidget* card_ = nullptr;

    QWidget* recordingContent_ = nullptr;
    RecordingIndicator* recordingIndicator_ = nullptr;
    SymbolMark* pauseMark_ = nullptr;
    QLabel* recordingStatus_ = nullptr;
    QLabel* elapsedTime_ = nullptr;
    AudioLevelBar* levelBar_ = nullptr;
    TranscriptPreview* transcriptPreview_ = nullptr;
    QLabel* confirmHint_ = nullptr;

    QWidget* processingContent_ = nullptr;
    QLabel* processingStatus_ = nullptr;
    QWidget* limitNotice_ = nullptr;
    QLabel* limitNoticeText_ = nullptr;
    QWidget* formattingNotice_ = nullptr;
    QLabel* formattingNoticeText_ = nullptr;

    QWidget* translationContent_ = nullptr;
    ProgressSpinner* translationSpinner_ = nullptr;
    SymbolMark* translationMark_ = nullptr;
    QLabel* translationText_ = nullptr;
};

} // namespace pemroy
