#pragma once

#include "platform/interface/accessibility_element.h"
#include "platform/interface/running_application.h"
#include "platform/interface/target_window.h"
#include "platform/interface/text_range.h"

#include <QString>

#include <optional>

namespace pemroy {

// Where text is to go, made once when the user asks for it (the hotkey's press) and asked at
// every write: the window that had the keyboard focus, its application, and the field captured
// there with its caret and selection. A write through accessibility goes only into an element
// of the window's process; the paste key only while the window has the keyboard focus.
struct InsertionTarget {
    std::optional<RunningApplication> application{};
    // None: the window that has the keyboard focus when the insertion begins.
    std::optional<TargetWindow> window{};
    // The field that had the focus, when one could be found.
    AccessibilityElementRef element{};
    // Its caret and selection then: where the text goes.
    std::optional<TextRange> selection{};
    // The text selected then, which the text replaces: read from the field captured where one
    // was, else copied from the window; none where it is not known. Nothing else is replaced.
    std::optional<QString> selectedText{};
    // Where no field was captured: the element of any kind that had the focus in the window's
    // application (a web page's editable section), so that a click into another since is seen;
    // null where the application shows nothing on the accessibility bus.
    AccessibilityElementRef focusedAtPress{};

    // The window's local process, where it is known.
    std::optional<qint64> processId() const { return window ? window->processId : std::nullopt; }
};

} // namespace pemroy
