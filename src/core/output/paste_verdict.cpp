#include "core/output/paste_verdict.h"

#include "platform/support/logger.h"

#include <QElapsedTimer>

#include <algorithm>

namespace pemroy {
namespace {

// A caret at its largest: a block cursor one character cell of a large terminal font, a bar as
// tall as a line of a large font, an underline a few pixels high.
constexpr int kCaretMaxWidth = 32;
constexpr int kCaretMaxHeight = 64;
constexpr int kUnderlineMaxHeight = 4;
// How often a watched window is pictured afresh as its focus changes (lost and got back, or to
// another window and back); past that, it proves nothing.
constexpr int kMaximumRestarts = 4;

const Logger& logger() {
    static const Logger log(QStringLiteral("ClipboardPasteInserter"));
    return log;
}

// Only a line break makes a terminal ask the user; a tab is pasted as it is.
bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
}

// Whether the application has taken in the text it asked for: it answered the question sent
// once it asked, or it cannot be asked.
bool doneWithTheText(PasteTargetWatch* target) {
    return !target || target->answered().value_or(true);
}

// When an application that has not asked for the text is taken not to have taken the chord as
// a paste: past the ask limit once it has handled the chord, a moment after it said so (its
// request, made before its answer, comes over another connection), or where that cannot be
// told; past the busy limit in any case.
class AskDeadline {
public:
    explicit AskDeadline(PasteTargetWatch* target) : target_(target) {}

    bool passed(std::chrono::milliseconds paused) {
        if (paused >= PasteVerdict::kBusyAskLimit_ms) {
            return true;
        }
        if (!handledAt_) {
            const std::optional<bool> answered = target_ ? target_->answered() : std::nullopt;
            if (answered != false) {
                handledAt_ = paused;
            } else if (paused >= PasteVerdict::kAskLimit_ms && !busyLogged_) {
                busyLogged_ = true;
                logger().notice(QStringLiteral("Paste target busy: waiting until it has handled "
                                               "the chord pausedMs=%{public}ld"),
                                qint64(paused.count()));
            }
        }
        return handledAt_ &&
               paused >= std::max(PasteVerdict::kAskLimit_ms, *handledAt_ + kAnswerGrace);
    }

private:
    static constexpr std::chrono::milliseconds kAnswerGrace{2 * PasteVerdict::kPoll_ms};

    PasteTargetWatch* target_;
    std::optional<std::chrono::milliseconds> handledAt_;
    bool busyLogged_ = false;
};

// Whether a field's reading has stayed the same for kStandsStill_ms of pauses.
class StillReading {
public:
    bool standsStill(const std::optional<QString>& reading, std::chrono::milliseconds paused) {
        if (!since_ || reading != last_) {
            last_ = reading;
            since_ = paused;
        }
        return paused - *since_ >= PasteVerdict::kStandsStill_ms;
    }

private:
    std::optional<QString> last_;
    std::optional<std::chrono::milliseconds> since_;
};

// What the looks at a window have shown so far: each look is taken in and tells whether it
// settles what the window shows.
class WindowSighting {
public:
    // Pictures the window afresh after its focus changed; false when it cannot be seen.
    using Restart = std::function<QCoro::Task<bool>()>;

    // Takes in one look, made while the application was `done` with the text or not; true once
    // the sight is settled (drawn, or lost).
    QCoro::Task<bool> takeIn(const WindowLook& look, bool done, const Restart& restart) {
        if (!look.change || look.change->resized) {
            lost_ = true;
            logger().notice(QStringLiteral("Paste window %{public}s while watched"),
                            look.change ? QStringLiteral("moved off the screen or resized")
                                        : QStringLiteral("could not be seen"));
            co_return true;
        }
        // What a window draws as its focus changes proves nothing: it is pictured afresh as it
        // stands with the focus it has now, and compared with that while it keeps it.
        if (look.focusChanged) {
            if (restarts_ == kMaximumRestarts) {
                focusKeptChanging_ = true;
                co_return true;
            }
            ++restarts_;
            lost_ = !(co_await restart());
            logger().notice(QStringLiteral("Paste window lost or got back the focus while "
                                           "watched; pictured as it stands with it now"));
            co_return lost_;
        }
        change_ = *look.change;
        if (!PasteVerdict::onlyACaretBlinked(*look.change)) {
            drawn_ = true;
            co_return true;
        }
        // Only the picture from before the chord can show that nothing was drawn: one taken
        // since may show the text already. Nor can a window that other windows stand over: the
        // text may be drawn under them.
        hidden_ = hidden_ || look.change->hidden;
        stillOnceDone_ = stillOnceDone_ || (done && look.againstFirst && !look.change->hidden);
        co_return false;
    }

    PasteVerdict::Sight sight() const {
        using Sight = PasteVerdict::Sight;
        if (drawn_) {
            return Sight::drawn;
        }
        if (lost_) {
            return Sight::lost;
        }
        return stillOnceDone_ && !focusKeptChanging_ ? Sight::still : Sight::unproven;
    }

    QString label() const {
        return QStringLiteral(
                   "change=%1 restarts=%2 focusKeptChanging=%3 stillOnceDone=%4 hidden=%5")
            .arg(change_ ? change_->label() : QStringLiteral("<none>"))
            .arg(restarts_)
            .arg(focusKeptChanging_)
            .arg(stillOnceDone_)
            .arg(hidden_);
    }

private:
    std::optional<WindowChange> change_;
    bool drawn_ = false;
    bool lost_ = false;
    bool focusKeptChanging_ = false;
    int restarts_ = 0;
    // Other windows stood over part of it in a look.
    bool hidden_ = false;
    // Seen still against the first picture once the application was done with the text: what
    // it would have drawn of it was there to see.
    bool stillOnceDone_ = false;
};

} // namespace

PasteVerdict::PasteVerdict(AccessibilityBackend& accessibility, PollWait wait)
    : accessibility_(accessibility), wait_(std::move(wait)) {}

PasteVerdict::Outcome PasteVerdict::decide(const Evidence& evidence) {
    if (!evidence.asked) {
        return Outcome::notAsked;
    }
    if (evidence.field) {
        switch (*evidence.field) {
        case FieldSnapshot::Verdict::shows:
            return Outcome::shown;
        case FieldSnapshot::Verdict::unchanged:
        case FieldSnapshot::Verdict::changedOtherwise:
            return Outcome::notShown;
        case FieldSnapshot::Verdict::unreadable:
            return Outcome::unseen;
        }
    }
    // A window seen still while the question was asked was not pasted into either way.
    if (evidence.question && evidence.sight != Sight::still) {
        return Outcome::held;
    }
    if (evidence.terminal) {
        return Outcome::asked;
    }
    switch (evidence.sight) {
    case Sight::none:
        return Outcome::asked;
    case Sight::drawn:
        return Outcome::shown;
    case Sight::still:
        return Outcome::notShown;
    case Sight::lost:
    case Sight::unproven:
        return Outcome::unseen;
    }
    return Outcome::unseen;
}

QCoro::Task<PasteVerdict::Outcome> PasteVerdict::judge(const Observation& observation,
                                                       const QString& text, Pasteboard& board,
                                                       CancellationToken cancellation) const {
    QElapsedTimer elapsed;
    elapsed.start();
    PasteTargetWatch* const target = observation.target.get();
    Evidence evidence;
    evidence.terminal = observation.terminal;
    evidence.asked = co_await waitForRequest(board, target, cancellation);
    if (evidence.asked) {
        if (observation.field) {
            evidence.field = co_await readField(*observation.field, text, board, cancellation);
        } else if (observation.window && !observation.terminal) {
            evidence.sight = co_await watchWindow(*observation.window, target, cancellation);
        } else {
            co_await requestsSettled(board, cancellation);
        }
        evidence.question =
            !observation.field && co_await asksTheUser(observation, text, board, cancellation);
    }
    const Outcome outcome = decide(evidence);
    logger().notice(QStringLiteral("Paste verdict=%{public}s asked=%{bool,public}d "
                                   "field=%{public}s question=%{bool,public}d "
                                   "terminal=%{bool,public}d window=%{public}s "
                                   "elapsedMs=%{public}ld"),
                    outcomeLabel(outcome), evidence.asked,
                    evidence.field ? verdictLabel(*evidence.field) : QStringLiteral("<none>"),
                    evidence.question, evidence.terminal, sightLabel(evidence.sight),
                    elapsed.elapsed());
    co_return outcome;
}

QCoro::Task<bool> PasteVerdict::waitForRequest(Pasteboard& board, PasteTargetWatch* target,
                                               const CancellationToken& cancellation) const {
    AskDeadline deadline(target);
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> asked =
        [&board, &deadline](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        const std::optional<qint64> requests = board.contentRequests();
        co_return (requests && *requests > 0) || deadline.passed(paused);
    };
    co_await pollUntil(wait_, kPoll_ms, kBusyAskLimit_ms, asked, cancellation);
    co_return board.contentRequests() != 0;
}

QCoro::Task<bool> PasteVerdict::asksTheUser(const Observation& observation, const QString& text,
                                            Pasteboard& board,
                                            const CancellationToken& cancellation) const {
    // Only the application's own requests tell that it holds the text: a count that cannot be
    // told (the clipboard taken over since) says nothing of a question to the user.
    const std::optional<qint64> requests = board.contentRequests();
    if (!hasLineBreak(text) || !requests || *requests == 0) {
        co_return false;
    }
    if (observation.confirmsLineBreaks) {
        co_return true;
    }
    if (!observation.target) {
        co_return false;
    }
    // A question to the user is a window of the application's own, shown just after it asked
    // for the text (xfce4-terminal's "Potentially Unsafe Paste").
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> shown =
        [&observation](std::chrono::milliseconds) -> QCoro::Task<bool> {
        co_return observation.target->showsANewWindow();
    };
    const bool asks = observation.target->showsANewWindow() ||
                      co_await pollUntil(wait_, kPoll_ms, kRequestsSettle_ms, shown, cancellation);
    if (asks) {
        logger().notice(QStringLiteral("Paste target shows a new window after asking for text "
                                       "with a line break: a question to the user"));
    }
    co_return asks;
}

QCoro::Task<void> PasteVerdict::requestsSettled(Pasteboard& board,
                                                const CancellationToken& cancellation) const {
    // One paste can ask more than once, the last request the one that takes the text in
    // (xfce4-terminal reads the text to check it before its terminal pastes it): the text stays
    // until no request came for a while.
    std::optional<qint64> seen = board.contentRequests();
    if (!seen) {
        co_return; // the clipboard is another's already: nothing more comes of this paste
    }
    std::chrono::milliseconds lastRequestAt{0};
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> settled =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        if (const std::optional<qint64> now = board.contentRequests(); now != seen) {
            seen = now;
            lastRequestAt = paused;
        }
        co_return paused - lastRequestAt >= kRequestsSettle_ms;
    };
    co_await pollUntil(wait_, kPoll_ms, kLimit_ms, settled, cancellation);
}

QCoro::Task<PasteVerdict::LateAnswer>
PasteVerdict::asksLate(Pasteboard& board, QString text, std::shared_ptr<PasteTargetWatch> target,
                       std::function<bool()> superseded, CancellationToken cancellation) const {
    // The requests so far, and the change of the pasteboard they count from: the text may be
    // written again meanwhile (left for the user in a form of its own), which counts anew.
    std::optional<qint64> seen = board.contentRequests();
    qint64 change = board.changeCount();
    // Another program holds a copy of the text (the application asking its question, as
    // xfce4-terminal does): the user's answer cannot be told by requests then.
    bool copiedByAnother = false;
    const auto takeInOwner = [&] {
        seen = board.contentRequests();
        if (seen) {
            copiedByAnother = false;
            return true;
        }
        const std::optional<QString> now = board.string();
        copiedByAnother = now && now->simplified() == text.simplified();
        logger().notice(copiedByAnother ? QStringLiteral("Paste watch: another program holds the "
                                                         "pasteboard with a copy of the text")
                                        : QStringLiteral("Paste watch ended: another program "
                                                         "took the pasteboard"));
        return copiedByAnother;
    };
    const bool questionShown = target && target->showsANewWindow();
    bool watching = takeInOwner() && (!copiedByAnother || questionShown);
    std::optional<std::chrono::milliseconds> questionEndedAt;
    bool asked = false;
    bool answered = false;
    // Since when the application has been awake (has handled what it was sent) without a break.
    std::optional<std::chrono::milliseconds> awakeSince;
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        if (superseded && superseded()) {
            logger().notice(QStringLiteral("Paste watch ended: another insertion took the "
                                           "pasteboard"));
            co_return true;
        }
        if (board.changeCount() != change) {
            change = board.changeCount();
            watching = takeInOwner() && (!copiedByAnother || questionShown);
            co_return !watching;
        }
        const std::optional<qint64> requests = board.contentRequests();
        if (requests && *requests > seen.value_or(0)) {
            asked = true;
            co_return true;
        }
        if (questionShown && !questionEndedAt && !target->showsANewWindow()) {
            questionEndedAt = paused;
        }
        answered = questionEndedAt && paused - *questionEndedAt >= kRequestsSettle_ms;
        if (answered) {
            logger().notice(copiedByAnother
                                ? QStringLiteral("Paste watch ended: the question was answered; "
                                                 "the application keeps the text on the "
                                                 "clipboard as its own, which is left as it is")
                                : QStringLiteral("Paste watch ended: the question was answered "
                                                 "without a request for the text"));
        }
        if (answered) {
            co_return true;
        }
        // A busy or stopped application is followed until it has been awake long enough to
        // ask, and a question until it is answered.
        const bool busy = target && target->answered() == false;
        if (busy) {
            awakeSince.reset();
        } else if (!awakeSince) {
            awakeSince = paused;
        }
        co_return paused >= kLateLimit_ms && !questionShown && awakeSince &&
            paused - *awakeSince >= kAwakeToAsk_ms;
    };
    if (watching) {
        co_await pollUntil(wait_, kPoll_ms, kBusyLateLimit_ms, decided, cancellation);
    }
    if (asked) {
        co_await requestsSettled(board, cancellation);
        // Another insertion that took the pasteboard while they settled counts the requests
        // since as its own, and gives back what it set aside: nothing is left to this watch.
        if (superseded && superseded()) {
            logger().notice(QStringLiteral("Paste watch ended: another insertion took the "
                                           "pasteboard while the requests settled"));
            co_return LateAnswer::none;
        }
        co_return LateAnswer::asked;
    }
    co_return answered ? LateAnswer::questionAnswered : LateAnswer::none;
}

QCoro::Task<FieldSnapshot::Verdict>
PasteVerdict::readField(const FieldSnapshot& field, const QString& text, Pasteboard& board,
                        const CancellationToken& cancellation) const {
    FieldSnapshot::Verdict verdict = FieldSnapshot::Verdict::unreadable;
    StillReading still;
    std::optional<qint64> requestsSeen = board.contentRequests();
    auto requestsSince = std::chrono::milliseconds(0);
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        // A reading holds this program until the application answers it, and an application
        // that waits for the text meanwhile (firefox gives the clipboard half a second) pastes
        // nothing: the field is read once its requests have stopped for a moment.
        const std::optional<qint64> requests = board.contentRequests();
        if (requests != requestsSeen) {
            requestsSeen = requests;
            requestsSince = paused;
        }
        if (requests && paused - requestsSince < kRequestsQuiet_ms) {
            co_return false;
        }
        const std::optional<QString> reading = accessibility_.value(*field.element);
        verdict = field.judge(reading, text);
        if (verdict == FieldSnapshot::Verdict::shows) {
            co_return true;
        }
        // One that is busy taking the text in (firefox, a while after the chord) answers no
        // reading: it is read until it answers, for a while longer.
        const bool standsStill = still.standsStill(reading, paused);
        co_return (paused >= kLimit_ms && verdict != FieldSnapshot::Verdict::unreadable &&
                   standsStill) ||
            paused >= kUnreadableFieldLimit_ms;
    };
    co_await pollUntil(wait_, kPoll_ms, kUnreadableFieldLimit_ms, decided, cancellation);
    co_return verdict;
}

QCoro::Task<PasteVerdict::Sight>
PasteVerdict::watchWindow(WindowWatch& window, PasteTargetWatch* target,
                          const CancellationToken& cancellation) const {
    // Asked again now that it asked: its answer says that the application has taken the text
    // in. What the window drew before the request (a key press shown) proves nothing: it is
    // looked at from now on, at once and then for the limit.
    if (target) {
        target->ask();
    }
    WindowSighting sighting;
    const WindowSighting::Restart restart = [&window]() { return window.restart(); };
    const auto lookAt = [&]() -> QCoro::Task<bool> {
        const bool done = doneWithTheText(target);
        const WindowLook look = co_await window.look();
        cancellation.throwIfCancelled();
        co_return co_await sighting.takeIn(look, done, restart);
    };
    if (!(co_await lookAt())) {
        const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> settled =
            [&lookAt](std::chrono::milliseconds) { return lookAt(); };
        co_await pollUntil(wait_, kPoll_ms, kWindowLimit_ms - kPoll_ms, settled, cancellation);
    }
    logger().notice(QStringLiteral("Paste window sight=%{public}s %{public}s"),
                    sightLabel(sighting.sight()), sighting.label());
    co_return sighting.sight();
}

QCoro::Task<bool> PasteVerdict::drawnLate(std::shared_ptr<WindowWatch> window,
                                          std::shared_ptr<PasteTargetWatch> target,
                                          std::function<bool()> superseded,
                                          CancellationToken cancellation) const {
    // Once it can be compared with a picture of it with the same focus again, the window shows
    // the text or not; a look against a picture taken after the text was asked for can only
    // show it. Nothing else it draws from then on (the user typing in it) is looked at.
    bool drawn = false;
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds) -> QCoro::Task<bool> {
        if (superseded && superseded()) {
            co_return true;
        }
        const bool done = doneWithTheText(target.get());
        const WindowLook look = co_await window->look();
        cancellation.throwIfCancelled();
        if (!look.change || look.change->resized) {
            co_return false;
        }
        if (look.focusChanged) {
            co_await window->restart();
            co_return false;
        }
        drawn = !onlyACaretBlinked(*look.change);
        co_return drawn || (done && look.againstFirst && !look.change->hidden);
    };
    co_await pollUntil(wait_, kLatePoll_ms, kLateLimit_ms, decided, cancellation);
    co_return drawn;
}

QCoro::Task<bool> PasteVerdict::showsLate(FieldSnapshot field, QString text,
                                          std::function<bool()> superseded,
                                          CancellationToken cancellation) const {
    co_return co_await showsWithin(field, text, kLatePoll_ms, kLateLimit_ms, superseded,
                                   cancellation);
}

QCoro::Task<bool> PasteVerdict::showsWithin(const FieldSnapshot& field, const QString& text,
                                            std::chrono::milliseconds interval,
                                            std::chrono::milliseconds limit,
                                            const std::function<bool()>& superseded,
                                            const CancellationToken& cancellation) const {
    bool shows = false;
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds) -> QCoro::Task<bool> {
        if (superseded && superseded()) {
            co_return true;
        }
        shows = field.judge(accessibility_.value(*field.element), text) ==
                FieldSnapshot::Verdict::shows;
        co_return shows;
    };
    co_await pollUntil(wait_, interval, limit, decided, cancellation);
    co_return shows;
}

QCoro::Task<FieldSnapshot::Verdict>
PasteVerdict::settledJudgement(const FieldSnapshot& field, const QString& text,
                               const CancellationToken& cancellation) const {
    FieldSnapshot::Verdict verdict = field.judge(accessibility_.value(*field.element), text);
    if (verdict == FieldSnapshot::Verdict::shows) {
        co_return verdict;
    }
    StillReading still;
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        const std::optional<QString> reading = accessibility_.value(*field.element);
        verdict = field.judge(reading, text);
        co_return verdict == FieldSnapshot::Verdict::shows || still.standsStill(reading, paused);
    };
    co_await pollUntil(wait_, kPoll_ms, kLimit_ms, decided, cancellation);
    co_return verdict;
}

bool PasteVerdict::onlyACaretBlinked(const WindowChange& change) {
    if (change.resized) {
        return false;
    }
    if (change.changedPixels == 0) {
        return true;
    }
    const QRect& box = change.bounds;
    // A caret is one filled rectangle; even one pasted character is strokes with background
    // between them, and the caret it moved.
    const bool solid = change.changedPixels * 10 >= qint64(box.width()) * box.height() * 9;
    const bool caretSized = box.width() <= kCaretMaxWidth && box.height() <= kCaretMaxHeight &&
                            (box.width() <= box.height() || box.height() <= kUnderlineMaxHeight);
    // A caret that blinks stays where it is: it is there, all one colour, in one of the two
    // pictures. A block cursor that a typed glyph moved on changes two cells, its old one and
    // its new one, neither of which is all one colour in either picture, though together they
    // are about as solid and as large as one cell of a bigger font.
    const bool inPlace = change.oneColourBefore || change.oneColourAfter;
    return solid && caretSized && inPlace;
}

QString PasteVerdict::sightLabel(Sight sight) {
    switch (sight) {
    case Sight::none:
        return QStringLiteral("none");
    case Sight::drawn:
        return QStringLiteral("drawn");
    case Sight::still:
        return QStringLiteral("still");
    case Sight::lost:
        return QStringLiteral("lost");
    case Sight::unproven:
        return QStringLiteral("unproven");
    }
    return {};
}

QString PasteVerdict::outcomeLabel(Outcome outcome) {
    switch (outcome) {
    case Outcome::shown:
        return QStringLiteral("shown");
    case Outcome::asked:
        return QStringLiteral("asked");
    case Outcome::held:
        return QStringLiteral("held");
    case Outcome::notAsked:
        return QStringLiteral("notAsked");
    case Outcome::notShown:
        return QStringLiteral("notShown");
    case Outcome::unseen:
        return QStringLiteral("unseen");
    }
    return {};
}

} // namespace pemroy
