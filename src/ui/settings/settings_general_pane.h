/*
 * Lays out one settings page as a single widget standing between four view models and the controls
 * it points to. The constructor takes all the page works with. The build methods receive the
 * column layout they add to, while the refresh methods take no arguments, so what they draw has to
 * come from the members. Because the control pointers start out null, building has to come before
 * connecting and refreshing. The two hotkey recorders are the only controls with accessors for
 * outside callers.
 */
#pragma once

#include "core/localization/localizer.h"
#include "core/settings/accessibility_settings_view_model.h"
#include "core/settings/general_settings_view_model.h"
#include "core/settings/language_settings_view_model.h"
#include "core/settings/translation_settings_view_model.h"
#include "platform/interface/hotkey_backend.h"

#include <QWidget>

// Pointers to these classes are all this header needs, so naming them is enough; code that calls
// into a control has to include its Qt header itself.
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;
class QToolButton;
class QVBoxLayout;

namespace pemroy {

class HotkeyRecorderView;

// The General tab: start at login, the tray icon, automatic paste, whether accessibility is on
// (and turning it on), both hotkeys, the microphone, the display and speech languages and
// selected-text translation. Every control
// writes through its view model, which saves at once; the pane keeps nothing of its own and
// redraws, in the display language chosen now, whenever one of its view models changes.
class SettingsGeneralPane : public QWidget {
    Q_OBJECT

public:
    // The view models and the localizer are kept as references, so they must outlive the pane. The
    // hotkey backend has no field: buildHotkeys takes it as an argument, and whatever needs it
    // later must hold on to it itself.
    SettingsGeneralPane(LanguageSettingsViewModel& languages, GeneralSettingsViewModel& general,
                        TranslationSettingsViewModel& translation,
                        AccessibilitySettingsViewModel& accessibility, const Localizer& localizer,
                        HotkeyBackend& hotkeys, QWidget* parent = nullptr);

    // Both accessors return the stored pointer as it is, null until a recorder has been assigned.
    HotkeyRecorderView* hotkeyRecorder() const { return hotkeyRecorder_; }
    HotkeyRecorderView* translationHotkeyRecorder() const { return translationHotkeyRecorder_; }

private:
    void buildLaunchAndOutput(QVBoxLayout* column);
    void buildAccessibility(QVBoxLayout* column);
    void buildHotkeys(QVBoxLayout* column, HotkeyBackend& hotkeys);
    void buildMicrophone(QVBoxLayout* column);
    void buildLanguages(QVBoxLayout* column);
    void buildTranslation(QVBoxLayout* column);
    void connectControls();
    void refresh();
    void refreshTexts();
    void refreshValues();
    void refreshTranslationLines();
    QString text(const char* key) const;

    // A reference cannot be pointed at another object, so the pane stays bound to these view
    // models for its whole life.
    LanguageSettingsViewModel& languages_;
    GeneralSettingsViewModel& general_;
    TranslationSettingsViewModel& translation_;
    AccessibilitySettingsViewModel& accessibility_;
    const Localizer& localizer_;

    // Every widget pointer starts as null, so one read before its build step is a detectable null
    // and not an indeterminate value.
    QGroupBox* launchSection_ = nullptr;
    QCheckBox* launchAtLogin_ = nullptr;
    QLabel* launchAtLoginError_ = nullptr;
    QLabel* launchAtLoginHint_ = nullptr;
    QGroupBox* menuBarSection_ = nullptr;
    QCheckBox* showStatusItem_ = nullptr;
    QLabel* showStatusItemHint_ = nullptr;
    QGroupBox* outputSection_ = nullptr;
    QCheckBox* autoPaste_ = nullptr;

    QGroupBox* accessibilitySection_ = nullptr;
    QLabel* accessibilityState_ = nullptr;
    QLabel* accessibilityHint_ = nullptr;
    QPushButton* turnOnAccessibility_ = nullptr;

    QGroupBox* hotkeySection_ = nullptr;
    HotkeyRecorderView* hotkeyRecorder_ = nullptr;
    QLabel* hotkeyProblem_ = nullptr;
    QLabel* hotkeyHint_ = nullptr;
    QLabel* translationHotkeyHeading_ = nullptr;
    HotkeyRecorderView* translationHotkeyRecorder_ = nullptr;
    QLabel* translationHotkeyProblem_ = nullptr;
    QLabel* translationHotkeyHint_ = nullptr;

    QGroupBox* microphoneSection_ = nullptr;
    QLabel* inputDeviceLabel_ = nullptr;
    QComboBox* inputDevice_ = nullptr;
    QLabel* inputDeviceHint_ = nullptr;
    QToolButton* refreshMicrophones_ = nullptr;

    QGroupBox* languageSection_ = nullptr;
    QLabel* displayLanguageLabel_ = nullptr;
    QComboBox* displayLanguage_ = nullptr;
    // A widget and not a bare layout: Qt can hide or show a widget with all it contains in one
    // call, which a layout does not offer.
    QWidget* restartRow_ = nullptr;
    QLabel* restartHint_ = nullptr;
    QPushButton* restartButton_ = nullptr;
    QLabel* relaunchError_ = nullptr;
    QLabel* sttLocaleLabel_ = nullptr;
    QComboBox* sttLocale_ = nullptr;
    QLabel* sttLocaleHint_ = nullptr;

    QGroupBox* translationSection_ = nullptr;
    QLabel* sourceLanguageLabel_ = nullptr;
    QComboBox* sourceLanguage_ = nullptr;
    QLabel* targetLanguageLabel_ = nullptr;
    QComboBox* targetLanguage_ = nullptr;
    QLabel* direction_ = nullptr;
    QLabel* reverseHint_ = nullptr;
    QProgressBar* preparing_ = nullptr;
    QLabel* modelStatus_ = nullptr;
    QLabel* translationHint_ = nullptr;
    QLabel* commitShortcutLabel_ = nullptr;
    QComboBox* commitShortcut_ = nullptr;
    QLabel* commitShortcutHelp_ = nullptr;
    QLabel* translationError_ = nullptr;
};

} // namespace pemroy
