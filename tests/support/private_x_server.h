#pragma once

#include "support/scaled_time.h"
#include "support/stop_process.h"

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>

#include <cstdio>

namespace pemroy::test {

// A virtual X server of the test's own on a free display number, ended with the object.
class PrivateXServer {
public:
    explicit PrivateXServer(const QStringList& extraArguments = {}) {
        process_.setProcessChannelMode(QProcess::SeparateChannels);
        process_.start(QStringLiteral("Xvfb"),
                       QStringList{QStringLiteral("-displayfd"), QStringLiteral("1"),
                                   QStringLiteral("-nolisten"), QStringLiteral("tcp")} +
                           extraArguments);
        // The server writes its display number once it accepts connections.
        while (!process_.canReadLine() && process_.waitForReadyRead(scaled(10000))) {
        }
        const QByteArray number = process_.readLine().trimmed();
        if (!number.isEmpty()) {
            display_ = ":" + number;
        }
    }
    ~PrivateXServer() { stopProcess(process_, 5000); }
    PrivateXServer(const PrivateXServer&) = delete;
    PrivateXServer& operator=(const PrivateXServer&) = delete;

    static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("Xvfb")).isEmpty();
    }

    // Empty when the server did not start.
    QByteArray display() const { return display_; }

    // Runs an X client (xdotool, setxkbmap, ...) against this server, in `environment` with
    // this server's display; true when it exits 0. A client that is not installed is named in
    // the output, which a test that fails for it shows.
    bool run(const QString& program, const QStringList& arguments,
             QProcessEnvironment environment = QProcessEnvironment::systemEnvironment()) const {
        if (QStandardPaths::findExecutable(program).isEmpty()) {
            std::fprintf(stderr, "%s is not installed (scripts/bootstrap --tests installs it)\n",
                         qPrintable(program));
            return false;
        }
        environment.insert(QStringLiteral("DISPLAY"), QString::fromLatin1(display_));
        QProcess client;
        client.setProcessEnvironment(environment);
        client.start(program, arguments);
        return client.waitForFinished(scaled(10000)) &&
               client.exitStatus() == QProcess::NormalExit && client.exitCode() == 0;
    }

private:
    QProcess process_;
    QByteArray display_;
};

} // namespace pemroy::test
