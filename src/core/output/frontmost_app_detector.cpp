#include "core/output/frontmost_app_detector.h"

#include "core/output/accessibility_text_writer.h"

namespace pemroy {

std::optional<RunningApplication> FrontmostAppDetector::frontmostApplication() const {
    return workspace_.frontmostApplication();
}

InsertionTarget FrontmostAppDetector::captureTarget() const {
    InsertionTarget target;
    target.window = workspace_.focusedWindow();
    target.application = frontmostApplication();
    const std::optional<qint64> processId = target.processId();
    if (!processId) {
        return target;
    }
    target.element = AccessibilityTextWriter::captureFocusedElement(accessibility_, *processId);
    if (target.element) {
        target.selection = accessibility_.selectedTextRange(*target.element);
    } else if (accessibility_.isTrusted()) {
        target.focusedAtPress =
            AccessibilityTextWriter::focusedElementOf(accessibility_, *processId);
    }
    return target;
}

} // namespace pemroy
