#pragma once

#include <exception>

namespace pemroy {

// Why no vocabulary suggestions came. Carries no text: the settings say each case in the
// user's language.
class HistorySuggestionError : public std::exception {
public:
    enum class Kind {
        emptyPrompt,
        noHistory,
        modelUnavailable,
        generationFailed,
    };

    explicit HistorySuggestionError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    // A fixed technical text for logs.
    const char* what() const noexcept override;

private:
    Kind kind_;
};

} // namespace pemroy
