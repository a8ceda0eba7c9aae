#pragma once

#include <QByteArray>
#include <QFile>
#include <QList>
#include <QThread>

#include <algorithm>
#include <chrono>
#include <cmath>

namespace pemroy::test {

// How many times longer than on a quiet machine a test waits for something to happen: the
// factor in PEMROY_TEST_TIME_FACTOR (a slow CI machine raises it), and at least the load per
// core when the test starts (every process that waits for the processor stretches each step of
// a private desktop, a sound server or the program). The load is the last minute's average or
// the processes runnable now, whichever is higher: the average lags behind a run of tests that
// has just begun. Waits for an event end with the event; only a test that fails waits its
// whole, scaled deadline.
inline double timeFactor() {
    static const double factor = [] {
        bool ok = false;
        const double asked = qEnvironmentVariable("PEMROY_TEST_TIME_FACTOR").toDouble(&ok);
        double load = 0;
        QFile loadAverage(QStringLiteral("/proc/loadavg"));
        if (loadAverage.open(QIODevice::ReadOnly)) {
            // "1.52 1.20 0.98 3/412 12345": the averages, then runnable/all processes.
            const QList<QByteArray> fields = loadAverage.readAll().split(' ');
            load = std::max(fields.value(0).toDouble(),
                            fields.value(3).split('/').value(0).toDouble());
        }
        const double perCore = load / std::max(1, QThread::idealThreadCount());
        return std::max({1.0, ok && std::isfinite(asked) ? asked : 1.0, perCore});
    }();
    return factor;
}

// A deadline for an event that takes `quiet` on a quiet machine, scaled by the factor.
inline int scaled(int quietMs) {
    return int(std::lround(quietMs * timeFactor()));
}
inline std::chrono::milliseconds scaled(std::chrono::milliseconds quiet) {
    return std::chrono::milliseconds(std::llround(double(quiet.count()) * timeFactor()));
}

} // namespace pemroy::test
