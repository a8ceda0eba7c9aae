#pragma once

#include "platform/interface/running_application.h"

#include <optional>

namespace pemroy {

// The application in front, as the dictation records it when the hotkey is pressed.
class FrontmostAppDetector {
public:
    std::optional<RunningApplication> frontmostApplication() const;
};

} // namespace pemroy
