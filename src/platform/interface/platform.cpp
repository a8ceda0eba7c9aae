#include "platform/interface/platform.h"

#include "platform/support/logger.h"

#include <atomic>
#include <cstdlib>

namespace pemroy {
namespace {

// The one piece of process-wide state: the platform the program or a test installed.
std::unique_ptr<Platform>& slot() {
    static std::unique_ptr<Platform> instance;
    return instance;
}
std::atomic<Platform*> currentPlatform{nullptr};

} // namespace

Platform& Platform::current() {
    Platform* platform = currentPlatform.load(std::memory_order_acquire);
    if (platform == nullptr) {
        std::abort(); // a programming error: start-up installs the platform first
    }
    return *platform;
}

Platform* Platform::installed() {
    return currentPlatform.load(std::memory_order_acquire);
}

std::unique_ptr<Platform> Platform::install(std::unique_ptr<Platform> platform) {
    std::unique_ptr<Platform> previous = std::move(slot());
    slot() = std::move(platform);
    currentPlatform.store(slot().get(), std::memory_order_release);
    Logger::setStore(slot() ? slot()->logStore.get() : nullptr);
    return previous;
}

} // namespace pemroy
