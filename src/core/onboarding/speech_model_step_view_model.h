#pragma once

#include "core/localization/localizer.h"
#include "core/storage/settings_store.h"
#include "core/stt/speech_model_availability.h"
#include "core/stt/speech_model_manager.h"
#include "platform/interface/system_languages.h"
#include "platform/support/locale.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace pemroy {

// The first-run window's speech-model step: whether the recognition model of the language the
// user dictates in is on the device, its download with progress, a failed download in plain
// words, and the user's choice to go on without it. The speech language is read and resolved
// afresh by every operation, so a change in the settings counts at once. Announces changed()
// after any write that changes a value. Main thread only.
class SpeechModelStepViewModel : public QObject {
    Q_OBJECT

public:
    SpeechModelStepViewModel(const SpeechModelManager& modelManager, const SettingsStore& settings,
                             const Localizer& localizer, const SystemLanguages& systemLanguages,
                             QObject* parent = nullptr);

    // needsDownload until the first check answers.
    SpeechModelAvailability availability() const { return availability_; }
    bool isChecking() const { return isChecking_; }
    bool isDownloading() const { return isDownloading_; }
    // The completed fraction of the running download; none until its first report.
    std::optional<double> downloadProgress() const { return downloadProgress_; }
    // What the last failed download says, in the display language of that moment.
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    // The user chose to download later; cleared only by a check that finds the model ready.
    bool skippedByUser() const { return skippedByUser_; }
    void setSkippedByUser(bool skipped);

    // The locale the step works on: the stored speech language, the automatic choice resolved
    // against the system's preferred languages.
    Locale speechLocale() const;
    // That language's own name, the same in every display language.
    QString localeLabel() const;

    // Checks the model. Overlapping checks are not serialised: the later answer wins.
    QCoro::Task<void> refresh();
    // Starts the download unless one runs, and returns at once. The download is never
    // cancelled by the step and outlives it; it ends with a fresh check.
    void download();

signals:
    void changed();

private:
    static QCoro::Task<void> runDownload(QPointer<SpeechModelStepViewModel> self,
                                         const SpeechModelManager& modelManager, Locale locale);
    void setAvailability(SpeechModelAvailability availability);
    void setIsChecking(bool checking);
    void setIsDownloading(bool downloading);
    void setDownloadProgress(std::optional<double> progress);
    void setErrorMessage(std::optional<QString> message);
    // Every way a download ends: no message for a success or a cancellation.
    void endDownload(std::optional<QString> message);

    const SpeechModelManager& modelManager_;
    const SettingsStore& settings_;
    const Localizer& localizer_;
    const SystemLanguages& systemLanguages_;
    SpeechModelAvailability availability_ = SpeechModelAvailability::needsDownload;
    bool isChecking_ = false;
    bool isDownloading_ = false;
    std::optional<double> downloadProgress_;
    std::optional<QString> errorMessage_;
    bool skippedByUser_ = false;
};

} // namespace pemroy
