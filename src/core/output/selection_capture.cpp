#include "core/output/selection_capture.h"

#include "platform/interface/clipboard_key_chords.h"
#include "platform/support/async/sleep_for.h"

namespace pemroy {
namespace {

// Gives the user's clipboard back when the capture's copy is still what it holds: the copy
// moved the change count to `copiedCount`; anything later is someone else's.
void giveBack(Pasteboard& pasteboard, const PasteboardSnapshot& snapshot, qint64 initialCount,
              std::optional<qint64> copiedCount) {
    const qint64 now = pasteboard.changeCount();
    if (now == initialCount || !copiedCount || now != *copiedCount) {
        return;
    }
    if (snapshot.items.empty()) {
        pasteboard.clearContents();
    } else {
        snapshot.restore(pasteboard);
    }
}

} // namespace

const char* SelectionCaptureError::what() const noexcept {
    switch (kind_) {
    case Kind::eventPostingUnavailable:
        return "the copy keystroke could not be posted";
    case Kind::noSelection:
        return "the application copied no text";
    case Kind::timedOut:
        return "nothing was copied in time";
    }
    return "selection capture failed";
}

SelectionCapture::SelectionCapture(Pasteboard& pasteboard, KeyEventPoster& keyEvents,
                                   Workspace& workspace, const ClipboardKeyChords& keyChords,
                                   std::chrono::milliseconds timeout, Wait wait)
    : pasteboard_(pasteboard), keyEvents_(keyEvents), workspace_(workspace), keyChords_(keyChords),
      timeout_(timeout), wait_(wait ? std::move(wait) : Wait(&sleepFor)) {}

bool SelectionCapture::postCopy() {
    if (!keyEvents_.isPostingAllowed() && !keyEvents_.requestPostingAccess()) {
        return false;
    }
    const std::optional<RunningApplication> front = workspace_.frontmostApplication();
    const std::unique_ptr<SyntheticKeyStroke> stroke =
        keyEvents_.createKeyStroke(keyChords_.copy(front ? front->bundleIdentifier : QString()));
    if (!stroke) {
        return false;
    }
    stroke->postKeyDown();
    stroke->postKeyUp();
    return true;
}

QCoro::Task<SelectionCapture::Result> SelectionCapture::capture(CancellationToken cancellation) {
    const AsyncMutex::Guard turn = co_await pasteboard_.exclusiveUse().lock();
    cancellation.throwIfCancelled();

    const PasteboardSnapshot previous = PasteboardSnapshot::capture(pasteboard_);
    const qint64 initialCount = pasteboard_.changeCount();
    if (!postCopy()) {
        throw SelectionCaptureError(SelectionCaptureError::Kind::eventPostingUnavailable);
    }

    std::optional<qint64> copiedCount;
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (std::chrono::steady_clock::now() < deadline) {
        const qint64 count = pasteboard_.changeCount();
        if (count != initialCount) {
            // The first change is the application's copy; a later one may be the user's.
            copiedCount = copiedCount.value_or(count);
            const std::optional<QString> text = pasteboard_.string();
            if (text && !text->isEmpty()) {
                // The text is what the copy put there, so it may be taken back now.
                giveBack(pasteboard_, previous, initialCount, count);
                co_return Result{*text, previous};
            }
        }
        try {
            co_await wait_(kPollInterval_ms, cancellation);
        } catch (...) {
            giveBack(pasteboard_, previous, initialCount, copiedCount);
            throw;
        }
    }
    const qint64 finalCount = pasteboard_.changeCount();
    if (finalCount != initialCount) {
        copiedCount = copiedCount.value_or(finalCount);
        giveBack(pasteboard_, previous, initialCount, copiedCount);
        throw SelectionCaptureError(SelectionCaptureError::Kind::noSelection);
    }
    throw SelectionCaptureError(SelectionCaptureError::Kind::timedOut);
}

} // namespace pemroy
