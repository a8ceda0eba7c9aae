#pragma once

#include "core/audio/recording_stop_reason.h"
#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/processing/cleanup/language_model_status.h"
#include "core/processing/formatting/formatting_skip_reason.h"
#include "core/state/dictation_state.h"
#include "core/storage/settings_store.h"
#include "core/translation/translation_display_state.h"

#include <QObject>
#include <QString>

#include <functional>
#include <optional>

namespace pemroy {

// What the recorder panel shows, written by the dictation state fan-out, the orchestrator, the
// mention flow and the panel's controller. Every field announces an assignment only when the
// value changes. The texts are derived on each read, in the display language stored at that
// moment, so a language or hotkey changed in the settings shows at the next redraw.
// Main thread only.
class FloatingRecorderViewModel : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool isVisible READ isVisible WRITE setIsVisible NOTIFY isVisibleChanged)
    Q_PROPERTY(pemroy::DictationState state READ state WRITE setState NOTIFY stateChanged)
    Q_PROPERTY(float audioLevel READ audioLevel WRITE setAudioLevel NOTIFY audioLevelChanged)
    Q_PROPERTY(
        int elapsedSeconds READ elapsedSeconds WRITE setElapsedSeconds NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString liveTranscript READ liveTranscript WRITE setLiveTranscript NOTIFY
                   liveTranscriptChanged)
    Q_PROPERTY(QString statusMessage READ statusMessage NOTIFY stateChanged)
    Q_PROPERTY(bool isDictating READ isDictating NOTIFY stateChanged)
    Q_PROPERTY(QString elapsedTimeString READ elapsedTimeString NOTIFY elapsedSecondsChanged)
    Q_PROPERTY(QString confirmHint READ confirmHint NOTIFY stateChanged)

public:
    // Text processing's short labels of why the language model did not format the text, each
    // in the current display language. The program passes text processing's own; a missing
    // function shows as an empty label.
    struct Formatters {
        std::function<QString(LanguageModelStatus)> formattingStatus;
        std::function<QString(FormattingSkipReason)> formattingSkipReason;
    };

    // `settings` gives the display language and the dictation hotkey at each read.
    FloatingRecorderViewModel(const SettingsStore& settings, const Localizer& localizer,
                              Formatters formatters, QObject* parent = nullptr);

    bool isVisible() const { return isVisible_; }
    void setIsVisible(bool visible);

    DictationState state() const { return state_; }
    void setState(DictationState state);

    // The microphone level, normally 0 to 1.
    float audioLevel() const { return audioLevel_; }
    void setAudioLevel(float level);

    int elapsedSeconds() const { return elapsedSeconds_; }
    void setElapsedSeconds(int seconds);

    const QString& liveTranscript() const { return liveTranscript_; }
    void setLiveTranscript(const QString& transcript);

    const std::optional<LanguageModelStatus>& formattingStatus() const { return formattingStatus_; }
    void setFormattingStatus(std::optional<LanguageModelStatus> status);

    const std::optional<FormattingSkipReason>& formattingSkipReason() const {
        return formattingSkipReason_;
    }
    void setFormattingSkipReason(std::optional<FormattingSkipReason> reason);

    const std::optional<RecordingStopReason>& recordingStopReason() const {
        return recordingStopReason_;
    }
    void setRecordingStopReason(std::optional<RecordingStopReason> reason);

    const std::optional<TranslationDisplayState>& translationState() const {
        return translationState_;
    }
    void setTranslationState(std::optional<TranslationDisplayState> state);

    // The hotkey was pressed while the recording was being processed: that press recorded
    // nothing.
    bool pressedWhileProcessing() const { return pressedWhileProcessing_; }
    void setPressedWhileProcessing(bool pressed);

    // File mentions were on for the recording, but no group of the keyboard layout types "@":
    // no key opens the palette.
    bool mentionKeyUnavailable() const { return mentionKeyUnavailable_; }
    void setMentionKeyUnavailable(bool unavailable);

    // ---- Derived, read anew at every call ----

    // The stored display language; an unknown value counts as the system's.
    DisplayLanguage displayLanguage() const;
    // What the system is doing; empty while no dictation runs.
    QString statusMessage() const;
    // Recording, or recording paused for the file palette.
    bool isDictating() const;
    // Minutes and seconds, both two digits at least: "01:05".
    QString elapsedTimeString() const;
    // How to end the recording, naming the configured dictation hotkey.
    QString confirmHint() const;
    // Why the text goes out unformatted; only while the recording is being processed.
    std::optional<QString> formattingNotice() const;
    // That a press recorded nothing as the last dictation is still being written; only while
    // the recording is being processed.
    std::optional<QString> pressedWhileProcessingNotice() const;
    // That no key opens the file palette; only while dictating.
    std::optional<QString> mentionKeyUnavailableNotice() const;

signals:
    void isVisibleChanged(bool visible);
    void stateChanged(pemroy::DictationState state);
    void audioLevelChanged(float level);
    void elapsedSecondsChanged(int seconds);
    void liveTranscriptChanged(const QString& transcript);
    void formattingStatusChanged();
    void formattingSkipReasonChanged();
    void recordingStopReasonChanged();
    void translationStateChanged();
    void pressedWhileProcessingChanged();
    void mentionKeyUnavailableChanged();

private:
    const SettingsStore& settings_;
    const Localizer& localizer_;
    Formatters formatters_;
    bool isVisible_ = false;
    DictationState state_ = DictationState::idle;
    float audioLevel_ = 0;
    int elapsedSeconds_ = 0;
    QString liveTranscript_;
    std::optional<LanguageModelStatus> formattingStatus_;
    std::optional<FormattingSkipReason> formattingSkipReason_;
    std::optional<RecordingStopReason> recordingStopReason_;
    std::optional<TranslationDisplayState> translationState_;
    bool pressedWhileProcessing_ = false;
    bool mentionKeyUnavailable_ = false;
};

} // namespace pemroy
