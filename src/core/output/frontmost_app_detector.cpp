#include "core/output/frontmost_app_detector.h"

#include "platform/interface/platform.h"

namespace pemroy {

std::optional<RunningApplication> FrontmostAppDetector::frontmostApplication() const {
    return platform().workspace->frontmostApplication();
}

} // namespace pemroy
