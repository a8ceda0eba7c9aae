/*
 * Carries a translation from a hotkey press or the composer to its destination. A press reads the
 * focused field through accessibility, falls back to capturing a copy, and lets a launch decision
 * choose between translating at once and opening the composer. What the composer commits comes
 * back through its signals and goes to the field remembered in pendingReplacementTarget_, to the
 * focus, or, failing that, to the clipboard. The work runs in coroutines on the main thread;
 * handlingHotkey_ spans the waits of one press, and a QPointer tells a resumed coroutine whether
 * the controller still exists.
 */
#include "app/selected_text_translation_controller.h"

#include "core/localization/localizer.h"
#include "core/output/clipboard_text.h"
#include "core/text/text_measure.h"
#include "core/translation/translation_composer_launch_decision.h"
#include "core/translation/translation_error_description.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/async/sleep_for.h"

#include <QPointer>

namespace pemroy {
namespace {

// Clears the flag on every exit.
class HotkeyWork {
public:
    explicit HotkeyWork(bool& flag) : flag_(flag) { flag_ = true; }
    ~HotkeyWork() { flag_ = false; }
    // A copy's destructor would clear the flag while the original is still at work.
    HotkeyWork(const HotkeyWork&) = delete;
    HotkeyWork& operator=(const HotkeyWork&) = delete;

private:
    bool& flag_;
};

} // namespace

SelectedTextTranslationController::SelectedTextTranslationController(Services services, Wait wait,
                                                                     QObject* parent)
    : QObject(parent), services_(services), wait_(wait ? std::move(wait) : Wait(&sleepFor)) {
    TranslationComposerPanelController& composer = services_.composer;
    // The signal handler cannot wait, so the delivery runs detached and reports back through
    // finishCommit.
    connect(&composer, &TranslationComposerPanelController::commitRequested, this,
            [this](const QString& text) { detach(deliverFromComposer(text)); });
    connect(&composer, &TranslationComposerPanelController::copyRequested, this,
            &SelectedTextTranslationController::copyFromComposer);
    // A cancelled session gives up its field, so the element is not held on to after it.
    connect(&composer, &TranslationComposerPanelController::cancelled, this,
            [this] { pendingReplacementTarget_.reset(); });
}

// The text is taken by value because the coroutine outlives the signal's argument. The composer
// has a guard of its own: insertFromComposer also returns when the controller is gone, and a
// composer that still exists must then be told the commit ended. Nothing after the wait touches
// this controller.
QCoro::Task<void> SelectedTextTranslationController::deliverFromComposer(QString text) {
    const QPointer<TranslationComposerPanelController> composer(&services_.composer);
    const bool delivered = co_await insertFromComposer(std::move(text));
    if (composer) {
        composer->finishCommit(delivered);
    }
}

void SelectedTextTranslationController::copyFromComposer(const QString& text) {
    // On failure copyToClipboard has already shown its notice, so there is nothing to add here.
    if (copyToClipboard(text)) {
        services_.floatingPanel.showTranslation(TranslationDisplayState::copied(text),
                                                kCompletedNotice_s);
    }
}

// The order of the checks matters: a press during running work is dropped before the composer is
// looked at, and a composer already open is only brought forward, keeping its session and its
// text.
void SelectedTextTranslationController::translateFromHotkey() {
    if (services_.flow.isInFlight() || handlingHotkey_) {
        log_.debug(QStringLiteral("Translation hotkey dropped: an earlier press is still working"));
        return;
    }
    if (services_.composer.isVisible()) {
        services_.composer.presentPanel();
        return;
    }
    // Held from here, before anything waits, so a second press meanwhile is dropped.
    handlingHotkey_ = true;
    const QPointer<SelectedTextTranslationController> self(this);
    startMainTask(self, [self]() -> QCoro::Task<void> {
        if (self) {
            co_await self->handleHotkey();
        }
    });
}

// Tries the focused field first, as that needs no synthetic copy and no waiting, and captures the
// selection only when the field gives nothing readable. Both ways end in an action, a placement
// and the clipboard's earlier contents, which the rest of the method acts on alike.
QCoro::Task<void> SelectedTextTranslationController::handleHotkey() {
    const HotkeyWork work(handlingHotkey_);
    const QPointer<SelectedTextTranslationController> self(this);
    // The window in front and its field, as at the press: whatever has the focus later is not
    // where the translation goes, nor is a field an application behind reports focused.
    InsertionTarget target = services_.targetDetector.captureTarget();
    std::optional<FocusedFieldTranslationTargetReader::Read> field =
        services_.targetReader.readComposerSnapshot(target.element);
    PasteboardSnapshot previousClipboard;
    TranslationComposerLaunchAction action;
    Placement placement = Placement::replace;
    // The application in front did not answer in time: its selection, if it had one, is not
    // known, which the composer says (naming it) rather than opening as if nothing had been
    // selected.
    std::optional<QString> unanswered;
    if (field) {
        logFieldRead(*field);
        // No copy was made on this path, so the clipboard still holds the earlier contents and is
        // captured here. On the other path the capture hands them back with its result.
        previousClipboard = PasteboardSnapshot::capture(services_.pasteboard);
        action = TranslationComposerLaunchDecision::decide(field->snapshot, std::nullopt);
        placement = field->readOnly ? Placement::copyNotInsertable : Placement::replace;
    } else {
        // Stays as built when the capture fails, so the decision sees an attempt that brought
        // nothing, unlike the std::nullopt above, where no capture was tried.
        TranslationComposerCaptureOutcome outcome;
        try {
            SelectionCapture::Result captured = co_await services_.selectionCapture.capture(target);
            outcome.captured = captured.text;
            // Where no field was captured, what was copied is what the translation replaces.
            if (!target.element) {
                target.selectedText = captured.text;
            }
            previousClipboard = std::move(captured.previousClipboard);
            // The terminal is asked about first: a selection that is both in a terminal and
            // read-only is copied and shown, not reported as impossible to insert.
            placement = captured.inTerminal ? Placement::copyAndShow
                        : captured.readOnly ? Placement::copyNotInsertable
                                            : Placement::replace;
        } catch (const SelectionCaptureError& error) {
            log_.info(QStringLiteral("Selection capture unavailable -> opening composer: "
                                     "%{public}s"),
                      QString::fromUtf8(error.what()));
            // Only this kind of failure is passed on to the composer; the others open it as if
            // nothing had been selected.
            if (error.kind() == SelectionCaptureError::Kind::unverifiedField) {
                unanswered = error.applicationName();
            }
        }
        if (!self) {
            co_return;
        }
        action = TranslationComposerLaunchDecision::decide(
            TranslationComposerFieldSnapshot::unreadable(), outcome);
    }
    // An action of this kind is expected to carry its text, which is dereferenced below.
    if (action.kind == TranslationComposerLaunchAction::Kind::translateInPlace) {
        if (placement != Placement::replace) {
            log_.info(QStringLiteral("The selection cannot be replaced -> the translation goes to "
                                     "the clipboard only: %{public}s"),
                      placement == Placement::copyAndShow ? QStringLiteral("terminal")
                                                          : QStringLiteral("read-only element"));
        }
        co_await translateInPlace(*action.text, std::move(previousClipboard), placement,
                                  std::move(target));
        co_return;
    }
    // Dictation blocks only the composer; the translation in place above has already returned
    // without asking about it.
    if (!canOpenComposer()) {
        co_return;
    }
    // The field is passed on only when the composer starts with text read from it, because a
    // commit will then replace the field's whole content. With no text, or with text from a
    // capture, the element is null and a commit inserts at the focus.
    openComposer(action.text, action.text && field ? field->element : nullptr, unanswered);
}

void SelectedTextTranslationController::logFieldRead(
    const FocusedFieldTranslationTargetReader::Read& field) const {
    // As the capture logs its copies: how the text was taken and its length, never the text.
    const TranslationComposerFieldSnapshot& snapshot = field.snapshot;
    // With nothing selected, the length logged is that of the field's whole value.
    if (snapshot.selectedText.isEmpty()) {
        log_.info(QStringLiteral("Focused field read source=accessibility: nothing selected "
                                 "fieldCharacters=%{public}ld"),
                  text::characterCount(snapshot.entireValue));
        return;
    }
    log_.info(QStringLiteral("Selection captured source=accessibility characters=%{public}ld "
                             "readOnly=%{bool,public}d"),
              text::characterCount(snapshot.selectedText), field.readOnly);
}

QCoro::Task<void>
SelectedTextTranslationController::translateInPlace(QString text,
                                                    PasteboardSnapshot previousClipboard,
                                                    Placement placement, InsertionTarget target) {
    const QPointer<SelectedTextTranslationController> self(this);
    services_.floatingPanel.showTranslationInProgress();
    // The error is kept instead of being shown in the catch, so that success and failure both pass
    // the check for a living controller before the panel or the localizer is used.
    std::exception_ptr failure;
    SelectedTextTranslationFlow::Outcome outcome;
    try {
        // The flow knows two deliveries: replace pastes, and both other placements go to the
        // clipboard only. What sets those two apart is the notice chosen in the switch below.
        outcome = co_await services_.flow.translate(
            text,
            placement == Placement::replace ? SelectedTextTranslationFlow::Delivery::pasteInPlace
                                            : SelectedTextTranslationFlow::Delivery::clipboardOnly,
            std::move(previousClipboard), std::move(target));
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    if (failure) {
        showFailure(translationErrorDescription(failure, services_.localizer));
        co_return;
    }
    // The notices last 2 seconds for a replacement, 4 for a copy whose text is to be read, and 3
    // for text that could not be inserted. The last uses the failure style although the
    // translation itself succeeded and was copied.
    switch (placement) {
    case Placement::replace:
        services_.floatingPanel.showTranslation(TranslationDisplayState::completed(),
                                                kCompletedNotice_s);
        break;
    case Placement::copyAndShow:
        services_.floatingPanel.showTranslation(
            TranslationDisplayState::copied(outcome.translatedText), kCopiedNotice_s);
        break;
    case Placement::copyNotInsertable:
        showFailure(
            services_.localizer.text(QStringLiteral("translation.error.insertFailedCopied")));
        break;
    }
}

// Opens an empty composer with no field to replace, so a commit goes wherever the focus is.
void SelectedTextTranslationController::openComposerFromMenu() {
    if (services_.composer.isVisible()) {
        services_.composer.presentPanel();
        return;
    }
    if (!canOpenComposer()) {
        return;
    }
    openComposer(std::nullopt, nullptr);
}

void SelectedTextTranslationController::openComposer(const std::optional<QString>& prefill,
                                                     AccessibilityElementRef field,
                                                     const std::optional<QString>& unanswered) {
    // Assigned even when null, which drops a field left from an earlier session. The target and
    // the model are both set before the panel shows, so the panel comes up with the new session.
    pendingReplacementTarget_ = std::move(field);
    services_.composerModel.beginSession(prefill, unanswered);
    services_.composer.presentPanel();
}

// More than a query: a refusal also shows the busy notice, so call it only when the composer is
// about to open.
bool SelectedTextTranslationController::canOpenComposer() {
    const DictationState state = services_.dictationState.currentState();
    if (!isDictationUnderWay(state)) {
        return true;
    }
    log_.debug(QStringLiteral("Composer suppressed while dictation is active state=%{public}s"),
               toRaw(state));
    showFailure(
        services_.localizer.text(QStringLiteral("translationComposer.error.busyWithDictation")));
    return false;
}

// Returns whether the text ended up somewhere the user can get at it, in an application or on the
// clipboard. True can therefore come with a failure notice, while false means that the copy failed
// too or that the controller went away during a wait.
QCoro::Task<bool> SelectedTextTranslationController::insertFromComposer(QString text) {
    const QPointer<SelectedTextTranslationController> self(this);
    // Taken out before the wait, so a session opened meanwhile can set its own field without this
    // commit using or clearing it.
    const AccessibilityElementRef element = std::move(pendingReplacementTarget_);
    pendingReplacementTarget_.reset();
    // The composer gave the focus back to the application it was opened over.
    co_await wait_(Workspace::kActivationWait_ms, CancellationToken());
    if (!self) {
        co_return false;
    }
    // With the whole field selected, the insertion below replaces its text. If the focus has moved
    // on, the text is still inserted, but replaces no field. If selecting fails while the field
    // has the focus, an insertion would land beside the old text, so the translation is only
    // copied.
    if (element) {
        switch (services_.targetReader.selectEntireFieldIfStillFocused(*element)) {
        case FocusedFieldTranslationTargetReader::ReplacementSelectionResult::selected:
            break;
        case FocusedFieldTranslationTargetReader::ReplacementSelectionResult::targetLostFocus:
            log_.debug(QStringLiteral("Replacement target lost focus -> inserting without "
                                      "replacing"));
            break;
        case FocusedFieldTranslationTargetReader::ReplacementSelectionResult::selectionFailed:
            log_.info(QStringLiteral("Select-all failed on the original field -> copying instead "
                                     "of inserting"));
            // A failed copy has shown its own notice; the message below claims the text was copied
            // and must not follow it.
            if (!copyToClipboard(text)) {
                co_return false;
            }
            showFailure(services_.localizer.text(
                QStringLiteral("translationComposer.error.replaceFailedCopiedInstead")));
            co_return true;
        }
    }
    std::exception_ptr failure;
    try {
        // Where the composer gave the focus back: the window that has it as the insertion
        // begins.
        co_await services_.inserter.insert(text, InsertionTarget{});
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return false;
    }
    if (!failure) {
        services_.floatingPanel.showTranslation(TranslationDisplayState::completed(),
                                                kCompletedNotice_s);
        co_return true;
    }
    // The insertion failed, so the clipboard is the last resort. The notice names the insertion's
    // error, yet the result is true because the text was saved there.
    if (!copyToClipboard(text)) {
        co_return false;
    }
    showFailure(translationErrorDescription(failure, services_.localizer));
    co_return true;
}

// Shows the failure itself, so callers only have to stop when it returns false.
bool SelectedTextTranslationController::copyToClipboard(const QString& text) {
    if (writeClipboardText(services_.pasteboard, text)) {
        return true;
    }
    showFailure(services_.localizer.text(QStringLiteral("translation.error.clipboardWriteFailed")));
    return false;
}

// The single way out for failure messages here, which gives them all the same 3 seconds.
void SelectedTextTranslationController::showFailure(const QString& message) {
    services_.floatingPanel.showTranslation(TranslationDisplayState::failed(message),
                                            kFailedNotice_s);
}

} // namespace pemroy
