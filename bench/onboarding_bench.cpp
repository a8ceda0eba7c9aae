// The first-run window, drawn offscreen over the simulated platform: how long the launch's
// decision takes to put the window on screen, and what the open window costs while the user
// does nothing (its polls and the waiting indicator).

#include "core/onboarding/onboarding_test_rig.h"
#include "offscreen_benchmark_main.h"
#include "ui/onboarding/onboarding_view.h"
#include "ui/onboarding/onboarding_window_controller.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <sys/resource.h>

#include <algorithm>
#include <chrono>

namespace pemroy {
namespace {

double cpuSeconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& time) { return time.tv_sec + time.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// From the launch's decision until the window has been drawn once.
void BM_OnboardingWindowShownAfterTheLaunchDecision(benchmark::State& state) {
    test::OnboardingRig rig;
    simAudioInput().setMicrophoneAuthorization(MicrophoneAuthorization::denied);
    double slowest_ms = 0;
    for (auto _ : state) {
        OnboardingWindowController controller(rig.services(), rig.desktop());
        QElapsedTimer shown;
        shown.start();
        controller.showIfPermissionMissing(PermissionStatus::denied, PermissionStatus::granted);
        // The first paint happens on the event loop's next turn.
        QApplication::processEvents();
        const double elapsed_ms = shown.nsecsElapsed() / 1e6;
        benchmark::DoNotOptimize(controller.window()->isVisible());
        state.SetIterationTime(elapsed_ms / 1000.0);
        slowest_ms = std::max(slowest_ms, elapsed_ms);
    }
    state.counters["slowest_ms"] = slowest_ms;
}
BENCHMARK(BM_OnboardingWindowShownAfterTheLaunchDecision)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

// The window left open on a step with a poll: CPU time over the idle period (30 s unless
// PEMROY_BENCH_IDLE_S says otherwise).
void BM_OnboardingWindowIdle(benchmark::State& state) {
    test::OnboardingRig rig;
    simAccessibility().setTrusted(false);
    const int step = int(state.range(0));
    const int idle_s = qEnvironmentVariableIsSet("PEMROY_BENCH_IDLE_S")
                           ? qEnvironmentVariableIntValue("PEMROY_BENCH_IDLE_S")
                           : 30;
    for (auto _ : state) {
        OnboardingWindowController controller(rig.services(), rig.desktop());
        controller.show();
        OnboardingViewModel& viewModel = controller.window()->viewModel();
        while (viewModel.currentStep() < step) {
            viewModel.goNext();
        }
        QApplication::processEvents();
        const double before_s = cpuSeconds();
        QEventLoop idle;
        QTimer::singleShot(std::chrono::seconds(idle_s), &idle, &QEventLoop::quit);
        idle.exec();
        const double cpu_s = cpuSeconds() - before_s;
        state.counters["idle_s"] = idle_s;
        state.counters["cpu_ms"] = cpu_s * 1000;
        state.counters["cpu_percent"] = 100.0 * cpu_s / idle_s;
    }
}
BENCHMARK(BM_OnboardingWindowIdle)
    ->Arg(OnboardingViewModel::kAccessibilityStep)
    ->Arg(OnboardingViewModel::kLanguageModelStep)
    ->Unit(benchmark::kSecond)
    ->Iterations(1);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOffscreen(argc, argv);
}
