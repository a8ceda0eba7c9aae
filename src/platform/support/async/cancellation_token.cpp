/*
 * Forwards to a std::stop_source, so a stop requested through one copy of a token shows in every
 * copy that shares its state.
 */
#include "platform/support/async/cancellation_token.h"

#include "platform/support/async/cancellation_error.h"

namespace pemroy {

void CancellationToken::cancel() const {
    source_.request_stop();
}

bool CancellationToken::isCancelled() const {
    return source_.stop_requested();
}

void CancellationToken::throwIfCancelled() const {
    if (isCancelled()) {
        throw CancellationError();
    }
}

// The callback object lives on the heap because std::stop_callback can be neither copied nor
// moved.
CancellationToken::Registration CancellationToken::onCancel(std::function<void()> callback) const {
    return Registration(
        std::make_unique<Registration::Callback>(source_.get_token(), std::move(callback)));
}

} // namespace pemroy
