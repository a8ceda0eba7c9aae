#pragma once

#include <QProcess>

namespace pemroy::test {

// Ends a helper process the tests started: asked politely first, so that servers clean up their
// sockets and lock files, then killed if it does not go within the grace time.
inline void stopProcess(QProcess& process, int graceMs = 3000) {
    if (process.state() == QProcess::NotRunning) {
        return;
    }
    process.terminate();
    if (!process.waitForFinished(graceMs)) {
        process.kill();
        process.waitForFinished(graceMs);
    }
}

} // namespace pemroy::test
