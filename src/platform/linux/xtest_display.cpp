#include "platform/linux/xtest_display.h"

// Xlib defines macros (Bool, None, Status) that clash with Qt: include it last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pemroy {

XTestDisplay::XTestDisplay(const QByteArray& display)
    : display_(XOpenDisplay(display.isEmpty() ? nullptr : display.constData())) {}

XTestDisplay::~XTestDisplay() {
    if (display_ != nullptr) {
        XCloseDisplay(display_);
    }
}

bool XTestDisplay::acceptsSyntheticInput() const {
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return display_ != nullptr &&
           XTestQueryExtension(display_, &eventBase, &errorBase, &major, &minor) != 0;
}

} // namespace pemroy
