#pragma once

#include "platform/interface/desktop_compositing.h"

namespace pemroy {

// A desktop that composites until a test says otherwise.
class SimDesktopCompositing : public DesktopCompositing {
    Q_OBJECT

public:
    bool isActive() const override { return active_; }

    // ---- control surface for tests ----

    // A compositing manager starts or stops; announced when it changes.
    void setActive(bool active);

private:
    bool active_ = true;
};

} // namespace pemroy
