#pragma once

#include "platform/interface/running_application.h"
#include "platform/interface/workspace.h"

#include <optional>

namespace pemroy {

// The application in front, as the dictation records it when the hotkey is pressed.
class FrontmostAppDetector {
public:
    explicit FrontmostAppDetector(Workspace& workspace) : workspace_(workspace) {}

    std::optional<RunningApplication> frontmostApplication() const;

private:
    Workspace& workspace_;
};

} // namespace pemroy
