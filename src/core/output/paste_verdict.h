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

// Whether text pasted into an application went in, told from outside it. The paste is watched
// until the evidence is in; decide() then makes the outcome of it, in this order:
//
//  1. The application's request for the text. None by the ask limit, once the application has
//     handled the chord (a busy or stopped one is waited for), is "not asked": it did not take
//     the chord as a paste.
//  2. A field that can be read: the text in it is "shown"; the field read without it once the
//     requests stopped and it stood still is "not shown"; a field that answered no reading
//     proves nothing: "unseen".
//  3. A request for text with a line break answered by a new window of the application: a
//     question to the user, "held" until it is answered.
//  4. A terminal: its request is the paste, whatever its screen shows: "asked".
//  5. The window that got the chord, pictured before it and looked at once the text was asked
//     for, always against a picture of it with the focus it has then (the first while its focus
//     is as it was, else one taken since; what it draws while its focus changes, a grab of the
//     keyboard's among it, is never looked at): more than a caret's blink is "shown". "Not
//     shown" needs proof: the window seen still against its first picture once the application
//     was done with the text, and still in every look until the limit. A window that could not
//     be seen (closed, minimised, on another workspace), moved off the screen or resized, or
//     never seen still with the application done before its focus changed, proves nothing
//     either way: "unseen".
//  6. No picture of the window at all: the request is all there is, "asked".
//
// A wrong "not shown" costs the user's clipboard and a second paste; a wrong "shown" loses the
// dictation; "unseen" leaves the text on the clipboard and tells the user so. Main thread only.
class PasteVerdict {
public:
    // How often, and for how long at most, a field is looked at after the chord. A window is
    // watched for kWindowLimit_ms after the request.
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
    // After a paste that was not seen, how often and for how long the field or window is still
    // looked at, for an application that shows the text late.
    static constexpr std::chrono::milliseconds kLatePoll_ms{250};
    static constexpr std::chrono::milliseconds kLateLimit_ms{30000};
    // An application that has still not handled the chord by then (stopped, or its main loop
    // stalled), or that asks the user a question, is watched on while it stays so, for at most
    // this long; once it is awake again it is given kAwakeToAsk_ms to ask (a toolkit asks for
    // the clipboard a while after it handled the key).
    static constexpr std::chrono::milliseconds kBusyLateLimit_ms{600000};
    static constexpr std::chrono::milliseconds kAwakeToAsk_ms{2000};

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

    // What the window's pictures showed after the request for the text.
    enum class Sight {
        // No picture of it could be taken at all.
        none,
        // More than a caret's blink, against a picture of it with the same focus.
        drawn,
        // Still against its first picture once the application was done with the text, and
        // still in every look until the limit.
        still,
        // It could not be seen any more (closed, minimised, on another workspace), or it moved
        // off the screen or changed its size.
        lost,
        // Seen, but never still against its first picture with the application done with the
        // text: its focus changed before, or kept changing, or the application stayed busy; or
        // still only where other windows did not stand over it.
        unproven,
    };

    // Everything the outcome is made of.
    struct Evidence {
        // The application asked for the text, or may have: the clipboard is another's now, and
        // its requests cannot be told.
        bool asked = false;
        // A readable field's last reading, where the chord went to one.
        std::optional<FieldSnapshot::Verdict> field;
        // The application showed a window of its own after it asked for text with a line break.
        bool question = false;
        bool terminal = false;
        Sight sight = Sight::none;
    };

    // Every outcome the paste's caller acts on.
    enum class Outcome {
        // The field or window shows the text.
        shown,
        // The application asked for the text, and that is the paste: a terminal, or a window
        // that could not be pictured at all.
        asked,
        // The application asked for text with a line break and asks the user whether to paste
        // it: neither done nor refused until the user answers there.
        held,
        // The application never asked: it did not take the chord as a paste.
        notAsked,
        // It asked, and its field or window showed nothing of the text until the limit.
        notShown,
        // It asked, and whether the text went in cannot be seen: the field answered no reading,
        // or the window was lost from sight or not seen still with the text taken in.
        unseen,
    };

    // The outcome the evidence makes, as the class comment lays it out.
    static Outcome decide(const Evidence& evidence);

    PasteVerdict(AccessibilityBackend& accessibility, PollWait wait);

    // Watches the paste of `text` from `board` until the evidence is in, and decides.
    QCoro::Task<Outcome> judge(const Observation& observation, const QString& text,
                               Pasteboard& board, CancellationToken cancellation) const;
    // After `notShown` or `unseen` in a field: goes on reading it for a while; true once it
    // shows the text, false when it never did or `superseded` says that something else may have
    // changed it.
    QCoro::Task<bool> showsLate(FieldSnapshot field, QString text, std::function<bool()> superseded,
                                CancellationToken cancellation) const;
    // After `unseen` in a window: goes on looking at it for a while, as the verdict did, until
    // it can be compared again: true when it shows more than a caret's blink against a picture
    // of it with the focus it has then, false when it is still against the one from before the
    // chord (`target` done with the text), never was comparable again, or `superseded` says
    // that something else may have changed it.
    QCoro::Task<bool> drawnLate(std::shared_ptr<WindowWatch> window,
                                std::shared_ptr<PasteTargetWatch> target,
                                std::function<bool()> superseded,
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
    static QString sightLabel(Sight sight);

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
    // which a busy application makes late (followed while it is busy, and for kAwakeToAsk_ms
    // once it is not), and for the end of a question it asked the user (`target` shows no new
    // window any more; followed while it is open).
    QCoro::Task<LateAnswer> asksLate(Pasteboard& board, QString text,
                                     std::shared_ptr<PasteTargetWatch> target,
                                     std::function<bool()> superseded,
                                     CancellationToken cancellation) const;

private:
    // Waits for the application's first request for the text; whether one came (or may have)
    // before it gave up asking (kAskLimit_ms once the application has handled the chord, or
    // kBusyAskLimit_ms while it has not).
    QCoro::Task<bool> waitForRequest(Pasteboard& board, PasteTargetWatch* target,
                                     const CancellationToken& cancellation) const;
    // Waits until no request for the text came for a while.
    QCoro::Task<void> requestsSettled(Pasteboard& board,
                                      const CancellationToken& cancellation) const;
    // Whether the application, having asked, holds text with a line break for the user's say.
    QCoro::Task<bool> asksTheUser(const Observation& observation, const QString& text,
                                  Pasteboard& board, const CancellationToken& cancellation) const;
    // The field's reading once the text was asked for, the requests stopped and the field
    // showed the text or stood still; unreadable where it never answered.
    QCoro::Task<FieldSnapshot::Verdict> readField(const FieldSnapshot& field, const QString& text,
                                                  Pasteboard& board,
                                                  const CancellationToken& cancellation) const;
    // What the window showed from the request for the text on, until it showed the text, was
    // lost from sight, or the limit passed.
    QCoro::Task<Sight> watchWindow(WindowWatch& window, PasteTargetWatch* target,
                                   const CancellationToken& cancellation) const;

    AccessibilityBackend& accessibility_;
    PollWait wait_;
};

} // namespace pemroy
