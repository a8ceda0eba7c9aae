#pragma once

#include "core/output/insertion_target.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/running_application.h"
#include "platform/interface/workspace.h"

#include <optional>

namespace pemroy {

// The application in front, and the target of text, as the dictation and the translation record
// them when their hotkey is pressed.
class FrontmostAppDetector {
public:
    FrontmostAppDetector(Workspace& workspace, AccessibilityBackend& accessibility)
        : workspace_(workspace), accessibility_(accessibility) {}

    std::optional<RunningApplication> frontmostApplication() const;
    // The window that has the keyboard focus, its application, and the editable field focused
    // in that window's process (the element that holds the caret) with its caret, selection and
    // selected text. No field where the window's
    // process is unknown: the focus another application reports is never the target's.
    InsertionTarget captureTarget() const;

private:
    // The text of the element's selection, where there is one and it can be read.
    std::optional<QString> selectedText(const AccessibilityElement& element,
                                        const std::optional<TextRange>& selection) const;

    Workspace& workspace_;
    AccessibilityBackend& accessibility_;
};

} // namespace pemroy
