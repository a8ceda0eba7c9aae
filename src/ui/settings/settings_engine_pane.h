#pragma once

#include "core/settings/engine_settings_view_model.h"
#include "core/settings/language_settings_view_model.h"
#include "platform/interface/language_model.h"

#include <QWidget>

class QGroupBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace pemroy {

// The Engine tab: the speech recogniser with the state of the chosen language's model and its
// download, and the on-device language model with its availability for that language. Nothing
// to edit; redrawn whenever the languages or the model's state change.
class SettingsEnginePane : public QWidget {
    Q_OBJECT

public:
    SettingsEnginePane(LanguageSettingsViewModel& languages, EngineSettingsViewModel& engine,
                       const LanguageModel& languageModel, QWidget* parent = nullptr);

    QPushButton* downloadButton() const { return download_; }

private:
    void refresh();
    QString text(const char* key) const;
    // The language whose model is shown, by its own name.
    QString speechLanguageName() const;

    LanguageSettingsViewModel& languages_;
    EngineSettingsViewModel& engine_;
    const LanguageModel& languageModel_;
    QGroupBox* speechSection_ = nullptr;
    QLabel* transcriptionLabel_ = nullptr;
    QLabel* transcriptionEngine_ = nullptr;
    QProgressBar* downloading_ = nullptr;
    QLabel* speechModelStatus_ = nullptr;
    QPushButton* download_ = nullptr;
    QLabel* speechModelError_ = nullptr;
    QLabel* speechHint_ = nullptr;
    QGroupBox* formattingSection_ = nullptr;
    QLabel* formattingLabel_ = nullptr;
    QLabel* formattingEngine_ = nullptr;
    QLabel* languageModelStatus_ = nullptr;
    QLabel* formattingHint_ = nullptr;
};

} // namespace pemroy
