// Dictation errors of DictationOrchestrator: one handler that resets the flow and shows one
// alert for every failure.

#include "app/dictation_orchestrator.h"

#include "core/dictation/dictation_alert_hints.h"
#include "core/errors/insertion_follow_up.h"

namespace pemroy {
namespace {

// An exception_ptr gives no access to what it holds, so the text is obtained by rethrowing and
// catching. The pointer must hold an exception, since rethrowing an empty one is undefined.
// Anything not derived from std::exception has no message to read and yields the fixed text.
QString descriptionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

// Takes the most specific text there is: the error's own detail, then its localized description,
// then what(). An error with the detail "timeout" gives "timeout" and its description is not even
// asked for.
QString underlyingOrDescription(const VoiceInputError& error, const Localizer& localizer) {
    if (!error.detail().isEmpty()) {
        return error.detail();
    }
    const QString description = error.errorDescription(localizer);
    return description.isEmpty() ? QString::fromUtf8(error.what()) : description;
}

// A paste failure in which the application was reached: it took no text, or none was sent
// to an element that takes none.
bool reachedTheApplication(const VoiceInputError& error) {
    // keysUnavailable and failed are left out on purpose of the test: for these two
    // presentErrorAlert offers the settings buttons. A new kind of paste failure gets those
    // buttons too unless it is added here.
    return error.pasteFailure() == VoiceInputError::PasteFailure::notEditable ||
           error.pasteFailure() == VoiceInputError::PasteFailure::notConfirmed ||
           error.pasteFailure() == VoiceInputError::PasteFailure::refused ||
           error.pasteFailure() == VoiceInputError::PasteFailure::awaitingConfirmation ||
           error.pasteFailure() == VoiceInputError::PasteFailure::unseen ||
           error.pasteFailure() == VoiceInputError::PasteFailure::targetLostFocus;
}

} // namespace

// The type is found by rethrowing. A std::runtime_error("timeout") comes back as sttFailed with
// the provider "unknown" and the text "timeout", so the rest of the error handling deals with one
// type only.
VoiceInputError DictationOrchestrator::reportedError(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const VoiceInputError& voiceError) {
        return voiceError;
    } catch (...) {
        return VoiceInputError::sttFailed(QStringLiteral("unknown"), descriptionOf(error));
    }
}

void DictationOrchestrator::handleError(std::exception_ptr error) {
    handleError(reportedError(error));
}

// The order matters: the failed dictation is taken down completely before the alert, because the
// alert waits for its answer while the hotkey can already start the next dictation. Any reset
// placed after presentErrorAlert could hit that newer recording.
void DictationOrchestrator::handleError(const VoiceInputError& error) {
    stopTimers();
    pipelineGeneration_.activeId.reset();
    // Let go, not cancelled: the pipeline finds itself stale at its next check.
    currentTask_.reset();
    services_.audioCapture.cancelRecording();
    // Pipelines and tasks may hold their own references, so dropping the pointer alone would not
    // end the session; abandon() tells those holders first.
    if (recording_) {
        recording_->abandon();
        recording_.reset();
    }
    services_.panel.updateLiveTranscript(QString());
    mentions_.reset();
    const QString detail = detailMessage(error);
    const QString description = error.errorDescription(services_.localizer);
    // The detail stays private in the log: it can carry arbitrary text from an underlying
    // exception.
    logger_.error(QStringLiteral("Error: %{public}s detail=%{private}s"),
                  description.isEmpty() ? QStringLiteral("Unknown error") : description, detail);
    services_.stateMachine.transitionToFailed(error);
    presentErrorAlert(error);
}

void DictationOrchestrator::presentErrorAlert(const VoiceInputError& error) {
    // The alert waits for its answer while the hotkey keeps working: a dictation that fails
    // the same way meanwhile would stack an identical alert on the first.
    const VoiceInputError::Case kind = error.errorCase();
    // May be null, hence the checks here and after the alert. This return comes before the kind is
    // entered in errorAlertsOnScreen_, so it leaves nothing to erase.
    const std::shared_ptr<InsertionFollowUp>& followUp = error.followUp();
    if (followUp && (followUp->seen() || followUp->answered())) {
        logger_.notice(QStringLiteral("%{public}s"),
                       followUp->seen()
                           ? QStringLiteral("The text appeared in the field after all; no alert")
                           : QStringLiteral("The application's question was answered there; no "
                                            "alert"));
        return;
    }
    // insert() reports false when the kind is already in the set. A second silentAudio failure
    // under an open silentAudio alert is only logged, while a pasteFailed at that moment still
    // gets its own alert. Only the case counts: two paste failures of different kinds share one
    // entry.
    if (!errorAlertsOnScreen_.insert(kind).second) {
        logger_.notice(QStringLiteral("%{public}s"),
                       QStringLiteral("The alert of this failure is already shown; no second "
                                      "one"));
        return;
    }
    // The settings help only when the keys or the clipboard failed here; an application that
    // was reached and did not take the text is no matter of settings.
    const bool pasteFailed =
        error.errorCase() == VoiceInputError::Case::pasteFailed && !reachedTheApplication(error);
    QStringList buttons;
    // The order of the buttons is a contract with openPermissionSettings, which reads the answer
    // by position: accessibility first, input monitoring second, close last.
    if (pasteFailed) {
        const Localizer& localizer = services_.localizer;
        buttons << localizer.text(QStringLiteral("dictation.alert.button.openAccessibility"))
                << localizer.text(QStringLiteral("dictation.alert.button.openInputMonitoring"));
    }
    buttons << ModalAlert::closeButtonTitle(services_.localizer);
    const int response = presentAlert(
        ModalAlert::Content{alertMessageText(error), alertDetailMessage(error), buttons, followUp});
    // Released only once the answer is in, so the next failure of this kind is shown again.
    errorAlertsOnScreen_.erase(kind);
    // Once the user has answered, what the field does may be their own paste.
    if (followUp) {
        followUp->stop();
    }
    // Without the settings buttons the close button is the first one, and its answer would be
    // taken for the accessibility button; hence the condition.
    if (pasteFailed) {
        openPermissionSettings(response);
    }
}

int DictationOrchestrator::presentAlert(const ModalAlert::Content& content) const {
    return ModalAlert::present(content, environment_.presentAlert);
}

QString DictationOrchestrator::alertMessageText(const VoiceInputError& error) const {
    switch (error.errorCase()) {
    // Both share one title; the hint in alertDetailMessage tells them apart.
    case VoiceInputError::Case::recordingTooShort:
    case VoiceInputError::Case::silentAudio:
        return services_.localizer.text(QStringLiteral("dictation.alert.notRecognizedTitle"));
    case VoiceInputError::Case::pasteFailed:
        // Pasted, and neither seen in nor refused: not told as a failure to paste.
        if (error.pasteFailure() == VoiceInputError::PasteFailure::unseen) {
            return services_.localizer.text(QStringLiteral("dictation.alert.pasteUnseenTitle"));
        }
        break;
    default:
        break;
    }
    const QString description = error.errorDescription(services_.localizer);
    return description.isEmpty()
               ? services_.localizer.text(QStringLiteral("dictation.alert.genericFailureTitle"))
               : description;
}

QString DictationOrchestrator::alertDetailMessage(const VoiceInputError& error) const {
    // The hints name the hotkey the user actually configured.
    const HotkeyConfiguration hotkey = services_.settings.hotkeyConfiguration();
    switch (error.errorCase()) {
    // For this case and silentAudio the hint replaces detailMessage in the alert; handleError
    // still logs the latter.
    case VoiceInputError::Case::recordingTooShort:
        return DictationAlertHints::recordingTooShortHint(hotkey, services_.localizer);
    case VoiceInputError::Case::silentAudio:
        return DictationAlertHints::silentAudioHint(hotkey, services_.localizer);
    case VoiceInputError::Case::pasteFailed:
        // Checked before the kind of failure, because the later hints apply only with the text on
        // the clipboard. A refused paste whose text is not there gets this hint, not
        // pasteRefusedHint.
        if (!error.textOnClipboard()) {
            // The two texts are joined as they are, here and below, so any space or line break
            // between them has to come from the strings themselves.
            return detailMessage(error) + services_.localizer.text(QStringLiteral(
                                              "dictation.alert.textNotOnClipboardHint"));
        }
        switch (error.pasteFailure()) {
        case VoiceInputError::PasteFailure::notEditable:
        case VoiceInputError::PasteFailure::awaitingConfirmation:
        case VoiceInputError::PasteFailure::unseen:
        case VoiceInputError::PasteFailure::targetLostFocus:
            // The message itself says where the text is.
            return detailMessage(error);
        case VoiceInputError::PasteFailure::notConfirmed:
            return detailMessage(error) + services_.localizer.text(QStringLiteral(
                                              "dictation.alert.pasteNotConfirmedHint"));
        case VoiceInputError::PasteFailure::refused:
            return detailMessage(error) +
                   services_.localizer.text(QStringLiteral("dictation.alert.pasteRefusedHint"));
        // These two leave the inner switch for the general hint after it.
        case VoiceInputError::PasteFailure::keysUnavailable:
        case VoiceInputError::PasteFailure::failed:
            break;
        }
        return detailMessage(error) +
               services_.localizer.text(QStringLiteral("dictation.alert.pasteFailedHint"));
    default:
        return detailMessage(error);
    }
}

QString DictationOrchestrator::detailMessage(const VoiceInputError& error) const {
    using Case = VoiceInputError::Case;
    const Localizer& localizer = services_.localizer;
    switch (error.errorCase()) {
    // The duration goes in as a bare number of milliseconds: 300 fills the placeholder with "300".
    case Case::recordingTooShort:
        return localizer.format(QStringLiteral("dictation.error.recordingTooShortDetail"),
                                {QString::number(error.durationMs())});
    case Case::sttFailed:
    case Case::llmProcessingFailed:
    case Case::pasteFailed:
    case Case::encodingFailed:
    case Case::databaseFailed:
    case Case::translationFailed:
        return underlyingOrDescription(error, services_.localizer);
    // No fallback here, unlike the group above: an empty detail stays empty.
    case Case::hotkeyRegistrationFailed:
        return error.detail();
    case Case::translationModelNotInstalled:
        return localizer.format(QStringLiteral("translation.error.modelNotInstalledDetail"),
                                {error.detail()});
    case Case::microphonePermissionDenied:
        return localizer.text(QStringLiteral("dictation.error.microphonePermissionGuide"));
    case Case::accessibilityPermissionDenied:
        return localizer.text(QStringLiteral("dictation.error.accessibilityPermissionGuide"));
    case Case::silentAudio:
        return localizer.text(QStringLiteral("dictation.error.silentAudioDetail"));
    case Case::invalidAudioFormat:
        return localizer.text(QStringLiteral("dictation.error.invalidAudioFormatDetail"));
    case Case::selectionCaptureFailed:
        return localizer.text(QStringLiteral("translation.error.selectionCaptureFailedDetail"));
    }
    // Reached only by a case the switch does not list; having no default lets the compiler warn
    // about a newly added one.
    return QString::fromUtf8(error.what());
}

// Unlike reportedError, a foreign exception is not wrapped as a recognition failure; its own text
// is returned.
QString DictationOrchestrator::detailMessage(const std::exception_ptr& error) const {
    try {
        std::rethrow_exception(error);
    } catch (const VoiceInputError& voiceError) {
        return detailMessage(voiceError);
    } catch (...) {
        return descriptionOf(error);
    }
}

void DictationOrchestrator::openPermissionSettings(int response) {
    std::optional<DesktopSettings::Pane> pane;
    if (response == ModalAlert::kFirstButtonResponse) {
        pane = DesktopSettings::Pane::accessibility;
    } else if (response == ModalAlert::kFirstButtonResponse + 1) {
        pane = DesktopSettings::Pane::inputMonitoring;
    }
    // Any other answer, such as the close button's, opens nothing.
    if (!pane) {
        return;
    }
    // The environment's own way to the settings has precedence; DesktopSettings::open serves when
    // none is set.
    if (environment_.openPrivacyPane) {
        environment_.openPrivacyPane(*pane);
    } else {
        DesktopSettings::open(services_.localizer, *pane, environment_.presentAlert);
    }
}

} // namespace pemroy
