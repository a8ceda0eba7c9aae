#pragma once

#include <QWidget>

namespace pemroy {

// The floating window of the recorder panel: frameless, above other windows, and never taking
// the keyboard focus, so the application being dictated into keeps it. Dragging it moves it.
// Only the card is part of the window's shape, so clicks around it reach the windows below.
// The window is see-through only where the desktop composites: without a compositing manager
// an X window's see-through pixels show as black, so it is made opaque there.
class RecorderPanelWindow : public QWidget {
    Q_OBJECT

public:
    explicit RecorderPanelWindow(QWidget* content);

    // The part of the window that is drawn and takes clicks; an empty rectangle leaves a
    // single pixel, as an empty shape would mean the whole window.
    void setShape(const QRect& card, int cornerRadius);
    // Whether the desktop composites now. A window on screen is made again in the other kind
    // and shown where it was.
    void setCompositing(bool compositing);
    bool isTranslucent() const { return testAttribute(Qt::WA_TranslucentBackground); }

protected:
    void mousePressEvent(QMouseEvent* event) override;
};

} // namespace pemroy
