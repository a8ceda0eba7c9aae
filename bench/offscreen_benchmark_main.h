#pragma once

#include "support/test_platform.h"

#include "platform/sim/sim_platform.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace pemroy::bench {

// Runs the registered benchmarks on the simulated platform under a widgets application that
// draws offscreen: for benchmarks that build windows.
inline int runOffscreenOnSimulatedPlatform(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    test::installPlatform(makeSimPlatform());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    test::installPlatform(nullptr);
    return 0;
}

} // namespace pemroy::bench
