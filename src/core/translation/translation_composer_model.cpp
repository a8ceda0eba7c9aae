/*
 * Holds the composer's text, translation, direction and status, and translates again as the text
 * changes. An edit restarts a single-shot timer, whose timeout starts the translation loop; one
 * loop runs at a time and goes round again when a timeout arrived during a pass or the text
 * changed under it. beginSession resolves the base pair, without which a pass ends in the
 * unresolved status. The coroutines hold a guarded pointer and test it after an await, because the
 * model may be destroyed in the meantime.
 */
#include "core/translation/translation_composer_model.h"

#include "core/localization/localizer.h"
#include "core/text/text_measure.h"
#include "core/translation/pair_translator.h"
#include "core/translation/text_language_error.h"
#include "core/translation/translation_direction_resolver.h"
#include "core/translation/translation_error_description.h"
#include "platform/interface/translation_engine.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/async/sleep_for.h"

#include <QPointer>

namespace pemroy {
namespace {

bool endsWithSpace(const QString& text) {
    return !text.isEmpty() && text.back().isSpace();
}

} // namespace

TranslationComposerModel::TranslationComposerModel(
    TextTranslating& translator, const NaturalLanguage& naturalLanguage, const Localizer& localizer,
    ResolvePair resolvePair, PrepareModel prepareModel, std::chrono::milliseconds debounce,
    QObject* parent)
    : QObject(parent), translator_(translator), naturalLanguage_(naturalLanguage),
      localizer_(localizer), resolvePair_(std::move(resolvePair)),
      prepareModel_(std::move(prepareModel)), debounceInterval_(debounce) {
    debounce_.setSingleShot(true);
    connect(&debounce_, &QTimer::timeout, this, [this] {
        const QPointer<TranslationComposerModel> self(this);
        // The pointer is a parameter and not a capture: parameters are copied into the coroutine's
        // frame, while captures would die with the temporary lambda at the first suspension.
        detach([](QPointer<TranslationComposerModel> model) -> QCoro::Task<void> {
            if (model) {
                co_await model->runTranslationLoop();
            }
        }(self));
    });
}

TranslationComposerModel::~TranslationComposerModel() = default;

// ---- Properties ----

void TranslationComposerModel::setTranslatedText(const QString& text) {
    if (translatedText_ != text) {
        translatedText_ = text;
        emit translatedTextChanged();
    }
}

void TranslationComposerModel::setStatus(const TranslationComposerStatus& status) {
    if (!(status_ == status)) {
        status_ = status;
        emit statusChanged();
    }
}

void TranslationComposerModel::setDownloadingModel(bool downloading) {
    if (downloadingModel_ != downloading) {
        downloadingModel_ = downloading;
        emit downloadingModelChanged();
    }
}

void TranslationComposerModel::setDirection(
    const std::optional<ResolvedTranslationLanguagePair>& direction) {
    if (direction_ != direction) {
        direction_ = direction;
        emit directionChanged();
    }
}

void TranslationComposerModel::setDictating(bool dictating) {
    if (dictating_ != dictating) {
        dictating_ = dictating;
        emit dictatingChanged();
    }
}

void TranslationComposerModel::setSourceText(const QString& text) {
    if (sourceText_ == text) {
        return;
    }
    // Stored before the signal, so that a listener reading the property back sees the new text.
    sourceText_ = text;
    emit sourceTextChanged();
    // Any real change of the text withdraws the notice about a selection that was not read.
    setUnanswered(std::nullopt);
    if (!suppressingScheduling_) {
        scheduleTranslation();
    }
}

// ---- Session ----

void TranslationComposerModel::setUnanswered(const std::optional<QString>& unanswered) {
    // The name alone cannot tell a missing value from an empty one, so a separate flag records
    // whether there was a value.
    const QString name = unanswered.value_or(QString());
    if (selectionNotRead_ != unanswered.has_value() || unansweredApplication_ != name) {
        selectionNotRead_ = unanswered.has_value();
        unansweredApplication_ = name;
        emit selectionNotReadChanged();
    }
}

void TranslationComposerModel::beginSession(const std::optional<QString>& prefill,
                                            const std::optional<QString>& unanswered) {
    // Without a resolver there is no pair, and the session starts in the unresolved status.
    basePair_ = resolvePair_ ? resolvePair_() : std::nullopt;
    // A direction chosen by hand lasts until the next session; dropping it here lets passes guess
    // from the text again.
    manualDirection_.reset();
    setDirection(basePair_);
    setStatus(TranslationComposerStatus::of(basePair_
                                                ? TranslationComposerStatus::Kind::idle
                                                : TranslationComposerStatus::Kind::pairUnresolved));
    if (prefill) {
        if (*prefill != sourceText_) {
            setSourceText(*prefill);
        } else {
            // setSourceText returns early on an equal text and would schedule nothing, so the same
            // prefill is scheduled here.
            scheduleTranslation();
        }
    } else if (!sourceText_.isEmpty()) {
        // Text left from before is translated again, as the pair may have changed since.
        scheduleTranslation();
    }
    // Has to come last, because setSourceText above clears the notice when the prefill changes the
    // text.
    setUnanswered(unanswered);
}

void TranslationComposerModel::appendDictatedText(const QString& text) {
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        return;
    }
    if (sourceText_.isEmpty()) {
        setSourceText(trimmed);
        return;
    }
    // "Hello" and "world" give "Hello world"; after "Hello " no second space is added.
    const QString separator = endsWithSpace(sourceText_) ? QString() : QStringLiteral(" ");
    setSourceText(sourceText_ + separator + trimmed);
}

void TranslationComposerModel::swapDirection() {
    if (!direction_) {
        return;
    }
    // Swaps the direction now shown, which may be one the engine turned round, and not the base
    // pair. Once set, passes use it as it stands instead of guessing.
    manualDirection_ = direction_->swapped();
    setDirection(manualDirection_);
    translateImmediately();
}

void TranslationComposerModel::downloadModel() {
    if (!direction_ || downloadingModel_) {
        return;
    }
    // Raised before the coroutine starts, so a second request meanwhile returns at the check
    // above.
    setDownloadingModel(true);
    const QPointer<TranslationComposerModel> self(this);
    // Copied because direction_ may change while the model is being prepared.
    const ResolvedTranslationLanguagePair direction = *direction_;
    detach([](QPointer<TranslationComposerModel> model,
              ResolvedTranslationLanguagePair pair) -> QCoro::Task<void> {
        if (model) {
            co_await model->prepareAndTranslate(pair);
        }
    }(self, direction));
}

QCoro::Task<void>
TranslationComposerModel::prepareAndTranslate(ResolvedTranslationLanguagePair direction) {
    const QPointer<TranslationComposerModel> self(this);
    std::exception_ptr failure;
    try {
        // Without a prepare function there is nothing to wait for, and the step counts as
        // successful.
        if (prepareModel_) {
            co_await prepareModel_(direction.source, direction.target);
        }
    } catch (...) {
        failure = std::current_exception();
    }
    // Tested before any member is touched, on the failed path as well as the good one.
    if (!self) {
        co_return;
    }
    if (failure) {
        setStatus(
            TranslationComposerStatus::failure(translationErrorDescription(failure, localizer_)));
    } else {
        setStatus(TranslationComposerStatus::of(TranslationComposerStatus::Kind::idle));
        // scheduleTranslation would do nothing here, since the downloading flag is still up. The
        // timer started instead fires from the event loop, after the flag is lowered below.
        translateImmediately();
    }
    setDownloadingModel(false);
}

// ---- Scheduling ----

void TranslationComposerModel::scheduleTranslation() {
    // Edits made during a download start no timer; the pass that follows a successful download
    // reads the latest text.
    if (downloadingModel_) {
        return;
    }
    hasPendingDebounce_ = true;
    // Starting a running timer begins its wait afresh, so a burst of edits leads to one timeout
    // after the last of them.
    debounce_.start(debounceInterval_);
}

void TranslationComposerModel::translateImmediately() {
    hasPendingDebounce_ = true;
    // A zero interval replaces any wait under way and fires once control is back in the event
    // loop.
    debounce_.start(0);
}

void TranslationComposerModel::cancelPendingWork() {
    // Stops the timer and drops a requested repeat, but a pass already awaiting the engine runs on
    // to its end.
    debounce_.stop();
    hasPendingDebounce_ = false;
    needsAnotherPass_ = false;
}

void TranslationComposerModel::clearSourceTextWithoutScheduling() {
    // The change is still signalled and the notice still cleared; only the timer is left alone.
    suppressingScheduling_ = true;
    setSourceText(QString());
    suppressingScheduling_ = false;
}

QCoro::Task<void> TranslationComposerModel::runTranslationLoop() {
    hasPendingDebounce_ = false;
    // A timeout during a pass leaves a request for the running loop instead of starting a second
    // translation beside it.
    if (running_) {
        needsAnotherPass_ = true;
        co_return;
    }
    const QPointer<TranslationComposerModel> self(this);
    running_ = true;
    do {
        // Cleared before the pass and not after it, or a request made while the engine was working
        // would be lost.
        needsAnotherPass_ = false;
        co_await translateOnce();
        if (!self) {
            co_return;
        }
    } while (needsAnotherPass_);
    running_ = false;
}

QCoro::Task<void> TranslationComposerModel::translateOnce() {
    if (!basePair_) {
        setStatus(TranslationComposerStatus::of(TranslationComposerStatus::Kind::pairUnresolved));
        co_return;
    }
    // A copy, compared with the field after the await to tell whether the answer still fits.
    const QString text = sourceText_;
    if (text.trimmed().isEmpty()) {
        setTranslatedText(QString());
        setStatus(TranslationComposerStatus::of(TranslationComposerStatus::Kind::idle));
        co_return;
    }
    if (pemroy::text::characterCount(text) > kMaximumCharacters) {
        // The earlier translation stays in place, but this status keeps committableText from
        // handing it out.
        setStatus(
            TranslationComposerStatus::of(TranslationComposerStatus::Kind::overCharacterLimit));
        co_return;
    }
    const bool guessed = !manualDirection_;
    const std::optional<ResolvedTranslationLanguagePair> resolved =
        guessed ? TranslationDirectionResolver::resolve(text, *basePair_, naturalLanguage_)
                : manualDirection_;
    // Only a guess can come out empty here; the error is built without being thrown, just to get
    // its wording.
    if (!resolved) {
        setStatus(TranslationComposerStatus::failure(translationErrorDescription(
            std::make_exception_ptr(TextLanguageError({basePair_->source, basePair_->target})),
            localizer_)));
        co_return;
    }
    setDirection(resolved);
    setStatus(TranslationComposerStatus::of(TranslationComposerStatus::Kind::translating));

    const QPointer<TranslationComposerModel> self(this);
    // Kept for later so that the model's existence is checked before either outcome touches a
    // member.
    std::exception_ptr failure;
    PairTranslator::Result result;
    try {
        result = co_await PairTranslator::translate(translator_, text, *resolved, guessed);
    } catch (...) {
        failure = std::current_exception();
    }
    if (!self) {
        co_return;
    }
    const bool current = sourceText_ == text;
    if (!failure) {
        if (current) {
            // A guess the engine found wrong was turned round.
            setDirection(result.direction);
            setTranslatedText(result.translation);
            setStatus(TranslationComposerStatus::of(TranslationComposerStatus::Kind::idle));
        } else {
            // An answer to an outdated text is dropped: if "cat" became "cats" during the await,
            // the loop runs again for "cats".
            needsAnotherPass_ = true;
        }
        co_return;
    }
    try {
        // Rethrown to recover its type, since an exception_ptr cannot be asked directly; other
        // errors fall through to the general handling.
        std::rethrow_exception(failure);
    } catch (const TranslationEngineError& error) {
        if (error.kind() == TranslationEngineError::Kind::notInstalled) {
            // Reported even when the text has changed, and without asking for another pass.
            setStatus(
                TranslationComposerStatus::of(TranslationComposerStatus::Kind::modelNotInstalled));
            co_return;
        }
    } catch (...) {
    }
    if (current) {
        setStatus(
            TranslationComposerStatus::failure(translationErrorDescription(failure, localizer_)));
    } else {
        needsAnotherPass_ = true;
    }
}

QCoro::Task<void> TranslationComposerModel::settle(std::chrono::milliseconds timeout) {
    const QPointer<TranslationComposerModel> self(this);
    // A steady clock keeps the time limit unaffected by changes to the system's time.
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // The pointer comes first, so the model is not asked for its state after it was destroyed
    // during the sleep.
    while (self && isTranslationPendingOrRunning()) {
        if (std::chrono::steady_clock::now() >= deadline) {
            // The pass itself is not cancelled, but with this status committableText gives
            // nothing.
            setStatus(TranslationComposerStatus::failure(
                localizer_.text(QStringLiteral("translationComposer.status.timedOut"))));
            co_return;
        }
        co_await sleepFor(kSettlePoll_ms, CancellationToken());
    }
}

std::optional<QString> TranslationComposerModel::committableText() const {
    // A running pass does not block the commit; the text is then what an earlier pass left.
    if (status_.kind != TranslationComposerStatus::Kind::idle &&
        status_.kind != TranslationComposerStatus::Kind::translating) {
        return std::nullopt;
    }
    if (translatedText_.trimmed().isEmpty()) {
        return std::nullopt;
    }
    return translatedText_;
}

} // namespace pemroy
