#pragma once

#include "core/output/focused_text_context_read_result.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/running_application.h"

#include <optional>

namespace pemroy {

// Reads the text before the caret in the focused text field, as context for the processing of
// a dictation. Changes nothing, never asks the user for trust, and waits for an application at
// most the accessibility backend's short timeout per request. Main thread only.
class FocusedTextContextReader {
public:
    explicit FocusedTextContextReader(AccessibilityBackend& accessibility)
        : accessibility_(accessibility) {}

    // At most `maximumCharacterCount` characters (grapheme clusters) before the caret, or the
    // start of the selection, of the focused field; the field must belong to
    // `expectedApplication` when one is given.
    FocusedTextContextReadResult
    readBeforeCursor(int maximumCharacterCount,
                     const std::optional<RunningApplication>& expectedApplication) const;

    // The text around the caret or selection where a dictation's text goes, read only to
    // decide how the text joins it, whatever the context setting says.
    struct Surroundings {
        // How many characters before the caret are read: two tell a quotation mark that closes
        // (`"well"`) from one that opens (`say "`).
        static constexpr int kCharactersBefore = 2;

        // At most kCharactersBefore characters before the caret or the selection's start;
        // empty at the start of the text.
        QString before;
        // The one character after the caret or the selection's end; empty at the end.
        QString after;

        bool operator==(const Surroundings&) const = default;
    };

    // The surroundings of the caret (or the selection) of the focused field, which must belong
    // to the process: none where the field cannot be read (no accessibility, another process's,
    // not an editable field, no process known), and never from a password field.
    std::optional<Surroundings> surroundingsOfCursor(std::optional<qint64> processId) const;
    // The same in a field captured earlier, around the caret or selection it had then
    // (`selection`, UTF-16 units), where a dictation's text goes: one read of its text.
    std::optional<Surroundings> surroundings(const AccessibilityElement& element,
                                             const TextRange& selection) const;

private:
    AccessibilityBackend& accessibility_;
};

} // namespace pemroy
