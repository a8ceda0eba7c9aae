/*
 * Maps each error kind to a string literal, so what() allocates nothing and its pointer outlives
 * the exception; a value outside the enum gets the bare class name.
 */
#include "core/history/history_suggestion_error.h"

namespace pemroy {

const char* HistorySuggestionError::what() const noexcept {
    switch (kind_) {
    case Kind::emptyPrompt:
        return "HistorySuggestionError: emptyPrompt";
    case Kind::noHistory:
        return "HistorySuggestionError: noHistory";
    case Kind::modelUnavailable:
        return "HistorySuggestionError: modelUnavailable";
    case Kind::generationFailed:
        return "HistorySuggestionError: generationFailed";
    }
    return "HistorySuggestionError";
}

} // namespace pemroy
