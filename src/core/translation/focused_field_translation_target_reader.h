#pragma once

#include "core/translation/translation_composer_field_snapshot.h"
#include "platform/interface/accessibility_backend.h"

#include <optional>

namespace pemroy {

// Reads, through accessibility, the editable field captured at the translation hotkey's press in
// the target window's application (its whole text and its selection), and later selects that
// field's whole text so that an insertion replaces it. Keeps no element: the caller holds it
// between the two steps. A password field is never read or selected. Never asks the user for
// trust. Main thread only.
class FocusedFieldTranslationTargetReader {
public:
    enum class ReplacementSelectionResult {
        // The whole text of the field is selected now.
        selected,
        // Not trusted, nothing editable has the focus, or another element has it.
        targetLostFocus,
        // The field still has the focus but its text cannot be read or selected.
        selectionFailed,
    };

    struct Read {
        TranslationComposerFieldSnapshot snapshot;
        AccessibilityElementRef element;
        // The field says its text cannot be changed (a read-only view): nothing can replace
        // its selection.
        bool readOnly = false;
    };

    explicit FocusedFieldTranslationTargetReader(AccessibilityBackend& accessibility)
        : accessibility_(accessibility) {}

    // None when not trusted, when no field was captured (`field` is null: a window behind never
    // stands in for the target's), when it is a password field, when its text cannot be read,
    // or when its selection reaches past its own words (into the next paragraph of a web
    // editor, or over a link).
    std::optional<Read> readComposerSnapshot(const AccessibilityElementRef& field) const;
    ReplacementSelectionResult selectEntireFieldIfStillFocused(AccessibilityElement& element) const;

private:
    AccessibilityElementRef focusedEditableElement() const;

    AccessibilityBackend& accessibility_;
};

} // namespace pemroy
