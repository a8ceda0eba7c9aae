#include "core/output/clipboard_paste_inserter.h"

#include "core/errors/voice_input_error.h"
#include "core/localization/localizer.h"
#include "core/output/clipboard_text.h"
#include "core/output/window_change.h"
#include "core/text/insertable_text.h"
#include "core/text/text_measure.h"
#include "platform/support/async/sleep_for.h"

#include <QElapsedTimer>

#include <algorithm>

namespace pemroy {
namespace {

qint64 characterLength(const std::optional<QString>& value) {
    return value ? text::characterCount(*value) : -1;
}

// The bundle identifier as the log lines show it.
QString bundleIdentifierLabel(const std::optional<RunningApplication>& application) {
    return application && !application->bundleIdentifier.isEmpty() ? application->bundleIdentifier
                                                                   : QStringLiteral("<none>");
}

// The role as the log lines show it.
QString roleLabel(const std::optional<AccessibilityRole>& role) {
    return role ? accessibilityRoleName(*role) : QStringLiteral("<unknown>");
}

// What a field read after a write or a paste says about the text.
enum class FieldVerdict {
    // The text is where the selection was, and everything around it as it was.
    shows,
    // The field is as it was: the application took nothing.
    unchanged,
    // The field changed, but not into the text: the text around it, or the text itself, is
    // not what was asked for.
    changedOtherwise,
    // The field could not be read.
    unreadable,
};

QString withoutWhitespace(QStringView text) {
    QString kept;
    kept.reserve(text.size());
    for (const QChar character : text) {
        if (!character.isSpace()) {
            kept.append(character);
        }
    }
    return kept;
}

// Judges the field after `text` was sent to replace `selection` of `before`. Fields may turn a
// line break into a space or drop it, indent a new line, or add a completion after what was
// typed; so the text counts as shown when, spaces aside, the part between the untouched text
// before and after the selection contains it.
FieldVerdict judgeField(const std::optional<QString>& after, const QString& before,
                        const TextRange& selection, const QString& text) {
    if (!after) {
        return FieldVerdict::unreadable;
    }
    const qsizetype start = std::clamp<qsizetype>(selection.start, 0, before.size());
    const qsizetype end = std::clamp<qsizetype>(selection.end(), start, before.size());
    const QStringView head = QStringView(before).left(start);
    const QStringView tail = QStringView(before).mid(end);
    const bool aroundKept = after->size() >= head.size() + tail.size() && after->startsWith(head) &&
                            after->endsWith(tail);
    if (aroundKept) {
        const QStringView inserted =
            QStringView(*after).mid(head.size(), after->size() - head.size() - tail.size());
        if (inserted == text || withoutWhitespace(inserted).contains(withoutWhitespace(text))) {
            return FieldVerdict::shows;
        }
    }
    return *after == before ? FieldVerdict::unchanged : FieldVerdict::changedOtherwise;
}

QString verdictLabel(FieldVerdict verdict) {
    switch (verdict) {
    case FieldVerdict::shows:
        return QStringLiteral("shows");
    case FieldVerdict::unchanged:
        return QStringLiteral("unchanged");
    case FieldVerdict::changedOtherwise:
        return QStringLiteral("changedOtherwise");
    case FieldVerdict::unreadable:
        return QStringLiteral("unreadable");
    }
    return {};
}

QString rangeLabel(const std::optional<TextRange>& range) {
    return range ? QStringLiteral("%1+%2").arg(range->start).arg(range->length)
                 : QStringLiteral("<unknown>");
}

// The application's focused element, or the focused element of its focused window.
AccessibilityElementRef focusedElementOf(AccessibilityBackend& ax, qint64 processIdentifier) {
    if (AccessibilityElementRef element = ax.applicationFocusedElement(processIdentifier)) {
        return element;
    }
    const AccessibilityElementRef window = ax.applicationFocusedWindow(processIdentifier);
    return window ? ax.windowFocusedElement(*window) : nullptr;
}

// The value with the range replaced by the text (UTF-16 units); std::nullopt when either is
// unknown.
std::optional<QString> valueWithReplacedRange(const std::optional<QString>& value,
                                              const std::optional<TextRange>& range,
                                              const QString& text) {
    if (!value || !range || range->start < 0 || range->length < 0) {
        return std::nullopt;
    }
    const qint64 start = std::min<qint64>(range->start, value->size());
    const qint64 count = std::min<qint64>(range->length, value->size() - start);
    QString replaced = *value;
    replaced.replace(start, count, text);
    return replaced;
}

QString sourceLabel(PasteChord::Source source) {
    return source == PasteChord::Source::primarySelection ? QStringLiteral("primarySelection")
                                                          : QStringLiteral("clipboard");
}

QString requestsLabel(std::optional<qint64> requests) {
    return requests ? QString::number(*requests) : QStringLiteral("unknown");
}

// A line break, a tab or any other character below the space.
bool hasControlCharacter(const QString& text) {
    return std::any_of(text.cbegin(), text.cend(),
                       [](const QChar character) { return character.unicode() < 0x20; });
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
      localizer_(localizer), wait_(wait ? std::move(wait) : Wait(&sleepFor)) {}

QCoro::Task<void>
ClipboardPasteInserter::insert(QString text, std::optional<RunningApplication> targetApplication,
                               AccessibilityElementRef targetAccessibilityElement,
                               CancellationToken cancellation) {
    co_await insertAtCapturedSelection(std::move(text), std::move(targetApplication),
                                       std::move(targetAccessibilityElement), std::nullopt,
                                       std::move(cancellation));
}

QCoro::Task<void> ClipboardPasteInserter::insertAtCapturedSelection(
    QString text, std::optional<RunningApplication> targetApplication,
    AccessibilityElementRef targetAccessibilityElement, std::optional<TextRange> capturedSelection,
    CancellationToken cancellation) {
    // The dictation and the translation inserters share the pasteboard: one insertion at a
    // time, in the order they came.
    const AsyncMutex::Guard turn = co_await pasteboard_.exclusiveUse().lock();
    cancellation.throwIfCancelled();
    text = text::insertable(text);

    const qint64 targetPid = targetApplication ? targetApplication->processId : 0;
    const QString targetBundleId = bundleIdentifierLabel(targetApplication);
    logger().notice(QStringLiteral("Paste attempt started textCharacters=%{public}ld "
                                   "targetPID=%{public}d targetBundleID=%{public}s "
                                   "hasCapturedAccessibilityElement=%{bool,public}d "
                                   "clipboardChangeCount=%{public}ld"),
                    text::characterCount(text), targetPid, targetBundleId,
                    targetAccessibilityElement != nullptr, pasteboard_.changeCount());

    std::optional<qint64> expectedProcess;
    if (targetApplication) {
        expectedProcess = targetPid;
        if (targetPid != workspace_.currentProcessId()) {
            co_await activateIfBehind(targetPid, cancellation);
        }
        if (targetAccessibilityElement) {
            co_await giveFocusBack(*targetAccessibilityElement, targetPid, capturedSelection,
                                   cancellation);
        }
    }

    AccessibilityWrite write =
        writeViaAccessibility(text, expectedProcess, targetAccessibilityElement);
    switch (write.outcome) {
    case AccessibilityInsertion::declined:
        co_await pasteThroughClipboard(text, targetApplication, write.field, cancellation);
        co_return;
    case AccessibilityInsertion::notEditable:
        logger().error(QStringLiteral("Paste refused: the focused element cannot be edited "
                                      "textCharacters=%{public}ld; text left on the clipboard"),
                       text::characterCount(text));
        failLeavingText(text, QStringLiteral("output.paste.notEditable"),
                        VoiceInputError::PasteFailure::notEditable);
    case AccessibilityInsertion::notApplied:
        logger().error(QStringLiteral("Paste failed path=accessibility outcome=changedOtherwise "
                                      "textCharacters=%{public}ld; text left on the clipboard"),
                       text::characterCount(text));
        failLeavingText(text, QStringLiteral("output.paste.notApplied"),
                        VoiceInputError::PasteFailure::notConfirmed);
    case AccessibilityInsertion::unconfirmed: {
        bool applied = false;
        try {
            applied = co_await waitUntilApplied(std::move(write), cancellation);
        } catch (...) {
            leaveOnClipboard(text);
            throw;
        }
        if (!applied) {
            // No paste on top, so that the text is not inserted twice; the user pastes it if
            // it is missing.
            logger().error(QStringLiteral("Paste failed path=accessibility outcome=unknown "
                                          "textCharacters=%{public}ld; text left on the "
                                          "clipboard"),
                           text::characterCount(text));
            failLeavingText(text, QStringLiteral("output.paste.unconfirmed"),
                            VoiceInputError::PasteFailure::notConfirmed);
        }
        break;
    }
    case AccessibilityInsertion::inserted:
        break;
    }
    logger().notice(QStringLiteral("Paste completed path=accessibility textCharacters=%{public}ld"),
                    text::characterCount(text));
}

QCoro::Task<void> ClipboardPasteInserter::activateIfBehind(qint64 processId,
                                                           const CancellationToken& cancellation) {
    const auto frontIsTarget = [this, processId] {
        const std::optional<RunningApplication> front = workspace_.frontmostApplication();
        return front && front->processId == processId;
    };
    if (frontIsTarget()) {
        co_return;
    }
    workspace_.unhide(processId);
    const bool activated = workspace_.activate(processId);
    // The switch is the window manager's to make: done once the target is in front.
    QElapsedTimer elapsed;
    elapsed.start();
    bool inFront = false;
    for (auto paused = std::chrono::milliseconds(0);
         activated && paused < kActivationLimit_ms &&
         elapsed.elapsed() < kActivationLimit_ms.count();
         paused += kActivationPoll_ms) {
        co_await wait_(kActivationPoll_ms, cancellation);
        if ((inFront = frontIsTarget())) {
            break;
        }
    }
    logger().notice(QStringLiteral("Paste target activation activated=%{bool,public}d "
                                   "inFront=%{bool,public}d elapsedMs=%{public}ld "
                                   "targetPID=%{public}d frontmostBundleID=%{public}s"),
                    activated, inFront, elapsed.elapsed(), processId,
                    bundleIdentifierLabel(workspace_.frontmostApplication()));
}

QCoro::Task<void> ClipboardPasteInserter::giveFocusBack(AccessibilityElement& element,
                                                        qint64 processId,
                                                        std::optional<TextRange> capturedSelection,
                                                        const CancellationToken& cancellation) {
    const std::optional<AccessibilityBackend::States> states = accessibility_.states(element);
    if (states && states->focused) {
        logger().notice(QStringLiteral("AX target focus restore skipped: the element has the "
                                       "focus targetPID=%{public}d"),
                        processId);
    } else {
        const std::optional<TextRange> before =
            capturedSelection ? capturedSelection : accessibility_.selectedTextRange(element);
        const std::optional<AccessibilityStatus> status =
            focusAccessibilityElement(element, processId);
        logger().notice(
            QStringLiteral("AX target focus restore status=%{public}d targetPID=%{public}d"),
            status ? toInt(*status) : -1, processId);
        if (status) {
            const std::optional<AccessibilityBackend::States> now = accessibility_.states(element);
            if (!now || !now->focused) {
                co_await wait_(kFocusWait_ms, cancellation);
            }
        }
        capturedSelection = before;
    }
    if (!capturedSelection) {
        co_return;
    }
    // A field that selects all of its text when it is given the focus would have the text
    // replace all of it: the caret and selection go back to where the user had them.
    const std::optional<TextRange> now = accessibility_.selectedTextRange(element);
    if (!now || *now == *capturedSelection || capturedSelection->start < 0 ||
        capturedSelection->length < 0) {
        co_return;
    }
    // The text read only when needed: a long document costs a moment to read.
    const std::optional<QString> value = accessibility_.value(element);
    if (!value || capturedSelection->end() > value->size()) {
        co_return;
    }
    const AccessibilityStatus status =
        accessibility_.setSelectedTextRange(element, *capturedSelection);
    logger().notice(QStringLiteral("AX target selection put back status=%{public}d "
                                   "selection=%{public}s found=%{public}s"),
                    toInt(status), rangeLabel(capturedSelection), rangeLabel(now));
}

void ClipboardPasteInserter::failLeavingText(const QString& text, const QString& messageKey,
                                             VoiceInputError::PasteFailure reason) {
    leaveOnClipboard(text);
    throw VoiceInputError::pasteFailed(localizer_.text(messageKey), reason);
}

QCoro::Task<bool> ClipboardPasteInserter::waitUntilApplied(AccessibilityWrite write,
                                                           const CancellationToken& cancellation) {
    if (!write.element || !write.expected) {
        co_return false;
    }
    // Each read-back may itself wait for the busy application: the limit holds on the clock,
    // and on the number of pauses.
    QElapsedTimer elapsed;
    elapsed.start();
    for (auto paused = std::chrono::milliseconds(0);
         paused < kSettleLimit_ms && elapsed.elapsed() < kSettleLimit_ms.count();
         paused += kSettlePoll_ms) {
        co_await wait_(kSettlePoll_ms, cancellation);
        if (accessibility_.value(*write.element) == write.expected) {
            logger().notice(QStringLiteral("AX write applied after pauses=%{public}ld"
                                           " elapsedMs=%{public}ld"),
                            qint64((paused + kSettlePoll_ms) / kSettlePoll_ms), elapsed.elapsed());
            co_return true;
        }
    }
    logger().notice(QStringLiteral("AX write not seen in the field elapsedMs=%{public}ld"),
                    elapsed.elapsed());
    co_return false;
}

void ClipboardPasteInserter::leaveOnClipboard(const QString& text) {
    writeClipboardText(pasteboard_, text);
}

QCoro::Task<bool> ClipboardPasteInserter::waitUntilPasted(const FieldBefore& field,
                                                          const QString& text, Pasteboard& board,
                                                          const CancellationToken& cancellation) {
    // Each reading may itself wait for a busy application: the limit holds on the clock, and
    // on the number of pauses.
    QElapsedTimer elapsed;
    elapsed.start();
    FieldVerdict verdict = FieldVerdict::unreadable;
    for (auto paused = std::chrono::milliseconds(0);
         paused < kPasteConfirmLimit_ms && elapsed.elapsed() < kPasteConfirmLimit_ms.count();
         paused += kPastePoll_ms) {
        co_await wait_(kPastePoll_ms, cancellation);
        verdict =
            judgeField(accessibility_.value(*field.element), field.value, field.selection, text);
        if (verdict == FieldVerdict::shows) {
            break;
        }
        // An application that has not asked for the text by the time a paste is restored
        // otherwise did not take the chord as a paste.
        if (paused + kPastePoll_ms >= kRestoreWait_ms && board.contentRequests() == 0) {
            break;
        }
    }
    logger().notice(QStringLiteral("Paste read back field=%{public}s elapsedMs=%{public}ld"),
                    verdictLabel(verdict), elapsed.elapsed());
    co_return verdict == FieldVerdict::shows;
}

QCoro::Task<std::optional<bool>>
ClipboardPasteInserter::waitUntilDrawn(const WindowPicture& before, Pasteboard& board,
                                       const CancellationToken& cancellation) {
    QElapsedTimer elapsed;
    elapsed.start();
    std::optional<WindowChange> change;
    auto paused = std::chrono::milliseconds(0);
    while (paused < kPasteConfirmLimit_ms && elapsed.elapsed() < kPasteConfirmLimit_ms.count()) {
        co_await wait_(kPastePoll_ms, cancellation);
        paused += kPastePoll_ms;
        const std::optional<WindowPicture> now = workspace_.windowPicture(before.window);
        if (!now) {
            // The window is gone or hidden: what it shows is not known, so the request for the
            // text is all there is to go by, after the pause a paste is always given.
            logger().notice(QStringLiteral("Paste window could not be seen again "
                                           "elapsedMs=%{public}ld"),
                            elapsed.elapsed());
            if (paused < kRestoreWait_ms) {
                co_await wait_(kRestoreWait_ms - paused, cancellation);
            }
            co_return std::nullopt;
        }
        change = WindowChange::between(before, *now);
        const std::optional<qint64> requests = board.contentRequests();
        // A window drawn before the application asked for the text (a key press shown) proves
        // nothing: the text is taken once it was asked for, and the clipboard waits until then.
        if (change->isMoreThanACaret() && requests != 0) {
            break;
        }
        // As with a field: an application that has not asked for the text by the time a paste
        // is restored did not take the chord as a paste.
        if (paused >= kRestoreWait_ms && requests == 0) {
            break;
        }
    }
    const bool drawn = change && change->isMoreThanACaret();
    logger().notice(QStringLiteral("Paste window %{public}s change=%{public}s "
                                   "elapsedMs=%{public}ld"),
                    drawn ? QStringLiteral("changed") : QStringLiteral("did not change"),
                    change ? change->label() : QStringLiteral("<none>"), elapsed.elapsed());
    co_return drawn;
}

QCoro::Task<void> ClipboardPasteInserter::pasteThroughClipboard(
    const QString& text, const std::optional<RunningApplication>& target,
    const std::optional<FieldBefore>& field, const CancellationToken& cancellation) {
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

    QString receiver;
    if (target) {
        receiver = target->bundleIdentifier;
    } else if (const std::optional<RunningApplication> front = workspace_.frontmostApplication()) {
        receiver = front->bundleIdentifier;
    }
    const PasteChord paste = keyChords_.paste(receiver);
    Pasteboard& board =
        paste.source == PasteChord::Source::primarySelection ? primarySelection_ : pasteboard_;

    const PasteboardSnapshot snapshot = PasteboardSnapshot::capture(board);
    const bool written = writeTransientString(text, board);
    const qint64 ourChangeCount = board.changeCount();
    logger().notice(QStringLiteral("Pasteboard transient write succeeded=%{bool,public}d "
                                   "textCharacters=%{public}ld source=%{public}s "
                                   "clipboardChangeCount=%{public}ld"),
                    written, text::characterCount(text), sourceLabel(paste.source), ourChangeCount);
    // On every failure from here on, the user's contents go back before the error leaves.
    if (!written) {
        restoreIfStillOurs(board, snapshot, ourChangeCount);
        throw VoiceInputError::pasteFailed(
            localizer_.text(QStringLiteral("output.paste.clipboardWriteFailed")));
    }

    const std::unique_ptr<SyntheticKeyStroke> stroke = keyEvents_.createKeyStroke(paste.chord);
    if (!stroke) {
        restoreIfStillOurs(board, snapshot, ourChangeCount);
        throw VoiceInputError::pasteFailed(
            localizer_.text(QStringLiteral("output.paste.cgEventCreationFailed")));
    }
    // Where the field cannot be read, the window that gets the chord shows whether the text
    // went in: an application may ask for the text and then refuse the edit (a read-only Tk
    // entry, one whose validation refuses).
    const std::optional<WindowPicture> windowBefore =
        field ? std::nullopt : workspace_.focusedWindowPicture();

    stroke->postKeyDown();
    try {
        co_await wait_(kKeyPressWait_ms, cancellation);
    } catch (...) {
        stroke->postKeyUp();
        restoreIfStillOurs(board, snapshot, ourChangeCount);
        throw;
    }
    stroke->postKeyUp();
    logger().notice(QStringLiteral("Paste keyboard event posted receiver=%{public}s "
                                   "clipboardChangeCount=%{public}ld"),
                    receiver.isEmpty() ? QStringLiteral("<none>") : receiver, board.changeCount());
    // A field that can be read says when the text is in; else the application's request for
    // the text is all there is to go by.
    bool shown = false;
    // Whether the window that got the chord was drawn in; none when it could not be seen.
    std::optional<bool> drawn;
    try {
        if (field) {
            shown = co_await waitUntilPasted(*field, text, board, cancellation);
        } else if (windowBefore) {
            drawn = co_await waitUntilDrawn(*windowBefore, board, cancellation);
        } else {
            co_await wait_(kRestoreWait_ms, cancellation);
        }
    } catch (...) {
        restoreIfStillOurs(board, snapshot, ourChangeCount);
        throw;
    }

    // An application that pastes asks for the text; one that took the chord for something
    // else (or ignored it) never does.
    const std::optional<qint64> requests = board.contentRequests();
    logger().notice(QStringLiteral("Pasteboard before restore textCharacters=%{public}ld "
                                   "clipboardChangeCount=%{public}ld contentRequests=%{public}s"),
                    plainTextLength(board), board.changeCount(), requestsLabel(requests));
    if (requests != 0 && paste.confirmsControlCharacters && hasControlCharacter(text)) {
        // The application took the text and asks the user before it pastes it: not done yet,
        // and the user may say no. The text stays on the clipboard meanwhile.
        logger().error(QStringLiteral("Paste held: the application asks the user to confirm it "
                                      "receiver=%{public}s; text left on the clipboard"),
                       receiver.isEmpty() ? QStringLiteral("<none>") : receiver);
        failLeavingText(text, QStringLiteral("output.paste.awaitingConfirmation"),
                        VoiceInputError::PasteFailure::awaitingConfirmation);
    }
    if (requests != 0 && ((field && !shown) || drawn == false)) {
        // The application took the text and the field, or where that cannot be read its
        // window, shows nothing of it: it refused the edit or is still busy. The text stays on
        // the clipboard for the user to paste.
        logger().error(QStringLiteral("Paste failed path=keyboard: %{public}s receiver=%{public}s "
                                      "contentRequests=%{public}s; text left on the clipboard"),
                       field ? QStringLiteral("the text is not seen in the field")
                             : QStringLiteral("the window did not change"),
                       receiver.isEmpty() ? QStringLiteral("<none>") : receiver,
                       requestsLabel(requests));
        if (&board != &pasteboard_) {
            restoreIfStillOurs(board, snapshot, ourChangeCount);
        }
        failLeavingText(text, QStringLiteral("output.paste.notApplied"),
                        VoiceInputError::PasteFailure::notConfirmed);
    }
    const bool restored = restoreIfStillOurs(board, snapshot, ourChangeCount);
    if (requests == 0 && !shown) {
        logger().error(QStringLiteral("Paste failed path=keyboard: the application did not ask "
                                      "for the text receiver=%{public}s restoredOriginal="
                                      "%{bool,public}d"),
                       receiver.isEmpty() ? QStringLiteral("<none>") : receiver, restored);
        throw VoiceInputError::pasteFailed(
            localizer_.text(QStringLiteral("output.paste.notReceived")),
            VoiceInputError::PasteFailure::notConfirmed);
    }
    logger().notice(QStringLiteral("Paste completed path=keyboard clipboardChangeCount=%{public}ld "
                                   "restoredOriginal=%{bool,public}d"),
                    board.changeCount(), restored);
}

bool ClipboardPasteInserter::restoreIfStillOurs(Pasteboard& pasteboard,
                                                const PasteboardSnapshot& snapshot,
                                                qint64 ourChangeCount) {
    // Whatever the user or another program copied meanwhile is newer than the snapshot.
    if (pasteboard.changeCount() != ourChangeCount) {
        logger().notice(QStringLiteral("Pasteboard changed during the paste; newer contents kept "
                                       "clipboardChangeCount=%{public}ld"),
                        pasteboard.changeCount());
        return false;
    }
    if (snapshot.items.empty()) {
        // The clipboard keeps the text when it held nothing, as an ordinary copy that
        // clipboard histories may keep; the primary selection is what the user selected last,
        // and the text was never selected.
        if (&pasteboard == &primarySelection_) {
            pasteboard.clearContents();
        } else if (const std::optional<QString> kept = pasteboard.string()) {
            writeClipboardText(pasteboard, *kept);
        }
        return false;
    }
    snapshot.restore(pasteboard);
    return true;
}

bool ClipboardPasteInserter::writeTransientString(const QString& text, Pasteboard& pasteboard) {
    pasteboard.clearContents();
    const PasteboardItem item{
        {{Pasteboard::plainTextType, text.toUtf8()}, {transientType, QByteArrayLiteral("secret")}}};
    return pasteboard.writeItems({item});
}

bool ClipboardPasteInserter::saysNotEditable(
    const std::optional<AccessibilityRole>& role,
    const std::optional<AccessibilityBackend::States>& states) {
    // Only elements that show text are judged: a terminal, or a widget that draws its own
    // text, may take a paste whatever its states say.
    return role && states && !states->editable &&
           (isEditableRole(*role) || *role == AccessibilityRole::staticText);
}

bool ClipboardPasteInserter::isEditableRole(AccessibilityRole role) {
    return role == AccessibilityRole::textField || role == AccessibilityRole::textArea ||
           role == AccessibilityRole::comboBox;
}

const Logger& ClipboardPasteInserter::logger() {
    static const Logger log(QStringLiteral("ClipboardPasteInserter"));
    return log;
}

AccessibilityElementRef ClipboardPasteInserter::captureFocusedAccessibilityElement(
    AccessibilityBackend& accessibility, std::optional<qint64> expectedProcessIdentifier) {
    if (!accessibility.isTrusted()) {
        logger().notice(
            QStringLiteral("AX target focus capture skipped: accessibility is not trusted"));
        return nullptr;
    }
    AccessibilityElementRef element;
    if (expectedProcessIdentifier) {
        element = focusedElementOf(accessibility, *expectedProcessIdentifier);
    }
    if (!element) {
        element = accessibility.focusedElement().element;
    }
    if (!element) {
        logger().notice(QStringLiteral("AX target focus capture unavailable"));
        return nullptr;
    }
    const std::optional<qint64> owner = accessibility.processId(*element);
    if (!owner || (expectedProcessIdentifier && *owner != *expectedProcessIdentifier)) {
        logger().notice(QStringLiteral(
            "AX target focus capture rejected: owner does not match expected process"));
        return nullptr;
    }
    const std::optional<AccessibilityRole> role = accessibility.role(*element);
    if (!role || !isEditableRole(*role)) {
        logger().notice(QStringLiteral("AX target focus capture rejected role=%{public}s"),
                        roleLabel(role));
        return nullptr;
    }
    logger().notice(QStringLiteral("AX target focus captured ownerPID=%{public}d role=%{public}s"),
                    *owner, roleLabel(role));
    return element;
}

std::optional<TextRange>
ClipboardPasteInserter::capturedSelection(AccessibilityBackend& accessibility,
                                          const AccessibilityElement& element) {
    return accessibility.selectedTextRange(element);
}

std::optional<AccessibilityStatus>
ClipboardPasteInserter::focusAccessibilityElement(AccessibilityElement& element,
                                                  qint64 expectedProcessIdentifier) {
    const std::optional<qint64> owner = accessibility_.processId(element);
    if (!owner || *owner != expectedProcessIdentifier) {
        return std::nullopt;
    }
    return accessibility_.setFocused(element);
}

ClipboardPasteInserter::AccessibilityInsertion ClipboardPasteInserter::insertViaAccessibility(
    const QString& text, std::optional<qint64> expectedProcessIdentifier,
    const AccessibilityElementRef& preferredAccessibilityElement) {
    return writeViaAccessibility(text, expectedProcessIdentifier, preferredAccessibilityElement)
        .outcome;
}

ClipboardPasteInserter::AccessibilityWrite ClipboardPasteInserter::writeViaAccessibility(
    const QString& text, std::optional<qint64> expectedProcessIdentifier,
    const AccessibilityElementRef& preferredAccessibilityElement) {
    AccessibilityBackend& ax = accessibility_;
    const bool trusted = ax.requestTrust();
    logger().notice(QStringLiteral("AX trust=%{bool,public}d"), trusted);
    if (!trusted) {
        return {};
    }

    const AccessibilityBackend::FocusedElement current = ax.focusedElement();
    const std::optional<qint64> currentOwner =
        current.element ? ax.processId(*current.element) : std::nullopt;
    const auto ownerQualifies = [expectedProcessIdentifier](std::optional<qint64> owner) {
        return owner.has_value() &&
               (!expectedProcessIdentifier.has_value() || owner == expectedProcessIdentifier);
    };

    AccessibilityElementRef chosen;
    QString source;
    if (expectedProcessIdentifier) {
        AccessibilityElementRef element = focusedAccessibilityElement(*expectedProcessIdentifier);
        if (element && ax.processId(*element) == expectedProcessIdentifier) {
            chosen = std::move(element);
            source = QStringLiteral("targetApplication");
        }
    }
    if (!chosen && current.element && ownerQualifies(currentOwner)) {
        chosen = current.element;
        source = QStringLiteral("current");
    }
    if (!chosen && preferredAccessibilityElement &&
        ownerQualifies(ax.processId(*preferredAccessibilityElement))) {
        chosen = preferredAccessibilityElement;
        source = QStringLiteral("captured");
    }
    if (!chosen) {
        if (!current.element) {
            logger().notice(QStringLiteral("AX focused element unavailable status=%{public}d"),
                            toInt(current.status));
        } else {
            logger().notice(
                QStringLiteral("AX current focused element belongs to unexpected process "
                               "actualPID=%{public}d expectedPID=%{public}d "
                               "capturedAvailable=%{bool,public}d"),
                currentOwner.value_or(0), expectedProcessIdentifier.value_or(0),
                preferredAccessibilityElement != nullptr);
        }
        return {};
    }

    const std::optional<qint64> owner = ax.processId(*chosen);
    if (!owner) {
        logger().debug(QStringLiteral(
            "AX focused element owner is unavailable -> falling back to the keyboard paste"));
        return {};
    }
    const QString bundleId = bundleIdentifierLabel(workspace_.runningApplication(*owner));
    const std::optional<AccessibilityRole> role = axRole(*chosen);
    logger().notice(QStringLiteral("AX focused element ownerPID=%{public}d "
                                   "ownerBundleID=%{public}s role=%{public}s source=%{public}s "
                                   "expectedPID=%{public}d"),
                    *owner, bundleId, roleLabel(role), source,
                    expectedProcessIdentifier.value_or(0));
    if (expectedProcessIdentifier && *owner != *expectedProcessIdentifier) {
        logger().debug(QStringLiteral("AX focused element belongs to another process "
                                      "actualPID=%{public}d expectedPID=%{public}d -> falling "
                                      "back to the keyboard paste"),
                       *owner, *expectedProcessIdentifier);
        return {};
    }
    // Terminals show text typed into a program, not an editable document: a write into their
    // accessible text would not reach the shell.
    if (keyChords_.isTerminalEmulator(bundleId)) {
        logger().debug(QStringLiteral("AX bypass for known terminal app bundleID=%{public}s"),
                       bundleId);
        return {};
    }
    const std::optional<AccessibilityRole> roleNow = axRole(*chosen);
    if (saysNotEditable(roleNow, ax.states(*chosen))) {
        logger().notice(QStringLiteral("Focused element cannot be edited -> nothing is sent "
                                       "role=%{public}s bundleID=%{public}s"),
                        roleLabel(roleNow), bundleId);
        return {AccessibilityInsertion::notEditable};
    }
    if (!roleNow || !isEditableRole(*roleNow)) {
        logger().debug(
            QStringLiteral("Focused element is not editable text -> use the keyboard paste "
                           "role=%{public}s bundleID=%{public}s"),
            roleLabel(roleNow), bundleId);
        return {};
    }

    const std::optional<QString> valueBefore = ax.value(*chosen);
    const std::optional<TextRange> rangeBefore = ax.selectedTextRange(*chosen);
    // The field as it is now, to tell afterwards what the write or a paste did to it.
    std::optional<FieldBefore> field;
    if (valueBefore && rangeBefore) {
        field = FieldBefore{chosen, *valueBefore, *rangeBefore};
    }
    const AccessibilityStatus status = ax.setSelectedText(*chosen, text);
    if (status == AccessibilityStatus::success) {
        const std::optional<QString> valueAfter = ax.value(*chosen);
        logger().notice(QStringLiteral("AX selectedText status=success "
                                       "valueLengthBefore=%{public}ld "
                                       "valueLengthAfter=%{public}ld selection=%{public}s"),
                        characterLength(valueBefore), characterLength(valueAfter),
                        rangeLabel(rangeBefore));
        // Without the field as it was, the write's word is all there is.
        return field ? judgedWrite(*field, valueAfter, text, QStringLiteral("selectedText"))
                     : AccessibilityWrite{AccessibilityInsertion::inserted};
    }
    logger().notice(
        QStringLiteral("AX selectedText status=%{public}d valueLengthBefore=%{public}ld"),
        toInt(status), characterLength(valueBefore));
    if (status == AccessibilityStatus::cannotComplete) {
        // A slow application may apply the write after the request gave up on it; another
        // write would only run out of time as well.
        AccessibilityWrite write =
            settleTimedOutWrite(*chosen, QStringLiteral("selectedText"), valueBefore,
                                valueWithReplacedRange(valueBefore, rangeBefore, text));
        write.element = chosen;
        return write;
    }
    if (AccessibilityWrite replaced = replaceValueSelection(*chosen, text);
        replaced.outcome != AccessibilityInsertion::declined) {
        replaced.element = chosen;
        return replaced;
    }
    logger().info(
        QStringLiteral(
            "AX insert failed selectedTextStatus=%{public}d -> falling back to the keyboard paste"),
        toInt(status));
    return {AccessibilityInsertion::declined, nullptr, std::nullopt, field};
}

ClipboardPasteInserter::AccessibilityWrite
ClipboardPasteInserter::judgedWrite(const FieldBefore& field,
                                    const std::optional<QString>& valueAfter, const QString& text,
                                    const QString& write) {
    const FieldVerdict verdict = judgeField(valueAfter, field.value, field.selection, text);
    switch (verdict) {
    case FieldVerdict::shows:
        return {AccessibilityInsertion::inserted};
    case FieldVerdict::unchanged:
        // An application may accept a write and do nothing with it: the paste delivers the
        // text, and the field says afterwards whether it took that.
        logger().notice(
            QStringLiteral("AX %{public}s write left the text unchanged -> falling back to paste"),
            write);
        return {AccessibilityInsertion::declined, nullptr, std::nullopt, field};
    case FieldVerdict::unreadable:
        logger().notice(QStringLiteral("AX %{public}s write could not be read back"), write);
        return {AccessibilityInsertion::unconfirmed, field.element,
                valueWithReplacedRange(field.value, field.selection, text)};
    case FieldVerdict::changedOtherwise:
        break;
    }
    logger().notice(QStringLiteral("AX %{public}s write changed the field otherwise than asked "
                                   "valueLengthBefore=%{public}ld valueLengthAfter=%{public}ld"),
                    write, characterLength(field.value), characterLength(valueAfter));
    return {AccessibilityInsertion::notApplied};
}

AccessibilityElementRef
ClipboardPasteInserter::focusedAccessibilityElement(qint64 processIdentifier) const {
    return focusedElementOf(accessibility_, processIdentifier);
}

AccessibilityElementRef ClipboardPasteInserter::focusedSystemWideAccessibilityElement() const {
    return accessibility_.focusedElement().element;
}

std::optional<AccessibilityRole>
ClipboardPasteInserter::axRole(const AccessibilityElement& element) const {
    return accessibility_.role(element);
}

qint64 ClipboardPasteInserter::axValueLength(const AccessibilityElement& element) const {
    return characterLength(accessibility_.value(element));
}

ClipboardPasteInserter::AccessibilityInsertion
ClipboardPasteInserter::replaceAXValueSelection(AccessibilityElement& element,
                                                const QString& text) {
    return replaceValueSelection(element, text).outcome;
}

ClipboardPasteInserter::AccessibilityWrite
ClipboardPasteInserter::replaceValueSelection(AccessibilityElement& element, const QString& text) {
    AccessibilityBackend& ax = accessibility_;
    const std::optional<QString> value = ax.value(element);
    const std::optional<TextRange> range = ax.selectedTextRange(element);
    const std::optional<QString> replaced = valueWithReplacedRange(value, range, text);
    if (!replaced) {
        return {};
    }
    const qint64 start = std::min<qint64>(range->start, value->size());
    const qint64 count = std::min<qint64>(range->length, value->size() - start);
    const AccessibilityStatus status = ax.setValue(element, *replaced);
    if (status == AccessibilityStatus::cannotComplete) {
        logger().info(QStringLiteral("AX value replacement failed status=%{public}d"),
                      toInt(status));
        return settleTimedOutWrite(element, QStringLiteral("value"), value, replaced);
    }
    if (status != AccessibilityStatus::success) {
        logger().info(QStringLiteral("AX value replacement failed status=%{public}d"),
                      toInt(status));
        return {};
    }
    const TextRange selection{start, count};
    AccessibilityWrite judged = judgedWrite(FieldBefore{nullptr, *value, selection},
                                            ax.value(element), text, QStringLiteral("value"));
    if (judged.outcome == AccessibilityInsertion::inserted) {
        ax.setSelectedTextRange(element, TextRange{start + text.size(), 0});
    }
    return judged;
}

ClipboardPasteInserter::AccessibilityWrite ClipboardPasteInserter::settleTimedOutWrite(
    const AccessibilityElement& element, const QString& write, const std::optional<QString>& before,
    const std::optional<QString>& expected) {
    const std::optional<QString> after = accessibility_.value(element);
    if (after && expected && *after == *expected) {
        logger().notice(QStringLiteral("AX %{public}s write timed out and was applied "
                                       "valueLengthAfter=%{public}ld"),
                        write, characterLength(after));
        return {AccessibilityInsertion::inserted};
    }
    // An unchanged field proves nothing: a busy application (Qt's bridge among them) answers
    // the read-back before it applies the write it is still working on.
    logger().notice(QStringLiteral("AX %{public}s write timed out and the field %{public}s; "
                                   "whether the text went in is unknown so far"),
                    write,
                    !after                        ? QStringLiteral("could not be read back")
                    : before && *after == *before ? QStringLiteral("is unchanged so far")
                                                  : QStringLiteral("changed otherwise"));
    return {AccessibilityInsertion::unconfirmed, nullptr, expected};
}

} // namespace pemroy
