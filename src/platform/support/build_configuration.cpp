#include "platform/support/build_configuration.h"

// Both come from the build configuration (see src/CMakeLists.txt).
#ifndef PEMROY_VERSION
#error "PEMROY_VERSION must be defined by the build"
#endif
#ifndef PEMROY_UPDATE_FEED_URL
#error "PEMROY_UPDATE_FEED_URL must be defined by the build"
#endif

namespace pemroy {

QString BuildConfiguration::applicationVersion() {
    return QStringLiteral(PEMROY_VERSION);
}

QString BuildConfiguration::updateFeedUrl() {
    return QStringLiteral(PEMROY_UPDATE_FEED_URL);
}

} // namespace pemroy
