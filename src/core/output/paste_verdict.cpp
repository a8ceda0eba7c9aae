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
// How often a watched window is pictured afresh as its focus changes: lost and got back (a second
// press of the hotkey), or to another window and back; past that what was seen decides.
constexpr int kMaximumRestarts = 4;

const Logger& logger() {
    static const Logger log(QStringLiteral("ClipboardPasteInserter"));
    return log;
}

} // namespace

PasteVerdict::PasteVerdict(AccessibilityBackend& accessibility, PollWait wait)
    : accessibility_(accessibility), wait_(std::move(wait)) {}

namespace {

// Only a line break makes a terminal ask the user; a tab is pasted as it is.
bool hasLineBreak(const QString& text) {
    return text.contains(QLatin1Char('\n')) || text.contains(QLatin1Char('\r'));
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

} // namespace

QCoro::Task<PasteVerdict::Outcome> PasteVerdict::judge(const Observation& observation,
                                                       const QString& text, Pasteboard& board,
                                                       CancellationToken cancellation) const {
    PasteTargetWatch* const target = observation.target.get();
    Outcome outcome = Outcome::notAsked;
    if (observation.terminal || (!observation.field && !observation.window)) {
        outcome = co_await judgeRequest(observation.terminal, board, target, cancellation);
    } else if (observation.field) {
        outcome = co_await judgeField(*observation.field, text, board, target, cancellation);
    } else {
        outcome = co_await judgeWindow(*observation.window, board, target, cancellation);
    }
    // Only the application's own requests tell that it holds the text: a count that cannot be
    // told (the clipboard taken over since) says nothing of a question to the user.
    const std::optional<qint64> requests = board.contentRequests();
    if ((outcome == Outcome::shown || outcome == Outcome::asked) && !observation.field &&
        requests && *requests > 0 &&
        co_await heldForConfirmation(observation, text, cancellation)) {
        co_return Outcome::held;
    }
    co_return outcome;
}

QCoro::Task<bool> PasteVerdict::heldForConfirmation(const Observation& observation,
                                                    const QString& text,
                                                    const CancellationToken& cancellation) const {
    if (!hasLineBreak(text)) {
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

QCoro::Task<PasteVerdict::Outcome>
PasteVerdict::judgeRequest(bool terminal, Pasteboard& board, const PasteTargetWatch* target,
                           const CancellationToken& cancellation) const {
    // Nothing to look at: the request for the text is all there is to go by. A terminal that
    // asked has handed the text to its program, whatever its screen shows.
    AskDeadline deadline(const_cast<PasteTargetWatch*>(target));
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> asked =
        [&board, &deadline](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        const std::optional<qint64> requests = board.contentRequests();
        co_return (requests && *requests > 0) || deadline.passed(paused);
    };
    co_await pollUntil(wait_, kPoll_ms, kBusyAskLimit_ms, asked, cancellation);
    if (board.contentRequests() == 0) {
        co_return Outcome::notAsked;
    }
    co_await requestsSettled(board, cancellation);
    co_return terminal ? Outcome::shown : Outcome::asked;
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
        const bool busy = target && target->answered() == false;
        co_return paused >= kLateLimit_ms && !busy;
    };
    if (watching) {
        co_await pollUntil(wait_, kPoll_ms, kBusyLateLimit_ms, decided, cancellation);
    }
    if (asked) {
        co_await requestsSettled(board, cancellation);
        co_return LateAnswer::asked;
    }
    co_return answered ? LateAnswer::questionAnswered : LateAnswer::none;
}

QCoro::Task<PasteVerdict::Outcome>
PasteVerdict::judgeField(const FieldSnapshot& field, const QString& text, Pasteboard& board,
                         const PasteTargetWatch* target,
                         const CancellationToken& cancellation) const {
    QElapsedTimer elapsed;
    elapsed.start();
    FieldSnapshot::Verdict verdict = FieldSnapshot::Verdict::unreadable;
    AskDeadline deadline(const_cast<PasteTargetWatch*>(target));
    StillReading still;
    std::optional<qint64> requestsSeen;
    auto requestsSince = std::chrono::milliseconds(0);
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        // An application that has not asked for the text by the ask limit did not take the
        // chord as a paste; until it asks, its field cannot show the text.
        const std::optional<qint64> requests = board.contentRequests();
        if (requests == 0) {
            co_return deadline.passed(paused);
        }
        // A reading holds this program until the application answers it, and an application
        // that waits for the text meanwhile (firefox gives the clipboard half a second) pastes
        // nothing: the field is read once its requests have stopped for a moment.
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
    co_await pollUntil(wait_, kPoll_ms, std::max(kUnreadableFieldLimit_ms, kBusyAskLimit_ms),
                       decided, cancellation);
    logger().notice(QStringLiteral("Paste read back field=%{public}s elapsedMs=%{public}ld"),
                    verdictLabel(verdict), elapsed.elapsed());
    if (verdict == FieldSnapshot::Verdict::shows) {
        co_return Outcome::shown;
    }
    co_return board.contentRequests() == 0 ? Outcome::notAsked : Outcome::notShown;
}

QCoro::Task<PasteVerdict::Outcome>
PasteVerdict::judgeWindow(WindowWatch& window, Pasteboard& board, const PasteTargetWatch* target,
                          const CancellationToken& cancellation) const {
    QElapsedTimer elapsed;
    elapsed.start();
    AskDeadline deadline(const_cast<PasteTargetWatch*>(target));
    // The pauses before the application asked: the window is watched for its limit from then.
    std::optional<std::chrono::milliseconds> askedAt;
    // The last change seen since the window's latest picture.
    std::optional<WindowChange> change;
    bool gone = false;
    // The focus changed more often than the window is pictured afresh.
    bool focusKeptChanging = false;
    // How often the focus changed and the window was pictured afresh.
    int restarts = 0;
    // The window was seen still since its latest picture, once the application had done with
    // the text: what it would have drawn of it was there to see.
    bool stillOnceDone = false;
    auto pausedSoFar = std::chrono::milliseconds(0);
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        pausedSoFar = paused;
        const std::optional<qint64> requests = board.contentRequests();
        if (requests == 0) {
            co_return deadline.passed(paused);
        }
        if (!askedAt) {
            askedAt = paused - kPoll_ms;
            // Asked again: its answer says that the application has taken the text in.
            if (target) {
                const_cast<PasteTargetWatch*>(target)->ask();
            }
        }
        if (focusKeptChanging) {
            co_return true;
        }
        const bool done = doneWithTheText(target);
        // What the window drew before the application asked (a key press shown) proves
        // nothing: it is looked at once the text was asked for.
        const WindowLook now = co_await window.look();
        cancellation.throwIfCancelled();
        // What a window draws as it loses the focus (a second press of the hotkey, a switch to
        // another window) or gets it back proves nothing either way: it is pictured afresh once
        // it has drawn the change, and judged by what it draws after that.
        if (now.focusChanged) {
            if (restarts == kMaximumRestarts) {
                focusKeptChanging = true;
                co_return true;
            }
            ++restarts;
            stillOnceDone = false;
            gone = !(co_await window.restart());
            cancellation.throwIfCancelled();
            change.reset();
            logger().notice(QStringLiteral("Paste window lost or got back the focus while "
                                           "watched; pictured afresh as it stands now"));
            co_return gone;
        }
        gone = !now.change;
        change = now.change;
        stillOnceDone = stillOnceDone || (done && change && onlyACaretBlinked(*change));
        co_return gone || !onlyACaretBlinked(*now.change) || paused - *askedAt >= kWindowLimit_ms;
    };
    co_await pollUntil(wait_, kPoll_ms, kBusyAskLimit_ms + kWindowLimit_ms, decided, cancellation);
    if (gone) {
        // What it shows is not known: the request is all there is, given its time.
        logger().notice(QStringLiteral("Paste window could not be seen again "
                                       "elapsedMs=%{public}ld"),
                        elapsed.elapsed());
        if (pausedSoFar < kAskLimit_ms) {
            co_await wait_(kAskLimit_ms - pausedSoFar, cancellation);
        }
        co_return board.contentRequests() == 0 ? Outcome::notAsked : Outcome::asked;
    }
    const bool drawn = change && !onlyACaretBlinked(*change);
    logger().notice(QStringLiteral("Paste window %{public}s change=%{public}s "
                                   "focusKeptChanging=%{bool,public}d restarts=%{public}d "
                                   "stillOnceDone=%{bool,public}d "
                                   "elapsedMs=%{public}ld"),
                    drawn ? QStringLiteral("changed") : QStringLiteral("did not change"),
                    change ? change->label() : QStringLiteral("<none>"), focusKeptChanging,
                    restarts, stillOnceDone, elapsed.elapsed());
    if (drawn) {
        co_return Outcome::shown;
    }
    if (board.contentRequests() == 0) {
        co_return Outcome::notAsked;
    }
    // Since the focus went, the window was never seen still with the application done with the
    // text (busy with it still): nothing proves that it refused it, and it asked for it.
    if (restarts > 0 && !stillOnceDone) {
        logger().notice(QStringLiteral("Paste window not seen still with the text taken in since "
                                       "it lost the focus: the request decides"));
        co_return Outcome::asked;
    }
    co_return Outcome::notShown;
}

bool PasteVerdict::doneWithTheText(const PasteTargetWatch* target) {
    // One that cannot be asked is taken to be done with it as soon as it asked.
    return !target || const_cast<PasteTargetWatch*>(target)->answered().value_or(true);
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
    }
    return {};
}

} // namespace pemroy
