/*
 * Takes a chosen language pair from the window to the settings. A choice goes into the shown pair,
 * gets a number and is handed to a coroutine, which resolves it to a source and a target, asks for
 * the status of that direction, and then stores the pair, prepares its model first, or goes back
 * to the stored pair. The number and the pending flag keep overlapping choices apart, and a count
 * does the same for overlapping preparations. A second path checks the current pair again after
 * the speech language has changed; it writes nothing to the settings.
 */
#include "core/settings/translation_settings_view_model.h"

#include "core/coding/settings_keys.h"
#include "core/settings/settings_value.h"
#include "core/translation/translation_pair_resolver.h"
#include "platform/support/async/main_thread.h"

namespace pemroy {

TranslationSettingsViewModel::TranslationSettingsViewModel(
    Services services, const LanguageSettingsViewModel& languages, QObject* parent)
    : QObject(parent), services_(services), languages_(languages),
      translationLanguagePair_(services_.settings.translationLanguagePair()),
      availableTranslationLanguages_(allTranslationLanguages()),
      translationComposerCommitShortcut_(services_.settings.translationComposerCommitShortcut()) {}

// Emits changed() only for a real difference. The result lets a caller skip its own follow-up
// work, such as a settings write, when the value was already the same.
template <typename T> bool TranslationSettingsViewModel::assign(T& member, const T& value) {
    if (!storeIfChanged(member, value)) {
        return false;
    }
    emit changed();
    return true;
}

void TranslationSettingsViewModel::refreshAvailableTranslationLanguages() {
    const QList<TranslationLanguage> supported =
        services_.translationAvailability.supportedLanguages();
    // An empty answer leaves the list as it was, so the window keeps the full list from the
    // constructor rather than offering nothing.
    if (!supported.isEmpty()) {
        assign(availableTranslationLanguages_, supported);
    }
}

void TranslationSettingsViewModel::setTranslationComposerCommitShortcut(
    TranslationComposerCommitShortcut shortcut) {
    if (assign(translationComposerCommitShortcut_, shortcut)) {
        services_.settings.defaults().setString(settings_keys::translationComposerCommitShortcut,
                                                toRaw(shortcut));
    }
}

// Reads the speech language and the system's preferred languages at each call, so one and the same
// pair can resolve differently later. Callers must handle an empty result.
std::optional<ResolvedTranslationLanguagePair>
TranslationSettingsViewModel::resolve(const TranslationLanguagePair& pair) const {
    const QStringList preferred = services_.systemLanguages.preferredLanguages();
    return TranslationPairResolver::resolve(
        pair, speechLanguageInEffect(languages_.sttLocale(), preferred), preferred);
}

std::optional<ResolvedTranslationLanguagePair>
TranslationSettingsViewModel::resolvedTranslationDirection() const {
    return resolve(translationLanguagePair_);
}

void TranslationSettingsViewModel::reloadStoredTranslationPair() {
    // A pending choice is newer than the stored pair. Reloading now would take it off the screen
    // and out of the base for the next choice.
    if (!translationChoicePending_) {
        assign(translationLanguagePair_, services_.settings.translationLanguagePair());
    }
}

void TranslationSettingsViewModel::selectTranslationLanguageA(
    const TranslationPairLanguage& language) {
    // Built on the stored pair, which the tray menu may have changed meanwhile, unless a
    // choice of this window is still on its way to being stored.
    TranslationLanguagePair candidate = translationChoicePending_
                                            ? translationLanguagePair_
                                            : services_.settings.translationLanguagePair();
    candidate.languageA = language;
    chooseTranslationPair(candidate);
}

void TranslationSettingsViewModel::selectTranslationLanguageB(TranslationLanguage language) {
    // With a choice pending, the shown pair is the base. If A was just set to French and B now
    // becomes German, the candidate is French and German; the stored pair would still have the old
    // A.
    TranslationLanguagePair candidate = translationChoicePending_
                                            ? translationLanguagePair_
                                            : services_.settings.translationLanguagePair();
    candidate.languageB = language;
    chooseTranslationPair(candidate);
}

void TranslationSettingsViewModel::chooseTranslationPair(const TranslationLanguagePair& candidate) {
    assign(translationLanguagePair_, candidate);
    setTranslationError(std::nullopt);
    // Raised before the new task starts. If choice 1 is still waiting for its model when choice 2
    // arrives, the latest number is 2, so run 1 neither stores nor reverts when it resumes.
    const quint64 choice = ++latestTranslationChoice_;
    translationChoicePending_ = true;
    startMainTask(this, [self = QPointer<TranslationSettingsViewModel>(this), candidate, choice] {
        return runTranslationChoice(self, candidate, choice);
    });
}

// Static, with its parameters held by value in the coroutine's frame: the view model can be
// destroyed during a wait, so self must be tested after each one before it is used.
QCoro::Task<void>
TranslationSettingsViewModel::runTranslationChoice(QPointer<TranslationSettingsViewModel> self,
                                                   TranslationLanguagePair candidate,
                                                   quint64 choice) {
    const auto isLatest = [&self, choice] {
        return self && self->latestTranslationChoice_ == choice;
    };
    // Also false once the view model is gone, which makes the dereferences below valid.
    if (!isLatest()) {
        co_return;
    }
    const std::optional<ResolvedTranslationLanguagePair> direction = self->resolve(candidate);
    if (!direction) {
        self->revertTranslationChoice(
            QStringLiteral("settings.general.translation.error.sameLanguage"));
        co_return;
    }
    const TranslationPairStatus status =
        self->services_.translationAvailability.status(direction->source, direction->target);
    switch (status) {
    case TranslationPairStatus::installed:
        self->services_.settings.setTranslationLanguagePair(candidate);
        self->translationChoicePending_ = false;
        self->setTranslationPairStatus(TranslationPairStatus::installed);
        co_return;
    case TranslationPairStatus::supported: {
        self->beginTranslationPreparation();
        // The outcome is kept in a flag because C++ allows no co_await inside a catch handler, and
        // the failure branch below needs one.
        bool prepared = true;
        try {
            co_await self->services_.translationService.prepareTranslation(direction->source,
                                                                           direction->target);
        } catch (...) {
            prepared = false;
        }
        if (!self) {
            co_return;
        }
        // An outdated choice skips this block even if its model is ready, but still reaches the
        // end of its preparation below, so the count stays right.
        if (isLatest()) {
            if (prepared) {
                self->services_.settings.setTranslationLanguagePair(candidate);
                self->translationChoicePending_ = false;
                self->setTranslationPairStatus(TranslationPairStatus::installed);
            } else {
                self->revertTranslationChoice(
                    QStringLiteral("settings.general.translation.error.prepareFailed"));
                // The shown pair is the stored one again, so the status has to be worked out for
                // that pair instead of the failed candidate.
                co_await self->refreshTranslationPairStatus();
            }
        }
        if (self) {
            self->endTranslationPreparation();
        }
        co_return;
    }
    case TranslationPairStatus::unsupported:
        self->revertTranslationChoice(
            QStringLiteral("settings.general.translation.error.unsupported"));
        co_await self->refreshTranslationPairStatus();
        co_return;
    }
    // Reached only with a status that matches no case above, since each case returns.
    self->revertTranslationChoice(
        QStringLiteral("settings.general.translation.error.statusUnknown"));
    co_await self->refreshTranslationPairStatus();
}

void TranslationSettingsViewModel::revertTranslationChoice(const QString& errorKey) {
    translationChoicePending_ = false;
    // The pair stored now, so that the window never shows one pair while another is stored.
    assign(translationLanguagePair_, services_.settings.translationLanguagePair());
    setTranslationError(languages_.text(errorKey));
}

// Contains no wait of its own; being a coroutine just lets callers await it. A pair without a
// direction clears the status.
QCoro::Task<void> TranslationSettingsViewModel::refreshTranslationPairStatus() {
    const std::optional<ResolvedTranslationLanguagePair> direction =
        resolve(translationLanguagePair_);
    if (!direction) {
        setTranslationPairStatus(std::nullopt);
        co_return;
    }
    setTranslationPairStatus(
        services_.translationAvailability.status(direction->source, direction->target));
}

QCoro::Task<void> TranslationSettingsViewModel::validateTranslationPairForCurrentSttLocale() {
    const QPointer<TranslationSettingsViewModel> self(this);
    co_await refreshTranslationPairStatus();
    // Only a pair whose language A follows the speech language gets a new direction from the
    // change, and only the status supported calls for a preparation.
    if (!self || !translationLanguagePair_.languageA.isFollowSpeechLanguage() ||
        translationPairStatus_ != TranslationPairStatus::supported) {
        co_return;
    }
    const std::optional<ResolvedTranslationLanguagePair> direction =
        resolve(translationLanguagePair_);
    if (!direction) {
        co_return;
    }
    beginTranslationPreparation();
    bool prepared = true;
    try {
        co_await services_.translationService.prepareTranslation(direction->source,
                                                                 direction->target);
    } catch (...) {
        prepared = false;
    }
    if (!self) {
        co_return;
    }
    if (prepared) {
        setTranslationPairStatus(TranslationPairStatus::installed);
    } else {
        // Unlike a failed choice, nothing is reverted: the pair stays as it is and only the
        // message is shown.
        setTranslationError(languages_.text(
            QStringLiteral("settings.general.translation.error.sttChangePrepareFailed")));
    }
    endTranslationPreparation();
}

void TranslationSettingsViewModel::setTranslationPairStatus(
    std::optional<TranslationPairStatus> status) {
    assign(translationPairStatus_, status);
}

void TranslationSettingsViewModel::setTranslationError(std::optional<QString> message) {
    assign(translationError_, message);
}

// Signals only when the count leaves zero, as the window is told just whether something runs. Two
// overlapping preparations count 1, 2, 1, 0 and signal at the first and the last step.
void TranslationSettingsViewModel::beginTranslationPreparation() {
    ++runningTranslationPreparations_;
    if (runningTranslationPreparations_ == 1) {
        emit changed();
    }
}

// Must run exactly once for each begin, or the window would go on showing a download.
void TranslationSettingsViewModel::endTranslationPreparation() {
    --runningTranslationPreparations_;
    if (runningTranslationPreparations_ == 0) {
        emit changed();
    }
}

} // namespace pemroy
