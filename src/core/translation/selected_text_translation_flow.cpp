/*
 * Takes one text through its checks, works out its direction, has it translated and delivers the
 * result by paste, clipboard or both. translate turns away a busy, empty, overlong or wordless
 * request before it raises the in-flight flag; translateResolved then does the awaiting work under
 * that flag. Failures while translating are logged and rethrown as VoiceInputError. For an
 * in-place delivery the insertion is attempted first and the flow's own clipboard write follows,
 * so a failed paste still leaves the user a copy.
 */
#include "core/translation/selected_text_translation_flow.h"

#include "core/localization/localizer.h"
#include "core/output/clipboard_text.h"
#include "core/storage/settings_store.h"
#include "core/text/insertable_text.h"
#include "core/text/text_measure.h"
#include "core/translation/pair_translator.h"
#include "core/translation/text_language_error.h"
#include "core/translation/translatable_text.h"
#include "core/translation/translation_direction_resolver.h"
#include "core/translation/translation_error_description.h"
#include "core/translation/translation_language_names.h"
#include "core/translation/translation_model_availability.h"
#include "core/translation/translation_pair_resolver.h"
#include "platform/interface/translation_engine.h"

namespace pemroy {
namespace {

// Clears the flag on every exit.
class InFlight {
public:
    // The flag is held by reference and written again on destruction, so it has to outlive this
    // object.
    explicit InFlight(bool& flag) : flag_(flag) { flag_ = true; }
    ~InFlight() { flag_ = false; }
    // A copy would clear the flag when it went away, while the first holder was still at work.
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    bool& flag_;
};

// What the recogniser made of a refused text, for the log: its ranking, and whether sure.
QString detectedLanguages(const QString& text, const NaturalLanguage& naturalLanguage) {
    const LanguageRanking ranking = naturalLanguage.languageRanking(text, {});
    return QStringLiteral("%1 reliable=%2")
        .arg(ranking.languages.join(QLatin1Char(',')),
             ranking.reliable ? QStringLiteral("yes") : QStringLiteral("no"));
}

} // namespace

SelectedTextTranslationFlow::SelectedTextTranslationFlow(Services services,
                                                         SetClipboard setClipboard)
    : services_(services), setClipboard_(std::move(setClipboard)) {
    if (!setClipboard_) {
        // The closure keeps the pasteboard's address rather than this, so it does not depend on
        // where the flow itself lives; the pasteboard has to outlive the closure.
        Pasteboard* pasteboard = &services_.pasteboard;
        setClipboard_ = [pasteboard](const QString& text) {
            return writeClipboardText(*pasteboard, text);
        };
    }
}

// Tells three cases apart: no snapshot leaves the clipboard alone, a snapshot without items clears
// it, and one with items is written back.
void SelectedTextTranslationFlow::restore(const std::optional<PasteboardSnapshot>& previous) {
    // Nothing else ran since the failed write: what the clipboard holds is that write's.
    if (!previous) {
        return;
    }
    // An empty snapshot is knowledge that the clipboard held nothing, unlike a missing one, so
    // emptying it is the faithful way back.
    if (previous->items.empty()) {
        services_.pasteboard.clearContents();
    } else {
        previous->restore(services_.pasteboard);
    }
}

VoiceInputError SelectedTextTranslationFlow::failure(const QString& key) const {
    return VoiceInputError::translationFailed(services_.localizer.text(key));
}

QCoro::Task<SelectedTextTranslationFlow::Outcome>
SelectedTextTranslationFlow::translate(QString text, Delivery delivery,
                                       std::optional<PasteboardSnapshot> previousClipboard,
                                       InsertionTarget target) {
    // Tested before the guard below exists: a refused second call must not clear the flag that the
    // first call still relies on. As in any coroutine, the throw reaches the caller when the task
    // is awaited.
    if (inFlight_) {
        throw failure(QStringLiteral("translation.error.requestInFlight"));
    }
    if (text.isEmpty()) {
        throw VoiceInputError::selectionCaptureFailed();
    }
    // The limit itself is allowed: 10000 characters pass and 10001 are refused.
    if (pemroy::text::characterCount(text) > kMaximumCharacters) {
        log_.notice(QStringLiteral("Translation refused: the text is over the limit "
                                   "characters=%{public}ld"),
                    pemroy::text::characterCount(text));
        throw VoiceInputError::translationFailed(
            services_.localizer.format(QStringLiteral("translationComposer.status.overLimitFormat"),
                                       {QString::number(kMaximumCharacters)}));
    }
    // A link, an emoji or white space would come back unchanged, as if translated.
    if (!TranslatableText::hasWords(text)) {
        log_.notice(QStringLiteral("Translation refused: nothing to translate "
                                   "characters=%{public}ld"),
                    pemroy::text::characterCount(text));
        throw failure(QStringLiteral("translation.error.nothingToTranslate"));
    }
    // Lives in the coroutine's frame, so the flag stays up across the await below and drops on
    // return, on a throw, or when the frame is destroyed.
    const InFlight inFlight(inFlight_);
    co_return co_await translateResolved(std::move(text), delivery, std::move(previousClipboard),
                                         std::move(target));
}

QCoro::Task<SelectedTextTranslationFlow::Outcome>
SelectedTextTranslationFlow::translateResolved(QString text, Delivery delivery,
                                               std::optional<PasteboardSnapshot> previousClipboard,
                                               InsertionTarget target) {
    // The pair is resolved anew for each request, so a change in the stored settings counts from
    // the next translation on.
    const std::optional<ResolvedTranslationLanguagePair> pair =
        TranslationPairResolver::resolveStored(services_.settings, services_.systemLanguages,
                                               services_.availability.supportedLanguages());
    if (!pair) {
        log_.notice(QStringLiteral("Translation refused: no language pair"));
        throw failure(QStringLiteral("translationComposer.status.pairUnresolved"));
    }
    // The pair only says which two languages are in play; the text decides which of them is the
    // source. None means that neither direction could be chosen.
    const std::optional<ResolvedTranslationLanguagePair> guessed =
        TranslationDirectionResolver::resolve(text, *pair, services_.naturalLanguage);
    // The paste into the target is readied while the text is translated.
    if (delivery == Delivery::pasteInPlace) {
        // The target is not moved here, because insert needs it again after the translation.
        services_.inserter.prepare(target);
    }

    // Declared outside the try so that the delivery below can use it; each handler throws, so it
    // is filled in whenever control gets past them.
    PairTranslator::Result translated;
    try {
        // Thrown inside the try so that an undecided direction gets the same log line and wording
        // as a refusal by the engine in both directions.
        if (!guessed) {
            throw TextLanguageError({pair->source, pair->target});
        }
        // The text is copied rather than moved, since the language handler below examines it again
        // for the log. Passing true marks the direction as a guess, which lets the pair translator
        // try the reverse.
        translated = co_await PairTranslator::translate(services_.translator, text, *guessed, true);
    } catch (const TranslationEngineError& error) {
        log_.notice(QStringLiteral("Translation failed in the engine kind=%{public}s"),
                    error.kindName());
        // A missing model has its own error, which carries the target language's name in the
        // display language instead of a general reason.
        if (error.kind() == TranslationEngineError::Kind::notInstalled) {
            throw VoiceInputError::translationModelNotInstalled(
                displayName(guessed.value_or(*pair).target, services_.localizer));
        }
        // current_exception yields the error being handled, so the description has to be made
        // inside the handler.
        throw VoiceInputError::translationFailed(
            translationErrorDescription(std::current_exception(), services_.localizer));
    } catch (const TextLanguageError& error) {
        QStringList expected;
        for (const TranslationLanguage language : error.expectedLanguages()) {
            expected.append(localeLanguage(language));
        }
        log_.notice(QStringLiteral("Translation refused: the text is not in %{public}s "
                                   "detected=%{public}s"),
                    expected.join(QStringLiteral(" or ")),
                    detectedLanguages(text, services_.naturalLanguage));
        throw VoiceInputError::translationFailed(
            translationErrorDescription(std::current_exception(), services_.localizer));
    } catch (const std::exception& error) {
        // TextLanguageError is itself a std::exception, so this general handler has to come after
        // the specific one.
        log_.notice(QStringLiteral("Translation failed: %{public}s"),
                    QString::fromUtf8(error.what()));
        throw VoiceInputError::translationFailed(
            translationErrorDescription(std::current_exception(), services_.localizer));
    }
    // An empty answer to a text with words would replace the user's selection with nothing.
    if (translated.translation.trimmed().isEmpty()) {
        log_.error(QStringLiteral("Translation failed: the engine gave an empty translation"));
        throw failure(QStringLiteral("translation.error.failed"));
    }
    // The result goes into other programs, a terminal among them.
    translated.translation = text::insertable(translated.translation);

    if (delivery == Delivery::pasteInPlace) {
        // Holds the insertion error past its handler, because what the caller finally gets depends
        // on whether the clipboard takes the text.
        std::optional<VoiceInputError> notInserted;
        try {
            co_await services_.inserter.insert(translated.translation, std::move(target));
        } catch (const VoiceInputError& error) {
            // Whatever the reason (no paste taken, a field that cannot be edited, a paste not
            // seen in the field), nothing was replaced.
            log_.notice(QStringLiteral("Translation not inserted: %{public}s"),
                        QString::fromUtf8(error.what()));
            notInserted = error;
        }
        // A selection outside an editable field (a label, a web page, a read-only view) takes
        // no paste: the translation is left on the clipboard rather than lost, and the user
        // told so.
        if (notInserted) {
            // With neither the paste nor the clipboard working, the old clipboard is put back and
            // the original insertion error is thrown.
            if (!setClipboard_(translated.translation)) {
                restore(previousClipboard);
                throw *notInserted;
            }
            // Still a failure although the copy succeeded: the selection was not replaced, and a
            // normal return would tell the caller that it was.
            throw failure(QStringLiteral("translation.error.insertFailedCopied"));
        }
    }
    // Reached after a successful paste or for a clipboard-only delivery.
    if (!setClipboard_(translated.translation)) {
        // Only an in-place delivery puts the old clipboard back; by now its paste has succeeded,
        // so the error below concerns the clipboard alone.
        if (delivery == Delivery::pasteInPlace) {
            restore(previousClipboard);
        }
        throw failure(QStringLiteral("translation.error.clipboardWriteFailed"));
    }
    // The languages come from the result and not from the guess, since the pair translator may
    // have reversed the direction.
    co_return Outcome{translated.translation, translated.direction.source,
                      translated.direction.target};
}

} // namespace pemroy
