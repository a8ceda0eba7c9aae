#pragma once

#include "support/test_platform.h"

#include "platform/sim/sim_platform.h"

#include <QApplication>

#include <benchmark/benchmark.h>

namespace pemroy::bench {

// Runs the registered benchmarks under a widgets application that draws offscreen: for
// benchmarks that build windows (and their own platforms).
inline int runOffscreen(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}

// The same on the simulated platform, installed for the whole run.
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
