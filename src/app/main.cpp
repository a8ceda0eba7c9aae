#include "platform/linux/linux_platform.h"
#include "platform/logger.h"

#include <QApplication>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(pemroy::kApplicationName);
    QApplication::setDesktopFileName(pemroy::kApplicationIdentifier);
    // A tray utility: closing a window never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    pemroy::Platform::install(pemroy::makeLinuxPlatform());
    const pemroy::Logger log(QStringLiteral("AppDelegate"));
    log.notice(QStringLiteral("Pemroy started"));
    return QApplication::exec();
}
