#include "core/output/clipboard_paste_inserter.h"

#include "core/errors/insertion_follow_up.h"
#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "core/text/insertable_text.h"
#include "core/text/text_measure.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/async/sleep_for.h"

#include <QElapsedTimer>
#include <QScopeGuard>

#include <algorithm>

namespace pemroy {
namespace {

const Logger& logger() {
    return AccessibilityTextWriter::logger();
}

QString sourceLabel(PasteChord::Source source) {
    return source == PasteChord::Source::primarySelection ? QStringLiteral("primarySelection")
                                                          : QStringLiteral("clipboard");
}

QString requestsLabel(std::optional<qint64> requests) {
    return requests ? QString::number(*requests) : QStringLiteral("unknown");
}

QString receiverLabel(const QString& receiver) {
    return receiver.isEmpty() ? QStringLiteral("<none>") : receiver;
}

qint64 plainTextLength(Pasteboard& pasteboard) {
    const std::optional<QString> text = pasteboard.string();
    return text ? text::characterCount(*text) : 0;
}

} // namespace

ClipboardPasteInserter::ClipboardPasteInserter(Pasteboard& pasteboard, Pasteboard& primarySelection,
                                               Workspace& workspace,
                                               AccessibilityBackend& accessibility,
                                               KeyEventPoster& keyEvents,
                                               const ClipboardKeyChords& keyChords,
                                               const Localizer& localizer, Wait wait)
    : pasteboard_(pasteboard), primarySelection_(primarySelection), workspace_(workspace),
      accessibility_(accessibility), keyEvents_(keyEvents), keyChords_(keyChords),
      localizer_(localizer), wait_(wait ? std::move(wait) : Wait(&sleepFor)),
      writer_(accessibility, workspace, keyChords), verdict_(accessibility, wait_) {}

ClipboardPasteInserter::~ClipboardPasteInserter() {
    for (const std::weak_ptr<InsertionFollowUp>& watch : followUps_) {
        if (const std::shared_ptr<InsertionFollowUp> followUp = watch.lock()) {
            followUp->stop();
        }
    }
}

void ClipboardPasteInserter::prepare(const InsertionTarget& target) {
    // Only a paste judged by its window is looked at: a captured field is judged by itself, a
    // terminal by its asking for the text.
    if (!target.window || target.element ||
        (target.application &&
         keyChords_.isTerminalEmulator(target.application->bundleIdentifier))) {
        return;
    }
    prepared_ = WindowWatchPreparation::begin(workspace_, *target.window);
}

QCoro::Task<void> ClipboardPasteInserter::insert(QString text, InsertionTarget target,
                                                 CancellationToken cancellation) {
    ++insertions_;
    const auto ended = qScopeGuard([this] { --insertions_; });
    // The dictation and the translation inserters share the pasteboard: one insertion at a
    // time, in the order they came.
    const AsyncMutex::Guard turn = co_await pasteboard_.exclusiveUse().lock();
    // A watch readied for this insertion is for it alone, used or not.
    const auto dropPreparation = qScopeGuard([this] { prepared_.reset(); });
    cancellation.throwIfCancelled();
    text = text::insertable(text);
    if (!target.window) {
        target.window = workspace_.focusedWindow();
        target.application = workspace_.frontmostApplication();
    }
    const std::optional<qint64> targetProcess = target.processId();
    logger().notice(QStringLiteral("Paste attempt started textCharacters=%{public}ld "
                                   "targetPID=%{public}d targetBundleID=%{public}s "
                                   "targetWindow=%{public}s "
                                   "hasCapturedAccessibilityElement=%{bool,public}d "
                                   "clipboardChangeCount=%{public}ld"),
                    text::characterCount(text), targetProcess.value_or(0),
                    bundleIdentifierLabel(target.application), windowLabel(target.window),
                    target.element != nullptr, pasteboard_.changeCount());

    // The primary selection as it was before the focus was given back, when it was.
    std::optional<PasteboardSnapshot> primaryBefore;
    if (target.window && targetProcess != workspace_.currentProcessId()) {
        co_await activateIfBehind(*target.window, cancellation);
    }
    if (target.element && targetProcess) {
        primaryBefore =
            co_await giveFocusBack(target.element, *targetProcess, target.selection, cancellation);
    }
    try {
        co_await deliver(text, target, cancellation);
    } catch (...) {
        givePrimaryBack(primaryBefore);
        throw;
    }
    givePrimaryBack(primaryBefore);
}

QCoro::Task<void> ClipboardPasteInserter::deliver(const QString& text,
                                                  const InsertionTarget& target,
                                                  const CancellationToken& cancellation) {
    const std::optional<qint64> expectedProcess = target.processId();
    const AccessibilityElementRef& targetAccessibilityElement = target.element;
    // The writer would take whatever has the focus now.
    if (!targetAccessibilityElement) {
        failIfTheFocusMoved(text, target);
    }
    // No element of another process is the target's: where the window's process is unknown,
    // nothing is written through accessibility.
    AccessibilityTextWriter::Write write;
    if (expectedProcess) {
        // What the captured field had selected: its text, or nothing at a caret.
        const std::optional<QString> capturedSelection =
            target.selection && target.selection->isEmpty() ? std::optional(QString())
                                                            : target.selectedText;
        write =
            writer_.write(text, *expectedProcess, targetAccessibilityElement, capturedSelection);
    } else {
        logger().notice(QStringLiteral("AX write skipped: the target window's process is "
                                       "unknown"));
    }
    using Outcome = AccessibilityTextWriter::Outcome;
    if (write.outcome == Outcome::notApplied && write.field) {
        // The field was read in the middle of its change: what it shows once it stands still
        // decides.
        const FieldSnapshot::Verdict settled =
            co_await verdict_.settledJudgement(*write.field, text, cancellation);
        logger().notice(QStringLiteral("AX write read again once the field stood still "
                                       "field=%{public}s"),
                        verdictLabel(settled));
        if (settled == FieldSnapshot::Verdict::shows) {
            write.outcome = Outcome::inserted;
        } else if (settled == FieldSnapshot::Verdict::unchanged) {
            writer_.putSelectionBack(*write.field);
            write.outcome = Outcome::declined;
        }
    }
    switch (write.outcome) {
    case Outcome::declined:
        failIfTheFocusMoved(text, target);
        co_await pasteThroughClipboard(text, target, write, cancellation);
        co_return;
    case Outcome::selectionChanged:
        // A paste would replace the same text the write would not.
        logger().error(QStringLiteral("Paste refused: the field's selection is not the one "
                                      "captured textCharacters=%{public}ld; text left on the "
                                      "clipboard"),
                       text::characterCount(text));
        failLeavingText(text, QStringLiteral("output.paste.selectionChanged"),
                        VoiceInputError::PasteFailure::targetLostFocus);
    case Outcome::notEditable:
        logger().error(QStringLiteral("Paste refused: the focused element cannot be edited "
                                      "textCharacters=%{public}ld; text left on the clipboard"),
                       text::characterCount(text));
        failLeavingText(text, QStringLiteral("output.paste.notEditable"),
                        VoiceInputError::PasteFailure::notEditable);
    case Outcome::notApplied:
        logger().error(QStringLiteral("Paste failed path=accessibility outcome=changedOtherwise "
                                      "textCharacters=%{public}ld; text left on the clipboard"),
                       text::characterCount(text));
        failLeavingText(text, QStringLiteral("output.paste.notApplied"),
                        VoiceInputError::PasteFailure::refused);
    case Outcome::unconfirmed: {
        bool applied = false;
        try {
            applied = write.field && co_await waitUntilApplied(*write.field, text, cancellation);
        } catch (...) {
            leaveTextForUser(text, pasteboard_, expectedProcess);
            throw;
        }
        if (!applied) {
            // No paste on top, so that the text is not inserted twice; the user pastes it if
            // it is missing, unless the field shows it yet.
            logger().error(QStringLiteral("Paste failed path=accessibility outcome=unknown "
                                          "textCharacters=%{public}ld; text left on the "
                                          "clipboard"),
                           text::characterCount(text));
            std::optional<Watched> watched;
            if (write.field) {
                watched = Watched{*write.field, PasteboardSnapshot::capture(pasteboard_),
                                  &pasteboard_, nullptr, nullptr};
            }
            failLeavingText(text, QStringLiteral("output.paste.unconfirmed"),
                            VoiceInputError::PasteFailure::notConfirmed, std::move(watched));
        }
        break;
    }
    case Outcome::inserted:
        break;
    }
    logger().notice(QStringLiteral("Paste completed path=accessibility textCharacters=%{public}ld"),
                    text::characterCount(text));
}

QCoro::Task<void> ClipboardPasteInserter::activateIfBehind(const TargetWindow& window,
                                                           const CancellationToken& cancellation) {
    const auto hasTheFocus = [this, &window] { return workspace_.hasKeyboardFocus(window); };
    if (hasTheFocus()) {
        co_return;
    }
    // Without its process the window cannot be brought back: the paste, which goes only into
    // the window with the focus, tells.
    bool activated = false;
    if (window.processId) {
        workspace_.unhide(*window.processId);
        activated = workspace_.activate(*window.processId);
    }
    // The switch is the window manager's to make: done once the target window has the focus.
    QElapsedTimer elapsed;
    elapsed.start();
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> focused =
        [&hasTheFocus](std::chrono::milliseconds) -> QCoro::Task<bool> { co_return hasTheFocus(); };
    const bool arrived =
        activated &&
        co_await pollUntil(wait_, kActivationPoll_ms, kActivationLimit_ms, focused, cancellation);
    logger().notice(QStringLiteral("Paste target activation activated=%{bool,public}d "
                                   "inFront=%{bool,public}d elapsedMs=%{public}ld "
                                   "targetWindow=%{public}s frontmostBundleID=%{public}s"),
                    activated, arrived, elapsed.elapsed(), windowLabel(window),
                    bundleIdentifierLabel(workspace_.frontmostApplication()));
}

QCoro::Task<std::optional<PasteboardSnapshot>>
ClipboardPasteInserter::giveFocusBack(AccessibilityElementRef element, qint64 processId,
                                      std::optional<TextRange> capturedSelection,
                                      const CancellationToken& cancellation) {
    const std::optional<AccessibilityBackend::States> states = accessibility_.states(*element);
    // What the user selected last, for the middle click: a field that selects its text as it
    // takes the focus also takes the primary selection.
    std::optional<PasteboardSnapshot> primaryBefore;
    if (states && states->focused && !focusesAnotherElement(*element, processId)) {
        logger().notice(QStringLiteral("AX target focus restore skipped: the element has the "
                                       "focus targetPID=%{public}d"),
                        processId);
    } else {
        const std::optional<TextRange> before =
            capturedSelection ? capturedSelection : accessibility_.selectedTextRange(*element);
        const std::optional<qint64> owner = accessibility_.processId(*element);
        std::optional<AccessibilityStatus> status;
        if (owner == processId) {
            primaryBefore = PasteboardSnapshot::capture(primarySelection_);
            status = accessibility_.setFocused(*element);
        }
        logger().notice(
            QStringLiteral("AX target focus restore status=%{public}d targetPID=%{public}d"),
            status ? toInt(*status) : -1, processId);
        if (status) {
            const std::optional<AccessibilityBackend::States> now = accessibility_.states(*element);
            if (!now || !now->focused) {
                co_await wait_(kFocusWait_ms, cancellation);
            }
        }
        capturedSelection = before;
    }
    // A field that selects all of its text when it is given the focus would have the text
    // replace all of it: the caret and selection go back to where the user had them.
    const std::optional<TextRange> now =
        capturedSelection ? accessibility_.selectedTextRange(*element) : std::nullopt;
    if (now && *now != *capturedSelection && capturedSelection->start >= 0 &&
        capturedSelection->length >= 0) {
        // The text read only when needed: a long document costs a moment to read.
        const std::optional<QString> value = accessibility_.value(*element);
        if (value && capturedSelection->end() <= value->size()) {
            const AccessibilityStatus status =
                accessibility_.setSelectedTextRange(*element, *capturedSelection);
            logger().notice(QStringLiteral("AX target selection put back status=%{public}d "
                                           "selection=%{public}s found=%{public}s"),
                            toInt(status), rangeLabel(capturedSelection), rangeLabel(now));
        }
    }
    co_return primaryBefore;
}

bool ClipboardPasteInserter::focusesAnotherElement(const AccessibilityElement& element,
                                                   qint64 processId) {
    // An application tells a focus change in steps: the field the user left (firefox's page
    // when the address bar is clicked) may still report the focus a while after the element
    // that took it does. One that reports no focus now says nothing against the element.
    const AccessibilityElementRef now =
        AccessibilityTextWriter::focusedElementOf(accessibility_, processId);
    return now && !accessibility_.isSameElement(*now, element);
}

bool ClipboardPasteInserter::mayHaveTheFocus(const AccessibilityElement& element) {
    // States that cannot be read (a busy application) say nothing against it.
    const std::optional<AccessibilityBackend::States> states = accessibility_.states(element);
    return !states || states->focused;
}

bool ClipboardPasteInserter::focusMovedSincePress(const InsertionTarget& target) {
    if (target.element) {
        return !mayHaveTheFocus(*target.element);
    }
    if (!target.focusedAtPress || !target.processId()) {
        return false;
    }
    return focusesAnotherElement(*target.focusedAtPress, *target.processId());
}

void ClipboardPasteInserter::failIfTheFocusMoved(const QString& text,
                                                 const InsertionTarget& target) {
    if (focusMovedSincePress(target)) {
        failForMovedFocus(text, target);
    }
}

void ClipboardPasteInserter::failForMovedFocus(const QString& text, const InsertionTarget& target) {
    logger().error(QStringLiteral("Paste not sent: the %{public}s does not have the focus "
                                  "textCharacters=%{public}ld; text left on the clipboard"),
                   target.element ? QStringLiteral("captured element")
                                  : QStringLiteral("element focused at the press"),
                   text::characterCount(text));
    failLeavingText(text, QStringLiteral("output.paste.targetLostFocus"),
                    VoiceInputError::PasteFailure::targetLostFocus);
}

void ClipboardPasteInserter::givePrimaryBack(const std::optional<PasteboardSnapshot>& before) {
    // The field takes the primary selection when it selects its text on taking the focus, and
    // lets it go when the caret is put back: by the end of the insertion it has done both.
    if (!before || PasteboardSnapshot::capture(primarySelection_) == *before) {
        return;
    }
    if (before->items.empty()) {
        primarySelection_.clearContents();
    } else {
        before->restore(primarySelection_);
    }
    logger().notice(QStringLiteral("Primary selection the focus took put back items=%{public}ld"),
                    qint64(before->items.size()));
}

QCoro::Task<std::shared_ptr<WindowWatch>>
ClipboardPasteInserter::watchTargetWindow(const TargetWindow& window) {
    QElapsedTimer elapsed;
    elapsed.start();
    const std::shared_ptr<WindowWatchPreparation> prepared = std::exchange(prepared_, nullptr);
    const bool ready = prepared && prepared->window().window == window.window;
    std::unique_ptr<WindowWatch> watch;
    if (ready) {
        watch = co_await prepared->take();
        // Begun while the text was made, settled since: one picture now is what the paste is
        // compared with.
        bool retaken = false;
        if (watch) {
            retaken = co_await watch->retake();
        }
        if (!retaken) {
            watch.reset();
        }
    } else {
        watch = co_await workspace_.watchWindow(window);
    }
    logger().notice(QStringLiteral("Paste window pictured prepared=%{bool,public}d "
                                   "seen=%{bool,public}d elapsedMs=%{public}ld"),
                    ready, watch != nullptr, elapsed.elapsed());
    co_return std::shared_ptr<WindowWatch>(std::move(watch));
}

QCoro::Task<void>
ClipboardPasteInserter::waitUntilHotkeyIsUp(const CancellationToken& cancellation) {
    if (!keyEvents_.isHotkeyHeld()) {
        co_return;
    }
    QElapsedTimer elapsed;
    elapsed.start();
    const std::function<QCoro::Task<bool>(std::chrono::milliseconds)> up =
        [this](std::chrono::milliseconds) -> QCoro::Task<bool> {
        co_return !keyEvents_.isHotkeyHeld();
    };
    const bool released =
        co_await pollUntil(wait_, kHotkeyUpPoll_ms, kHotkeyUpLimit_ms, up, cancellation);
    logger().notice(
        QStringLiteral("Paste waited for the hotkey to come up released=%{bool,public}d "
                       "elapsedMs=%{public}ld"),
        released, elapsed.elapsed());
}

QCoro::Task<void> ClipboardPasteInserter::holdThenRelease(SyntheticKeyStroke& stroke,
                                                          const CancellationToken& cancellation) {
    // The key comes up even when the wait is cancelled: a key left down repeats in the window.
    try {
        co_await wait_(kKeyPressWait_ms, cancellation);
    } catch (...) {
        stroke.postKeyUp();
        throw;
    }
    stroke.postKeyUp();
}

QCoro::Task<void> ClipboardPasteInserter::takeSelectionAway(const TargetWindow& window,
                                                            const CancellationToken& cancellation) {
    const std::unique_ptr<SyntheticKeyStroke> stroke =
        keyEvents_.createKeyStroke(KeyChord::deleteKey());
    // Only into the target window: the paste, asked the same, tells when it is not in front.
    if (!stroke || !stroke->postKeyDownWhileFocused(window)) {
        co_return;
    }
    co_await holdThenRelease(*stroke, cancellation);
    logger().notice(QStringLiteral("Selection taken away before the paste, which goes in beside "
                                   "it in this window"));
}

QCoro::Task<bool> ClipboardPasteInserter::waitUntilApplied(const FieldSnapshot& field,
                                                           const QString& text,
                                                           const CancellationToken& cancellation) {
    QElapsedTimer elapsed;
    elapsed.start();
    const bool shown = co_await verdict_.showsWithin(field, text, kSettlePoll_ms, kSettleLimit_ms,
                                                     {}, cancellation);
    logger().notice(QStringLiteral("AX write %{public}s elapsedMs=%{public}ld"),
                    shown ? QStringLiteral("applied") : QStringLiteral("not seen in the field"),
                    elapsed.elapsed());
    co_return shown;
}

QCoro::Task<void>
ClipboardPasteInserter::pasteThroughClipboard(const QString& text, const InsertionTarget& target,
                                              const AccessibilityTextWriter::Write& write,
                                              const CancellationToken& cancellation) {
    if (!target.window) {
        // Keys go to the window with the focus: with none, there is nowhere to paste.
        logger().error(QStringLiteral("Paste not sent: no window has the keyboard focus "
                                      "textCharacters=%{public}ld; text left on the clipboard"),
                       text::characterCount(text));
        failLeavingText(text, QStringLiteral("output.paste.noTargetWindow"),
                        VoiceInputError::PasteFailure::targetLostFocus);
    }
    const bool allowed = keyEvents_.isPostingAllowed() || keyEvents_.requestPostingAccess();
    logger().notice(QStringLiteral("Paste accessibility path rejected; "
                                   "keyboardFallbackAllowed=%{bool,public}d "
                                   "clipboardChangeCount=%{public}ld"),
                    allowed, pasteboard_.changeCount());
    if (!allowed) {
        throw VoiceInputError::pasteFailed(
            localizer_.text(QStringLiteral("output.paste.permissionRequired")),
            VoiceInputError::PasteFailure::keysUnavailable);
    }
    co_await waitUntilHotkeyIsUp(cancellation);

    const QString receiver = target.application ? target.application->bundleIdentifier : QString();
    // The application the text is pasted into: the only one served it.
    const std::optional<qint64> recipient = target.processId();
    const PasteChord paste = keyChords_.paste(receiver);
    Pasteboard& board =
        paste.source == PasteChord::Source::primarySelection ? primarySelection_ : pasteboard_;
    // Tk on X11 pastes beside its selection, not over it: a selection the text is to replace,
    // which the window still shows selected (it holds the primary selection with that text), is
    // taken away first. Asked before the text is written, which may go there.
    const bool takeSelectionFirst = !write.field && !target.element && target.selectedText &&
                                    !target.selectedText->isEmpty() &&
                                    workspace_.activeWindowOwnsPrimarySelection() &&
                                    primarySelection_.string() == target.selectedText;

    SetAside aside;
    aside.recipient = recipient;
    aside.contents = PasteboardSnapshot::capture(board);
    if (&board != &pasteboard_) {
        aside.clipboard = PasteboardSnapshot::capture(pasteboard_);
        aside.clipboardChangeCount = pasteboard_.changeCount();
    }
    pasting_ = true;
    const auto ended = qScopeGuard([this] { pasting_ = false; });
    const bool written = writeTransientString(text, board, recipient);
    aside.ourChangeCount = board.changeCount();
    logger().notice(QStringLiteral("Pasteboard transient write succeeded=%{bool,public}d "
                                   "textCharacters=%{public}ld source=%{public}s "
                                   "clipboardChangeCount=%{public}ld"),
                    written, text::characterCount(text), sourceLabel(paste.source),
                    aside.ourChangeCount);
    // A write the pasteboard refused left the user's contents where they were; on every failure
    // after the write, they go back before the error leaves.
    if (!written) {
        throw VoiceInputError::pasteFailed(
            localizer_.text(QStringLiteral("output.paste.clipboardWriteFailed")));
    }

    const std::unique_ptr<SyntheticKeyStroke> stroke = keyEvents_.createKeyStroke(paste.chord);
    if (!stroke) {
        restoreIfStillOurs(board, aside, text);
        throw VoiceInputError::pasteFailed(
            localizer_.text(QStringLiteral("output.paste.cgEventCreationFailed")));
    }
    // What the paste will be told by: the field where it can be read; a terminal by its asking
    // for the text alone; else the window that gets the chord, pictured before it.
    PasteVerdict::Observation observation;
    observation.field = write.field;
    observation.terminal = write.terminal || keyChords_.isTerminalEmulator(receiver);
    observation.confirmsLineBreaks = paste.confirmsLineBreaks;
    try {
        if (takeSelectionFirst) {
            co_await takeSelectionAway(*target.window, cancellation);
        }
        if (!observation.field && !observation.terminal) {
            observation.window = co_await watchTargetWindow(*target.window);
            cancellation.throwIfCancelled();
        }
    } catch (...) {
        restoreIfStillOurs(board, aside, text);
        throw;
    }
    // Asked at the last moment: the key goes to whichever window and field have the focus, and
    // only the target's may get it.
    const bool fieldMoved = focusMovedSincePress(target);
    observation.target = workspace_.watchPasteTarget();
    // The window's focus is checked as the key goes down, in one step with it: a window the
    // user switches to a moment before the key cannot get it.
    if (fieldMoved || !stroke->postKeyDownWhileFocused(*target.window)) {
        if (&board != &pasteboard_) {
            restoreIfStillOurs(board, aside, text);
        }
        if (fieldMoved) {
            failForMovedFocus(text, target);
        }
        logger().error(QStringLiteral("Paste not sent: the target window does not have the "
                                      "keyboard focus targetWindow=%{public}s "
                                      "textCharacters=%{public}ld; text left on the clipboard"),
                       windowLabel(target.window), text::characterCount(text));
        failLeavingText(text, QStringLiteral("output.paste.targetWindowLostFocus"),
                        VoiceInputError::PasteFailure::targetLostFocus, std::nullopt, recipient,
                        observation.terminal, {target.window->name});
    }
    try {
        co_await holdThenRelease(*stroke, cancellation);
        // Asked after the chord: its answer says that the application has handled it.
        if (observation.target) {
            observation.target->ask();
        }
    } catch (...) {
        restoreIfStillOurs(board, aside, text);
        throw;
    }
    logger().notice(QStringLiteral("Paste keyboard event posted receiver=%{public}s "
                                   "clipboardChangeCount=%{public}ld"),
                    receiverLabel(receiver), board.changeCount());
    PasteVerdict::Outcome outcome = PasteVerdict::Outcome::notAsked;
    try {
        outcome = co_await verdict_.judge(observation, text, board, cancellation);
    } catch (...) {
        restoreIfStillOurs(board, aside, text);
        throw;
    }

    const std::optional<qint64> requests = board.contentRequests();
    logger().notice(QStringLiteral("Pasteboard before restore textCharacters=%{public}ld "
                                   "clipboardChangeCount=%{public}ld contentRequests=%{public}s "
                                   "verdict=%{public}s"),
                    plainTextLength(board), board.changeCount(), requestsLabel(requests),
                    PasteVerdict::outcomeLabel(outcome));
    // What each outcome leaves: done, the user's clipboard back; otherwise the text on the
    // clipboard for the user, and whatever can still show that it went in watched on, which
    // gives the user's clipboard back when it does.
    using Outcome = PasteVerdict::Outcome;
    switch (outcome) {
    case Outcome::shown:
    case Outcome::asked:
        break;
    case Outcome::held:
        // The application took the text and asks the user before it pastes it: not done yet,
        // and the user may say no. The text stays what it gets meanwhile, and the user's
        // clipboard comes back once the answer was to paste.
        logger().error(QStringLiteral("Paste held: the application asks the user to confirm it "
                                      "receiver=%{public}s; text left on the clipboard"),
                       receiverLabel(receiver));
        failLeavingText(text, QStringLiteral("output.paste.awaitingConfirmation"),
                        VoiceInputError::PasteFailure::awaitingConfirmation,
                        Watched{std::nullopt, aside.contents, &board, observation.target, nullptr},
                        recipient, observation.terminal);
    case Outcome::notAsked:
        // The text stays what the application gets: one that asks late (busy a moment longer)
        // gets the dictation, not the user's older clipboard, and counts as done then.
        logger().error(QStringLiteral("Paste failed path=keyboard: the application did not ask "
                                      "for the text receiver=%{public}s; text left on the "
                                      "clipboard"),
                       receiverLabel(receiver));
        failLeavingText(text, QStringLiteral("output.paste.notReceived"),
                        VoiceInputError::PasteFailure::notConfirmed,
                        Watched{std::nullopt, aside.contents, &board, observation.target, nullptr},
                        recipient, observation.terminal);
    case Outcome::notShown:
    case Outcome::unseen: {
        // The application took the text, and its field or window shows nothing of it (it
        // refused the edit), or whether it does cannot be seen (a field that answers no
        // reading, a window hidden, moved or not seen still with the text taken in). The text
        // stays on the clipboard for the user to paste; a field, or a window that could not be
        // seen, is looked at on. A window seen still is not: what it draws from then on cannot
        // be told from the text.
        const bool unseen = outcome == Outcome::unseen;
        logger().error(QStringLiteral("Paste failed path=keyboard: %{public}s receiver=%{public}s "
                                      "contentRequests=%{public}s; text left on the clipboard"),
                       unseen ? QStringLiteral("whether the text went in cannot be seen")
                       : observation.field ? QStringLiteral("the text is not seen in the field")
                                           : QStringLiteral("the window did not change"),
                       receiverLabel(receiver), requestsLabel(requests));
        std::optional<Watched> watched;
        if (observation.field || (unseen && observation.window)) {
            watched = Watched{
                observation.field,
                &board == &pasteboard_ ? aside.contents : PasteboardSnapshot::capture(pasteboard_),
                &pasteboard_, observation.target, observation.field ? nullptr : observation.window};
        }
        if (&board != &pasteboard_) {
            restoreIfStillOurs(board, aside, text);
        }
        failLeavingText(text,
                        unseen ? QStringLiteral("output.paste.unseen")
                               : QStringLiteral("output.paste.notApplied"),
                        unseen ? VoiceInputError::PasteFailure::unseen
                               : VoiceInputError::PasteFailure::refused,
                        std::move(watched), recipient);
    }
    }
    const bool restored = restoreIfStillOurs(board, aside, text);
    logger().notice(QStringLiteral("Paste completed path=keyboard clipboardChangeCount=%{public}ld "
                                   "restoredOriginal=%{bool,public}d"),
                    board.changeCount(), restored);
}

void ClipboardPasteInserter::failLeavingText(const QString& text, const QString& messageKey,
                                             VoiceInputError::PasteFailure reason,
                                             std::optional<Watched> watched,
                                             std::optional<qint64> recipient, bool terminal,
                                             const QStringList& messageValues) {
    std::vector<InsertionWatch::AlsoLeft> alsoLeft;
    const bool left = leaveUnlessWaiting(pasteboard_, text, watched, alsoLeft, recipient);
    const bool leftInPrimary =
        terminal && leaveUnlessWaiting(primarySelection_, text, watched, alsoLeft, recipient);
    logger().notice(QStringLiteral("Text left on the clipboard for the user "
                                   "onTheClipboard=%{bool,public}d "
                                   "inThePrimarySelection=%{bool,public}d"),
                    left, leftInPrimary);
    std::shared_ptr<InsertionFollowUp> followUp;
    if (watched) {
        followUp = std::make_shared<InsertionFollowUp>();
        followUps_.erase(std::remove_if(followUps_.begin(), followUps_.end(),
                                        [](const std::weak_ptr<InsertionFollowUp>& watch) {
                                            return watch.expired();
                                        }),
                         followUps_.end());
        followUps_.push_back(followUp);
        InsertionWatch::start(pasteboard_, primarySelection_, verdict_, std::move(*watched),
                              std::move(alsoLeft), text, followUp);
    }
    throw VoiceInputError::pasteFailed(messageValues.isEmpty()
                                           ? localizer_.text(messageKey)
                                           : localizer_.format(messageKey, messageValues),
                                       reason, std::move(followUp));
}

bool ClipboardPasteInserter::leaveUnlessWaiting(Pasteboard& pasteboard, const QString& text,
                                                const std::optional<Watched>& watched,
                                                std::vector<InsertionWatch::AlsoLeft>& alsoLeft,
                                                std::optional<qint64> recipient) {
    // Unless it is not there any more: the failure says that it is.
    const bool waiting = watched && !watched->field && watched->board == &pasteboard;
    if (waiting && holdsText(pasteboard, text)) {
        return true;
    }
    // What the user had there comes back when the text goes in after all; a copy of the text a
    // clipboard manager put there is not the user's.
    if (watched && watched->board != &pasteboard && !holdsText(pasteboard, text)) {
        alsoLeft.push_back({&pasteboard, PasteboardSnapshot::capture(pasteboard)});
    }
    return leaveTextForUser(text, pasteboard, recipient) ||
           leaveTextForUser(text, pasteboard, recipient);
}

bool ClipboardPasteInserter::restoreIfStillOurs(Pasteboard& pasteboard, const SetAside& aside,
                                                const QString& text) {
    if (aside.clipboard && pasteboard_.changeCount() != aside.clipboardChangeCount &&
        holdsText(pasteboard_, text)) {
        // A clipboard manager that keeps the clipboard like the primary selection copied the
        // text over the clipboard, without what else the user's held (an image).
        aside.clipboard->restore(pasteboard_);
        logger().notice(QStringLiteral("Clipboard the text was copied over put back "
                                       "items=%{public}ld"),
                        qint64(aside.clipboard->items.size()));
    }
    // Whatever the user or another program copied meanwhile is newer than the snapshot; a
    // clipboard manager that took the pasteboard over with the text copied nothing new.
    if (pasteboard.changeCount() != aside.ourChangeCount && !holdsText(pasteboard, text)) {
        logger().notice(QStringLiteral("Pasteboard changed during the paste; newer contents kept "
                                       "clipboardChangeCount=%{public}ld"),
                        pasteboard.changeCount());
        return false;
    }
    if (aside.contents.items.empty()) {
        // The clipboard keeps the text when it held nothing, as an ordinary copy that
        // clipboard histories may keep; the primary selection is what the user selected last,
        // and the text was never selected.
        if (&pasteboard == &primarySelection_) {
            pasteboard.clearContents();
        } else if (const std::optional<QString> kept = pasteboard.string()) {
            leaveTextForUser(*kept, pasteboard, aside.recipient);
        }
        return false;
    }
    aside.contents.restore(pasteboard);
    return true;
}

bool ClipboardPasteInserter::holdsText(Pasteboard& pasteboard, const QString& text) {
    const std::optional<QString> held = pasteboard.string();
    return held && held->trimmed() == text.trimmed();
}

bool ClipboardPasteInserter::leaveTextForUser(const QString& text, Pasteboard& pasteboard,
                                              std::optional<qint64> recipientProcessId) {
    // Marked and served as the paste's own text: the user pastes it by hand into the window
    // that has the focus, and a clipboard manager that reads every new clipboard from behind
    // neither keeps it nor takes it over. A manager that took the clipboard over meanwhile
    // anyway is seen here.
    const QString insertable = text::insertable(text);
    const PasteboardItem marker{{{transientType, QByteArrayLiteral("secret")}}};
    const PasteboardItem item{
        {{Pasteboard::plainTextType, insertable.toUtf8()}, marker.representations.front()}};
    return pasteboard.writeItemsForPaste({item}, marker, recipientProcessId) &&
           holdsText(pasteboard, insertable);
}

bool ClipboardPasteInserter::writeTransientString(const QString& text, Pasteboard& pasteboard,
                                                  std::optional<qint64> recipientProcessId) {
    // Written over the user's contents, never after clearing them: a clipboard manager that
    // sees the clipboard emptied puts its last item back, over the text. Every program but the
    // application is shown the marker alone, so a clipboard manager neither keeps the text nor
    // finds the clipboard empty.
    const PasteboardItem marker{{{transientType, QByteArrayLiteral("secret")}}};
    const PasteboardItem item{
        {{Pasteboard::plainTextType, text.toUtf8()}, marker.representations.front()}};
    return pasteboard.writeItemsForPaste({item}, marker, recipientProcessId);
}

} // namespace pemroy
