/*
 * Queues callbacks onto the application object's event loop and runs tasks that nobody awaits.
 * Both paths end in a catch-all that hands the active exception to one logging helper, which
 * rethrows it to sort cancellations from real errors. A callback posted before the application
 * object exists is logged and dropped, not kept for later.
 */
#include "platform/support/async/main_thread.h"

#include "platform/support/async/cancellation_error.h"
#include "platform/support/logger.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <cxxabi.h>

#include <cstdlib>
#include <exception>
#include <memory>
#include <typeinfo>

namespace pemroy {
namespace {

QString currentExceptionTypeName() {
    // Null when no exception is being handled or when it did not come from C++.
    const std::type_info* type = abi::__cxa_current_exception_type();
    if (type == nullptr) {
        return QStringLiteral("unknown");
    }
    int status = 0;
    // __cxa_demangle allocates its result with malloc, hence std::free as the deleter; if
    // demangling fails, the mangled name is logged.
    const std::unique_ptr<char, decltype(&std::free)> demangled(
        abi::__cxa_demangle(type->name(), nullptr, nullptr, &status), &std::free);
    return QString::fromUtf8(status == 0 && demangled ? demangled.get() : type->name());
}

// Call only from a catch block: logs the exception being handled.
void logEscapedError(const char* where) {
    const Logger log(QStringLiteral("AsyncTask"));
    const QString type = currentExceptionTypeName();
    try {
        // Rethrowing lets the handlers below pick by type; CancellationError comes first because
        // it is itself a std::exception.
        throw;
    } catch (const CancellationError&) {
        log.debug(QStringLiteral("%{public}s ended by cancellation"), where);
    } catch (const std::exception& error) {
        log.error(QStringLiteral("%{public}s ended with an unhandled %{public}s: %{private}s"),
                  where, type, error.what());
    } catch (...) {
        log.error(QStringLiteral("%{public}s ended with an unhandled %{public}s"), where, type);
    }
}

// The task is taken by value so that this coroutine's frame owns it until it has finished.
QCoro::Task<void> awaitAndLog(QCoro::Task<void> task) {
    try {
        co_await task;
    } catch (...) {
        logEscapedError("A detached task");
    }
}

} // namespace

void postToMainThread(std::function<void()> callback) {
    QCoreApplication* const application = QCoreApplication::instance();
    if (application == nullptr) {
        Logger(QStringLiteral("AsyncTask"))
            .fault(QStringLiteral("No application event loop; a main-thread callback is dropped"));
        return;
    }
    // Queued even when the caller is already on the main thread, so the callback never runs inside
    // this call.
    QMetaObject::invokeMethod(
        application,
        [callback = std::move(callback)] {
            try {
                callback();
            } catch (...) {
                logEscapedError("A main-thread callback");
            }
        },
        Qt::QueuedConnection);
}

void detach(QCoro::Task<void> task) {
    // The wrapper's own task is dropped here; a QCoro coroutine runs on after its task handle is
    // gone and frees itself when it ends.
    awaitAndLog(std::move(task));
}

} // namespace pemroy
