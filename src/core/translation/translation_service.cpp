/*
 * Passes translations and model preparations to the engine one at a time. Both calls take a turn
 * on the same busy flag, so either one refuses the other with requestInFlight instead of queueing
 * it.
 */
#include "core/translation/translation_service.h"

#include "core/translation/translation_language_names.h"
#include "core/translation/translation_service_error.h"

namespace pemroy {

// Holds the service busy for as long as it lives.
class TranslationService::Turn {
public:
    // Throwing here leaves the object unconstructed, so its destructor does not run and the
    // refused request cannot clear the flag of the one in progress.
    explicit Turn(bool& busy) : busy_(busy) {
        if (busy_) {
            throw TranslationServiceError(TranslationServiceError::Kind::requestInFlight);
        }
        busy_ = true;
    }
    ~Turn() { busy_ = false; }
    Turn(const Turn&) = delete;
    Turn& operator=(const Turn&) = delete;

private:
    // A plain flag without locking, so turns must be taken on one thread.
    bool& busy_;
};

TranslationService::TranslationService(TranslationEngine& engine) : engine_(engine) {}

// The kind of refusal sets the log level; the message is marked private in each case.
void TranslationService::logRefusal(const TranslationEngineError& error) const {
    switch (error.kind()) {
    case TranslationEngineError::Kind::notInSourceLanguage:
        // An answer about the text, not a fault: where the direction was guessed, the other
        // one is tried next and usually translates.
        log_.info(QStringLiteral("Translation request refused kind=%{public}s: %{private}s"),
                  error.kindName(), error.message());
        return;
    case TranslationEngineError::Kind::notInstalled:
    case TranslationEngineError::Kind::unsupported:
        log_.notice(QStringLiteral("Translation request refused kind=%{public}s: %{private}s"),
                    error.kindName(), error.message());
        return;
    case TranslationEngineError::Kind::failed:
        break;
    }
    log_.error(QStringLiteral("Translation request failed kind=%{public}s: %{private}s"),
               error.kindName(), error.message());
}

QCoro::Task<QString> TranslationService::translate(QString text, TranslationLanguage source,
                                                   TranslationLanguage target) {
    // Lives in the coroutine frame, so the flag stays set while the engine is awaited and is
    // cleared on success and on an exception alike.
    const Turn turn(busy_);
    try {
        co_return co_await engine_.translate(text, localeLanguage(source), localeLanguage(target));
    } catch (const TranslationEngineError& error) {
        // Only engine errors are logged; the rethrow still delivers them to the awaiting caller.
        logRefusal(error);
        throw;
    }
}

QCoro::Task<void> TranslationService::prepareTranslation(TranslationLanguage source,
                                                         TranslationLanguage target) {
    // Taken before the engine is asked, so a preparation cannot start during a translation.
    const Turn turn(busy_);
    co_await engine_.prepare(localeLanguage(source), localeLanguage(target));
}

} // namespace pemroy
