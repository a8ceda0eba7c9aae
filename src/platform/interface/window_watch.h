#pragma once

#include "platform/interface/window_change.h"

#include <QCoro/QCoroTask>

#include <optional>

namespace pemroy {

// A window pictured when the watch began, looked at again on request to tell what was drawn in
// it since. The pictures are taken and compared off the main thread, over one connection to
// the display for the whole watch: a large window costs the caller no frozen moment.
class WindowWatch {
public:
    virtual ~WindowWatch() = default;

    // The window now against its first picture; std::nullopt when it can no longer be seen
    // (closed, unmapped, moved off the screen).
    virtual QCoro::Task<std::optional<WindowChange>> look() = 0;
};

} // namespace pemroy
