#include "core/translation/pair_translator.h"

#include "core/translation/text_language_error.h"
#include "platform/interface/translation_engine.h"

#include <optional>

namespace pemroy {
namespace {

// The translation, or none when the engine found the text not in the source language.
QCoro::Task<std::optional<QString>> attempt(TextTranslating& translator, QString text,
                                            ResolvedTranslationLanguagePair direction) {
    try {
        co_return co_await translator.translate(std::move(text), direction.source,
                                                direction.target);
    } catch (const TranslationEngineError& error) {
        if (error.kind() != TranslationEngineError::Kind::notInSourceLanguage) {
            throw;
        }
    }
    co_return std::nullopt;
}

} // namespace

QCoro::Task<PairTranslator::Result>
PairTranslator::translate(TextTranslating& translator, QString text,
                          ResolvedTranslationLanguagePair direction, bool directionGuessed) {
    // Taken before it is tested: g++ 12 never frees a task awaited inside an if's condition.
    const std::optional<QString> translation = co_await attempt(translator, text, direction);
    if (translation) {
        co_return Result{*translation, direction};
    }
    if (!directionGuessed) {
        throw TextLanguageError({direction.source});
    }
    const ResolvedTranslationLanguagePair reversed = direction.swapped();
    const std::optional<QString> reversedTranslation =
        co_await attempt(translator, std::move(text), reversed);
    if (reversedTranslation) {
        co_return Result{*reversedTranslation, reversed};
    }
    throw TextLanguageError({direction.source, direction.target});
}

} // namespace pemroy
