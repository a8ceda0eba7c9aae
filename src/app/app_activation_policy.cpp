/*
 * Switches off Qt's default of quitting when the last window closes, and logs only when the
 * setting really changes, so a repeated call does nothing.
 */
#include "app/app_activation_policy.h"

#include "platform/support/logger.h"

#include <QGuiApplication>

namespace pemroy {

void AppActivationPolicy::configureForMenuBarAgent() {
    if (!QGuiApplication::quitOnLastWindowClosed()) {
        return;
    }
    QGuiApplication::setQuitOnLastWindowClosed(false);
    Logger(QStringLiteral("AppActivationPolicy"))
        .notice(QStringLiteral("%{public}s"),
                QStringLiteral("Closing the last window no longer quits; Pemroy stays in the "
                               "system tray"));
}

} // namespace pemroy
