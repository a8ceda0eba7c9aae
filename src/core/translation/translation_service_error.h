#pragma once

#include <exception>

namespace pemroy {

// The translation service refused a request because another one is running.
class TranslationServiceError : public std::exception {
public:
    enum class Kind { requestInFlight };

    explicit TranslationServiceError(Kind kind) : kind_(kind) {}
    Kind kind() const { return kind_; }
    const char* what() const noexcept override { return "another translation is running"; }

private:
    Kind kind_;
};

} // namespace pemroy
