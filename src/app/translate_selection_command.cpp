#include "app/translate_selection_command.h"

#include "app/translation_dbus_service.h"

#include <QDBusConnectionInterface>
#include <QDBusError>
#include <QDBusMessage>
#include <QDBusReply>
#include <QFile>

#include <cstdio>

namespace pemroy {

TranslateSelectionCommand::Outcome TranslateSelectionCommand::run(const QByteArray& input,
                                                                  QDBusConnection connection) {
    // An error reply is also announced by the connection, queued, with these two types: were
    // they unknown to the meta-type system, Qt would print a warning of its own for it.
    qRegisterMetaType<QDBusError>();
    qRegisterMetaType<QDBusMessage>();
    // The bus carries no NUL in a string: the text would arrive cut short.
    if (input.contains('\0')) {
        return {1, {}, "pemroy: the text contains a NUL byte and cannot be translated\n"};
    }
    const bool running =
        connection.isConnected() && connection.interface() != nullptr &&
        connection.interface()->isServiceRegistered(TranslationDbusService::kServiceName).value();
    if (!running) {
        return {
            1, {}, "pemroy: no running Pemroy instance on the session bus; start pemroy first\n"};
    }
    QDBusMessage call = QDBusMessage::createMethodCall(
        TranslationDbusService::kServiceName, TranslationDbusService::kObjectPath,
        TranslationDbusService::kInterfaceName, TranslationDbusService::kMethodName);
    call << QString::fromUtf8(input);
    const QDBusMessage reply = connection.call(call, QDBus::Block, kReplyTimeout_ms);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty()) {
        // Qt's bus thread wakes this caller before it announces the error, with copies of the
        // error and the call: were the process ending meanwhile, the copies would find Qt's
        // types gone and Qt would print warnings of its own. That thread handles the answer to
        // one more question only after the announcement.
        connection.interface()->isServiceRegistered(TranslationDbusService::kServiceName);
        return {1, {}, "pemroy: " + reply.errorMessage().toUtf8() + '\n'};
    }
    return {0, reply.arguments().constFirst().toString().toUtf8(), {}};
}

int TranslateSelectionCommand::runOnStandardStreams() {
    QFile in;
    if (!in.open(stdin, QIODevice::ReadOnly)) {
        std::fputs("pemroy: cannot read the text from stdin\n", stderr);
        return 1;
    }
    const Outcome outcome = run(in.readAll(), QDBusConnection::sessionBus());
    std::fwrite(outcome.standardOutput.constData(), 1, outcome.standardOutput.size(), stdout);
    std::fwrite(outcome.standardError.constData(), 1, outcome.standardError.size(), stderr);
    return outcome.exitStatus;
}

} // namespace pemroy
