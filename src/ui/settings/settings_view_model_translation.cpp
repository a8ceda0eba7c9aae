/*
 * Turns a chosen language pair into a concrete direction, makes sure its model is there, and
 * stores the pair only then. A selection shows the candidate at once, takes a number from
 * latestTranslationChoice_ and starts runTranslationChoice(), which ends by storing the pair,
 * reverting to the stored one or, when a newer choice has overtaken it, doing neither.
 * translationChoicePending_ tells the other methods that the pair on show is not stored yet.
 * Running preparations are counted, because overtaken ones still run to their end.
 */
#include "core/translation/translation_pair_resolver.h"
#include "platform/support/async/main_thread.h"
#include "ui/settings/settings_view_model.h"

namespace pemroy {

// The preferred languages are read once and used both for the speech language in effect and for
// the resolver, so both work from the same list. The result is empty when the pair gives no
// direction.
std::optional<ResolvedTranslationLanguagePair>
SettingsViewModel::resolve(const TranslationLanguagePair& pair) const {
    const QStringList preferred = services_.systemLanguages.preferredLanguages();
    return TranslationPairResolver::resolve(pair, speechLanguageInEffect(sttLocale_, preferred),
                                            preferred);
}

std::optional<ResolvedTranslationLanguagePair>
SettingsViewModel::resolvedTranslationDirection() const {
    return resolve(translationLanguagePair_);
}

void SettingsViewModel::reloadStoredTranslationPair() {
    // While a choice is pending, the stored pair is still the old one; loading it would wipe the
    // user's selection from the window.
    if (!translationChoicePending_) {
        assign(translationLanguagePair_, services_.settings.translationLanguagePair());
    }
}

void SettingsViewModel::selectTranslationLanguageA(const TranslationPairLanguage& language) {
    // Built on the stored pair, which the tray menu may have changed meanwhile, unless a
    // choice of this window is still on its way to being stored.
    TranslationLanguagePair candidate = translationChoicePending_
                                            ? translationLanguagePair_
                                            : services_.settings.translationLanguagePair();
    candidate.languageA = language;
    chooseTranslationPair(candidate);
}

void SettingsViewModel::selectTranslationLanguageB(TranslationLanguage language) {
    // With English and German stored, choosing French as A and then Japanese as B during the first
    // preparation gives French and Japanese. Starting from the stored pair here would lose the
    // French.
    TranslationLanguagePair candidate = translationChoicePending_
                                            ? translationLanguagePair_
                                            : services_.settings.translationLanguagePair();
    candidate.languageB = language;
    chooseTranslationPair(candidate);
}

void SettingsViewModel::chooseTranslationPair(const TranslationLanguagePair& candidate) {
    assign(translationLanguagePair_, candidate);
    setTranslationError(std::nullopt);
    // Taking a new number overtakes every earlier choice: when 7 is still preparing and this one
    // becomes 8, number 7 fails its next isLatest() test and leaves the pair alone.
    const quint64 choice = ++latestTranslationChoice_;
    translationChoicePending_ = true;
    startMainTask(this, [self = QPointer<SettingsViewModel>(this), candidate, choice] {
        return runTranslationChoice(self, candidate, choice);
    });
}

// Static, with all parameters by value: they are copied into the coroutine frame and stay valid
// after the starting lambda and even the view model are gone. Members are reached only through
// self.
QCoro::Task<void> SettingsViewModel::runTranslationChoice(QPointer<SettingsViewModel> self,
                                                          TranslationLanguagePair candidate,
                                                          quint64 choice) {
    // Evaluated anew at each call, so it has to be asked again after a suspension; it is also
    // false once the object is destroyed.
    const auto isLatest = [&self, choice] {
        return self && self->latestTranslationChoice_ == choice;
    };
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
        // Nothing suspends between the isLatest() test and this write, so the choice is still the
        // latest and needs no second test.
        self->services_.settings.setTranslationLanguagePair(candidate);
        self->translationChoicePending_ = false;
        self->setTranslationPairStatus(TranslationPairStatus::installed);
        co_return;
    case TranslationPairStatus::supported: {
        self->beginTranslationPreparation();
        // The outcome is carried out of the handler in a flag, because C++ does not allow co_await
        // inside a catch block and the failure path below awaits.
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
        // An overtaken choice stores and reports nothing, and leaves translationChoicePending_
        // set, since the flag now belongs to the newer choice.
        if (isLatest()) {
            if (prepared) {
                self->services_.settings.setTranslationLanguagePair(candidate);
                self->translationChoicePending_ = false;
                self->setTranslationPairStatus(TranslationPairStatus::installed);
            } else {
                self->revertTranslationChoice(
                    QStringLiteral("settings.general.translation.error.prepareFailed"));
                co_await self->refreshTranslationPairStatus();
            }
        }
        // Tested again because the refresh above is awaited too. The count goes down for overtaken
        // choices as well; otherwise translationDownloading() would stay true.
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
    // Reached only for a status outside the three cases, as each of them returns.
    self->revertTranslationChoice(
        QStringLiteral("settings.general.translation.error.statusUnknown"));
    co_await self->refreshTranslationPairStatus();
}

void SettingsViewModel::revertTranslationChoice(const QString& errorKey) {
    // Callers must hold the latest choice: clearing this flag for an overtaken one would let a
    // reload replace the newer selection.
    translationChoicePending_ = false;
    // The pair stored now, so that the window never shows one pair while another is stored.
    assign(translationLanguagePair_, services_.settings.translationLanguagePair());
    setTranslationError(text(errorKey));
}

QCoro::Task<void> SettingsViewModel::refreshTranslationPairStatus() {
    const std::optional<ResolvedTranslationLanguagePair> direction =
        resolve(translationLanguagePair_);
    // Without a direction there is nothing to ask about, so the status becomes empty instead of
    // keeping the answer for another pair.
    if (!direction) {
        setTranslationPairStatus(std::nullopt);
        co_return;
    }
    setTranslationPairStatus(
        services_.translationAvailability.status(direction->source, direction->target));
}

QCoro::Task<void> SettingsViewModel::validateTranslationPairForCurrentSttLocale() {
    const QPointer<SettingsViewModel> self(this);
    co_await refreshTranslationPairStatus();
    // Only a pair whose A follows the speech language changes direction with it. An installed
    // model needs no work and an unsupported one cannot be prepared, so only the supported status
    // goes on.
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
        // Unlike a failed choice, this does not revert: the pair was not edited here, so it stays
        // and only the message is set.
        setTranslationError(
            text(QStringLiteral("settings.general.translation.error.sttChangePrepareFailed")));
    }
    endTranslationPreparation();
}

void SettingsViewModel::setTranslationPairStatus(std::optional<TranslationPairStatus> status) {
    assign(translationPairStatus_, status);
}

void SettingsViewModel::setTranslationError(std::optional<QString> message) {
    assign(translationError_, message);
}

// Emits only when the first preparation starts, as endTranslationPreparation() does when the last
// one ends. Two overlapping ones count 0, 1, 2, 1, 0 and emit twice, at the first and the last
// step. Each begin needs exactly one end.
void SettingsViewModel::beginTranslationPreparation() {
    ++runningTranslationPreparations_;
    if (runningTranslationPreparations_ == 1) {
        emit changed();
    }
}

void SettingsViewModel::endTranslationPreparation() {
    --runningTranslationPreparations_;
    if (runningTranslationPreparations_ == 0) {
        emit changed();
    }
}

} // namespace pemroy
