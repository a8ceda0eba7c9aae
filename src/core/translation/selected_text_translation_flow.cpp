#include "core/translation/selected_text_translation_flow.h"

#include "core/errors/voice_input_error.h"
#include "core/storage/settings_store.h"
#include "core/text/insertable_text.h"
#include "core/text/text_measure.h"
#include "core/translation/translation_direction_resolver.h"
#include "core/translation/translation_language_names.h"
#include "core/translation/translation_pair_resolver.h"
#include "core/translation/translation_service_error.h"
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
            return writePlainText(*pasteboard, text);
        };
    }
}

bool SelectedTextTranslationFlow::writePlainText(Pasteboard& pasteboard, const QString& text) {
    pasteboard.clearContents();
    return pasteboard.writeItems(
        {PasteboardItem{{{Pasteboard::plainTextType, text::insertable(text).toUtf8()}}}});
}

QCoro::Task<SelectedTextTranslationFlow::Outcome>
SelectedTextTranslationFlow::translate(QString text, Delivery delivery,
                                       std::optional<PasteboardSnapshot> previousClipboard) {
    if (inFlight_) {
        throw VoiceInputError::translationFailed(kBusyDetail);
    }
    if (text.isEmpty()) {
        throw VoiceInputError::selectionCaptureFailed();
    }
    if (pemroy::text::characterCount(text) > kMaximumCharacters) {
        throw VoiceInputError::translationFailed(
            QStringLiteral("the selected text is longer than %1 characters")
                .arg(kMaximumCharacters));
    }
    const InFlight inFlight(inFlight_);
    co_return co_await translateResolved(std::move(text), delivery, std::move(previousClipboard));
}

QCoro::Task<SelectedTextTranslationFlow::Outcome> SelectedTextTranslationFlow::translateResolved(
    QString text, Delivery delivery, std::optional<PasteboardSnapshot> previousClipboard) {
    const std::optional<ResolvedTranslationLanguagePair> pair =
        TranslationPairResolver::resolveStored(services_.settings, services_.systemLanguages);
    if (!pair) {
        throw VoiceInputError::translationFailed(
            QStringLiteral("the translation pair cannot be resolved; check the settings"));
    }
    const ResolvedTranslationLanguagePair direction =
        TranslationDirectionResolver::resolve(text, *pair, services_.naturalLanguage);

    QString translated;
    try {
        translated =
            co_await services_.translator.translate(text, direction.source, direction.target);
    } catch (const TranslationEngineError& error) {
        if (error.kind() == TranslationEngineError::Kind::notInstalled) {
            throw VoiceInputError::translationModelNotInstalled(nativeName(direction.target));
        }
        throw VoiceInputError::translationFailed(error.message());
    } catch (const TranslationServiceError& error) {
        throw VoiceInputError::translationFailed(QString::fromUtf8(error.what()));
    } catch (const std::exception& error) {
        throw VoiceInputError::translationFailed(QString::fromUtf8(error.what()));
    }
    // The result goes into other programs, a terminal among them.
    translated = text::insertable(translated);

    if (delivery == Delivery::pasteInPlace) {
        // The inserter gives the clipboard back itself when its paste fails.
        co_await services_.inserter.insert(translated, std::nullopt, nullptr);
    }
    if (!setClipboard_(translated)) {
        // Nothing else ran since the failed write: what the clipboard holds is that write's.
        if (delivery == Delivery::pasteInPlace && previousClipboard) {
            if (previousClipboard->items.empty()) {
                services_.pasteboard.clearContents();
            } else {
                previousClipboard->restore(services_.pasteboard);
            }
        }
        throw VoiceInputError::translationFailed(kClipboardWriteFailedDetail);
    }
    co_return Outcome{translated, direction.source, direction.target};
}

} // namespace pemroy
