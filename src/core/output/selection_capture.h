#pragma once

#include "core/output/insertion_target.h"
#include "core/output/pasteboard_snapshot.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/clipboard_key_chords.h"
#include "platform/interface/hotkey_backend.h"
#include "platform/interface/key_event_poster.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/workspace.h"
#include "platform/support/async/cancellation_token.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QString>

#include <chrono>
#include <exception>
#include <functional>

namespace pemroy {

// Why a selection could not be captured. Only logged: the caller opens the composer instead.
class SelectionCaptureError : public std::exception {
public:
    enum class Kind {
        // The copy keystroke could not be posted.
        eventPostingUnavailable,
        // The application copied something, but no text.
        noSelection,
        // Nothing was copied in time.
        timedOut,
        // The focused field is a password field: nothing is copied from it.
        secureField,
        // Whether the focused field is a password field could not be told (its application
        // did not answer): nothing is copied from it either.
        unverifiedField,
        // No key copies in the application in front without risk (an unknown terminal, or no
        // application known at all), so none was pressed.
        noSafeCopyKey,
    };

    // applicationName: the application in front, where the kind is about it and it is known.
    explicit SelectionCaptureError(Kind kind, QString applicationName = {})
        : kind_(kind), applicationName_(std::move(applicationName)) {}
    Kind kind() const { return kind_; }
    // The application that did not answer (unverifiedField); empty when unknown.
    const QString& applicationName() const { return applicationName_; }
    const char* what() const noexcept override;

private:
    Kind kind_;
    QString applicationName_;
};

// Takes the text selected in the target window's application (made at the hotkey's press, in
// front): by a synthetic copy (Control+C, or the
// terminal's own copy chord), or from the primary selection where the application keeps its
// selection there (xterm, and a terminal known only by its accessibility role), pressing
// nothing. The primary selection counts only while the active window owns it: otherwise it is
// what was selected last in another window. A key that could stop the program running in a
// terminal is never pressed, nor anything in a password field, nor where the focused field
// could not be told apart from one. The copy waits a while for the keys of the hotkey that
// asked for it to come up, so the chord is the application's own; a hotkey held on past that
// has its grab let the copy key past it. Gives the user's clipboard back afterwards, every type
// of it, unless something newer was copied meanwhile. Holds the pasteboard's exclusive use for
// the whole capture, so no insertion's temporary contents get in between. Logs how the text was
// taken and its length, never the text. Main thread only.
class SelectionCapture {
public:
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;

    static constexpr std::chrono::milliseconds kTimeout_ms{300};
    static constexpr std::chrono::milliseconds kPollInterval_ms{10};
    // How long the copy waits for the keys held to come up; past it the copy is posted anyway,
    // past the hotkey's grab, with the held modifiers released around it.
    static constexpr std::chrono::milliseconds kKeyReleaseWait_ms{1000};

    struct Result {
        // Never empty; not trimmed.
        QString text;
        // What the clipboard held before the capture (and holds again now).
        PasteboardSnapshot previousClipboard;
        // The selection is on a terminal's screen: output of the program running inside, not
        // an editable field, so nothing is to be typed or pasted in its place.
        bool inTerminal = false;
        // The focused element says its text cannot be changed (a read-only view, a label):
        // nothing can be put in the selection's place.
        bool readOnly = false;
    };

    struct Services {
        Pasteboard& pasteboard;
        Pasteboard& primarySelection;
        KeyEventPoster& keyEvents;
        HotkeyBackend& hotkeys;
        Workspace& workspace;
        AccessibilityBackend& accessibility;
        const ClipboardKeyChords& keyChords;
    };

    // wait: how the polls pause; tests replace it.
    explicit SelectionCapture(Services services, std::chrono::milliseconds timeout = kTimeout_ms,
                              Wait wait = {});

    // Throws SelectionCaptureError, or CancellationError when cancelled while it waits; the
    // clipboard is given back on every exit.
    QCoro::Task<Result> capture(InsertionTarget target, CancellationToken cancellation = {});

private:
    // What the password-field guard makes of the focused element.
    enum class FocusedField { ordinary, password, unknown };

    // What the focused element is, as far as the copy and what follows it care.
    struct Focus {
        FocusedField field = FocusedField::ordinary;
        bool terminalScreen = false;
        bool readOnly = false;
    };

    // The focused element of the target's process; another application's focus, reported from
    // behind, says nothing of the field the keys go to.
    Focus checkFocus(std::optional<qint64> targetProcess);
    QCoro::Task<void> waitForKeysUp(CancellationToken cancellation);
    bool postCopy(const KeyChord& chord);
    QCoro::Task<Result> copyToClipboard(KeyChord chord, CancellationToken cancellation);

    Logger log_{QStringLiteral("SelectionCapture")};
    Services services_;
    const std::chrono::milliseconds timeout_;
    Wait wait_;
};

} // namespace pemroy
