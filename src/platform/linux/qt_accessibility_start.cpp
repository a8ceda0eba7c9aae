#include "platform/linux/qt_accessibility_start.h"

#include <QtGlobal>

namespace pemroy {

void QtAccessibilityStart::withoutWaitingForTheLauncher() {
    // Qt reads the variable's presence, not its value.
    if (!qEnvironmentVariableIsSet("QT_LINUX_ACCESSIBILITY_ALWAYS_ON")) {
        qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    }
}

} // namespace pemroy
