#pragma once

#include "platform/interface/key_event_poster.h"

#include <QByteArray>

namespace pemroy {

// Synthetic key events through the X server's XTEST extension, into whatever window has the
// keyboard focus. Posting is allowed when the display takes synthetic input; there is nobody
// to ask for it. Modifier keys held at the key-down are released around the chord so they do
// not change it, and pressed again at the key-up, unless they were held on a physical keyboard:
// XTEST cannot release those, and pressing them again would leave them stuck.
class XTestKeyEventPoster : public KeyEventPoster {
public:
    // display: an X display name (":1"); empty for $DISPLAY.
    explicit XTestKeyEventPoster(QByteArray display = {});

    bool isPostingAllowed() override;
    bool requestPostingAccess() override { return isPostingAllowed(); }
    std::unique_ptr<SyntheticKeyStroke> createKeyStroke(const KeyChord& chord) override;
    bool isAnyKeyDown() override;

private:
    const QByteArray display_;
};

} // namespace pemroy
