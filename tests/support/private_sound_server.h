#pragma once

#include "support/scaled_time.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QStringList>
#include <QTemporaryDir>
#include <QThread>

#include <string>

namespace pemroy::test {

// A sound server of the test's own, reachable only through its socket, with the modules
// given ("%1" in them: the server's folder) and nothing else.
class PrivateSoundServer {
public:
    // directory: where the server keeps its socket and files, for a program told the server's
    // address before the server starts; empty for a temporary folder of its own.
    explicit PrivateSoundServer(const QStringList& modules, const QString& directory = {})
        : directory_(directory.isEmpty() ? dir_.path() : directory) {
        QStringList arguments = {QStringLiteral("-n"),
                                 QStringLiteral("--daemonize=no"),
                                 QStringLiteral("--exit-idle-time=-1"),
                                 QStringLiteral("--use-pid-file=no"),
                                 QStringLiteral("--disable-shm=yes"),
                                 QStringLiteral("-L"),
                                 QStringLiteral("module-native-protocol-unix auth-anonymous=1 "
                                                "socket=") +
                                     socketPath()};
        for (const QString& module : modules) {
            arguments << QStringLiteral("-L") << QString(module).replace("%1", directory_);
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), directory_);
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), directory_);
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), directory_);
        environment.remove(QStringLiteral("DISPLAY"));
        // No session bus: the server claims its names on the one it is given, and a desktop's
        // own sound server owns them there already, so the server would exit. An address that
        // leads nowhere, rather than none, which would have D-Bus look for the session's.
        environment.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"),
                           QStringLiteral("unix:path=") +
                               QDir(directory_).filePath(QStringLiteral("no-session-bus")));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(QDir(directory_).filePath(QStringLiteral("server.log")));
        process_.start(QStringLiteral("pulseaudio"), arguments);
        process_.waitForStarted();
        const QDeadlineTimer deadline(scaled(10000));
        while (!QFileInfo::exists(socketPath()) && !deadline.hasExpired() &&
               process_.state() == QProcess::Running) {
            QThread::msleep(20);
        }
    }
    ~PrivateSoundServer() {
        process_.kill();
        process_.waitForFinished();
    }
    PrivateSoundServer(const PrivateSoundServer&) = delete;
    PrivateSoundServer& operator=(const PrivateSoundServer&) = delete;

    static bool installed() {
        return !QStandardPaths::findExecutable(QStringLiteral("pulseaudio")).isEmpty();
    }
    // The module of a microphone fed through a pipe: 16 kHz mono signed 16-bit samples written
    // to microphonePipe() are what it records.
    static QStringList pipeMicrophone() {
        return {QStringLiteral("module-pipe-source source_name=virtmic file=%1/microphone "
                               "format=s16le rate=16000 channels=1")};
    }
    QString microphonePipe() const {
        return QDir(directory_).filePath(QStringLiteral("microphone"));
    }
    // Says `pcm` (samples as pipeMicrophone() takes them) into the microphone; false when its
    // pipe did not take them all.
    bool say(const QByteArray& pcm) const {
        QFile microphone(microphonePipe());
        return microphone.open(QIODevice::WriteOnly | QIODevice::Unbuffered) &&
               microphone.write(pcm) == pcm.size();
    }

    bool running() const { return QFileInfo::exists(socketPath()); }
    std::string log() const {
        QFile file(QDir(directory_).filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    QByteArray server() const { return "unix:" + socketPath().toUtf8(); }
    qint64 processId() const { return process_.processId(); }
    QString directory() const { return directory_; }
    // The address a program is given to reach a server kept in `directory`.
    static QByteArray serverIn(const QString& directory) {
        return "unix:" + QDir(directory).filePath(QStringLiteral("native")).toUtf8();
    }

private:
    QString socketPath() const { return QDir(directory_).filePath(QStringLiteral("native")); }

    QTemporaryDir dir_;
    const QString directory_;
    QProcess process_;
};

} // namespace pemroy::test
