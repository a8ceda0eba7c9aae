/*
 * Serves translation requests from other programs over a D-Bus connection. registerService exports
 * the object and claims the name; after that, TranslateSelection starts a coroutine for the call,
 * which awaits the provider and sends either the translation or a named error as a delayed reply.
 * The destructor withdraws both registrations if they were made. The provider is held by reference
 * and must outlive this object.
 */
#include "app/translation_dbus_service.h"

#include "platform/support/async/main_thread.h"

#include <QDBusError>
#include <QPointer>

namespace pemroy {
namespace {

// Asked only for a reply without a translation. The value none has no error of its own and shares
// the general one with failed.
QString errorName(TranslationServiceProvider::Reply::Failure failure) {
    switch (failure) {
    case TranslationServiceProvider::Reply::Failure::emptySelection:
        return TranslationDbusService::kEmptySelectionError;
    case TranslationServiceProvider::Reply::Failure::busy:
        return TranslationDbusService::kBusyError;
    case TranslationServiceProvider::Reply::Failure::none:
    case TranslationServiceProvider::Reply::Failure::failed:
        break;
    }
    return TranslationDbusService::kFailedError;
}

} // namespace

TranslationDbusService::TranslationDbusService(TranslationServiceProvider& provider,
                                               QDBusConnection connection, QObject* parent)
    : QObject(parent), provider_(provider), connection_(std::move(connection)) {}

TranslationDbusService::~TranslationDbusService() {
    if (registered_) {
        connection_.unregisterObject(kObjectPath);
        connection_.unregisterService(kServiceName);
    }
}

bool TranslationDbusService::registerService() {
    if (!connection_.isConnected()) {
        log_.notice(QStringLiteral("No session bus: translation for other programs is off"));
        return false;
    }
    // Exported before the name is claimed, so a client that sees the name appear finds the object
    // already there.
    if (!connection_.registerObject(kObjectPath, this, QDBusConnection::ExportScriptableSlots)) {
        log_.error(QStringLiteral("Could not export %{public}s"), kObjectPath);
        return false;
    }
    if (!connection_.registerService(kServiceName)) {
        log_.error(QStringLiteral("Could not claim %{public}s: %{public}s"), kServiceName,
                   connection_.lastError().message());
        connection_.unregisterObject(kObjectPath);
        return false;
    }
    registered_ = true;
    return true;
}

QString TranslationDbusService::TranslateSelection(const QString& text,
                                                   const QDBusMessage& message) {
    // The reply follows when the translation ends; the bus keeps serving meanwhile.
    message.setDelayedReply(true);
    const QPointer<TranslationDbusService> self(this);
    // A copy: the reference ends with this call, but the answer is built from the request after
    // the translation.
    const QDBusMessage request = message;
    startMainTask(self, [self, request, text]() -> QCoro::Task<void> {
        if (!self) {
            co_return;
        }
        TranslationServiceProvider& provider = self->provider_;
        const TranslationServiceProvider::Reply reply = co_await provider.translateSelection(text);
        // The service may have been destroyed during the wait; no reply is sent then.
        if (!self) {
            co_return;
        }
        const QDBusMessage answer =
            reply.translation ? request.createReply(*reply.translation)
                              : request.createErrorReply(errorName(reply.failure), reply.message);
        // Only an undelivered translation is reported: for a failure the provider has already
        // shown its own notice.
        if (!self->connection_.send(answer) && reply.translation) {
            provider.reportReturnFailed();
        }
    });
    // Qt does not send this value, because the reply was marked as delayed.
    return {};
}

} // namespace pemroy
