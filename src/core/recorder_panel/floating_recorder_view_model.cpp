/*
 * Holds what the recorder panel shows and words its texts. Writers push raw values in through the
 * setters, which store a real change and then emit its signal. The localized getters cache
 * nothing: each call combines those fields with the display language, and for the confirm hint
 * also the hotkey, that the settings hold at that moment. The dictation state is the hub, since it
 * decides which status, hint and notices apply, while the formatters supply the reason inside the
 * formatting notice.
 */
#include "core/recorder_panel/floating_recorder_view_model.h"

#include "core/hotkey/hotkey_display_formatter.h"

namespace pemroy {
namespace {

// Stores the value and reports whether it changed, so each setter announces real changes only.
template <typename T> bool assign(T& field, const T& value) {
    // The comparison is exact, with no tolerance: an audio level going from 0.50 to 0.51 is a
    // change. Two empty optionals are equal, so clearing a field that is already empty announces
    // nothing.
    if (field == value) {
        return false;
    }
    field = value;
    return true;
}

} // namespace

// The settings and the localizer are kept as references and read at later calls, so both must
// outlive this object. The formatters are moved in and owned here.
FloatingRecorderViewModel::FloatingRecorderViewModel(const SettingsStore& settings,
                                                     const Localizer& localizer,
                                                     Formatters formatters, QObject* parent)
    : QObject(parent), settings_(settings), localizer_(localizer),
      formatters_(std::move(formatters)) {}

void FloatingRecorderViewModel::setIsVisible(bool visible) {
    // The field is stored before the signal goes out, so a slot that reads the getter sees the new
    // value, and a slot that sets the same value again ends there instead of looping. The other
    // setters keep this order too.
    if (assign(isVisible_, visible)) {
        emit isVisibleChanged(visible);
    }
}

void FloatingRecorderViewModel::setState(DictationState state) {
    // One signal serves several properties: statusMessage, isDictating and confirmHint also name
    // stateChanged as their notifier, so bindings to them are read again without signals of their
    // own.
    if (assign(state_, state)) {
        emit stateChanged(state);
    }
}

void FloatingRecorderViewModel::setAudioLevel(float level) {
    if (assign(audioLevel_, level)) {
        emit audioLevelChanged(level);
    }
}

void FloatingRecorderViewModel::setElapsedSeconds(int seconds) {
    if (assign(elapsedSeconds_, seconds)) {
        emit elapsedSecondsChanged(seconds);
    }
}

void FloatingRecorderViewModel::setLiveTranscript(const QString& transcript) {
    if (assign(liveTranscript_, transcript)) {
        emit liveTranscriptChanged(transcript);
    }
}

void FloatingRecorderViewModel::setFormattingStatus(std::optional<LanguageModelStatus> status) {
    if (assign(formattingStatus_, status)) {
        emit formattingStatusChanged();
    }
}

void FloatingRecorderViewModel::setFormattingSkipReason(
    std::optional<FormattingSkipReason> reason) {
    if (assign(formattingSkipReason_, reason)) {
        emit formattingSkipReasonChanged();
    }
}

void FloatingRecorderViewModel::setRecordingStopReason(std::optional<RecordingStopReason> reason) {
    if (assign(recordingStopReason_, reason)) {
        emit recordingStopReasonChanged();
    }
}

void FloatingRecorderViewModel::setTranslationState(std::optional<TranslationDisplayState> state) {
    if (assign(translationState_, state)) {
        emit translationStateChanged();
    }
}

void FloatingRecorderViewModel::setPressedWhileProcessing(bool pressed) {
    if (assign(pressedWhileProcessing_, pressed)) {
        emit pressedWhileProcessingChanged();
    }
}

void FloatingRecorderViewModel::setMentionKeyUnavailable(bool unavailable) {
    if (assign(mentionKeyUnavailable_, unavailable)) {
        emit mentionKeyUnavailableChanged();
    }
}

DisplayLanguage FloatingRecorderViewModel::displayLanguage() const {
    return settings_.displayLanguage();
}

QString FloatingRecorderViewModel::statusMessage() const {
    const auto text = [this](const char* key) {
        return localizer_.text(QString::fromLatin1(key), displayLanguage());
    };
    // There is no default label, so a compiler that checks enum switches can point out a state
    // added later without a text. The return after the switch covers a value that matches no
    // label.
    switch (state_) {
    case DictationState::idle:
    case DictationState::requestingPermission:
    case DictationState::ready:
        return {};
    case DictationState::recording:
        return text("floatingRecorder.status.recording");
    case DictationState::mentionSelecting:
        return text("floatingRecorder.status.mentionSelecting");
    case DictationState::encoding:
        return text("floatingRecorder.status.encoding");
    case DictationState::transcribing:
        return text("floatingRecorder.status.transcribing");
    case DictationState::processing:
        return text("floatingRecorder.status.processing");
    case DictationState::pasting:
        return text("floatingRecorder.status.pasting");
    case DictationState::completed:
        return text("floatingRecorder.status.completed");
    case DictationState::failed:
        return text("floatingRecorder.status.failed");
    }
    return {};
}

bool FloatingRecorderViewModel::isDictating() const {
    return state_ == DictationState::recording || state_ == DictationState::mentionSelecting;
}

QString FloatingRecorderViewModel::elapsedTimeString() const {
    const auto twoDigits = [](int value) {
        // Pads to width 2 in base 10 with zeros. 65 seconds give 65 / 60 = 1 and 65 % 60 = 5,
        // hence "01:05". The width is a minimum and hours are not split off: 6000 seconds give
        // "100:00".
        return QStringLiteral("%1").arg(value, 2, 10, QLatin1Char('0'));
    };
    return twoDigits(elapsedSeconds_ / 60) + QLatin1Char(':') + twoDigits(elapsedSeconds_ % 60);
}

QString FloatingRecorderViewModel::confirmHint() const {
    if (state_ == DictationState::mentionSelecting) {
        return localizer_.text(QStringLiteral("floatingRecorder.hint.mentionSelecting"),
                               displayLanguage());
    }
    // Reached in every state but mentionSelecting, idle included: the method does not check that a
    // recording runs.
    return localizer_.format(
        QStringLiteral("floatingRecorder.hint.confirm"),
        {HotkeyDisplayFormatter::displayString(settings_.hotkeyConfiguration())},
        displayLanguage());
}

std::optional<QString> FloatingRecorderViewModel::formattingNotice() const {
    if (!isProcessingStage(state_)) {
        return std::nullopt;
    }
    QString reason;
    // The skip reason wins when both fields are set; the model's status is worded only without
    // one. With neither there is no notice at all.
    if (formattingSkipReason_) {
        // Calling an empty std::function throws, so a formatter that was not supplied yields an
        // empty reason instead. The notice is still returned, with nothing in the reason's place.
        reason = formatters_.formattingSkipReason
                     ? formatters_.formattingSkipReason(*formattingSkipReason_)
                     : QString();
    } else if (formattingStatus_) {
        reason = formatters_.formattingStatus ? formatters_.formattingStatus(*formattingStatus_)
                                              : QString();
    } else {
        return std::nullopt;
    }
    return localizer_.format(QStringLiteral("floatingRecorder.formattingNotice"), {reason},
                             displayLanguage());
}

std::optional<QString> FloatingRecorderViewModel::pressedWhileProcessingNotice() const {
    // The flag is not reset when processing ends, only hidden by the stage check. Whoever sets it
    // must also clear it, or the notice returns with the next processing stage.
    if (!isProcessingStage(state_) || !pressedWhileProcessing_) {
        return std::nullopt;
    }
    return localizer_.text(QStringLiteral("floatingRecorder.pressedWhileProcessingNotice"),
                           displayLanguage());
}

std::optional<QString> FloatingRecorderViewModel::mentionKeyUnavailableNotice() const {
    if (!isDictating() || !mentionKeyUnavailable_) {
        return std::nullopt;
    }
    return localizer_.text(QStringLiteral("floatingRecorder.mentionKeyUnavailableNotice"),
                           displayLanguage());
}

} // namespace pemroy
