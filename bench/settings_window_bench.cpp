// The settings window drawn offscreen over the simulated platform: the first show(), which
// builds the window, its view model and every pane, and a second show() of the kept window.

#include "offscreen_benchmark_main.h"
#include "ui/settings/settings_window.h"
#include "ui/settings/settings_window_controller.h"
#include "ui/settings/settings_window_rig.h"

#include <QApplication>
#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>

namespace pemroy {
namespace {

// From show() until the window has been drawn once.
double showAndPaint_ms(SettingsWindowController& controller) {
    QElapsedTimer shown;
    shown.start();
    controller.show();
    controller.window()->repaint();
    QApplication::processEvents();
    return shown.nsecsElapsed() / 1e6;
}

void BM_SettingsWindowFirstShow(benchmark::State& state) {
    test::SettingsRig rig;
    double slowest_ms = 0;
    for (auto _ : state) {
        SettingsWindowController controller(test::windowServices(rig));
        const double elapsed_ms = showAndPaint_ms(controller);
        benchmark::DoNotOptimize(controller.window()->isVisible());
        state.SetIterationTime(elapsed_ms / 1000.0);
        slowest_ms = std::max(slowest_ms, elapsed_ms);
        controller.window()->close();
        test::SettingsRig::settle();
    }
    state.counters["slowest_ms"] = slowest_ms;
}
BENCHMARK(BM_SettingsWindowFirstShow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(20);

void BM_SettingsWindowSecondShow(benchmark::State& state) {
    test::SettingsRig rig;
    SettingsWindowController controller(test::windowServices(rig));
    showAndPaint_ms(controller);
    test::SettingsRig::settle();
    double slowest_ms = 0;
    for (auto _ : state) {
        controller.window()->close();
        QApplication::processEvents();
        const double elapsed_ms = showAndPaint_ms(controller);
        state.SetIterationTime(elapsed_ms / 1000.0);
        slowest_ms = std::max(slowest_ms, elapsed_ms);
    }
    state.counters["slowest_ms"] = slowest_ms;
}
BENCHMARK(BM_SettingsWindowSecondShow)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(50);

} // namespace
} // namespace pemroy

int main(int argc, char** argv) {
    return pemroy::bench::runOffscreen(argc, argv);
}
