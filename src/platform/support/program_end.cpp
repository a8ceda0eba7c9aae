#include "platform/support/program_end.h"

#include <QCoreApplication>

namespace pemroy {

void ProgramEnd::request() {
    // Queued, so that the caller finishes before the event loop winds down.
    if (QCoreApplication* app = QCoreApplication::instance()) {
        QMetaObject::invokeMethod(
            app, [] { QCoreApplication::exit(0); }, Qt::QueuedConnection);
    }
}

} // namespace pemroy
