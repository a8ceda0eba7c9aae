#pragma once

#include <QObject>
#include <QPointer>
#include <QWidget>

namespace pemroy {

// While it lives, keeps a window (an alert) in front of the program's other windows without
// giving it the keyboard. It is shown as a transient of the program's window in front (the
// window manager keeps a transient above its owner, also when the user clicks the owner), and
// moved to whichever window of the program comes forward later (the first-run window that opens
// after a failure at the start, the settings window): otherwise that window would cover the
// question while the user waits for it. The tray icon, menus, the floating panels the user calls
// up and other windows kept in front are not owners. Main thread only.
class WindowInFront : public QObject {
public:
    // Marks `window` as kept in front.
    explicit WindowInFront(QWidget& window);
    ~WindowInFront() override;
    WindowInFront(const WindowInFront&) = delete;
    WindowInFront& operator=(const WindowInFront&) = delete;

    // Shows the window in front of the program's window in front now, if there is one.
    void show();

    // Whether the window is kept in front (one of the program's alerts).
    static bool isKeptInFront(const QWidget& window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // A shown window of the program that the kept window must not go under.
    bool mayOwn(const QWidget* window) const;
    // The program's window in front now, other than `except`; null when there is none.
    QWidget* frontWindow(const QWidget* except = nullptr) const;
    // On the next turn of the event loop, after the other window's own showing and stacking.
    void putInFrontOfSoon(QWidget* owner);
    void putInFrontOf(QWidget* owner);

    QPointer<QWidget> window_;
    QPointer<QWidget> owner_;
    QPointer<QWidget> pendingOwner_;
    bool pending_ = false;
};

} // namespace pemroy
