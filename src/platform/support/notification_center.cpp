/*
 * Keeps observers in one vector under a mutex and delivers from a copy: post() copies those with
 * the posted name, then calls them with the mutex released. Handlers may therefore add, remove or
 * post themselves without deadlocking.
 */
#include "platform/support/notification_center.h"

#include <algorithm>

namespace pemroy {

NotificationCenter::ObserverId NotificationCenter::addObserver(const QString& name,
                                                               QObject* context, Handler handler) {
    std::lock_guard lock(mutex_);
    const ObserverId id = nextId_++;
    // A null context looks like a destroyed one: the next post() erases such an observer without
    // calling it.
    observers_.push_back(Observer{id, name, QPointer<QObject>(context), std::move(handler)});
    return id;
}

void NotificationCenter::removeObserver(ObserverId id) {
    std::lock_guard lock(mutex_);
    std::erase_if(observers_, [id](const Observer& o) { return o.id == id; });
}

void NotificationCenter::post(const QString& name, const QVariantMap& userInfo) {
    std::vector<Observer> matching;
    {
        std::lock_guard lock(mutex_);
        std::erase_if(observers_, [](const Observer& o) { return o.context.isNull(); });
        std::copy_if(observers_.begin(), observers_.end(), std::back_inserter(matching),
                     [&name](const Observer& o) { return o.name == name; });
    }
    const Notification notification{name, userInfo};
    // An observer added by a handler waits for the next post; one removed meanwhile is still
    // called this time if its context lives.
    for (const Observer& observer : matching) {
        // An earlier observer may have destroyed this one's context.
        if (!observer.context.isNull()) {
            observer.handler(notification);
        }
    }
}

} // namespace pemroy
