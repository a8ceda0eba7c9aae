#pragma once

#include "platform/interface/accessibility_element.h"
#include "platform/interface/accessibility_role.h"
#include "platform/interface/accessibility_status.h"
#include "platform/interface/text_range.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

// Access to other applications' user interface: whether this process may read and drive it,
// whether the user has allowed that access, the focused element of the desktop or of one
// application, and the text of an element.
//
// Every request that reaches another application is answered within a short timeout; an
// application that does not answer makes the request fail (AccessibilityStatus::cannotComplete
// or a missing value), it never freezes the caller. A read that fails, or whose value is
// missing or of another kind, gives std::nullopt or a null element. Main thread only, except
// isTrusted() and isAccessAllowed().
class AccessibilityBackend {
public:
    virtual ~AccessibilityBackend() = default;

    // Never prompts the user and never blocks for long. Safe from any thread.
    virtual bool isTrusted() = 0;
    // The same answer, after doing what the desktop offers to become trusted without the
    // user's say (an X display has nobody to ask); may take a moment.
    virtual bool requestTrust() = 0;

    // Whether the user has allowed the access: the process is trusted and, on a desktop whose
    // programs show their fields only while its support for assistive technologies is on, that
    // support is on. What the Accessibility permission means; trust alone is what reading and
    // driving the programs that do show their fields takes. Never prompts, never blocks for
    // long; safe from any thread.
    virtual bool isAccessAllowed() { return isTrusted(); }
    // Does what the user asked for to allow the access (switches the desktop's support for
    // assistive technologies on, for every program), then answers as isAccessAllowed(). Only on
    // the user's request; may take a moment, for which the main thread is not held. Main
    // thread.
    virtual QCoro::Task<bool> allowAccess() { co_return requestTrust(); }
    // Whether isAccessAllowed() answers from what the desktop said, rather than from a guess
    // while the desktop's first answer is awaited (never waited for: a moment after the start).
    // The access-changed handler is called once it is known. Safe from any thread.
    virtual bool isAccessKnown() { return true; }
    // Whether every change of isAccessAllowed() is announced through the access-changed
    // handler, so that nobody needs to ask again and again to notice one.
    virtual bool announcesAccessChanges() const { return false; }
    // Whether the programs' fields can be read again only by a new process of this program:
    // what they are read through was replaced while this process ran (the desktop restarted its
    // accessibility bus), and this process reads only the one it started with. Meanwhile text
    // is pasted. Announced through the access-changed handler. Main thread.
    virtual bool needsRestart() { return false; }
    // Called on the main thread whenever isAccessAllowed() or needsRestart() may have changed
    // without this process asking (the user switched the support on or off elsewhere). One
    // handler; a new one replaces the last, an empty one removes it.
    virtual void setAccessChangedHandler(std::function<void()> handler) {
        static_cast<void>(handler);
    }

    struct FocusedElement {
        AccessibilityStatus status = AccessibilityStatus::noValue;
        AccessibilityElementRef element; // null unless status is success
    };
    // The element that has the keyboard focus on the whole desktop.
    virtual FocusedElement focusedElement() = 0;
    // The focused element of the application with this process id, as the application itself
    // reports it.
    virtual AccessibilityElementRef applicationFocusedElement(qint64 processId) = 0;
    // The application's focused (active) window.
    virtual AccessibilityElementRef applicationFocusedWindow(qint64 processId) = 0;
    // The focused element inside a window.
    virtual AccessibilityElementRef windowFocusedElement(const AccessibilityElement& window) = 0;

    // The process that owns the element.
    virtual std::optional<qint64> processId(const AccessibilityElement& element) = 0;
    virtual std::optional<AccessibilityRole> role(const AccessibilityElement& element) = 0;
    // The whole text of a text element.
    virtual std::optional<QString> value(const AccessibilityElement& element) = 0;
    // The selection, or the caret as an empty range.
    virtual std::optional<TextRange> selectedTextRange(const AccessibilityElement& element) = 0;
    // Where the element's selection goes on past its own text into the elements after it (from
    // one paragraph of a web editor into the next), the element holds only its start, and its
    // selected range runs to its end: the text after the selection's end, in the element where
    // it ends (empty at that element's end). std::nullopt when the selection, if any, is all in
    // the element.
    virtual std::optional<QString>
    textAfterSelectionElsewhere(const AccessibilityElement& element) {
        static_cast<void>(element);
        return std::nullopt;
    }

    // Replaces the selection with the text, or inserts it at the caret when nothing is selected.
    // AccessibilityStatus::noValue, nothing written, where the text the application holds at
    // the selection is not the selected text as read.
    virtual AccessibilityStatus setSelectedText(AccessibilityElement& element,
                                                const QString& text) = 0;
    // Replaces the whole text.
    virtual AccessibilityStatus setValue(AccessibilityElement& element, const QString& text) = 0;
    // Selects the range; an empty range places the caret.
    virtual AccessibilityStatus setSelectedTextRange(AccessibilityElement& element,
                                                     TextRange range) = 0;
    // Gives the element the keyboard focus.
    virtual AccessibilityStatus setFocused(AccessibilityElement& element) = 0;

    // The states of an element that an insertion goes by.
    struct States {
        // It has the keyboard focus.
        bool focused = false;
        // Its text can be changed: marked editable, and not read-only.
        bool editable = false;

        bool operator==(const States&) const = default;
    };
    // The element's states; std::nullopt when they cannot be read.
    virtual std::optional<States> states(const AccessibilityElement& element) {
        static_cast<void>(element);
        return std::nullopt;
    }

    // Whether two references name the same element; references made at different times may
    // differ for one element.
    virtual bool isSameElement(const AccessibilityElement& first,
                               const AccessibilityElement& second) {
        return &first == &second;
    }
    // Whether the element is a password entry, whose text is never read or replaced.
    virtual bool isPasswordField(const AccessibilityElement& element) {
        static_cast<void>(element);
        return false;
    }
};

} // namespace pemroy
