#include "ui/recorder_panel/recorder_panel_window.h"

#include <QMouseEvent>
#include <QPainterPath>
#include <QVBoxLayout>
#include <QWindow>

namespace pemroy {

RecorderPanelWindow::RecorderPanelWindow(QWidget* content)
    : QWidget(nullptr, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint |
                           Qt::WindowDoesNotAcceptFocus) {
    setObjectName(QStringLiteral("recorderPanel"));
    setAttribute(Qt::WA_ShowWithoutActivating);
    setAttribute(Qt::WA_TranslucentBackground);
    setFocusPolicy(Qt::NoFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(content);
    setFixedSize(content->size());
    // Should the window still be activated, no part of it would take keys meant for the
    // application the user dictates into (a scroll area would, by default).
    for (QWidget* part : findChildren<QWidget*>()) {
        part->setFocusPolicy(Qt::NoFocus);
    }
}

void RecorderPanelWindow::setShape(const QRect& card, int cornerRadius) {
    if (card.isEmpty()) {
        setMask(QRegion(0, 0, 1, 1));
        return;
    }
    QPainterPath outline;
    outline.addRoundedRect(QRectF(card), cornerRadius, cornerRadius);
    setMask(QRegion(outline.toFillPolygon().toPolygon()));
}

void RecorderPanelWindow::setCompositing(bool compositing) {
    if (isTranslucent() == compositing) {
        return;
    }
    const bool shown = isVisible();
    const QPoint position = pos();
    if (shown) {
        hide();
    }
    // An X window's kind (with or without an alpha channel) is fixed when it is made: the
    // native window is made anew at the next show. Its backing store goes with it: one kept
    // would go on drawing images of the old kind, which the new window refuses, and the panel
    // would stay undrawn until the desktop changed back.
    setAttribute(Qt::WA_TranslucentBackground, compositing);
    setAttribute(Qt::WA_NoSystemBackground, compositing);
    if (testAttribute(Qt::WA_WState_Created)) {
        destroy();
    }
    if (shown) {
        move(position);
        show();
    }
}

void RecorderPanelWindow::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && windowHandle() != nullptr &&
        windowHandle()->startSystemMove()) {
        event->accept();
        return;
    }
    QWidget::mousePressEvent(event);
}

} // namespace pemroy
