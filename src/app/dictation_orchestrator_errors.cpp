// Dictation errors of DictationOrchestrator: one handler that resets the flow and shows one
// alert for every failure.

#include "app/dictation_orchestrator.h"

#include "core/errors/dictation_alert_hints.h"
#include "core/localization/localized_string.h"
#include "core/localization/localizer.h"
#include "platform/interface/platform.h"

namespace pemroy {
namespace {

QString descriptionOf(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& exception) {
        return QString::fromUtf8(exception.what());
    } catch (...) {
        return QStringLiteral("Unknown error");
    }
}

QString underlyingOrDescription(const VoiceInputError& error) {
    if (!error.detail().isEmpty()) {
        return error.detail();
    }
    // Reached from the static detailMessage: the texts of the installed platform.
    const Localizer localizer(*platform().resources, *platform().defaults, *platform().languages);
    const QString description = error.errorDescription(localizer);
    return description.isEmpty() ? QString::fromUtf8(error.what()) : description;
}

} // namespace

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

void DictationOrchestrator::handleError(const VoiceInputError& error) {
    stopTimers();
    pipelineGeneration_.activeId.reset();
    // Let go, not cancelled: the pipeline finds itself stale at its next check.
    currentTask_.reset();
    audioCapture_->cancelRecording();
    cancelLiveTranscriptionSession();
    resetMentionFlowState();
    targetApplication_.reset();
    targetAccessibilityElement_.reset();
    recordingSessionContext_.reset();
    const QString detail = detailMessage(error);
    const QString description = error.errorDescription(localizer_);
    logger_.error(QStringLiteral("Error: %{public}s detail=%{private}s"),
                  description.isEmpty() ? QStringLiteral("Unknown error") : description, detail);
    stateMachine_->transitionToFailed(error);
    presentErrorAlert(error);
}

void DictationOrchestrator::presentErrorAlert(const VoiceInputError& error) {
    const bool pasteFailed = error.errorCase() == VoiceInputError::Case::pasteFailed;
    QStringList buttons;
    if (pasteFailed) {
        buttons << localizedString(QStringLiteral("dictation.alert.button.openAccessibility"),
                                   QStringLiteral("Accessibility を開く"))
                << localizedString(QStringLiteral("dictation.alert.button.openInputMonitoring"),
                                   QStringLiteral("Input Monitoring を開く"));
    }
    buttons << ModalAlert::closeButtonTitle(localizer_);
    const int response = presentAlert(
        ModalAlert::Content{alertMessageText(error), alertDetailMessage(error), buttons});
    if (pasteFailed) {
        openPermissionSettings(response);
    }
}

QString DictationOrchestrator::alertMessageText(const VoiceInputError& error) const {
    switch (error.errorCase()) {
    case VoiceInputError::Case::recordingTooShort:
    case VoiceInputError::Case::silentAudio:
        return localizedString(QStringLiteral("dictation.alert.notRecognizedTitle"),
                               QStringLiteral("うまく聴き取れませんでした"));
    default:
        break;
    }
    const QString description = error.errorDescription(localizer_);
    return description.isEmpty()
               ? localizedString(QStringLiteral("dictation.alert.genericFailureTitle"),
                                 QStringLiteral("音声入力に失敗しました"))
               : description;
}

QString DictationOrchestrator::alertDetailMessage(const VoiceInputError& error) const {
    // The hints name the hotkey the user actually configured.
    const HotkeyConfiguration hotkey = settingsStore_.hotkeyConfiguration();
    switch (error.errorCase()) {
    case VoiceInputError::Case::recordingTooShort:
        return DictationAlertHints::recordingTooShortHint(hotkey, localizer_);
    case VoiceInputError::Case::silentAudio:
        return DictationAlertHints::silentAudioHint(hotkey, localizer_);
    case VoiceInputError::Case::pasteFailed:
        return detailMessage(error) +
               localizedString(
                   QStringLiteral("dictation.alert.pasteFailedHint"),
                   QStringLiteral("\n\n生成されたテキストはクリップボードに残してあります。"
                                  "貼り付け権限を許可した後、手動で貼り付けできます。"));
    default:
        return detailMessage(error);
    }
}

QString DictationOrchestrator::detailMessage(const VoiceInputError& error) {
    using Case = VoiceInputError::Case;
    switch (error.errorCase()) {
    case Case::recordingTooShort:
        return formatLocalized(
            localizedString(QStringLiteral("dictation.error.recordingTooShortDetail"),
                            QStringLiteral("録音時間は %dms でした。")),
            {QString::number(error.durationMs())});
    case Case::sttFailed:
    case Case::llmProcessingFailed:
    case Case::pasteFailed:
    case Case::encodingFailed:
    case Case::databaseFailed:
    case Case::translationFailed:
        return underlyingOrDescription(error);
    case Case::hotkeyRegistrationFailed:
        return error.detail();
    case Case::translationModelNotInstalled:
        return QStringLiteral("翻訳モデル（") + error.detail() +
               QStringLiteral("）を設定画面から準備してください。");
    case Case::microphonePermissionDenied:
        return localizedString(QStringLiteral("dictation.error.microphonePermissionGuide"),
                               QStringLiteral("システム設定でマイクの使用を許可してください。"));
    case Case::accessibilityPermissionDenied:
        return localizedString(
            QStringLiteral("dictation.error.accessibilityPermissionGuide"),
            QStringLiteral("システム設定でアクセシビリティの使用を許可してください。"));
    case Case::silentAudio:
        return localizedString(
            QStringLiteral("dictation.error.silentAudioDetail"),
            QStringLiteral("入力音声が検出されませんでした。マイク設定を確認してください。"));
    case Case::invalidAudioFormat:
        return localizedString(QStringLiteral("dictation.error.invalidAudioFormatDetail"),
                               QStringLiteral("録音ファイルの形式を処理できませんでした。"));
    case Case::selectionCaptureFailed:
        return QStringLiteral("選択テキストを確認して、もう一度お試しください。");
    }
    return QString::fromUtf8(error.what());
}

QString DictationOrchestrator::detailMessage(const std::exception_ptr& error) {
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
    if (!pane) {
        return;
    }
    if (environment_.openPrivacyPane) {
        environment_.openPrivacyPane(*pane);
    } else {
        DesktopSettings::open(localizer_, *pane, environment_.presentAlert);
    }
}

} // namespace pemroy
