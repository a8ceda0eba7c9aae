#pragma once

#include "platform/accessibility_element.h"
#include "platform/accessibility_status.h"
#include "platform/logger.h"

#include <QSet>
#include <QString>

#include <optional>

namespace pemroy {

// Puts finished text into the application that had the focus: straight into its focused
// editable element through accessibility, else through the clipboard and a synthetic paste.
// Main thread only.
class ClipboardPasteInserter {
public:
    // The roles of elements that count as editable text.
    static const QSet<QString>& editableAXRoles();
    // Terminal emulators: never written through accessibility, they always get the paste.
    static const QSet<QString>& axInsertBypassBundleIDs();
    static const Logger& logger();

    // The focused editable element of the expected process (any process when none), to be
    // given back to insertion later; null when there is none or accessibility is not trusted.
    // Never asks the user for trust.
    static AccessibilityElementRef
    captureFocusedAccessibilityElement(std::optional<qint64> expectedProcessIdentifier);

    // Gives the element the focus again when it belongs to the expected process; the request's
    // result, or std::nullopt when no request was made.
    std::optional<AccessibilityStatus> focusAccessibilityElement(AccessibilityElement& element,
                                                                 qint64 expectedProcessIdentifier);

    // Writes the text into the focused editable element of the expected process (any process
    // when none), replacing its selection; the preferred element stands in when no focused one
    // qualifies. True when the text went in; false sends the caller to the paste.
    bool insertViaAccessibility(const QString& text,
                                std::optional<qint64> expectedProcessIdentifier,
                                const AccessibilityElementRef& preferredAccessibilityElement);

    // The application's focused element, or the focused element of its focused window.
    static AccessibilityElementRef focusedAccessibilityElement(qint64 processIdentifier);
    static AccessibilityElementRef focusedSystemWideAccessibilityElement();
    static std::optional<QString> axRole(const AccessibilityElement& element);
    // Characters of the element's text; -1 when it has none.
    qint64 axValueLength(const AccessibilityElement& element) const;
    // Writes the whole value with the selection replaced by the text and puts the caret after
    // it; true when it wrote.
    bool replaceAXValueSelection(AccessibilityElement& element, const QString& text);
};

} // namespace pemroy
