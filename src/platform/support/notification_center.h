#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>

#include <functional>
#include <mutex>
#include <vector>

namespace pemroy {

struct Notification {
    QString name;
    QVariantMap userInfo;
};

// In-process notifications. Observers are called synchronously on the posting thread, in
// the order they were added. Each observer is tied to a context object: once the context is
// destroyed the observer is gone and is never called.
class NotificationCenter {
public:
    using Handler = std::function<void(const Notification&)>;
    using ObserverId = quint64;

    ObserverId addObserver(const QString& name, QObject* context, Handler handler);
    void removeObserver(ObserverId id);
    void post(const QString& name, const QVariantMap& userInfo = {});

private:
    struct Observer {
        ObserverId id = 0;
        QString name;
        QPointer<QObject> context;
        Handler handler;
    };

    std::mutex mutex_;
    std::vector<Observer> observers_;
    ObserverId nextId_ = 1;
};

} // namespace pemroy
