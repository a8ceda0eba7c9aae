/*
 * Checks a queue that is filled with push() and ended with finish(), often from other threads,
 * while a coroutine awaits next() on its own event loop. Copies of a queue share one state, which
 * is why lambdas and coroutines take it by value and a const queue can still be pushed to. next()
 * gives an item, or an empty optional once the queue is finished and drained, and it throws when
 * its token is cancelled or another consumer is already waiting. Where waking matters, the test
 * starts the consumer first, then acts and spins until its task is ready.
 */
#include "platform/support/async/async_queue.h"
#include "platform/support/async/main_thread.h"

#include "support/event_loop_spin.h"

#include <QCoreApplication>
#include <QThread>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <memory>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

using test::resultOf;
using test::spinUntilReady;

// Items of different producers may interleave in any way, so each carries its producer and its
// place in that producer's sequence.
struct Tagged {
    int producer = 0;
    int sequence = 0;
};

// Reads until the queue ends; every read must resume on the main thread.
QCoro::Task<std::vector<Tagged>> drain(AsyncQueue<Tagged> queue, bool* allOnMainThread) {
    std::vector<Tagged> received;
    while (std::optional<Tagged> item = co_await queue.next()) {
        *allOnMainThread = *allOnMainThread && QThread::currentThread() == qApp->thread();
        received.push_back(*item);
    }
    co_return received;
}

// Wraps next() in a task that the test can hold and poll with isReady(). The queue and token are
// taken by value so that they live in the coroutine while it is suspended.
QCoro::Task<std::optional<int>> nextOf(AsyncQueue<int> queue, CancellationToken token) {
    co_return co_await queue.next(std::move(token));
}

TEST(AsyncQueueTest, KeepsEachProducersOrderAcrossThreads) {
    constexpr int producerCount = 4;
    constexpr int itemsPerProducer = 2000;
    const AsyncQueue<Tagged> queue;
    bool allOnMainThread = true;
    // Started before the producers, so the first read finds an empty queue and has to wait. The
    // flag is passed by address and must outlive this task.
    auto consumer = drain(queue, &allOnMainThread);

    std::vector<std::thread> producers;
    for (int p = 0; p < producerCount; ++p) {
        producers.emplace_back([queue, p] {
            for (int i = 0; i < itemsPerProducer; ++i) {
                queue.push({p, i});
            }
        });
    }
    // finish() may only follow the last push, since a finished queue refuses items and the count
    // below would fall short of 8000. The joins happen on a separate thread because this one must
    // keep its event loop turning for the consumer.
    std::thread closer([queue, &producers] {
        for (std::thread& producer : producers) {
            producer.join();
        }
        queue.finish();
    });

    ASSERT_TRUE(spinUntilReady(consumer));
    closer.join();
    const std::vector<Tagged> received = resultOf(consumer);
    ASSERT_EQ(received.size(), std::size_t{producerCount * itemsPerProducer});
    // A producer seen for the first time starts at 0. If producer 2 delivered 0 and then 2, the
    // second item would fail against the expected 1.
    std::map<int, int> nextExpected;
    for (const Tagged& item : received) {
        ASSERT_EQ(item.sequence, nextExpected[item.producer]) << "producer " << item.producer;
        ++nextExpected[item.producer];
    }
    EXPECT_TRUE(allOnMainThread);
}

TEST(AsyncQueueTest, WaitingConsumerIsWokenByAnItemFromAnotherThread) {
    const AsyncQueue<int> queue;
    auto consumer = nextOf(queue, CancellationToken());
    EXPECT_FALSE(consumer.isReady()) << "nothing queued yet, so the consumer must wait";

    std::thread producer([queue] { queue.push(7); });
    ASSERT_TRUE(spinUntilReady(consumer));
    producer.join();
    EXPECT_EQ(resultOf(consumer), 7);
}

// Uses unique_ptr so that this compiles only if the queue moves its items all the way through and
// never copies them.
QCoro::Task<std::vector<int>> drainMoveOnly(AsyncQueue<std::unique_ptr<int>> queue) {
    std::vector<int> values;
    while (std::optional<std::unique_ptr<int>> item = co_await queue.next()) {
        values.push_back(**item);
    }
    // Asking again after the end keeps answering "no more".
    if (co_await queue.next()) {
        // An item after the end would add a -1 to the result and break the comparison with {1, 2}.
        values.push_back(-1);
    }
    co_return values;
}

TEST(AsyncQueueTest, FinishDeliversWhatIsQueuedThenEndsAndRefusesMore) {
    const AsyncQueue<std::unique_ptr<int>> queue;
    EXPECT_TRUE(queue.push(std::make_unique<int>(1)));
    EXPECT_TRUE(queue.push(std::make_unique<int>(2)));
    queue.finish();
    EXPECT_FALSE(queue.push(std::make_unique<int>(3)));

    // The consumer starts after finish(), so both items come from what was already queued.
    auto consumer = drainMoveOnly(queue);
    ASSERT_TRUE(spinUntilReady(consumer));
    EXPECT_EQ(resultOf(consumer), (std::vector<int>{1, 2}));
}

TEST(AsyncQueueTest, FinishWakesAWaitingConsumer) {
    const AsyncQueue<int> queue;
    auto consumer = nextOf(queue, CancellationToken());
    ASSERT_FALSE(consumer.isReady());
    std::thread closer([queue] { queue.finish(); });
    ASSERT_TRUE(spinUntilReady(consumer));
    closer.join();
    // The wait must end as "no more items", not with an error or an invented value.
    EXPECT_EQ(resultOf(consumer), std::nullopt);
}

TEST(AsyncQueueTest, CancellationWakesAWaitingConsumerAndKeepsTheItems) {
    const AsyncQueue<int> queue;
    const CancellationToken token;
    auto consumer = nextOf(queue, token);
    ASSERT_FALSE(consumer.isReady());

    // Cancelling from another thread checks that the wake-up crosses back to the consumer's event
    // loop.
    std::thread canceller([token] { token.cancel(); });
    ASSERT_TRUE(spinUntilReady(consumer));
    canceller.join();
    EXPECT_THROW(resultOf(consumer), CancellationError);

    // A cancelled read takes nothing, even with items waiting; a later read gets them in order.
    queue.push(1);
    queue.push(2);
    auto cancelledAgain = nextOf(queue, token);
    ASSERT_TRUE(spinUntilReady(cancelledAgain));
    EXPECT_THROW(resultOf(cancelledAgain), CancellationError);
    // Getting 1 and not 2 proves that neither cancelled read removed an item.
    auto fresh = nextOf(queue, CancellationToken());
    ASSERT_TRUE(spinUntilReady(fresh));
    EXPECT_EQ(resultOf(fresh), 1);
}

// Written on the loop thread and polled from the main thread, hence the atomics.
struct ConsumerReport {
    std::atomic<bool> waiting = false;
    std::atomic<bool> done = false;
    std::atomic<bool> resumedOnItsThread = false;
    std::atomic<int> value = 0;
};

// done is stored last: once the test sees it, the value and the thread check are already in place.
// A value of -1 would mean that the queue ended without an item.
QCoro::Task<void> consumeOnce(AsyncQueue<int> queue, std::shared_ptr<ConsumerReport> report) {
    QThread* const ownThread = QThread::currentThread();
    report->waiting = true;
    const std::optional<int> item = co_await queue.next();
    report->resumedOnItsThread = QThread::currentThread() == ownThread;
    report->value = item.value_or(-1);
    report->done = true;
}

TEST(AsyncQueueTest, AConsumerOnAnotherEventLoopThreadIsResumedThere) {
    QThread loopThread;
    loopThread.start();
    // Has no parent, which moveToThread() requires. It is deleted through deleteLater when its
    // thread finishes.
    auto* context = new QObject();
    context->moveToThread(&loopThread);
    QObject::connect(&loopThread, &QThread::finished, context, &QObject::deleteLater);

    const AsyncQueue<int> queue;
    const auto report = std::make_shared<ConsumerReport>();
    // The queued call runs in the context's thread, so consumeOnce() starts there and takes that
    // thread as its own. Nothing awaits the task, so it is detached.
    QMetaObject::invokeMethod(
        context, [queue, report] { detach(consumeOnce(queue, report)); }, Qt::QueuedConnection);
    // waiting is set just before next() is called, so the push may land shortly before or after
    // the consumer suspends; 9 must arrive either way.
    ASSERT_TRUE(test::spinUntil([&] { return report->waiting.load(); }));
    queue.push(9);
    ASSERT_TRUE(test::spinUntil([&] { return report->done.load(); }));
    EXPECT_EQ(report->value.load(), 9);
    EXPECT_TRUE(report->resumedOnItsThread.load());

    // The thread must have ended before loopThread goes out of scope, as Qt aborts when a running
    // QThread is destroyed.
    loopThread.quit();
    loopThread.wait();
}

TEST(AsyncQueueTest, ASecondWaitingConsumerIsRefused) {
    const AsyncQueue<int> queue;
    auto first = nextOf(queue, CancellationToken());
    auto second = nextOf(queue, CancellationToken());
    // Checked without spinning: the refusal comes at once and does not wait for an item.
    ASSERT_TRUE(second.isReady());
    EXPECT_THROW(resultOf(second), std::logic_error);

    queue.push(5);
    ASSERT_TRUE(spinUntilReady(first));
    EXPECT_EQ(resultOf(first), 5) << "the first consumer is unaffected";
}

} // namespace
} // namespace pemroy
