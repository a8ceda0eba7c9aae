#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace pemroy {

// While it lives, every other shown window of the program takes no input of any kind, so that
// nothing behind a modal question acts before the question is answered; the tray icon, whose
// menu quits the program whatever is open, and the dictation's alerts are left as they are.
// Modality stops clicks and keys, but the accessibility bus runs a button's action (and a page
// tab's) whatever window is modal: only a disabled button refuses it. So the windows are disabled,
// the question's own window left (or made) enabled, and each window it disabled comes back as it
// was, with the widget that had its focus, when it ends. Main thread only.
class InertWindows {
public:
    explicit InertWindows(QWidget& question);
    ~InertWindows();
    InertWindows(const InertWindows&) = delete;
    InertWindows& operator=(const InertWindows&) = delete;

private:
    struct Disabled {
        QPointer<QWidget> window;
        QPointer<QWidget> focus;
    };

    std::vector<Disabled> disabled_;
};

} // namespace pemroy
