/*
 * Checks that a queue runs its work in the order given, on a thread of its own, and that sync and
 * the destructor both wait for it. The vector and the thread id have no lock: the queue writes
 * them, and the test thread reads them only after sync has returned or the queue is destroyed.
 */
#include "platform/support/serial_queue.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

TEST(SerialQueueTest, RunsWorkInOrderOnItsOwnThreadAndSyncWaitsForEarlierWork) {
    std::vector<int> order; // touched only on the queue
    std::thread::id worker;
    {
        SerialQueue queue(QStringLiteral("org.pemroy.Pemroy.test-queue"));
        for (int i = 0; i < 100; ++i) {
            queue.async([&order, &worker, i] {
                order.push_back(i);
                worker = std::this_thread::get_id();
            });
        }
        size_t seen = 0;
        queue.sync([&] { seen = order.size(); });
        EXPECT_EQ(seen, 100u) << "sync runs after everything queued before it";
        EXPECT_NE(worker, std::this_thread::get_id());
        EXPECT_FALSE(queue.isCurrent());

        bool ranInline = false;
        queue.sync([&] {
            EXPECT_TRUE(queue.isCurrent());
            queue.sync([&] { ranInline = true; }); // from the queue itself: no deadlock
        });
        EXPECT_TRUE(ranInline);

        // The exception has to cross back to the caller of sync and leave the queue usable, since
        // the ten items queued next must still run.
        EXPECT_THROW(queue.sync([] { throw std::runtime_error("failed on the queue"); }),
                     std::runtime_error);
        for (int i = 100; i < 110; ++i) {
            queue.async([&order, i] { order.push_back(i); });
        }
    } // the destructor runs what is still queued
    ASSERT_EQ(order.size(), 110u);
    for (int i = 0; i < 110; ++i) {
        EXPECT_EQ(order[size_t(i)], i);
    }
}

} // namespace
} // namespace pemroy
