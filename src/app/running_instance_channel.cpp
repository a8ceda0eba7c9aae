/*
 * Lets a second start of the program ask the running instance for its settings window, with one
 * line over a local socket. The running side listens, reads a line from each connection, closes it
 * and emits a signal; the asking side connects, writes and leaves without waiting for an answer.
 */
#include "app/running_instance_channel.h"

#include "platform/support/app_identity.h"

#include <QLocalSocket>
#include <QPointer>
#include <QStandardPaths>

namespace pemroy {
namespace {

// A request is one short line; anything longer is not ours.
constexpr qint64 kLongestMessageBytes = 64;

} // namespace

RunningInstanceChannel::RunningInstanceChannel(const QString& socketPath, QObject* parent)
    : QObject(parent) {
    // Only this user may connect.
    server_.setSocketOptions(QLocalServer::UserAccessOption);
    // On Unix a socket file left by a dead process would make listen fail, so it goes first.
    QLocalServer::removeServer(socketPath);
    server_.listen(socketPath);
    connect(&server_, &QLocalServer::newConnection, this, &RunningInstanceChannel::accept);
}

void RunningInstanceChannel::accept() {
    while (QLocalSocket* socket = server_.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        connect(socket, &QLocalSocket::readyRead, this, [this, socket = QPointer(socket)] {
            // Data may arrive in pieces: an unfinished line waits for the next readyRead, unless
            // over 64 bytes have come without a line end.
            if (!socket || !socket->canReadLine()) {
                if (socket && socket->bytesAvailable() > kLongestMessageBytes) {
                    socket->disconnectFromServer();
                }
                return;
            }
            const QByteArray line = socket->readLine(kLongestMessageBytes);
            socket->disconnectFromServer();
            // readLine keeps the line end, so the match covers all 14 bytes, "\n" included.
            if (line == kShowSettingsMessage) {
                emit showSettingsRequested();
            }
        });
    }
}

// True means the bytes were written, not that a window opened. The timeout applies to connecting
// and to writing separately, so the default 2000 ms can add up to about 4000.
bool RunningInstanceChannel::askToShowSettings(const QString& socketPath, int timeout_ms) {
    QLocalSocket socket;
    socket.connectToServer(socketPath);
    if (!socket.waitForConnected(timeout_ms)) {
        return false;
    }
    socket.write(kShowSettingsMessage);
    const bool written = socket.waitForBytesWritten(timeout_ms);
    socket.disconnectFromServer();
    return written;
}

QString RunningInstanceChannel::defaultSocketPath() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QLatin1Char('/') +
           kApplicationIdentifier + QStringLiteral(".socket");
}

} // namespace pemroy
