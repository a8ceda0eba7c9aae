#pragma once

#include <exception>

namespace pemroy {

// Thrown by work that stopped because its CancellationToken was cancelled. Callers treat it as
// "nobody wants the result any more", never as a failure to report to the user.
class CancellationError : public std::exception {
public:
    const char* what() const noexcept override;
};

} // namespace pemroy
