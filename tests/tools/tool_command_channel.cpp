/*
 * Carries JSON over the standard streams, one object per line. Input is read when the event loop
 * finds stdin ready, gathered in a buffer and handed on line by line, so a handler runs on the
 * event loop's thread.
 */
#include "tools/tool_command_channel.h"

#include <QCoreApplication>
#include <QJsonDocument>
#include <QSocketNotifier>

#include <cstdio>
#include <unistd.h>

namespace pemroy::test {

void ToolCommandChannel::reply(const QJsonObject& answer) {
    const QByteArray line = QJsonDocument(answer).toJson(QJsonDocument::Compact) + '\n';
    std::fwrite(line.constData(), 1, static_cast<size_t>(line.size()), stdout);
    std::fflush(stdout);
}

void ToolCommandChannel::serve(const std::function<void(const QJsonObject&)>& handle) {
    auto* notifier = new QSocketNotifier(STDIN_FILENO, QSocketNotifier::Read, qApp);
    // Shared with the lambda, so an unfinished line is kept from one read to the next.
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(notifier, &QSocketNotifier::activated, qApp, [=] {
        char chunk[4096];
        const ssize_t got = ::read(STDIN_FILENO, chunk, sizeof chunk);
        if (got <= 0) {
            QCoreApplication::quit();
            return;
        }
        buffer->append(chunk, got);
        qsizetype end = 0;
        // One read may hold several commands or part of one: of {"cmd":"state"}, a newline and
        // {"cm, the first is handled and the rest waits.
        while ((end = buffer->indexOf('\n')) >= 0) {
            const QJsonObject command = QJsonDocument::fromJson(buffer->left(end)).object();
            buffer->remove(0, end + 1);
            if (command.value(QStringLiteral("cmd")).toString() == QStringLiteral("quit")) {
                QCoreApplication::quit();
                return;
            }
            handle(command);
        }
    });
}

} // namespace pemroy::test
