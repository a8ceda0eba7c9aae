/*
 * Records how a watch for late text ends: every outcome sets ended_, but only stop() cancels the
 * token.
 */
#include "core/errors/insertion_follow_up.h"

namespace pemroy {

void InsertionFollowUp::stop() {
    cancellation_.cancel();
    ended_ = true;
}

// Both flags are set before the signal, so a directly connected slot already reads the final
// state.
void InsertionFollowUp::markSeen() {
    seen_ = true;
    ended_ = true;
    emit alertWithdrawn();
}

void InsertionFollowUp::markAnswered() {
    answered_ = true;
    ended_ = true;
    emit alertWithdrawn();
}

void InsertionFollowUp::markEnded() {
    ended_ = true;
}

} // namespace pemroy
