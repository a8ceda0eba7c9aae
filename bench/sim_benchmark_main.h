#pragma once

#include "platform/sim/sim_platform.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace pemroy::bench {

// Runs the registered benchmarks on the simulated platform under a Qt core application.
inline int runOnSimulatedPlatform(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    Platform::install(makeSimPlatform());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    Platform::install(nullptr);
    return 0;
}

} // namespace pemroy::bench
