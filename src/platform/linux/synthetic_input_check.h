#pragma once

#include <QByteArray>

#include <mutex>
#include <optional>

struct xcb_connection_t;

namespace pemroy {

// Whether an X display takes synthetic input (the XTEST extension), asked over one connection
// that is kept: the extensions of a running server do not change, so the answer is read once
// per connection and a check costs no round trip after that. When the server goes away the
// connection breaks (xcb, unlike Xlib, does not end the process then) and the next check
// connects again. Safe to use from any thread.
class SyntheticInputCheck {
public:
    // display: an X display name (":1"); empty for $DISPLAY. Nothing connects until asked.
    explicit SyntheticInputCheck(QByteArray display);
    ~SyntheticInputCheck();
    SyntheticInputCheck(const SyntheticInputCheck&) = delete;
    SyntheticInputCheck& operator=(const SyntheticInputCheck&) = delete;

    bool acceptsSyntheticInput();

private:
    void disconnect();

    const QByteArray display_;
    std::mutex mutex_;
    xcb_connection_t* connection_ = nullptr;
    // The answer of the connection held now.
    std::optional<bool> answer_;
};

} // namespace pemroy
