#pragma once

#include "app/translation_service_provider.h"
#include "platform/support/logger.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QObject>

namespace pemroy {

// The translation entry point on the session bus: service "org.pemroy.Pemroy", object
// "/org/pemroy/Pemroy", method TranslateSelection(s) -> s, answered with an error reply when
// the text is empty, another translation runs, or the translation fails. `pemroy
// --translate-selection` is its command-line client. Main thread only.
class TranslationDbusService : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.pemroy.Pemroy")

public:
    static inline const QString kServiceName = QStringLiteral("org.pemroy.Pemroy");
    static inline const QString kObjectPath = QStringLiteral("/org/pemroy/Pemroy");
    static inline const QString kInterfaceName = QStringLiteral("org.pemroy.Pemroy");
    static inline const QString kMethodName = QStringLiteral("TranslateSelection");
    static inline const QString kEmptySelectionError =
        QStringLiteral("org.pemroy.Pemroy.Error.EmptySelection");
    static inline const QString kBusyError = QStringLiteral("org.pemroy.Pemroy.Error.Busy");
    static inline const QString kFailedError = QStringLiteral("org.pemroy.Pemroy.Error.Failed");

    TranslationDbusService(TranslationServiceProvider& provider, QDBusConnection connection,
                           QObject* parent = nullptr);
    ~TranslationDbusService() override;

    // Claims the service name and exports the method; false (logged) when the bus is not
    // there or another program holds the name.
    bool registerService();

public slots:
    Q_SCRIPTABLE QString TranslateSelection(const QString& text, const QDBusMessage& message);

private:
    Logger log_{QStringLiteral("TranslationServiceProvider")};
    TranslationServiceProvider& provider_;
    QDBusConnection connection_;
    bool registered_ = false;
};

} // namespace pemroy
