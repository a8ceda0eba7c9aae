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

    // The one character before the caret (or the selection) of the focused field, read only to
    // decide how a dictation joins the text there, whatever the context setting says: none where
    // readBeforeCursor finds no text, and never from a password field.
    std::optional<QString>
    characterBeforeCursor(const std::optional<RunningApplication>& expectedApplication) const;

private:
    AccessibilityBackend& accessibility_;
};

} // namespace pemroy
