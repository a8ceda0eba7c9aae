#pragma once

#include "core/output/pasteboard_snapshot.h"
#include "platform/interface/clipboard_key_chords.h"
#include "platform/interface/key_event_poster.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/workspace.h"
#include "platform/support/async/cancellation_token.h"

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
    };

    explicit SelectionCaptureError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override;

private:
    Kind kind_;
};

// Takes the text selected in the application in front by a synthetic copy (Control+C, or
// Control+Shift+C in a terminal, where Control+C would stop the running program) and gives the
// user's clipboard back afterwards, every type of it, unless something newer was copied
// meanwhile. Holds the pasteboard's exclusive use for the whole capture, so no insertion's
// temporary contents get in between. Main thread only.
class SelectionCapture {
public:
    using Wait = std::function<QCoro::Task<void>(std::chrono::milliseconds, CancellationToken)>;

    static constexpr std::chrono::milliseconds kTimeout_ms{300};
    static constexpr std::chrono::milliseconds kPollInterval_ms{10};

    struct Result {
        // Never empty; not trimmed.
        QString text;
        // What the clipboard held before the capture (and holds again now).
        PasteboardSnapshot previousClipboard;
    };

    // wait: how the polls pause; tests replace it.
    SelectionCapture(Pasteboard& pasteboard, KeyEventPoster& keyEvents, Workspace& workspace,
                     const ClipboardKeyChords& keyChords,
                     std::chrono::milliseconds timeout = kTimeout_ms, Wait wait = {});

    // Throws SelectionCaptureError, or CancellationError when cancelled while it waits; the
    // clipboard is given back on every exit.
    QCoro::Task<Result> capture(CancellationToken cancellation = {});

private:
    bool postCopy();

    Pasteboard& pasteboard_;
    KeyEventPoster& keyEvents_;
    Workspace& workspace_;
    const ClipboardKeyChords& keyChords_;
    const std::chrono::milliseconds timeout_;
    Wait wait_;
};

} // namespace pemroy
