/*
 * Checks that work given to runOffMainThread() runs on another thread and that its outcome comes
 * back to the awaiting coroutine on the main thread. Small coroutines await the call, and the
 * tests spin the event loop until their task is ready and read it with resultOf(). A result may be
 * move-only, and a thrown object must arrive with its own type and data, even if it is not a
 * std::exception.
 */
#include "platform/support/async/cancellation_error.h"
#include "platform/support/async/run_off_main_thread.h"

#include "support/event_loop_spin.h"

#include <QCoreApplication>
#include <QException>
#include <QThread>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>

namespace pemroy {
namespace {

using test::resultOf;
using test::spinUntilReady;

struct WorkerResult {
    std::unique_ptr<int> value; // move-only on purpose
    QString label;
    bool ranOffMainThread = false;
    bool resumedOnMainThread = false;
};

// Each thread check is made where it counts: ranOffMainThread is filled in inside the work,
// resumedOnMainThread only after co_await has returned. The latter is false until then, so a
// forgotten resume cannot pass.
QCoro::Task<WorkerResult> computeOffMainThread() {
    QThread* const mainThread = qApp->thread();
    // The label is captured by value, so the worker thread uses the lambda's own copy.
    const auto work = [mainThread, label = QStringLiteral("answer")] {
        return WorkerResult{std::make_unique<int>(6 * 7), label,
                            QThread::currentThread() != mainThread};
    };
    WorkerResult result = co_await runOffMainThread(work);
    result.resumedOnMainThread = QThread::currentThread() == mainThread;
    co_return result;
}

TEST(RunOffMainThreadTest, RunsOnAWorkerAndResumesOnTheMainThreadWithTheResult) {
    auto task = computeOffMainThread();
    ASSERT_TRUE(spinUntilReady(task));
    const WorkerResult result = resultOf(task);
    // Fatal, since the next line dereferences the pointer.
    ASSERT_NE(result.value, nullptr);
    EXPECT_EQ(*result.value, 42);
    EXPECT_EQ(result.label, QStringLiteral("answer"));
    EXPECT_TRUE(result.ranOffMainThread);
    EXPECT_TRUE(result.resumedOnMainThread);
}

// The code is the payload: finding 17 again shows that the whole object arrived, not just its base
// class or message.
struct RecognitionFailure : std::runtime_error {
    explicit RecognitionFailure(int code) : std::runtime_error("recognition failed"), code(code) {}
    int code;
};

// A QException subclass without clone()/raise(): QFuture alone would hand back a bare QException.
struct SlicedByQtFailure : QException {
    // Lost if the error is cut down to a plain QException, so the check for 3 covers the data as
    // well as the type.
    int detail = 3;
};

// Takes the function by value, so it stays in the coroutine while the worker runs.
QCoro::Task<void> runAndRethrow(std::function<void()> work) {
    co_await runOffMainThread(work);
}

TEST(RunOffMainThreadTest, ErrorsArriveWithTheirOriginalType) {
    struct Case {
        const char* name;
        std::function<void()> work;
        // An exception_ptr hides its type, so each check rethrows it and catches the type it
        // wants. Anything else becomes false, which lets the test report the case by name.
        std::function<bool(std::exception_ptr)> isExpected;
    };
    const std::vector<Case> cases = {
        {"custom error with payload", [] { throw RecognitionFailure(17); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const RecognitionFailure& failure) {
                 return failure.code == 17;
             } catch (...) {
                 return false;
             }
         }},
        {"cancellation", [] { throw CancellationError(); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const CancellationError&) {
                 // This error carries nothing to compare, so its type is enough.
                 return true;
             } catch (...) {
                 return false;
             }
         }},
        {"QException subclass", [] { throw SlicedByQtFailure(); },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (const SlicedByQtFailure& failure) {
                 return failure.detail == 3;
             } catch (...) {
                 return false;
             }
         }},
        {"not a std::exception", [] { throw 42; },
         [](std::exception_ptr e) {
             try {
                 std::rethrow_exception(e);
             } catch (int value) {
                 // An int has no common base with the other errors, so handling that only caught
                 // std::exception would miss it.
                 return value == 42;
             } catch (...) {
                 return false;
             }
         }},
    };
    for (const Case& c : cases) {
        auto task = runAndRethrow(c.work);
        ASSERT_TRUE(spinUntilReady(task)) << c.name;
        // Null until something is caught, which tells an error that was swallowed on the way from
        // one that arrived with the wrong type.
        std::exception_ptr caught;
        try {
            resultOf(task);
        } catch (...) {
            caught = std::current_exception();
        }
        ASSERT_TRUE(caught) << c.name << ": nothing was thrown";
        EXPECT_TRUE(c.isExpected(caught)) << c.name << ": wrong type or payload";
    }
}

} // namespace
} // namespace pemroy
