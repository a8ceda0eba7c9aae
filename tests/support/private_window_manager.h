#pragma once

#include "support/private_desktop.h"
#include "support/scaled_time.h"
#include "support/stop_process.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QThread>

namespace pemroy::test {

// A window manager on a private desktop (Debian's openbox), for what a user's desktop does and
// a bare X server does not: a click on a window activates it, and activation requests go
// through the manager's focus rules. Not running when openbox is missing or did not come up;
// ended with the object.
class PrivateWindowManager {
public:
    explicit PrivateWindowManager(const PrivateDesktop& desktop) {
        const QString openbox = QStandardPaths::findExecutable(QStringLiteral("openbox"));
        if (openbox.isEmpty() || !desktop.available() || !folder_.isValid()) {
            return;
        }
        // openbox runs its start-up command once it manages the screen.
        const QString ready = folder_.filePath(QStringLiteral("ready"));
        process_.setProcessEnvironment(desktop.environment());
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.start(openbox, {QStringLiteral("--sm-disable"), QStringLiteral("--startup"),
                                 QStringLiteral("touch ") + ready});
        if (!process_.waitForStarted(scaled(5000))) {
            return;
        }
        const QDeadlineTimer deadline(scaled(10000));
        while (!QFile::exists(ready) && !deadline.hasExpired() &&
               process_.state() != QProcess::NotRunning) {
            QThread::msleep(20);
        }
        running_ = QFile::exists(ready) && process_.state() == QProcess::Running;
    }
    ~PrivateWindowManager() { stopProcess(process_); }
    PrivateWindowManager(const PrivateWindowManager&) = delete;
    PrivateWindowManager& operator=(const PrivateWindowManager&) = delete;

    bool running() const { return running_; }
    QString output() { return QString::fromUtf8(process_.readAll()); }

private:
    QTemporaryDir folder_;
    QProcess process_;
    bool running_ = false;
};

} // namespace pemroy::test
