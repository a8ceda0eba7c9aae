#pragma once

namespace pemroy {

// Makes the process a tray utility: it has no main window, so closing any of its windows must
// not end it. Main thread only.
class AppActivationPolicy {
public:
    AppActivationPolicy() = delete;
    static void configureForMenuBarAgent();
};

} // namespace pemroy
