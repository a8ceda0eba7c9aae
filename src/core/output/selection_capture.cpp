#include "core/output/selection_capture.h"

#include "core/output/accessibility_text_writer.h"
#include "core/text/text_measure.h"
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

// The text a snapshot holds, where it holds any.
std::optional<QString> plainTextOf(const PasteboardSnapshot& snapshot) {
    for (const PasteboardItem& item : snapshot.items) {
        for (const auto& [type, bytes] : item.representations) {
            if (type == Pasteboard::plainTextType) {
                return QString::fromUtf8(bytes);
            }
        }
    }
    return std::nullopt;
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
    case Kind::secureField:
        return "the focused field is a password field";
    case Kind::unverifiedField:
        return "whether the focused field is a password field could not be told";
    case Kind::noSafeCopyKey:
        return "no key copies safely in the application in front";
    }
    return "selection capture failed";
}

SelectionCapture::SelectionCapture(Services services, std::chrono::milliseconds timeout, Wait wait)
    : services_(services), timeout_(timeout), wait_(wait ? std::move(wait) : Wait(&sleepFor)) {}

SelectionCapture::Focus SelectionCapture::checkFocus(std::optional<qint64> targetProcess) {
    AccessibilityBackend& accessibility = services_.accessibility;
    // Without accessibility, or the target's process, nothing could ever tell: the copy goes
    // ahead as it always has.
    if (!targetProcess || !accessibility.isTrusted()) {
        return {};
    }
    AccessibilityBackend::FocusedElement focused = accessibility.focusedElement();
    if (focused.element && accessibility.processId(*focused.element) != targetProcess) {
        focused.element = AccessibilityTextWriter::focusedElementOf(accessibility, *targetProcess);
        focused.status =
            focused.element ? AccessibilityStatus::success : AccessibilityStatus::noValue;
    }
    switch (focused.status) {
    case AccessibilityStatus::success:
        break;
    case AccessibilityStatus::noValue:
    case AccessibilityStatus::notEnabled:
    case AccessibilityStatus::notSupported:
        // No application on the bus reports a focused element: one without accessibility is
        // in front.
        return {};
    case AccessibilityStatus::failure:
    case AccessibilityStatus::cannotComplete:
    case AccessibilityStatus::invalidElement:
        return {FocusedField::unknown};
    }
    if (!focused.element) {
        return {};
    }
    const std::optional<AccessibilityRole> role = accessibility.role(*focused.element);
    if (!role) {
        return {FocusedField::unknown};
    }
    if (accessibility.isPasswordField(*focused.element)) {
        return {FocusedField::password};
    }
    // Judged as the insertion judges it.
    const bool readOnly =
        AccessibilityTextWriter::saysNotEditable(role, accessibility.states(*focused.element));
    return {FocusedField::ordinary, *role == AccessibilityRole::terminal, readOnly};
}

QCoro::Task<void> SelectionCapture::waitForKeysUp(CancellationToken cancellation) {
    const auto deadline = std::chrono::steady_clock::now() + kKeyReleaseWait_ms;
    while (services_.keyEvents.isAnyKeyDown() && std::chrono::steady_clock::now() < deadline) {
        co_await wait_(kPollInterval_ms, cancellation);
    }
    // Still held, the copy key goes past the hotkey's grab; the keyboard is not yielded, which
    // would hand the held chord's repeats to the application.
}

bool SelectionCapture::postCopy(const KeyChord& chord) {
    KeyEventPoster& keyEvents = services_.keyEvents;
    if (!keyEvents.isPostingAllowed() && !keyEvents.requestPostingAccess()) {
        return false;
    }
    const std::unique_ptr<SyntheticKeyStroke> stroke = keyEvents.createKeyStroke(chord);
    if (!stroke) {
        return false;
    }
    stroke->postKeyDown();
    stroke->postKeyUp();
    return true;
}

QCoro::Task<SelectionCapture::Result> SelectionCapture::capture(InsertionTarget target,
                                                                CancellationToken cancellation) {
    const AsyncMutex::Guard turn = co_await services_.pasteboard.exclusiveUse().lock();
    cancellation.throwIfCancelled();

    const Focus focus = checkFocus(target.processId());
    const bool terminalScreen = focus.terminalScreen;
    switch (focus.field) {
    case FocusedField::ordinary:
        break;
    case FocusedField::password:
        throw SelectionCaptureError(SelectionCaptureError::Kind::secureField);
    case FocusedField::unknown: {
        const std::optional<RunningApplication> front = services_.workspace.frontmostApplication();
        throw SelectionCaptureError(SelectionCaptureError::Kind::unverifiedField,
                                    front ? front->localizedName : QString());
    }
    }
    // Without the application the copy key cannot be told safe.
    const std::optional<RunningApplication>& front = target.application;
    if (!front) {
        throw SelectionCaptureError(SelectionCaptureError::Kind::noSafeCopyKey);
    }
    const bool knownTerminal = services_.keyChords.isTerminalEmulator(front->bundleIdentifier);
    // A terminal whose keys are not known keeps its selection in the primary selection, as
    // every X terminal does; a key pressed there could reach the program running inside.
    const CopyChord copy = terminalScreen && !knownTerminal
                               ? CopyChord{KeyChord{}, CopyChord::Source::primarySelection}
                               : services_.keyChords.copy(*front);
    const bool inTerminal = knownTerminal || terminalScreen;
    switch (copy.source) {
    case CopyChord::Source::none:
        throw SelectionCaptureError(SelectionCaptureError::Kind::noSafeCopyKey);
    case CopyChord::Source::primarySelection: {
        const std::optional<QString> text = services_.workspace.activeWindowOwnsPrimarySelection()
                                                ? services_.primarySelection.string()
                                                : std::nullopt;
        if (!text || text->isEmpty()) {
            throw SelectionCaptureError(SelectionCaptureError::Kind::noSelection);
        }
        log_.info(QStringLiteral("Selection captured source=primary characters=%{public}ld "
                                 "terminal=%{bool,public}d"),
                  text::characterCount(*text), inTerminal);
        co_return Result{*text, PasteboardSnapshot::capture(services_.pasteboard), inTerminal,
                         focus.readOnly};
    }
    case CopyChord::Source::clipboard:
        break;
    }
    Result result = co_await copyToClipboard(copy.chord, std::move(cancellation));
    result.inTerminal = inTerminal;
    result.readOnly = focus.readOnly;
    log_.info(QStringLiteral("Selection captured source=copyKey characters=%{public}ld "
                             "terminal=%{bool,public}d"),
              text::characterCount(result.text), inTerminal);
    co_return result;
}

QCoro::Task<SelectionCapture::Result>
SelectionCapture::copyToClipboard(KeyChord chord, CancellationToken cancellation) {
    Pasteboard& pasteboard = services_.pasteboard;
    co_await waitForKeysUp(cancellation);
    const PasteboardSnapshot previous = PasteboardSnapshot::capture(pasteboard);
    const qint64 initialCount = pasteboard.changeCount();
    if (!postCopy(chord)) {
        throw SelectionCaptureError(SelectionCaptureError::Kind::eventPostingUnavailable);
    }

    std::optional<qint64> copiedCount;
    const auto deadline = std::chrono::steady_clock::now() + timeout_;
    while (std::chrono::steady_clock::now() < deadline) {
        const qint64 count = pasteboard.changeCount();
        if (count != initialCount) {
            // The first change is the application's copy; a later one may be the user's.
            copiedCount = copiedCount.value_or(count);
            const std::optional<QString> text = pasteboard.string();
            if (text && !text->isEmpty()) {
                // The text is what the copy put there, so it may be taken back now.
                giveBack(pasteboard, previous, initialCount, count);
                co_return Result{*text, previous};
            }
        }
        try {
            co_await wait_(kPollInterval_ms, cancellation);
        } catch (...) {
            giveBack(pasteboard, previous, initialCount, copiedCount);
            throw;
        }
    }
    const qint64 finalCount = pasteboard.changeCount();
    if (finalCount == initialCount) {
        // An application that owns the clipboard already may copy into it without claiming it
        // anew (Tk does): no change is told, but the text it serves is the selection now.
        const std::optional<QString> text = pasteboard.string();
        if (text && !text->isEmpty() && text != plainTextOf(previous)) {
            previous.restore(pasteboard);
            co_return Result{*text, previous};
        }
    }
    if (finalCount != initialCount) {
        copiedCount = copiedCount.value_or(finalCount);
        giveBack(pasteboard, previous, initialCount, copiedCount);
        throw SelectionCaptureError(SelectionCaptureError::Kind::noSelection);
    }
    throw SelectionCaptureError(SelectionCaptureError::Kind::timedOut);
}

} // namespace pemroy
