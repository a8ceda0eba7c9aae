#pragma once

#include "core/localization/localizer.h"
#include "core/settings/language_settings_view_model.h"
#include "core/stt/speech_model_manager.h"
#include "platform/support/logger.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

#include <optional>

namespace pemroy {

// The Engine tab: whether the model of the chosen speech language is installed, and its
// download. Main thread only.
class EngineSettingsViewModel : public QObject {
    Q_OBJECT

public:
    struct Services {
        const SpeechModelManager& speechModels;
        const Localizer& localizer;
    };

    // The model shown is that of the speech language of languages; messages are worded in its
    // display language.
    EngineSettingsViewModel(Services services, const LanguageSettingsViewModel& languages,
                            QObject* parent = nullptr);

    bool speechModelInstalled() const { return speechModelInstalled_; }
    bool speechModelDownloading() const { return speechModelDownloading_; }
    const std::optional<QString>& speechModelError() const { return speechModelError_; }
    // An answer for a speech language that is no longer chosen is dropped.
    QCoro::Task<void> checkSpeechModel();
    // Returns at once while a download runs.
    QCoro::Task<void> downloadSpeechModel();

signals:
    void changed();

private:
    template <typename T> bool assign(T& member, const T& value);

    // The settings window's log category, which all its view models share.
    Logger log_{QStringLiteral("SettingsViewModel")};
    const Services services_;
    const LanguageSettingsViewModel& languages_;
    bool speechModelInstalled_ = false;
    bool speechModelDownloading_ = false;
    std::optional<QString> speechModelError_;
};

} // namespace pemroy
