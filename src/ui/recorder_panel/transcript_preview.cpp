#include "ui/recorder_panel/transcript_preview.h"

#include "ui/recorder_panel/recorder_panel_style.h"

#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace pemroy {

TranscriptPreview::TranscriptPreview(QWidget* parent) : QScrollArea(parent) {
    setFixedHeight(kHeight);
    setFrameShape(QFrame::NoFrame);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The content is sized here, to the text, so that its height is known at once and the
    // scroll position can follow a change in the same turn.
    setWidgetResizable(false);
    setAutoFillBackground(false);
    viewport()->setAutoFillBackground(false);

    content_ = new QWidget;
    auto* layout = new QVBoxLayout(content_);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    text_ = new QLabel(content_);
    text_->setObjectName(QStringLiteral("transcriptText"));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignTop | Qt::AlignLeading);
    text_->setTextFormat(Qt::PlainText);
    text_->setFont(recorder_panel_style::font(13));
    layout->addWidget(text_);
    bottomMarker_ = new QWidget(content_);
    bottomMarker_->setObjectName(QStringLiteral("transcript-preview-bottom"));
    bottomMarker_->setFixedHeight(1);
    layout->addWidget(bottomMarker_);
    layout->addStretch(1);
    setWidget(content_);
    // setWidget() makes the content fill its background: an opaque widget of its own over the
    // card, which on an X display without a compositing manager was never drawn and showed as
    // a black box. The card shows through instead.
    content_->setAutoFillBackground(false);
}

void TranscriptPreview::setTranscript(const QString& transcript, const QString& placeholder,
                                      const QString& accessibilityLabel) {
    const bool placeholderNow = transcript.isEmpty();
    const QString shown = placeholderNow ? placeholder : transcript;
    if (placeholderNow != showingPlaceholder_ || text_->text().isEmpty()) {
        recorder_panel_style::applyTextStyle(
            *text_, placeholderNow ? recorder_panel_style::TextStyle::tertiary
                                   : recorder_panel_style::TextStyle::primary);
    }
    showingPlaceholder_ = placeholderNow;
    text_->setAccessibleName(accessibilityLabel);
    text_->setAccessibleDescription(transcript);
    if (text_->text() == shown) {
        return;
    }
    text_->setText(shown);
    layOutAndScrollToBottom();
}

bool TranscriptPreview::isScrolledToBottom() const {
    return verticalScrollBar()->value() == verticalScrollBar()->maximum();
}

void TranscriptPreview::showEvent(QShowEvent* event) {
    QScrollArea::showEvent(event);
    layOutAndScrollToBottom();
}

void TranscriptPreview::resizeEvent(QResizeEvent* event) {
    QScrollArea::resizeEvent(event);
    layOutAndScrollToBottom();
}

void TranscriptPreview::layOutAndScrollToBottom() {
    const int width = viewport()->width();
    if (width <= 0) {
        return;
    }
    const int textHeight = text_->heightForWidth(width);
    const int height = std::max(viewport()->height(), textHeight + bottomMarker_->height());
    content_->resize(width, height);
    // The scroll range follows the content's size only once the resize has been delivered,
    // which for a hidden widget waits until it is shown; set it here so it holds at once.
    verticalScrollBar()->setRange(0, std::max(0, height - viewport()->height()));
    verticalScrollBar()->setValue(verticalScrollBar()->maximum());
}

} // namespace pemroy
