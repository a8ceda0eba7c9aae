#include "platform/sim/sim_platform.h"

#include "platform/sim/sim_system_languages.h"

namespace pemroy {

std::unique_ptr<Platform> makeSimPlatform(const QString& settingsPath) {
    auto platform = std::make_unique<Platform>();
    platform->defaults = std::make_unique<UserDefaults>(settingsPath);
    platform->notifications = std::make_unique<NotificationCenter>();
    platform->logStore = std::make_unique<LogStore>(QString(), 0, false);
    platform->resources = std::make_unique<ResourceBundle>(ResourceBundle::compiledRootPath());
    platform->languages = std::make_unique<SimSystemLanguages>();
    return platform;
}

SimSystemLanguages& simLanguages() {
    return dynamic_cast<SimSystemLanguages&>(*platform().languages);
}

} // namespace pemroy
