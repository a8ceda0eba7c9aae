#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"
#include "core/models/hotkey_configuration.h"
#include "platform/interface/hotkey_backend.h"

#include <QWidget>

#include <optional>

class QKeyEvent;
class QLabel;
class QPushButton;

namespace pemroy {

// The control that records a hotkey: it shows the current combination, records a new one
// from the next key press that carries a modifier, and offers a way back to the default. It
// only edits its configuration; the host stores it and announces the change.
//
// While recording, every key press of the application comes here and reaches no window
// (Escape included): Escape stops recording, a key with at least one modifier other than
// Shift becomes the configuration, anything else shows why it is refused.
class HotkeyRecorderView : public QWidget {
    Q_OBJECT

public:
    // `hotkeys` names the key under a keyboard event's scan code on the user's layout.
    HotkeyRecorderView(HotkeyBackend& hotkeys, const Localizer& localizer,
                       const HotkeyConfiguration& configuration, DisplayLanguage displayLanguage,
                       const HotkeyConfiguration& defaultConfiguration, QWidget* parent = nullptr);
    ~HotkeyRecorderView() override;

    HotkeyConfiguration configuration() const { return configuration_; }
    // The host's side of the binding; does not emit configurationChanged.
    void setConfiguration(const HotkeyConfiguration& configuration);
    // The program's other hotkey: recording (or resetting to) the same combination is refused,
    // since one of the two would never fire.
    void setOtherHotkey(std::optional<HotkeyConfiguration> otherHotkey);
    // The host's display language changed: the control's own texts follow at once.
    void setDisplayLanguage(DisplayLanguage displayLanguage);

    bool isRecording() const { return recording_; }
    const std::optional<QString>& validationError() const { return validationError_; }

    void startRecording();
    void stopRecording();

signals:
    // The recorder changed the configuration (a recorded key or the reset button).
    void configurationChanged(const HotkeyConfiguration& configuration);
    // Recording started or ended; the end comes before the configurationChanged it gives.
    void recordingChanged(bool recording);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void handleKeyPress(const QKeyEvent& event);
    void resetToDefault();
    void accept(const HotkeyConfiguration& configuration);
    void setRecording(bool recording);
    QString text(const char* key) const;
    void refresh();

    HotkeyBackend& hotkeys_;
    const Localizer& localizer_;
    HotkeyConfiguration configuration_;
    DisplayLanguage displayLanguage_;
    HotkeyConfiguration defaultConfiguration_;
    std::optional<HotkeyConfiguration> otherHotkey_;
    bool recording_ = false;
    // The application-wide key filter is installed exactly while recording.
    bool monitorInstalled_ = false;
    std::optional<QString> validationError_;

    QLabel* keyBox_ = nullptr;
    QPushButton* recordButton_ = nullptr;
    QPushButton* resetButton_ = nullptr;
    QLabel* errorLabel_ = nullptr;
};

} // namespace pemroy
