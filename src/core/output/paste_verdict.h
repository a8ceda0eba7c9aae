#pragma once

#include "core/output/field_snapshot.h"
#include "core/output/timed_poll.h"
#include "platform/interface/accessibility_backend.h"
#include "platform/interface/paste_target_watch.h"
#include "platform/interface/pasteboard.h"
#include "platform/interface/window_watch.h"

#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace pemroy {

// Whether text pasted into an application went in, told from outside it. A field that can be
// read must show the text. A terminal that asked for the text has handed it to the program
// inside, whatever its screen shows (an echo turned off, a scrolled-back view). A window that
// cannot be read counts the paste once the application asked and anything more than a caret's
// blink changed in it: "not shown" needs proof, the window still but for its caret until the
// limit, since a wrong "not shown" costs the user's clipboard and a second paste. Main thread
// only.
class PasteVerdict {
public:
    // How often, and for how long at most, the field or window is looked at after the chord. A
    // window is given longer: what it shows late cannot be told from anything else it draws
    // later (losing the focus to the alert among them), so it is not watched after the verdict.
    static constexpr std::chrono::milliseconds kPoll_ms{20};
    static constexpr std::chrono::milliseconds kLimit_ms{2000};
    // A field read as changed otherwise than by the text counts only once it has stood still
    // this long: an application that tells a field's change in steps (firefox takes the old text
    // out before it puts the new in) is otherwise read between them.
    static constexpr std::chrono::milliseconds kStandsStill_ms{200};
    // How long an application's requests for the text must have stopped before its field is
    // read.
    static constexpr std::chrono::milliseconds kRequestsQuiet_ms{60};
    static constexpr std::chrono::milliseconds kWindowLimit_ms{4000};
    // A field that answers no reading after the chord is read for longer: its application is
    // busy, most likely with the paste.
    static constexpr std::chrono::milliseconds kUnreadableFieldLimit_ms{8000};
    // An application that has not asked for the text by then, and has handled the chord (or
    // cannot tell), did not take the chord as a paste.
    static constexpr std::chrono::milliseconds kAskLimit_ms{500};
    // One that is still busy with what came before the chord (a stalled main loop) is waited
    // for until it has handled the chord, for at most this long.
    static constexpr std::chrono::milliseconds kBusyAskLimit_ms{10000};
    // How long after the last request for the text, with nothing else to go by, the paste is
    // taken as done.
    static constexpr std::chrono::milliseconds kRequestsSettle_ms{300};
    // After a paste that was not seen in a field, how often and for how long the field is still
    // read, for an application that shows the text late.
    static constexpr std::chrono::milliseconds kLatePoll_ms{250};
    static constexpr std::chrono::milliseconds kLateLimit_ms{30000};
    // An application that has still not handled the chord by then (stopped, or its main loop
    // stalled) is watched on for its request while it stays so, for at most this long.
    static constexpr std::chrono::milliseconds kBusyLateLimit_ms{600000};

    // What the paste can be told by.
    struct Observation {
        // The field the chord went to, where it can be read.
        std::optional<FieldSnapshot> field;
        // Else the window that got the chord, where it can be pictured.
        std::shared_ptr<WindowWatch> window;
        // The chord went to a terminal.
        bool terminal = false;
        // The application asks the user before it pastes a line break (its table entry says so).
        bool confirmsLineBreaks = false;
        // The application the chord went to, as the desktop tells of it; null when it cannot.
        std::shared_ptr<PasteTargetWatch> target;
    };

    // Every outcome the paste's caller acts on.
    enum class Outcome {
        // The field or window shows the text, or the terminal asked for it.
        shown,
        // The application asked for the text; there was nothing to look at.
        asked,
        // The application asked for text with a line break and asks the user whether to paste
        // it: neither done nor refused until the user answers there.
        held,
        // The application never asked: it did not take the chord as a paste.
        notAsked,
        // It asked, and its field or window showed nothing of the text until the limit.
        notShown,
    };

    PasteVerdict(AccessibilityBackend& accessibility, PollWait wait);

    // Watches the paste of `text` from `board` until the outcome is known.
    QCoro::Task<Outcome> judge(const Observation& observation, const QString& text,
                               Pasteboard& board, CancellationToken cancellation) const;
    // After `notShown` in a field: goes on reading it for a while; true once it shows the text,
    // false when it never did or `superseded` says that something else may have changed it.
    QCoro::Task<bool> showsLate(FieldSnapshot field, QString text, std::function<bool()> superseded,
                                CancellationToken cancellation) const;
    // Reads the field every `interval` until it shows the text, for at most `limit`; true once
    // it does, false when it never did or `superseded` (when given) says that something else may
    // have changed it.
    QCoro::Task<bool> showsWithin(const FieldSnapshot& field, const QString& text,
                                  std::chrono::milliseconds interval,
                                  std::chrono::milliseconds limit,
                                  const std::function<bool()>& superseded,
                                  const CancellationToken& cancellation) const;
    // Reads the field until it shows the text or has stood still (kStandsStill_ms), for at
    // most kLimit_ms, and judges what it shows then.
    QCoro::Task<FieldSnapshot::Verdict>
    settledJudgement(const FieldSnapshot& field, const QString& text,
                     const CancellationToken& cancellation) const;

    // Whether a change of a window is no more than a caret's blink: nothing, or one solid bar
    // or block of a caret's size (a terminal's cell, an underline) that stayed where it was.
    static bool onlyACaretBlinked(const WindowChange& change);
    static QString outcomeLabel(Outcome outcome);

    // What the watch after `notAsked` or `held` came to.
    enum class LateAnswer {
        // No request came by the limit, or `superseded` says that something else took the
        // pasteboard since.
        none,
        // The application asked for the text, as many times as it did settled.
        asked,
        // The question it asked the user is gone without a request: the user answered it there.
        questionAnswered,
    };

    // After `notAsked` or `held`: goes on watching for the application's request for the text,
    // which a busy application makes late, and for the end of a question it asked the user
    // (`target` shows no new window any more).
    QCoro::Task<LateAnswer> asksLate(Pasteboard& board, QString text,
                                     std::shared_ptr<PasteTargetWatch> target,
                                     std::function<bool()> superseded,
                                     CancellationToken cancellation) const;

private:
    // Waits for the application's first request for the text; whether one came before it gave
    // up asking (kAskLimit_ms, or kBusyAskLimit_ms while the application is busy).
    QCoro::Task<bool> waitForRequest(Pasteboard& board, const PasteTargetWatch* target,
                                     const CancellationToken& cancellation) const;
    // Whether the application, having asked, holds text with a line break for the user's say.
    QCoro::Task<bool> heldForConfirmation(const Observation& observation, const QString& text,
                                          const CancellationToken& cancellation) const;
    QCoro::Task<Outcome> judgeRequest(bool terminal, Pasteboard& board,
                                      const PasteTargetWatch* target,
                                      const CancellationToken& cancellation) const;
    QCoro::Task<void> requestsSettled(Pasteboard& board,
                                      const CancellationToken& cancellation) const;
    QCoro::Task<Outcome> judgeField(const FieldSnapshot& field, const QString& text,
                                    Pasteboard& board, const PasteTargetWatch* target,
                                    const CancellationToken& cancellation) const;
    QCoro::Task<Outcome> judgeWindow(WindowWatch& window, Pasteboard& board,
                                     const PasteTargetWatch* target,
                                     const CancellationToken& cancellation) const;

    // Whether the application has taken in the text it asked for: it answered the question
    // sent once it asked, or it cannot be asked.
    static bool doneWithTheText(const PasteTargetWatch* target);

    AccessibilityBackend& accessibility_;
    PollWait wait_;
};

} // namespace pemroy
