#include "platform/linux/linux_accessibility_backend.h"

#include <memory>

// Xlib defines macros (Bool, None, Status) that clash with Qt: include it last.
#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

namespace pemroy {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};

} // namespace

LinuxAccessibilityBackend::LinuxAccessibilityBackend(QByteArray display)
    : display_(std::move(display)) {}

bool LinuxAccessibilityBackend::isTrusted() {
    // A connection per check: one held open would end the process through Xlib's I/O error
    // handler when the X server goes away, and the watch asks only every few seconds.
    const std::unique_ptr<Display, DisplayCloser> display(
        XOpenDisplay(display_.isEmpty() ? nullptr : display_.constData()));
    if (!display) {
        return false;
    }
    int eventBase = 0;
    int errorBase = 0;
    int major = 0;
    int minor = 0;
    return XTestQueryExtension(display.get(), &eventBase, &errorBase, &major, &minor) != 0;
}

} // namespace pemroy
