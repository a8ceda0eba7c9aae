#pragma once

#include <QString>

#include <exception>
#include <memory>
#include <string>

namespace pemroy {

class InsertionFollowUp;
class Localizer;

// The application-wide error: every failure of the dictation flow, of selected-text
// translation and of hotkey registration is one of these cases. Never persisted.
class VoiceInputError : public std::exception {
public:
    enum class Case {
        recordingTooShort,
        sttFailed,
        llmProcessingFailed,
        pasteFailed,
        encodingFailed,
        hotkeyRegistrationFailed,
        databaseFailed,
        translationFailed,
        translationModelNotInstalled,
        microphonePermissionDenied,
        accessibilityPermissionDenied,
        silentAudio,
        invalidAudioFormat,
        selectionCaptureFailed,
    };

    static VoiceInputError recordingTooShort(qint64 durationMs);
    static VoiceInputError sttFailed(const QString& provider, const QString& underlying);
    static VoiceInputError llmProcessingFailed(const QString& underlying);
    // Why text was not put into an application (pasteFailed only). In every case but
    // `keysUnavailable` and `failed` the application was reached.
    enum class PasteFailure {
        // Neither accessibility nor synthetic keys can reach the application.
        keysUnavailable,
        // The clipboard or the key events failed here.
        failed,
        // The focused element takes no text (a read-only view, a label): no paste was tried.
        notEditable,
        // The application was sent the text and whether it went in could not be told: it
        // answered too slowly, or never asked for the pasted text.
        notConfirmed,
        // The application asked for the text and its field or window showed none of it: it
        // did not take it.
        refused,
        // The application holds the text until the user confirms it there (a terminal asking
        // before it pastes line breaks).
        awaitingConfirmation,
        // The application asked for the text, and whether it went in cannot be seen (its window
        // hidden, moved or resized, its field unreadable): the text waits on the clipboard, and
        // the user's own comes back once the text is seen to have gone in.
        unseen,
        // The field the text was captured for no longer has the focus: nothing was pasted into
        // whichever has it.
        targetLostFocus,
    };

    // followUp: the watch that goes on after the failure, when one does.
    static VoiceInputError pasteFailed(const QString& underlying,
                                       PasteFailure reason = PasteFailure::failed,
                                       std::shared_ptr<InsertionFollowUp> followUp = nullptr);
    static VoiceInputError encodingFailed(const QString& underlying);
    static VoiceInputError hotkeyRegistrationFailed(const QString& reason);
    static VoiceInputError databaseFailed(const QString& underlying);
    static VoiceInputError translationFailed(const QString& underlying);
    static VoiceInputError translationModelNotInstalled(const QString& target);
    static VoiceInputError microphonePermissionDenied();
    static VoiceInputError accessibilityPermissionDenied();
    static VoiceInputError silentAudio();
    static VoiceInputError invalidAudioFormat();
    static VoiceInputError selectionCaptureFailed();

    Case errorCase() const { return case_; }
    // recordingTooShort only.
    qint64 durationMs() const { return durationMs_; }
    // sttFailed only.
    const QString& provider() const { return provider_; }
    // pasteFailed only.
    PasteFailure pasteFailure() const { return pasteFailure_; }
    // pasteFailed only: the field or window still watched for the text, when it is.
    const std::shared_ptr<InsertionFollowUp>& followUp() const { return followUp_; }
    // pasteFailed only: whether the text waits on the clipboard for the user to paste, as the
    // alert then says; set once the failure has left it there, or could not.
    bool textOnClipboard() const { return textOnClipboard_; }
    void setTextOnClipboard(bool onClipboard) { textOnClipboard_ = onClipboard; }
    // The text payload of the case: underlying cause, hotkey reason or translation target.
    const QString& detail() const { return detail_; }

    // The localised one-line message, looked up anew on every call in the display language.
    // Only sttFailed shows part of its payload (the provider).
    QString errorDescription(const Localizer& localizer) const;
    // A fixed technical text (the message key and the payload) for logs; never localised.
    const char* what() const noexcept override;

private:
    VoiceInputError(Case errorCase, QString provider, QString detail, qint64 durationMs);

    Case case_;
    QString provider_;
    QString detail_;
    qint64 durationMs_ = 0;
    PasteFailure pasteFailure_ = PasteFailure::failed;
    std::shared_ptr<InsertionFollowUp> followUp_;
    bool textOnClipboard_ = true;
    std::string what_;
};

} // namespace pemroy
