#pragma once

#include <QDeadlineTimer>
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
    explicit PrivateSoundServer(const QStringList& modules) {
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
            arguments << QStringLiteral("-L") << QString(module).replace("%1", dir_.path());
        }
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert(QStringLiteral("HOME"), dir_.path());
        environment.insert(QStringLiteral("XDG_RUNTIME_DIR"), dir_.path());
        environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.path());
        environment.remove(QStringLiteral("DISPLAY"));
        process_.setProcessEnvironment(environment);
        process_.setProcessChannelMode(QProcess::MergedChannels);
        process_.setStandardOutputFile(dir_.filePath(QStringLiteral("server.log")));
        process_.start(QStringLiteral("pulseaudio"), arguments);
        process_.waitForStarted();
        const QDeadlineTimer deadline(10000);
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
    QString microphonePipe() const { return dir_.filePath(QStringLiteral("microphone")); }

    bool running() const { return QFileInfo::exists(socketPath()); }
    std::string log() const {
        QFile file(dir_.filePath(QStringLiteral("server.log")));
        return file.open(QIODevice::ReadOnly) ? file.readAll().toStdString() : std::string();
    }
    QByteArray server() const { return "unix:" + socketPath().toUtf8(); }
    QString directory() const { return dir_.path(); }

private:
    QString socketPath() const { return dir_.filePath(QStringLiteral("native")); }

    QTemporaryDir dir_;
    QProcess process_;
};

} // namespace pemroy::test
