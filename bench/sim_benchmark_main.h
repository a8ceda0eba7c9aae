#pragma once

#include "support/sim_backends.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

namespace pemroy::bench {

// Runs the registered benchmarks on the simulated platform under a Qt core application.
inline int runOnSimulatedPlatform(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    test::installPlatform(makeSimPlatform());
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    test::installPlatform(nullptr);
    return 0;
}

} // namespace pemroy::bench
