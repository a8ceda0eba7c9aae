/*
 * Runs a stage through a gate and checks what comes out when the pipeline is still current and
 * when it was overtaken or cancelled while the stage ran. The gate is built from a currency check
 * and a cancellation token, and both stay in the test's hands: the stage's callback changes one of
 * them halfway. The output, the failure handler and isOpen() must then follow the state after the
 * change, not the one at the start.
 */
#include "core/dictation/pipeline_gate.h"

#include "support/event_loop_spin.h"

#include <QCoro/QCoroTimer>

#include <gtest/gtest.h>

#include <stdexcept>

namespace pemroy {
namespace {

using namespace std::chrono_literals;

// A stage that suspends once, lets `meanwhile` happen while it runs, then returns 7 or throws.
QCoro::Task<int> stage(std::function<void()> meanwhile, bool fails) {
    // A QCoro task runs as soon as it is called, up to its first suspension. Without this sleep
    // the stage would be over, and `meanwhile` done, before gate.pass() was even entered, and no
    // case would show a change during the stage.
    co_await QCoro::sleepFor(1ms);
    meanwhile();
    if (fails) {
        throw std::runtime_error("stage failed");
    }
    co_return 7;
}

TEST(PipelineGateTest, AStageOutputOrFailureReachesOnlyACurrentPipeline) {
    enum class Meanwhile { nothing, newerPipeline, newerStopCancels };
    struct Case {
        const char* name;
        Meanwhile meanwhile;
        bool stageFails;
        std::optional<int> expectedOutput;
        bool expectFailureHandled;
    };
    const std::vector<Case> cases = {
        {"current, the stage succeeds", Meanwhile::nothing, false, 7, false},
        {"current, the stage fails", Meanwhile::nothing, true, std::nullopt, true},
        {"a newer pipeline took over, the stage succeeds", Meanwhile::newerPipeline, false,
         std::nullopt, false},
        {"a newer pipeline took over, the stage fails", Meanwhile::newerPipeline, true,
         std::nullopt, false},
        {"a newer stop cancelled it, the stage succeeds", Meanwhile::newerStopCancels, false,
         std::nullopt, false},
        {"a newer stop cancelled it, the stage fails", Meanwhile::newerStopCancels, true,
         std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        bool current = true;
        const CancellationToken cancellation;
        const PipelineGate gate([&current] { return current; }, cancellation);
        EXPECT_TRUE(gate.isOpen());
        const auto meanwhile = [&current, &cancellation, what = c.meanwhile] {
            if (what == Meanwhile::newerPipeline) {
                current = false;
            } else if (what == Meanwhile::newerStopCancels) {
                cancellation.cancel();
            }
        };
        int failuresHandled = 0;
        QCoro::Task<std::optional<int>> passed =
            gate.pass(stage(meanwhile, c.stageFails),
                      [&failuresHandled](std::exception_ptr) { ++failuresHandled; });
        ASSERT_TRUE(test::spinUntilReady(passed));
        // A stage that throws also gives an empty output, not an exception; the counter tells a
        // handled failure (1) from one that was dropped because the gate had closed (0).
        EXPECT_EQ(test::resultOf(passed), c.expectedOutput);
        EXPECT_EQ(failuresHandled, c.expectFailureHandled ? 1 : 0);
        EXPECT_EQ(gate.isOpen(), c.meanwhile == Meanwhile::nothing);
    }
}

} // namespace
} // namespace pemroy
