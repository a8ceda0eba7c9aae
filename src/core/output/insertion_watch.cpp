#include "core/output/insertion_watch.h"

#include "platform/support/async/main_thread.h"
#include "platform/support/logger.h"

#include <QElapsedTimer>

namespace pemroy {
namespace {

const Logger& watchLogger() {
    static const Logger log(QStringLiteral("ClipboardPasteInserter"));
    return log;
}

} // namespace

InsertionWatch::InsertionWatch(Pasteboard& clipboard, Pasteboard& primarySelection,
                               PasteVerdict verdict, Watched watched,
                               std::vector<AlsoLeft> alsoLeft, QString text,
                               std::shared_ptr<InsertionFollowUp> followUp)
    : clipboard_(clipboard), primarySelection_(primarySelection), verdict_(std::move(verdict)),
      watched_(std::move(watched)), alsoLeft_(std::move(alsoLeft)), text_(std::move(text)),
      followUp_(std::move(followUp)) {}

void InsertionWatch::start(Pasteboard& clipboard, Pasteboard& primarySelection,
                           PasteVerdict verdict, Watched watched, std::vector<AlsoLeft> alsoLeft,
                           QString text, std::shared_ptr<InsertionFollowUp> followUp) {
    std::shared_ptr<InsertionWatch> self(
        new InsertionWatch(clipboard, primarySelection, std::move(verdict), std::move(watched),
                           std::move(alsoLeft), std::move(text), std::move(followUp)));
    detach(run(std::move(self)));
}

QCoro::Task<void> InsertionWatch::run(std::shared_ptr<InsertionWatch> self) {
    co_await self->watch();
}

QCoro::Task<void> InsertionWatch::watch() {
    QElapsedTimer elapsed;
    elapsed.start();
    const CancellationToken cancellation = followUp_->cancellation();
    // Another insertion, or a capture of a selection, may change the field from now on.
    const unsigned long long turn = clipboard_.exclusiveUse().turnsGiven();
    const std::function<bool()> superseded = [board = &clipboard_, turn] {
        return board->exclusiveUse().turnsGiven() != turn;
    };
    using LateAnswer = PasteVerdict::LateAnswer;
    LateAnswer answer = LateAnswer::none;
    try {
        if (watched_.field) {
            answer = co_await verdict_.showsLate(*watched_.field, text_, superseded, cancellation)
                         ? LateAnswer::asked
                         : LateAnswer::none;
        } else if (watched_.window) {
            answer = co_await verdict_.drawnLate(watched_.window, watched_.target, superseded,
                                                 cancellation)
                         ? LateAnswer::asked
                         : LateAnswer::none;
        } else {
            answer = co_await verdict_.asksLate(*watched_.board, text_, watched_.target, superseded,
                                                cancellation);
        }
    } catch (...) {
        followUp_->markEnded();
        throw;
    }
    if (answer == LateAnswer::questionAnswered) {
        // The user answered the application's question there, which the alert asked them to
        // do: the alert goes; the clipboard stays as the answer left it.
        followUp_->markAnswered();
        watchLogger().notice(QStringLiteral("Paste question answered in the application; the "
                                            "alert is withdrawn elapsedMs=%{public}ld"),
                             elapsed.elapsed());
        co_return;
    }
    if (answer == LateAnswer::none) {
        followUp_->markEnded();
        watchLogger().notice(
            QStringLiteral("Paste not seen after the failure either; the text stays "
                           "on the clipboard elapsedMs=%{public}ld"),
            elapsed.elapsed());
        co_return;
    }
    giveClipboardBack(elapsed.elapsed());
    followUp_->markSeen();
}

void InsertionWatch::giveClipboardBack(qint64 elapsedMs) {
    // The user's clipboard comes back, unless it holds something newer than the text left there
    // (the caller may have put the text there again, in its own form).
    const bool restored = giveBack(*watched_.board, watched_.userClipboard);
    for (const AlsoLeft& also : alsoLeft_) {
        giveBack(*also.board, also.userContents);
    }
    watchLogger().notice(QStringLiteral("Paste seen late: the text went in after all "
                                        "elapsedMs=%{public}ld restoredOriginal=%{bool,public}d"),
                         elapsedMs, restored);
}

bool InsertionWatch::giveBack(Pasteboard& board, const PasteboardSnapshot& userContents) {
    const std::optional<QString> now = board.string();
    if (!now || now->simplified() != text_.simplified()) {
        return false;
    }
    if (!userContents.items.empty()) {
        userContents.restore(board);
        return true;
    }
    // The text was never selected: a middle click is not to paste it again. The clipboard
    // keeps it when it held nothing, as an ordinary copy does.
    if (&board == &primarySelection_) {
        board.clearContents();
    }
    return false;
}

} // namespace pemroy
