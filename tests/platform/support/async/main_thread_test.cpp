/*
 * Checks how work is handed to the main thread: postToMainThread() queues a callback and
 * startMainTask() runs a coroutine there. The tests themselves run on the main thread, so a posted
 * callback waits until spinUntil() turns the event loop, and outcomes are kept in variables that
 * the tests poll. A call bound to a context object is dropped if that object is destroyed first.
 * Errors that escape end up as a line in the platform's log store.
 */
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/main_thread.h"
#include "platform/support/log_store.h"
#include "support/scoped_platform.h"

#include "support/event_loop_spin.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace pemroy {
namespace {

using test::spinUntil;

TEST(MainThreadTest, CallbacksFromAWorkerRunOnTheMainThreadInOrder) {
    std::vector<int> order;
    bool allOnMainThread = true;
    QThread* const mainThread = qApp->thread();
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            // The index is copied because the loop variable is gone when the callback runs. The
            // vector needs no lock, since only the main thread touches it.
            postToMainThread([&, i] {
                order.push_back(i);
                allOnMainThread = allOnMainThread && QThread::currentThread() == mainThread;
            });
        }
    });
    // After the join all three callbacks are posted but the loop has not turned, so the check for
    // an empty list is not a matter of timing.
    worker.join();
    EXPECT_TRUE(order.empty()) << "a posted callback waits for the event loop";
    ASSERT_TRUE(spinUntil([&] { return order.size() == 3; }));
    EXPECT_EQ(order, (std::vector<int>{0, 1, 2}));
    EXPECT_TRUE(allOnMainThread);
}

// Sets the flag only after coming back through the event loop, so a true flag means that the task
// was started and also resumed.
QCoro::Task<void> markAfterSuspending(std::shared_ptr<bool> ran) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    *ran = true;
}

TEST(MainThreadTest, ADestroyedContextGetsNoCall) {
    auto gone = std::make_unique<QObject>();
    auto alive = std::make_unique<QObject>();
    // The flags are shared with the callbacks, so a callback that ran late would still write to
    // valid memory.
    auto goneCallback = std::make_shared<bool>(false);
    auto goneTask = std::make_shared<bool>(false);
    auto aliveCallback = std::make_shared<bool>(false);
    auto aliveTask = std::make_shared<bool>(false);

    // Becomes null when the object is destroyed. It is made here, while the object surely exists,
    // and the worker uses only this pointer.
    QPointer<QObject> goneFromWorker(gone.get());
    std::thread worker([&] {
        postToMainThread(goneFromWorker, [goneCallback] { *goneCallback = true; });
        startMainTask(goneFromWorker, [goneTask] { return markAfterSuspending(goneTask); });
    });
    worker.join();
    // Posted after the calls for the doomed object, so waiting for these gives the earlier ones
    // time to show up if they were not dropped.
    postToMainThread(alive.get(), [aliveCallback] { *aliveCallback = true; });
    startMainTask(alive.get(), [aliveTask] { return markAfterSuspending(aliveTask); });
    // Destroyed after posting and before the loop turns, which is exactly the gap being tested.
    gone.reset();

    ASSERT_TRUE(spinUntil([&] { return *aliveCallback && *aliveTask; }));
    EXPECT_FALSE(*goneCallback);
    EXPECT_FALSE(*goneTask);
}

// Counts live copies of itself, so a test can tell whether a lambda holding one still exists
// without reaching into the lambda.
struct LiveCount {
    static inline int live = 0;
    LiveCount() { ++live; }
    // Declaring this leaves the type without a move constructor, so moving a lambda that holds one
    // also lands here and the count stays right.
    LiveCount(const LiveCount&) { ++live; }
    ~LiveCount() { --live; }
};

TEST(MainThreadTest, ACoroutineLambdaOutlivesItsSuspensions) {
    auto liveAfterResuming = std::make_shared<int>(-1);
    // The captures of a coroutine lambda live in the lambda object, not in the coroutine.
    // startMainTask() therefore has to keep the lambda alive until the task ends, or the code
    // after co_await would use destroyed captures.
    startMainTask([held = LiveCount(), liveAfterResuming]() -> QCoro::Task<void> {
        co_await QCoro::sleepFor(std::chrono::milliseconds(0));
        *liveAfterResuming = LiveCount::live;
    });
    ASSERT_TRUE(spinUntil([&] { return *liveAfterResuming != -1; }));
    // The starting -1 means not resumed yet. A 0 would mean that the lambda died during the
    // suspension, and more than 1 that a spare copy was still around.
    EXPECT_EQ(*liveAfterResuming, 1) << "the lambda holding the captures was destroyed";
    EXPECT_TRUE(spinUntil([] { return LiveCount::live == 0; })) << "and released at the end";
}

// The message stands for user text that must not reach the log: the expected lines name the type
// and show <private> in its place.
struct DictationFailure : std::runtime_error {
    DictationFailure() : std::runtime_error("secret transcript") {}
};

// The function is taken by value so that it survives the suspension. Throwing after it means the
// error escapes from a resumed coroutine, not from the call that started it.
QCoro::Task<void> throwAfterSuspending(std::function<void()> thrower) {
    co_await QCoro::sleepFor(std::chrono::milliseconds(0));
    thrower();
}

TEST(MainThreadTest, EscapedErrorsAreLoggedNotFatal) {
    struct Case {
        const char* name;
        bool asTask;
        std::function<void()> thrower;
        QString expectedLine; // empty: nothing at error level
    };
    // The expected texts contain the full type name, so renaming DictationFailure or moving it out
    // of the anonymous namespace changes them too.
    const std::vector<Case> cases = {
        {"task error", true, [] { throw DictationFailure(); },
         QStringLiteral("[error] org.pemroy.Pemroy/AsyncTask: A detached task ended with an "
                        "unhandled pemroy::(anonymous namespace)::DictationFailure: <private>")},
        {"callback error", false, [] { throw DictationFailure(); },
         QStringLiteral("[error] org.pemroy.Pemroy/AsyncTask: A main-thread callback ended with "
                        "an unhandled pemroy::(anonymous namespace)::DictationFailure: <private>")},
        {"error of no standard type", true, [] { throw 5; },
         QStringLiteral("[error] org.pemroy.Pemroy/AsyncTask: A detached task ended with an "
                        "unhandled int")},
        {"cancelled task", true, [] { throw CancellationError(); },
         QStringLiteral("[debug] org.pemroy.Pemroy/AsyncTask: A detached task ended by "
                        "cancellation")},
    };
    for (const Case& c : cases) {
        // A new platform per case gives an empty log store, so the single line found below belongs
        // to this case.
        test::ScopedPlatform platform;
        auto finished = std::make_shared<bool>(false);
        if (c.asTask) {
            startMainTask([thrower = c.thrower] { return throwAfterSuspending(thrower); });
        } else {
            postToMainThread(c.thrower);
        }
        postToMainThread([] {}); // flushes the posted callback
        ASSERT_TRUE(spinUntil([&] { return !platform->logStore->recentLines(10).isEmpty(); }))
            << c.name << ": nothing logged";
        const QStringList lines = platform->logStore->recentLines(10);
        ASSERT_EQ(lines.size(), 1) << c.name;
        // Only the end is compared, which leaves whatever the store puts before the level out of
        // the check.
        EXPECT_TRUE(lines[0].endsWith(c.expectedLine)) << c.name << ": " << lines[0].toStdString();
    }
}

} // namespace
} // namespace pemroy
