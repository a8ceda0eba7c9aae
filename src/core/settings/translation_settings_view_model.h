#pragma once

#include "core/models/translation_composer_commit_shortcut.h"
#include "core/models/translation_language.h"
#include "core/models/translation_language_pair.h"
#include "core/settings/language_settings_view_model.h"
#include "core/storage/settings_store.h"
#include "core/translation/resolved_translation_language_pair.h"
#include "core/translation/translation_model_availability.h"
#include "core/translation/translation_service.h"
#include "platform/interface/system_languages.h"
#include "platform/interface/translation_engine.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <optional>

namespace pemroy {

// The translation section of the General tab: the language pair of selected-text translation,
// the state of its model, and the composer's commit shortcut. A pair is shown at once and stored
// only once its model is ready. Main thread only.
class TranslationSettingsViewModel : public QObject {
    Q_OBJECT

public:
    struct Services {
        SettingsStore& settings;
        const SystemLanguages& systemLanguages;
        TranslationService& translationService;
        const TranslationModelAvailability& translationAvailability;
    };

    // The pair follows the speech language of languages; messages are worded in its display
    // language.
    TranslationSettingsViewModel(Services services, const LanguageSettingsViewModel& languages,
                                 QObject* parent = nullptr);

    const TranslationLanguagePair& translationLanguagePair() const {
        return translationLanguagePair_;
    }
    const QList<TranslationLanguage>& availableTranslationLanguages() const {
        return availableTranslationLanguages_;
    }
    // Asks the engine which languages it translates; every language until it answers.
    void refreshAvailableTranslationLanguages();
    const std::optional<TranslationPairStatus>& translationPairStatus() const {
        return translationPairStatus_;
    }
    // While any model preparation of this window runs.
    bool translationDownloading() const { return runningTranslationPreparations_ > 0; }
    const std::optional<QString>& translationError() const { return translationError_; }
    // Each choice shows at once; its model is checked and prepared before it is stored. Only
    // the latest choice stores, reverts (to the stored pair) or reports.
    void selectTranslationLanguageA(const TranslationPairLanguage& language);
    void selectTranslationLanguageB(TranslationLanguage language);
    std::optional<ResolvedTranslationLanguagePair> resolvedTranslationDirection() const;
    QCoro::Task<void> refreshTranslationPairStatus();
    QCoro::Task<void> validateTranslationPairForCurrentSttLocale();
    // The pair stored now, which the tray menu may have changed while the window was closed.
    void reloadStoredTranslationPair();

    TranslationComposerCommitShortcut translationComposerCommitShortcut() const {
        return translationComposerCommitShortcut_;
    }
    void setTranslationComposerCommitShortcut(TranslationComposerCommitShortcut shortcut);

signals:
    void changed();

private:
    template <typename T> bool assign(T& member, const T& value);
    void chooseTranslationPair(const TranslationLanguagePair& candidate);
    static QCoro::Task<void> runTranslationChoice(QPointer<TranslationSettingsViewModel> self,
                                                  TranslationLanguagePair candidate,
                                                  quint64 choice);
    void revertTranslationChoice(const QString& errorKey);
    std::optional<ResolvedTranslationLanguagePair>
    resolve(const TranslationLanguagePair& pair) const;
    void setTranslationPairStatus(std::optional<TranslationPairStatus> status);
    void setTranslationError(std::optional<QString> message);
    void beginTranslationPreparation();
    void endTranslationPreparation();

    const Services services_;
    const LanguageSettingsViewModel& languages_;

    TranslationLanguagePair translationLanguagePair_;
    QList<TranslationLanguage> availableTranslationLanguages_;
    std::optional<TranslationPairStatus> translationPairStatus_;
    int runningTranslationPreparations_ = 0;
    std::optional<QString> translationError_;
    // Numbers the choices: a choice whose number is no longer the latest only finishes.
    quint64 latestTranslationChoice_ = 0;
    bool translationChoicePending_ = false;
    TranslationComposerCommitShortcut translationComposerCommitShortcut_{};
};

} // namespace pemroy
