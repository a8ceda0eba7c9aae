#pragma once

#include <QScrollArea>

class QLabel;

namespace pemroy {

// The live transcript under the level meter: a fixed-height area that wraps the text and keeps
// its newest words in view, scrolling to the bottom whenever the text changes and whenever the
// area appears. While nothing is recognised yet it shows a placeholder in a fainter colour.
class TranscriptPreview : public QScrollArea {
    Q_OBJECT

public:
    static constexpr int kHeight = 172;

    explicit TranscriptPreview(QWidget* parent = nullptr);

    // An empty transcript shows the placeholder instead.
    void setTranscript(const QString& transcript, const QString& placeholder,
                       const QString& accessibilityLabel);

    bool isShowingPlaceholder() const { return showingPlaceholder_; }
    QLabel& textLabel() const { return *text_; }
    // Whether the bottom of the text is in view.
    bool isScrolledToBottom() const;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    // Fits the content to the width and the text's height, then shows its end.
    void layOutAndScrollToBottom();

    QWidget* content_ = nullptr;
    QLabel* text_ = nullptr;
    QWidget* bottomMarker_ = nullptr;
    bool showingPlaceholder_ = false;
};

} // namespace pemroy
