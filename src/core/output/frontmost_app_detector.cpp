/*
 * Records where text is to go: the workspace gives the window and application, then the
 * accessibility backend gives the field focused in that window's process and its selection.
 */
#include "core/output/frontmost_app_detector.h"

#include "core/output/accessibility_text_writer.h"

namespace pemroy {

std::optional<RunningApplication> FrontmostAppDetector::frontmostApplication() const {
    return workspace_.frontmostApplication();
}

std::optional<QString>
FrontmostAppDetector::selectedText(const AccessibilityElement& element,
                                   const std::optional<TextRange>& selection) const {
    // A caret replaces nothing; the text of a long document is read only for a selection.
    if (!selection || selection->start < 0 || selection->isEmpty()) {
        return std::nullopt;
    }
    const std::optional<QString> value = accessibility_.value(element);
    // A selection that reaches past the value is refused whole, not cut short: start 3 with length
    // 5 needs at least 8 UTF-16 units.
    if (!value || selection->end() > value->size()) {
        return std::nullopt;
    }
    return value->mid(selection->start, selection->length);
}

InsertionTarget FrontmostAppDetector::captureTarget() const {
    InsertionTarget target;
    target.window = workspace_.focusedWindow();
    target.application = frontmostApplication();
    const std::optional<qint64> processId = target.processId();
    // The window and application found so far are still returned.
    if (!processId) {
        return target;
    }
    target.element = AccessibilityTextWriter::captureFocusedElement(accessibility_, *processId);
    if (target.element) {
        target.selection = accessibility_.selectedTextRange(*target.element);
        target.selectedText = selectedText(*target.element, target.selection);
    } else if (accessibility_.isTrusted()) {
        // Reached only without a captured field, so element and focusedAtPress are never both set.
        target.focusedAtPress =
            AccessibilityTextWriter::focusedElementOf(accessibility_, *processId);
    }
    return target;
}

} // namespace pemroy
