#include "ui/window_in_front.h"

#include <QApplication>
#include <QEvent>
#include <QTimer>
#include <QWindow>

namespace pemroy {
namespace {

const char* const kKeptInFrontProperty = "pemroyKeptInFront";

} // namespace

WindowInFront::WindowInFront(QWidget& window) : window_(&window) {
    window.setProperty(kKeptInFrontProperty, true);
    qApp->installEventFilter(this);
}

WindowInFront::~WindowInFront() {
    qApp->removeEventFilter(this);
}

bool WindowInFront::isKeptInFront(const QWidget& window) {
    return window.property(kKeptInFrontProperty).toBool();
}

void WindowInFront::show() {
    putInFrontOf(frontWindow());
}

bool WindowInFront::mayOwn(const QWidget* window) const {
    if (window == nullptr || !window->isWindow() || !window->isVisible() || window == window_ ||
        isKeptInFront(*window) || window->isMinimized()) {
        return false;
    }
    const Qt::WindowType type = window->windowType();
    // Menus and tooltips come and go above everything, and the tray icon lives in the panel.
    // The floating panels (the recorder, the composer, the mention palette) come for the
    // moment the user asked for them, with the keyboard where they take keys.
    return (type == Qt::Window || type == Qt::Dialog) && !window->inherits("QSystemTrayIconSys") &&
           !window->windowFlags().testFlag(Qt::BypassWindowManagerHint);
}

QWidget* WindowInFront::frontWindow(const QWidget* except) const {
    QWidget* const active = QApplication::activeWindow();
    if (active != except && mayOwn(active)) {
        return active;
    }
    for (QWidget* window : QApplication::topLevelWidgets()) {
        if (window != except && mayOwn(window)) {
            return window;
        }
    }
    return nullptr;
}

bool WindowInFront::eventFilter(QObject* watched, QEvent* event) {
    auto* const window = qobject_cast<QWidget*>(watched);
    if (window == nullptr || !window->isWindow() || !window_ || !window_->isVisible()) {
        return false;
    }
    switch (event->type()) {
    case QEvent::Show:
    case QEvent::WindowActivate:
    case QEvent::ZOrderChange:
        // Another window of the program comes forward.
        if (window != owner_ && mayOwn(window)) {
            putInFrontOfSoon(window);
        }
        break;
    case QEvent::Hide:
    case QEvent::WindowStateChange:
        // The owner goes (a window manager hides a transient with its minimised owner).
        if (window == owner_ && (event->type() == QEvent::Hide || window->isMinimized())) {
            putInFrontOfSoon(frontWindow(window));
        }
        break;
    default:
        break;
    }
    return false;
}

void WindowInFront::putInFrontOfSoon(QWidget* owner) {
    pendingOwner_ = owner;
    if (pending_) {
        return;
    }
    pending_ = true;
    QTimer::singleShot(0, this, [this] {
        pending_ = false;
        if (window_ && window_->isVisible()) {
            putInFrontOf(pendingOwner_);
        }
    });
}

void WindowInFront::putInFrontOf(QWidget* owner) {
    if (!window_) {
        return;
    }
    if (owner != nullptr && owner == owner_ && window_->isVisible()) {
        window_->raise();
        return;
    }
    owner_ = owner;
    // A window's owner reaches the window manager as the window is mapped: shown again.
    const bool shown = window_->isVisible();
    if (shown) {
        window_->hide();
    }
    window_->winId();
    if (QWindow* const handle = window_->windowHandle()) {
        handle->setTransientParent(owner != nullptr ? owner->windowHandle() : nullptr);
    }
    window_->show();
    window_->raise();
}

} // namespace pemroy
