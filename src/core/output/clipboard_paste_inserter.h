#pragma once

#include "core/errors/voice_input_error.h"
#include "core/output/accessibility_text_writer.h"
#include "core/output/insertion_watch.h"
#include "core/output/paste_verdict.h"
#include "core/output/pasteboard_snapshot.h"
#include "core/output/text_inserting.h"
#include "core/output/timed_poll.h"
#include "core/output/window_watch_preparation.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/clipboard_key_chords.h"
#include "platform/interface/key_event_poster.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/text_range.h"
#include "platform/interface/workspace.h"

#include <QString>

#include <chrono>
#include <memory>
#include <optional>
#include <vector>

namespace pemroy {

class InsertionFollowUp;
class Localizer;

// Puts finished text into the target window that had the focus: straight into its application's
// focused editable element through accessibility, else through the clipboard (or the primary
// selection, for terminals that paste only that) and the application's synthetic paste chord,
// leaving the user's contents as they were. Insertions through one pasteboard take turns,
// whichever inserter makes them, so that none captures another's temporary clipboard item.
//
// The target is asked at every write: accessibility writes only into an element of the
// window's process (none where that process is unknown), and the paste chord goes out only
// while the window has the keyboard focus, asked right before the chord; otherwise nothing is
// written anywhere, and the text is left on the clipboard with a failure that names the window.
//
// Text is never knowingly inserted twice, and never lost: it counts as inserted when it is seen
// (PasteVerdict says how a paste is judged). An accessibility write that ran out of time is being
// applied by a slow application, so the field is read back until it shows the text, and no
// paste is tried on top. When the text is not seen, or whether it went in cannot be seen (its
// window hidden, moved or resized), it is left on the clipboard and the insertion fails, so the
// user is told which; a field, or a window that could not be seen, is still watched for a while,
// and when the text appears after all, the user's clipboard comes back and the failure's
// follow-up says so. The paste chord waits until the key that ended the dictation is up.
// A paste that nobody took is an error, not a success; so is a field whose accessibility says
// it cannot be edited, which is sent nothing.
//
// Text leaves as text::insertable() makes it: no control character but tab and line feed.
// Main thread only.
class ClipboardPasteInserter : public TextInserting {
public:
    using Wait = PollWait;

    static constexpr std::chrono::milliseconds kFocusWait_ms{50};
    // How often the front window is looked at after an activation, and for how long at most.
    static constexpr std::chrono::milliseconds kActivationPoll_ms{10};
    static constexpr std::chrono::milliseconds kActivationLimit_ms{1000};
    static constexpr std::chrono::milliseconds kKeyPressWait_ms{30};
    // How often, and for how long at most, the paste waits for the key that ended the
    // dictation (its hotkey, Escape, Return) to come up.
    static constexpr std::chrono::milliseconds kHotkeyUpPoll_ms{10};
    static constexpr std::chrono::milliseconds kHotkeyUpLimit_ms{2000};
    // How often, and for how long at most, a field is read back after a write that ran out of
    // time (an application that takes two seconds over each change needs four for a
    // replaced selection).
    static constexpr std::chrono::milliseconds kSettlePoll_ms{200};
    static constexpr std::chrono::milliseconds kSettleLimit_ms{8000};

    // The marker by which clipboard managers and histories know to skip an item.
    static inline const QString transientType = QStringLiteral("x-kde-passwordManagerHint");

    // pasteboard: the clipboard; primarySelection: what terminals that paste only the
    // selection take. keyChords: each application's paste chord. localizer: the language of
    // the messages of its errors. wait: how the fixed pauses are waited; tests replace it.
    ClipboardPasteInserter(Pasteboard& pasteboard, Pasteboard& primarySelection,
                           Workspace& workspace, AccessibilityBackend& accessibility,
                           KeyEventPoster& keyEvents, const ClipboardKeyChords& keyChords,
                           const Localizer& localizer, Wait wait = {});
    // Ends the watches of earlier failures.
    ~ClipboardPasteInserter() override;
    ClipboardPasteInserter(const ClipboardPasteInserter&) = delete;
    ClipboardPasteInserter& operator=(const ClipboardPasteInserter&) = delete;

    Pasteboard& pasteboard() const { return pasteboard_; }
    // Whether an insertion is under way, or waits for its turn. One that is cancelled ends in
    // order on a later turn of the event loop: what a paste set aside of the user's comes back.
    bool isInserting() const { return insertions_ > 0; }
    // Whether a paste has the user's contents set aside, its text on the clipboard (or the
    // primary selection) in their place.
    bool isPasting() const { return pasting_; }

    // Into the element where its caret and selection were when it was captured
    // (`target.selection`, read with the element): giving the element the focus again may
    // select all of it, as GTK entries do, and the text is not to replace that.
    QCoro::Task<void> insert(QString text, InsertionTarget target,
                             CancellationToken cancellation = {}) override;
    // Begins the watch of the target window that a paste into it is judged by, where neither a
    // captured field nor a terminal's asking judges it; the next insertion into that window
    // takes it.
    void prepare(const InsertionTarget& target) override;

    // Makes the text the pasteboard's one item, marked transient, for the application it is
    // pasted into (the process given, else the one with the keyboard focus) and what the user
    // runs in front (Pasteboard::writeItemsForPaste()): every other program is shown the marker
    // alone. True when the pasteboard took it.
    static bool writeTransientString(const QString& text, Pasteboard& pasteboard,
                                     std::optional<qint64> recipientProcessId = std::nullopt);
    // Leaves the text on the pasteboard for the user to paste by hand, in the form
    // text::insertable() gives it, marked transient and served as writeTransientString() serves
    // it: to the process given and to whatever runs under the window that has the keyboard
    // focus when it asks, so that no clipboard manager keeps it. True when the pasteboard holds
    // the text after.
    static bool leaveTextForUser(const QString& text, Pasteboard& pasteboard,
                                 std::optional<qint64> recipientProcessId = std::nullopt);

    // Whether the pasteboard's plain text is the text, as a clipboard manager's copy of it, or
    // the text with the spaces that joined it to a field's words, is.
    static bool holdsText(Pasteboard& pasteboard, const QString& text);

private:
    using Watched = InsertionWatch::Watched;
    // What a paste puts aside of the user's: the contents of the pasteboard it goes through,
    // with the change count of the text written over them; and when that is the primary
    // selection, the clipboard's with its change count before (a clipboard manager that keeps
    // the two alike may copy the text over the clipboard).
    struct SetAside {
        PasteboardSnapshot contents;
        qint64 ourChangeCount = 0;
        std::optional<PasteboardSnapshot> clipboard;
        qint64 clipboardChangeCount = 0;
        // The application the text is pasted into.
        std::optional<qint64> recipient;
    };

    // Brings the target window's application to the front when the window does not have the
    // keyboard focus, and waits until it has.
    QCoro::Task<void> activateIfBehind(const TargetWindow& window,
                                       const CancellationToken& cancellation);
    // Gives the captured element the focus unless it has it, and puts its caret and selection
    // back where they were at the capture (or before the focus was given) if that moved them.
    // The primary selection as it was before the focus was given, when it was.
    QCoro::Task<std::optional<PasteboardSnapshot>>
    giveFocusBack(AccessibilityElementRef element, qint64 processId,
                  std::optional<TextRange> capturedSelection,
                  const CancellationToken& cancellation);
    // Whether the element's application reports another of its elements focused.
    bool focusesAnotherElement(const AccessibilityElement& element, qint64 processId);
    // Whether the element has the keyboard focus, or may have it as far as can be told.
    bool mayHaveTheFocus(const AccessibilityElement& element);
    // Whether the focus moved inside the target window since the press: the captured field
    // lost it, or (no field captured) its application reports another element focused than the
    // one it had then. A write now would go into the field the user clicked since.
    bool focusMovedSincePress(const InsertionTarget& target);
    // Fails, the text left on the clipboard, where it did.
    void failIfTheFocusMoved(const QString& text, const InsertionTarget& target);
    [[noreturn]] void failForMovedFocus(const QString& text, const InsertionTarget& target);
    // Puts back the primary selection that giving the focus back took over, when it did.
    void givePrimaryBack(const std::optional<PasteboardSnapshot>& before);
    // Writes the text into the prepared target, or pastes it.
    QCoro::Task<void> deliver(const QString& text, const InsertionTarget& target,
                              const CancellationToken& cancellation);
    // Waits, for at most kHotkeyUpLimit_ms, until no key of the program's own hotkeys is down
    // (the hotkey, Escape or Return that ended the dictation, tapped or held): while one is,
    // its grab has the keyboard, so the paste chord may go to the grab, and the target window
    // is told it lost the focus and then got it back, which its picture would show.
    QCoro::Task<void> waitUntilHotkeyIsUp(const CancellationToken& cancellation);
    // Keeps a key down as long as a person presses one, then lets it up.
    QCoro::Task<void> holdThenRelease(SyntheticKeyStroke& stroke,
                                      const CancellationToken& cancellation);
    // Presses Delete in the window, which takes its selection away.
    QCoro::Task<void> takeSelectionAway(const TargetWindow& window,
                                        const CancellationToken& cancellation);
    // Reads the field back until it shows the text, for at most kSettleLimit_ms.
    QCoro::Task<bool> waitUntilApplied(const FieldSnapshot& field, const QString& text,
                                       const CancellationToken& cancellation);
    QCoro::Task<void> pasteThroughClipboard(const QString& text, const InsertionTarget& target,
                                            const AccessibilityTextWriter::Write& write,
                                            const CancellationToken& cancellation);
    // The window as the paste's verdict looks at it: the watch prepared for it with one picture
    // taken anew, else one begun now; null where it cannot be pictured.
    QCoro::Task<std::shared_ptr<WindowWatch>> watchTargetWindow(const TargetWindow& window);
    // Throws what a failed insertion reports, the text left on the clipboard for the user; what
    // is watched (a field, or the application's late request) is watched on when given.
    // recipient: the application the text was pasted into, which may still ask for it.
    // terminal: it is a terminal, whose user pastes by hand with Shift+Insert or the middle
    // button too, which read the primary selection: the text is left there as well.
    // messageValues: what the message names, where its text is a format.
    [[noreturn]] void failLeavingText(const QString& text, const QString& messageKey,
                                      VoiceInputError::PasteFailure reason,
                                      std::optional<Watched> watched = std::nullopt,
                                      std::optional<qint64> recipient = std::nullopt,
                                      bool terminal = false, const QStringList& messageValues = {});
    // Leaves the text on the pasteboard for the user unless it waits there for a late request
    // already (written again, it would lose its requests' count); true when it is there.
    // What the user had there is added to `alsoLeft` when it is not the watched board.
    bool leaveUnlessWaiting(Pasteboard& pasteboard, const QString& text,
                            const std::optional<Watched>& watched,
                            std::vector<InsertionWatch::AlsoLeft>& alsoLeft,
                            std::optional<qint64> recipient);
    // Puts the contents set aside back unless someone wrote the pasteboard after our own last
    // change; true when it wrote them. A clipboard manager that took the pasteboard over with
    // the text itself wrote nothing newer. A primary selection that held nothing is let go, so
    // that a middle click does not paste the text again. A clipboard set aside beside the
    // primary selection comes back when the text was copied over it.
    bool restoreIfStillOurs(Pasteboard& pasteboard, const SetAside& aside, const QString& text);

    Pasteboard& pasteboard_;
    Pasteboard& primarySelection_;
    Workspace& workspace_;
    AccessibilityBackend& accessibility_;
    KeyEventPoster& keyEvents_;
    const ClipboardKeyChords& keyChords_;
    const Localizer& localizer_;
    Wait wait_;
    AccessibilityTextWriter writer_;
    PasteVerdict verdict_;
    // The watches of earlier failures, ended with the inserter.
    std::vector<std::weak_ptr<InsertionFollowUp>> followUps_;
    // The watch begun for the next paste, when one was.
    std::shared_ptr<WindowWatchPreparation> prepared_;
    // The insertions under way or waiting for their turn.
    int insertions_ = 0;
    // From the write of a paste's text until the paste has ended.
    bool pasting_ = false;
};

} // namespace pemroy
