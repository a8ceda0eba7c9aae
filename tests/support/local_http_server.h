/*
 * Answers HTTP requests within the test's own process, driven by the Qt event loop: each
 * connection gathers bytes until the headers are complete, then gets the status and body that
 * serve() set last. Nothing is answered while the thread that owns the server blocks without
 * running events. The request count and last request line are shared by all connections.
 */
#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>
#include <QUrl>

namespace pemroy::test {

// A one-page HTTP server on the loopback address: every request gets the same status and
// body, and the connection closes after the answer.
class LocalHttpServer {
public:
    LocalHttpServer() {
        // Port 0 lets the system pick a free port, which url() reads back; a failure shows only in
        // isListening().
        server_.listen(QHostAddress::LocalHost, 0);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* socket = server_.nextPendingConnection()) {
                QObject::connect(socket, &QTcpSocket::readyRead, socket,
                                 [this, socket] { answerWhenComplete(socket); });
                QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
            }
        });
    }

    bool isListening() const { return server_.isListening(); }
    QUrl url(const QString& path) const {
        return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path));
    }
    void serve(int status, QByteArray body) {
        status_ = status;
        body_ = std::move(body);
    }
    int requests() const { return requests_; }
    const QByteArray& lastRequestLine() const { return lastRequestLine_; }

private:
    void answerWhenComplete(QTcpSocket* socket) {
        // A request may arrive in pieces, so the bytes so far stay with their socket until the
        // blank line has come.
        QByteArray request = socket->property("request").toByteArray() + socket->readAll();
        socket->setProperty("request", request);
        if (!request.contains("\r\n\r\n")) {
            return;
        }
        ++requests_;
        lastRequestLine_ = request.left(request.indexOf("\r\n"));
        const QByteArray reason = status_ == 200 ? "OK" : "Error";
        socket->write("HTTP/1.1 " + QByteArray::number(status_) + ' ' + reason +
                      "\r\nContent-Type: application/rss+xml\r\nContent-Length: " +
                      QByteArray::number(body_.size()) + "\r\nConnection: close\r\n\r\n" + body_);
        // Closes only after the bytes queued by write() have gone out.
        socket->disconnectFromHost();
    }

    QTcpServer server_;
    int status_ = 200;
    QByteArray body_;
    int requests_ = 0;
    QByteArray lastRequestLine_;
};

} // namespace pemroy::test
