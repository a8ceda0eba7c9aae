#pragma once

#include "core/errors/voice_input_error.h"
#include "core/output/pasteboard_snapshot.h"
#include "core/output/text_inserting.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/accessibility_element.h"
#include "platform/interface/accessibility_status.h"
#include "platform/interface/clipboard_key_chords.h"
#include "platform/interface/key_event_poster.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/text_range.h"
#include "platform/interface/workspace.h"
#include "platform/support/logger.h"

#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace pemroy {

class Localizer;

// Puts finished text into the application that had the focus: straight into its focused
// editable element through accessibility, else through the clipboard (or the primary
// selection, for terminals that paste only that) and the application's synthetic paste chord,
// leaving the user's contents as they were. Insertions through one pasteboard take turns,
// whichever inserter makes them, so that none captures another's temporary clipboard item.
//
// Text is never knowingly inserted twice, and never lost. It counts as inserted only when the
// field shows it where the field's selection was, with everything around it as it was; a
// field that cannot be read (no accessibility) counts a paste once the application asked for
// the text and its window showed more than a blinking caret changed (where no picture of the
// window can be taken, once it asked). An accessibility write that ran out of time is being applied
// by a slow application, so the field is read back until it shows the text, and no paste is tried
// on top. When the field (or window) never shows it, the text is left on the clipboard and the
// insertion fails, so the user is told. A paste that nobody took is an error, not a success; so is
// a field whose accessibility says it cannot be edited, which is sent nothing.
//
// Text leaves as text::insertable() makes it: no control character but tab and line feed.
// Main thread only.
class ClipboardPasteInserter : public TextInserting {
public:
    // A cancellable pause of the calling coroutine.
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;

    static constexpr std::chrono::milliseconds kFocusWait_ms{50};
    // How often the front window is looked at after an activation, and for how long at most.
    static constexpr std::chrono::milliseconds kActivationPoll_ms{10};
    static constexpr std::chrono::milliseconds kActivationLimit_ms{1000};
    static constexpr std::chrono::milliseconds kKeyPressWait_ms{30};
    static constexpr std::chrono::milliseconds kRestoreWait_ms{500};
    // How often, and for how long at most, a field that can be read is read after a paste
    // until it shows the text.
    static constexpr std::chrono::milliseconds kPastePoll_ms{20};
    static constexpr std::chrono::milliseconds kPasteConfirmLimit_ms{2000};
    // How often, and for how long at most, a field is read back after a write that ran out of
    // time (an application that takes two seconds over each change needs four for a
    // replaced selection).
    static constexpr std::chrono::milliseconds kSettlePoll_ms{200};
    static constexpr std::chrono::milliseconds kSettleLimit_ms{8000};

    // The marker by which clipboard managers and histories know to skip an item.
    static inline const QString transientType = QStringLiteral("x-kde-passwordManagerHint");

    // The outcome of a write through accessibility.
    enum class AccessibilityInsertion {
        // The field shows the text where its selection was, and the rest as it was.
        inserted,
        // Nothing was written: the paste is to deliver the text.
        declined,
        // The write ran out of time and whether it was applied cannot be told yet; a paste could
        // insert the text a second time.
        unconfirmed,
        // The focused element says its text cannot be changed: nothing may be sent to it.
        notEditable,
        // The write changed the field, but not into the text asked for: a paste on top could
        // insert the text a second time.
        notApplied,
    };

    // pasteboard: the clipboard; primarySelection: what terminals that paste only the
    // selection take. keyChords: each application's paste chord. localizer: the language of
    // the messages of its errors. wait: how the fixed pauses are waited; tests replace it.
    ClipboardPasteInserter(Pasteboard& pasteboard, Pasteboard& primarySelection,
                           Workspace& workspace, AccessibilityBackend& accessibility,
                           KeyEventPoster& keyEvents, const ClipboardKeyChords& keyChords,
                           const Localizer& localizer, Wait wait = {});

    Pasteboard& pasteboard() const { return pasteboard_; }

    QCoro::Task<void> insert(QString text, std::optional<RunningApplication> targetApplication,
                             AccessibilityElementRef targetAccessibilityElement,
                             CancellationToken cancellation = {}) override;
    // As insert(), into the element where its caret and selection were when it was captured
    // (`capturedSelection`, see capturedSelection()): giving the element the focus again may
    // select all of it, as GTK entries do, and the text is not to replace that.
    QCoro::Task<void> insertAtCapturedSelection(QString text,
                                                std::optional<RunningApplication> targetApplication,
                                                AccessibilityElementRef targetAccessibilityElement,
                                                std::optional<TextRange> capturedSelection,
                                                CancellationToken cancellation = {});

    // Clears the pasteboard and writes the text as one item marked transient; true when the
    // pasteboard took it.
    static bool writeTransientString(const QString& text, Pasteboard& pasteboard);

    // Whether elements of the role count as editable text.
    static bool isEditableRole(AccessibilityRole role);
    // Whether an element of the role and states says its text cannot be changed (a read-only
    // view, a label): nothing is to be written or pasted into it.
    static bool saysNotEditable(const std::optional<AccessibilityRole>& role,
                                const std::optional<AccessibilityBackend::States>& states);
    static const Logger& logger();

    // The focused editable element of the expected process (any process when none), to be
    // given back to insertion later; null when there is none or accessibility is not trusted.
    // Never asks the user for trust.
    static AccessibilityElementRef
    captureFocusedAccessibilityElement(AccessibilityBackend& accessibility,
                                       std::optional<qint64> expectedProcessIdentifier);

    // The caret and selection of a captured element, read with it.
    static std::optional<TextRange> capturedSelection(AccessibilityBackend& accessibility,
                                                      const AccessibilityElement& element);

    // Gives the element the focus again when it belongs to the expected process; the request's
    // result, or std::nullopt when no request was made.
    std::optional<AccessibilityStatus> focusAccessibilityElement(AccessibilityElement& element,
                                                                 qint64 expectedProcessIdentifier);

    // Writes the text into the focused editable element of the expected process (any process
    // when none), replacing its selection; the preferred element stands in when no focused one
    // qualifies. `declined` sends the caller to the paste.
    AccessibilityInsertion
    insertViaAccessibility(const QString& text, std::optional<qint64> expectedProcessIdentifier,
                           const AccessibilityElementRef& preferredAccessibilityElement);

    // The application's focused element, or the focused element of its focused window.
    AccessibilityElementRef focusedAccessibilityElement(qint64 processIdentifier) const;
    AccessibilityElementRef focusedSystemWideAccessibilityElement() const;
    std::optional<AccessibilityRole> axRole(const AccessibilityElement& element) const;
    // Characters of the element's text; -1 when it has none.
    qint64 axValueLength(const AccessibilityElement& element) const;
    // Writes the whole value with the selection replaced by the text and puts the caret after
    // it.
    AccessibilityInsertion replaceAXValueSelection(AccessibilityElement& element,
                                                   const QString& text);

private:
    // A write through accessibility; for one that ran out of time, the element and the text it
    // is to hold once the write is applied (none when that cannot be worked out).
    // An editable field as it was before a write or a paste, to tell afterwards whether it
    // shows the text.
    struct FieldBefore {
        AccessibilityElementRef element;
        QString value;
        TextRange selection;
    };
    // A write through accessibility; for one that ran out of time, the element and the text it
    // is to hold once the write is applied (none when that cannot be worked out). A declined
    // write into a field that can be read carries the field, for the paste to be checked in.
    struct AccessibilityWrite {
        AccessibilityInsertion outcome = AccessibilityInsertion::declined;
        AccessibilityElementRef element{};
        std::optional<QString> expected{};
        std::optional<FieldBefore> field{};
    };

    AccessibilityWrite writeViaAccessibility(const QString& text,
                                             std::optional<qint64> expectedProcessIdentifier,
                                             const AccessibilityElementRef& preferredElement);
    AccessibilityWrite replaceValueSelection(AccessibilityElement& element, const QString& text);
    // The outcome of a write the application answered: inserted when the field shows the text,
    // declined (for the paste to deliver it) when the field is as it was.
    AccessibilityWrite judgedWrite(const FieldBefore& field,
                                   const std::optional<QString>& valueAfter, const QString& text,
                                   const QString& write);
    // Brings the target application to the front when another one is there, and waits until
    // it is.
    QCoro::Task<void> activateIfBehind(qint64 processId, const CancellationToken& cancellation);
    // Gives the captured element the focus unless it has it, and puts its caret and selection
    // back where they were at the capture (or before the focus was given) if that moved them.
    QCoro::Task<void> giveFocusBack(AccessibilityElement& element, qint64 processId,
                                    std::optional<TextRange> capturedSelection,
                                    const CancellationToken& cancellation);
    // Throws what a failed insertion reports, the text left on the clipboard for the user.
    [[noreturn]] void failLeavingText(const QString& text, const QString& messageKey,
                                      VoiceInputError::PasteFailure reason);
    // Reads the field after a paste until it shows the text; the last reading's verdict.
    QCoro::Task<bool> waitUntilPasted(const FieldBefore& field, const QString& text,
                                      Pasteboard& board, const CancellationToken& cancellation);
    // Takes pictures of the window that got the paste chord until it shows more than a caret
    // changed since `before`, once the application asked for the text; whether it did, or
    // std::nullopt when the window could not be seen again (after the pause a paste into a field
    // that cannot be read is always given).
    QCoro::Task<std::optional<bool>> waitUntilDrawn(const WindowPicture& before, Pasteboard& board,
                                                    const CancellationToken& cancellation);
    // Reads the field back until it holds what the write is to leave, for at most
    // kSettleLimit_ms; true when it did.
    QCoro::Task<bool> waitUntilApplied(AccessibilityWrite write,
                                       const CancellationToken& cancellation);
    // Puts the text on the clipboard as plain text, for the user to paste by hand.
    void leaveOnClipboard(const QString& text);
    QCoro::Task<void> pasteThroughClipboard(const QString& text,
                                            const std::optional<RunningApplication>& target,
                                            const std::optional<FieldBefore>& field,
                                            const CancellationToken& cancellation);
    // Puts the snapshot back unless someone wrote the pasteboard after our own last change;
    // true when it wrote the snapshot. A primary selection that held nothing is let go, so
    // that a middle click does not paste the text again.
    bool restoreIfStillOurs(Pasteboard& pasteboard, const PasteboardSnapshot& snapshot,
                            qint64 ourChangeCount);
    // After a write that ran out of time: `inserted` when the field already holds `expected`,
    // else `unconfirmed` (a field still holding `before` may yet take the write).
    AccessibilityWrite settleTimedOutWrite(const AccessibilityElement& element,
                                           const QString& write,
                                           const std::optional<QString>& before,
                                           const std::optional<QString>& expected);

    Pasteboard& pasteboard_;
    Pasteboard& primarySelection_;
    Workspace& workspace_;
    AccessibilityBackend& accessibility_;
    KeyEventPoster& keyEvents_;
    const ClipboardKeyChords& keyChords_;
    const Localizer& localizer_;
    Wait wait_;
};

} // namespace pemroy
