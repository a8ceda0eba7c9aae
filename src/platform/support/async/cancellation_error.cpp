/*
 * Supplies the fixed text that a caught cancellation gives through what().
 */
#include "platform/support/async/cancellation_error.h"

namespace pemroy {

const char* CancellationError::what() const noexcept {
    return "The operation was cancelled.";
}

} // namespace pemroy
