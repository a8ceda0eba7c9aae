#include "app/app_delegate.h"
#include "core/system/single_instance_guard.h"
#include "platform/linux/linux_platform.h"
#include "platform/support/logger.h"

#include <QApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QApplication::setApplicationName(pemroy::kApplicationName);
    QApplication::setDesktopFileName(pemroy::kApplicationIdentifier);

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

    pemroy::AppDelegate delegate;
    QTimer::singleShot(0, &delegate, [&delegate] { delegate.applicationDidFinishLaunching(); });
    const int status = QApplication::exec();
    return status;
}
