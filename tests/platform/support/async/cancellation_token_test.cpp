/*
 * Checks a cancellation flag shared by all copies of a token, and the callbacks attached to it. A
 * callback from onCancel() is active only while the returned registration lives; cancel() runs it
 * on the calling thread, and at most once. On a token already cancelled, onCancel() runs the
 * callback before it returns.
 */
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/cancellation_token.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace pemroy {
namespace {

TEST(CancellationTokenTest, CopiesShareOneFlagAndCancelIsIdempotent) {
    const CancellationToken token;
    const CancellationToken copy = token;
    EXPECT_FALSE(token.isCancelled());
    EXPECT_NO_THROW(token.throwIfCancelled());

    std::atomic<int> calls = 0;
    // The registration has to be held in a variable; dropping it would remove the callback and the
    // count would stay 0. Three cancels through two copies must give exactly 1.
    const auto registration = token.onCancel([&calls] { ++calls; });
    copy.cancel();
    copy.cancel();
    token.cancel();

    EXPECT_TRUE(token.isCancelled());
    EXPECT_THROW(token.throwIfCancelled(), CancellationError);
    EXPECT_EQ(calls.load(), 1);
    EXPECT_FALSE(CancellationToken().isCancelled()) << "a new token starts fresh";
}

TEST(CancellationTokenTest, CallbacksRunOnTheCancellingThread) {
    const CancellationToken token;
    std::thread::id calledOn;
    const auto registration =
        token.onCancel([&calledOn] { calledOn = std::this_thread::get_id(); });
    std::thread canceller([token] { token.cancel(); });
    // Read before join(), because a joined std::thread no longer has an id.
    const std::thread::id cancellerId = canceller.get_id();
    canceller.join();
    EXPECT_EQ(calledOn, cancellerId);
}

TEST(CancellationTokenTest, UnregisteredCallbacksNeverRunAndLateOnesRunAtOnce) {
    const CancellationToken token;
    int unregisteredCalls = 0;
    {
        // Removed by leaving the scope, while the next one is removed by an explicit reset(). Both
        // add to one counter, which must stay 0.
        const auto destroyed = token.onCancel([&unregisteredCalls] { ++unregisteredCalls; });
    }
    auto reset = token.onCancel([&unregisteredCalls] { ++unregisteredCalls; });
    reset.reset();
    token.cancel();
    EXPECT_EQ(unregisteredCalls, 0);

    bool lateCalled = false;
    const auto late = token.onCancel([&lateCalled] { lateCalled = true; });
    EXPECT_TRUE(lateCalled);
}

} // namespace
} // namespace pemroy
