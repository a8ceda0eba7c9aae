/*
 * Checks that sleepFor() ends either when its time is up or, with a CancellationError, as soon as
 * its token is cancelled.
 */
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/sleep_for.h"

#include "support/event_loop_spin.h"

#include <gtest/gtest.h>

#include <thread>

namespace pemroy {
namespace {

using test::resultOf;
using namespace std::chrono_literals;
using test::spinUntilReady;

TEST(SleepForTest, EndsByItselfWhenNobodyCancels) {
    auto sleep = sleepFor(1ms, CancellationToken());
    EXPECT_FALSE(sleep.isReady()) << "a sleep yields to the event loop";
    ASSERT_TRUE(spinUntilReady(sleep));
    EXPECT_NO_THROW(resultOf(sleep));
}

TEST(SleepForTest, CancellationEndsTheWaitWithCancellationError) {
    const CancellationToken token;
    // At 24 hours the sleep cannot run out during the test, so only the cancel from the other
    // thread can end it.
    auto sleep = sleepFor(24h, token);
    ASSERT_FALSE(sleep.isReady());
    std::thread canceller([token] { token.cancel(); });
    ASSERT_TRUE(spinUntilReady(sleep));
    canceller.join();
    EXPECT_THROW(resultOf(sleep), CancellationError);

    // The same token is still cancelled, so this sleep must fail immediately, without a turn of
    // the event loop.
    auto alreadyCancelled = sleepFor(24h, token);
    ASSERT_TRUE(alreadyCancelled.isReady()) << "a cancelled token does not even suspend";
    EXPECT_THROW(resultOf(alreadyCancelled), CancellationError);
}

} // namespace
} // namespace pemroy
