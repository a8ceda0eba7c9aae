#pragma once

#include "platform/interface/platform.h"
#include "platform/support/logger.h"

#include <cstdlib>
#include <memory>

// The platform a test, a benchmark or a test tool runs on. Tests and benchmarks are their own
// composition root: they build the program's objects from this platform's services, and drive
// and inspect the simulated backends through the accessors below. The program itself has no
// such look-up; its composition root hands every object its services.
namespace pemroy::test {

inline std::unique_ptr<Platform>& platformSlot() {
    static std::unique_ptr<Platform> slot;
    return slot;
}

// Makes `platform` the current one, with its log store as every logger's, and returns the
// one it replaces. Install before other threads run.
inline std::unique_ptr<Platform> installPlatform(std::unique_ptr<Platform> platform) {
    std::unique_ptr<Platform> previous = std::move(platformSlot());
    platformSlot() = std::move(platform);
    Logger::setStore(platformSlot() ? platformSlot()->logStore.get() : nullptr);
    return previous;
}

} // namespace pemroy::test

namespace pemroy {

// The current test's platform; a test without one is a programming error.
inline Platform& platform() {
    if (!test::platformSlot()) {
        std::abort();
    }
    return *test::platformSlot();
}

} // namespace pemroy
