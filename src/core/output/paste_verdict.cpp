#include "core/output/paste_verdict.h"

#include "platform/support/logger.h"

#include <QElapsedTimer>

namespace pemroy {
namespace {

// A caret at its largest: a block cursor one character cell of a large terminal font, a bar as
// tall as a line of a large font, an underline a few pixels high.
constexpr int kCaretMaxWidth = 32;
constexpr int kCaretMaxHeight = 64;
constexpr int kUnderlineMaxHeight = 4;

const Logger& logger() {
    static const Logger log(QStringLiteral("ClipboardPasteInserter"));
    return log;
}

} // namespace

PasteVerdict::PasteVerdict(AccessibilityBackend& accessibility, PollWait wait)
    : accessibility_(accessibility), wait_(std::move(wait)) {}

QCoro::Task<PasteVerdict::Outcome> PasteVerdict::judge(const Observation& observation,
                                                       const QString& text, Pasteboard& board,
                                                       CancellationToken cancellation) const {
    if (observation.terminal || (!observation.field && !observation.window)) {
        co_return co_await judgeRequest(observation.terminal, board, cancellation);
    }
    if (observation.field) {
        co_return co_await judgeField(*observation.field, text, board, cancellation);
    }
    co_return co_await judgeWindow(*observation.window, board, cancellation);
}

QCoro::Task<PasteVerdict::Outcome>
PasteVerdict::judgeRequest(bool terminal, Pasteboard& board,
                           const CancellationToken& cancellation) const {
    // Nothing to look at: the request for the text is all there is to go by. A terminal that
    // asked has handed the text to its program, whatever its screen shows.
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> asked =
        [&board](std::chrono::milliseconds) -> QCoro::Task<bool> {
        const std::optional<qint64> requests = board.contentRequests();
        co_return requests&&* requests > 0;
    };
    co_await pollUntil(wait_, kPoll_ms, kAskLimit_ms, asked, cancellation);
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

QCoro::Task<PasteVerdict::Outcome>
PasteVerdict::judgeField(const FieldSnapshot& field, const QString& text, Pasteboard& board,
                         const CancellationToken& cancellation) const {
    QElapsedTimer elapsed;
    elapsed.start();
    FieldSnapshot::Verdict verdict = FieldSnapshot::Verdict::unreadable;
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        verdict = field.judge(accessibility_.value(*field.element), text);
        // An application that has not asked for the text by the ask limit did not take the
        // chord as a paste. One that is busy taking it in (firefox, a while after the chord)
        // answers no reading: it is read until it answers, for a while longer.
        co_return verdict == FieldSnapshot::Verdict::shows ||
            (paused >= kAskLimit_ms && board.contentRequests() == 0) ||
            (paused >= kLimit_ms && verdict != FieldSnapshot::Verdict::unreadable);
    };
    co_await pollUntil(wait_, kPoll_ms, kUnreadableFieldLimit_ms, decided, cancellation);
    logger().notice(QStringLiteral("Paste read back field=%{public}s elapsedMs=%{public}ld"),
                    verdictLabel(verdict), elapsed.elapsed());
    if (verdict == FieldSnapshot::Verdict::shows) {
        co_return Outcome::shown;
    }
    co_return board.contentRequests() == 0 ? Outcome::notAsked : Outcome::notShown;
}

QCoro::Task<PasteVerdict::Outcome>
PasteVerdict::judgeWindow(WindowWatch& window, Pasteboard& board,
                          const CancellationToken& cancellation) const {
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<WindowChange> change;
    bool gone = false;
    auto pausedSoFar = std::chrono::milliseconds(0);
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> decided =
        [&](std::chrono::milliseconds paused) -> QCoro::Task<bool> {
        pausedSoFar = paused;
        const std::optional<qint64> requests = board.contentRequests();
        if (requests == 0) {
            co_return paused >= kAskLimit_ms;
        }
        // What the window drew before the application asked (a key press shown) proves
        // nothing: it is looked at once the text was asked for.
        const std::optional<WindowChange> now = co_await window.look();
        cancellation.throwIfCancelled();
        gone = !now;
        change = now;
        co_return gone || !onlyACaretBlinked(*now);
    };
    co_await pollUntil(wait_, kPoll_ms, kWindowLimit_ms, decided, cancellation);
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
                                   "elapsedMs=%{public}ld"),
                    drawn ? QStringLiteral("changed") : QStringLiteral("did not change"),
                    change ? change->label() : QStringLiteral("<none>"), elapsed.elapsed());
    if (drawn) {
        co_return Outcome::shown;
    }
    co_return board.contentRequests() == 0 ? Outcome::notAsked : Outcome::notShown;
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
    return solid && caretSized;
}

QString PasteVerdict::outcomeLabel(Outcome outcome) {
    switch (outcome) {
    case Outcome::shown:
        return QStringLiteral("shown");
    case Outcome::asked:
        return QStringLiteral("asked");
    case Outcome::notAsked:
        return QStringLiteral("notAsked");
    case Outcome::notShown:
        return QStringLiteral("notShown");
    }
    return {};
}

} // namespace pemroy
