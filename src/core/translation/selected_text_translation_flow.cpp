#include "core/translation/selected_text_translation_flow.h"

#include "core/localization/localizer.h"
#include "core/output/clipboard_text.h"
#include "core/storage/settings_store.h"
#include "core/text/insertable_text.h"
#include "core/text/text_measure.h"
#include "core/translation/pair_translator.h"
#include "core/translation/text_language_error.h"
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
    explicit InFlight(bool& flag) : flag_(flag) { flag_ = true; }
    ~InFlight() { flag_ = false; }
    InFlight(const InFlight&) = delete;
    InFlight& operator=(const InFlight&) = delete;

private:
    bool& flag_;
};

} // namespace

SelectedTextTranslationFlow::SelectedTextTranslationFlow(Services services,
                                                         SetClipboard setClipboard)
    : services_(services), setClipboard_(std::move(setClipboard)) {
    if (!setClipboard_) {
        Pasteboard* pasteboard = &services_.pasteboard;
        setClipboard_ = [pasteboard](const QString& text) {
            return writeClipboardText(*pasteboard, text);
        };
    }
}

void SelectedTextTranslationFlow::restore(const std::optional<PasteboardSnapshot>& previous) {
    // Nothing else ran since the failed write: what the clipboard holds is that write's.
    if (!previous) {
        return;
    }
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
                                       std::optional<PasteboardSnapshot> previousClipboard) {
    if (inFlight_) {
        throw failure(QStringLiteral("translation.error.requestInFlight"));
    }
    if (text.isEmpty()) {
        throw VoiceInputError::selectionCaptureFailed();
    }
    if (pemroy::text::characterCount(text) > kMaximumCharacters) {
        throw VoiceInputError::translationFailed(
            services_.localizer.format(QStringLiteral("translationComposer.status.overLimitFormat"),
                                       {QString::number(kMaximumCharacters)}));
    }
    const InFlight inFlight(inFlight_);
    co_return co_await translateResolved(std::move(text), delivery, std::move(previousClipboard));
}

QCoro::Task<SelectedTextTranslationFlow::Outcome> SelectedTextTranslationFlow::translateResolved(
    QString text, Delivery delivery, std::optional<PasteboardSnapshot> previousClipboard) {
    const std::optional<ResolvedTranslationLanguagePair> pair =
        TranslationPairResolver::resolveStored(services_.settings, services_.systemLanguages,
                                               services_.availability.supportedLanguages());
    if (!pair) {
        throw failure(QStringLiteral("translationComposer.status.pairUnresolved"));
    }
    const std::optional<ResolvedTranslationLanguagePair> guessed =
        TranslationDirectionResolver::resolve(text, *pair, services_.naturalLanguage);

    PairTranslator::Result translated;
    try {
        if (!guessed) {
            throw TextLanguageError({pair->source, pair->target});
        }
        translated = co_await PairTranslator::translate(services_.translator, text, *guessed, true);
    } catch (const TranslationEngineError& error) {
        if (error.kind() == TranslationEngineError::Kind::notInstalled) {
            throw VoiceInputError::translationModelNotInstalled(
                nativeName(guessed.value_or(*pair).target));
        }
        throw VoiceInputError::translationFailed(
            translationErrorDescription(std::current_exception(), services_.localizer));
    } catch (const std::exception&) {
        throw VoiceInputError::translationFailed(
            translationErrorDescription(std::current_exception(), services_.localizer));
    }
    // The result goes into other programs, a terminal among them.
    translated.translation = text::insertable(translated.translation);

    if (delivery == Delivery::pasteInPlace) {
        std::optional<VoiceInputError> notInserted;
        try {
            co_await services_.inserter.insert(translated.translation, std::nullopt, nullptr);
        } catch (const VoiceInputError& error) {
            if (error.errorCase() != VoiceInputError::Case::pasteFailed) {
                throw;
            }
            notInserted = error;
        }
        // A selection outside an editable field (a label, a web page) takes no paste: the
        // translation is left on the clipboard rather than lost, and the user told so.
        if (notInserted) {
            if (!setClipboard_(translated.translation)) {
                restore(previousClipboard);
                throw *notInserted;
            }
            throw failure(QStringLiteral("translation.error.insertFailedCopied"));
        }
    }
    if (!setClipboard_(translated.translation)) {
        if (delivery == Delivery::pasteInPlace) {
            restore(previousClipboard);
        }
        throw failure(QStringLiteral("translation.error.clipboardWriteFailed"));
    }
    co_return Outcome{translated.translation, translated.direction.source,
                      translated.direction.target};
}

} // namespace pemroy
