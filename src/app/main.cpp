#include "core/system/single_instance_guard.h"
#include "platform/linux/linux_platform.h"
#include "platform/logger.h"

#include <QApplication>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(pemroy::kApplicationName);
    QApplication::setDesktopFileName(pemroy::kApplicationIdentifier);
    // A tray utility: closing a window never ends the program.
    QApplication::setQuitOnLastWindowClosed(false);

    // Two instances would grab the same hotkeys and write the same history.
    pemroy::SingleInstanceGuard singleInstance;
    if (!singleInstance.tryAcquire()) {
        std::fprintf(stderr, "Pemroy is already running for this user; not starting another "
                             "instance.\n");
        return 1;
    }

    pemroy::Platform::install(pemroy::makeLinuxPlatform());
    const pemroy::Logger log(QStringLiteral("AppDelegate"));
    log.notice(QStringLiteral("Pemroy started"));
    return QApplication::exec();
}
