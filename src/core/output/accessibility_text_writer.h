#pragma once

#include "core/output/field_snapshot.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/accessibility_element.h"
#include "platform/interface/clipboard_key_chords.h"
#include "platform/interface/text_range.h"
#include "platform/interface/workspace.h"
#include "platform/support/logger.h"

#include <QString>

#include <optional>

namespace pemroy {

// Writes text straight into the focused editable element of an application through
// accessibility, replacing its selection, and judges from the field whether the write took.
// Also the one judgement of which elements are editable text. Main thread only.
class AccessibilityTextWriter {
public:
    // The outcome of a write.
    enum class Outcome {
        // The field shows the text where its selection was, and the rest as it was.
        inserted,
        // Nothing was written: a paste is to deliver the text.
        declined,
        // The write ran out of time and whether it was applied cannot be told yet; a paste could
        // insert the text a second time.
        unconfirmed,
        // The focused element says its text cannot be changed: nothing may be sent to it.
        notEditable,
        // The write changed the field, but not into the text asked for: a paste on top could
        // insert the text a second time.
        notApplied,
        // The field's selection is not the text selected when the field was captured (the
        // field changed since): nothing was written, and nothing is to be pasted over it.
        selectionChanged,
    };

    struct Write {
        Outcome outcome = Outcome::declined;
        // The field as it was before the write, where it could be read: a declined write's
        // paste is checked in it, an unconfirmed write is read back in it.
        std::optional<FieldSnapshot> field{};
        // The focused element is a terminal's screen: what is pasted there goes to the program
        // inside.
        bool terminal = false;
    };

    AccessibilityTextWriter(AccessibilityBackend& accessibility, Workspace& workspace,
                            const ClipboardKeyChords& keyChords);

    // Writes the text into the preferred element (the one captured for the text) when one is
    // given, else into the focused editable element of the expected process; never into an
    // element of another process. A preferred element that is gone declines the write: no other
    // field takes it. `capturedSelection`: the text the preferred element had selected when it
    // was captured (empty for a caret), where known; a field whose selection holds other text
    // now is not written. A selection that goes on past the element, or holds other elements
    // (a web editor's paragraphs, a link), is not written in part: the paste replaces it whole.
    Write write(const QString& text, qint64 expectedProcessIdentifier,
                const AccessibilityElementRef& preferredElement,
                const std::optional<QString>& capturedSelection = std::nullopt);

    // Whether elements of the role count as editable text.
    static bool isEditableRole(AccessibilityRole role);
    // Whether an element of the role and states says its text cannot be changed (a read-only
    // view, a label): nothing is to be written or pasted into it.
    static bool saysNotEditable(const std::optional<AccessibilityRole>& role,
                                const std::optional<AccessibilityBackend::States>& states);
    // The focused editable element of the expected process, to be given back to insertion
    // later; null when there is none or accessibility is not trusted. Never asks the user for
    // trust.
    static AccessibilityElementRef captureFocusedElement(AccessibilityBackend& accessibility,
                                                         qint64 expectedProcessIdentifier);
    // The application's focused element, or the focused element of its focused window.
    static AccessibilityElementRef focusedElementOf(AccessibilityBackend& accessibility,
                                                    qint64 processIdentifier);
    static const Logger& logger();

    // Puts the field's caret and selection back where they were before a write that left its
    // text as it was.
    void putSelectionBack(const FieldSnapshot& field);

private:
    // The element the text is to go into, and where it was found; null when none qualifies.
    AccessibilityElementRef chooseElement(qint64 expectedProcessIdentifier,
                                          const AccessibilityElementRef& preferredElement,
                                          QString& source);
    Write writeInto(const AccessibilityElementRef& chosen, const QString& text,
                    const std::optional<QString>& capturedSelection);
    // Whether the field's selection is only a part of what the user selected: it goes on into
    // other elements, or holds the object characters that stand for them.
    bool selectionReachesBeyond(AccessibilityElement& element, const FieldSnapshot& field);
    Write replaceValueSelection(AccessibilityElement& element, const FieldSnapshot& field,
                                const QString& text);
    // The outcome of a write the application answered: inserted when the field shows the
    // text, declined (for the paste to deliver it) when the field is as it was.
    Write judged(const FieldSnapshot& field, const QString& text, const QString& write);
    // After a write that ran out of time: inserted when the field already shows the text, else
    // unconfirmed (a field still as it was may yet take the write).
    Write settleTimedOut(const std::optional<FieldSnapshot>& field, const QString& text,
                         const QString& write);

    AccessibilityBackend& accessibility_;
    Workspace& workspace_;
    const ClipboardKeyChords& keyChords_;
};

// As log lines show them.
QString roleLabel(const std::optional<AccessibilityRole>& role);
QString bundleIdentifierLabel(const std::optional<RunningApplication>& application);
QString windowLabel(const std::optional<TargetWindow>& window);
QString rangeLabel(const std::optional<TextRange>& range);

} // namespace pemroy
