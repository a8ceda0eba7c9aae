#pragma once

#include <QByteArray>

#include <memory>

struct _XDisplay;

namespace pemroy {

// A short-lived Xlib connection. One is opened per use rather than held: a connection that is
// open when the X server goes away ends the process through Xlib's I/O error handler.
class XTestDisplay {
public:
    // display: an X display name (":1"); empty for $DISPLAY.
    explicit XTestDisplay(const QByteArray& display);
    ~XTestDisplay();
    XTestDisplay(const XTestDisplay&) = delete;
    XTestDisplay& operator=(const XTestDisplay&) = delete;

    // Whether the server takes synthetic input (the XTEST extension).
    bool acceptsSyntheticInput() const;
    _XDisplay* get() const { return display_; }

private:
    _XDisplay* display_ = nullptr;
};

} // namespace pemroy
