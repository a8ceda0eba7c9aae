#include "core/output/frontmost_app_detector.h"

namespace pemroy {

std::optional<RunningApplication> FrontmostAppDetector::frontmostApplication() const {
    return workspace_.frontmostApplication();
}

} // namespace pemroy
