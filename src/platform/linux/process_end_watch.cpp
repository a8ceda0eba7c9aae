#include "platform/linux/process_end_watch.h"

#include <cerrno>

#include <poll.h>
#include <signal.h>
// Debian 12's header declares pidfd_open without C linkage.
extern "C" {
#include <sys/pidfd.h>
}
#include <unistd.h>

namespace pemroy {

ProcessEndWatch::ProcessEndWatch(qint64 processId, QObject* parent)
    : QObject(parent), processId_(processId),
      descriptor_(processId > 0 ? pidfd_open(pid_t(processId), 0) : -1) {
    if (descriptor_ < 0) {
        return;
    }
    // A pidfd turns readable when its process ends.
    notifier_ = std::make_unique<QSocketNotifier>(descriptor_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        notifier_->setEnabled(false);
        emit ended();
    });
}

ProcessEndWatch::~ProcessEndWatch() {
    notifier_.reset();
    if (descriptor_ >= 0) {
        close(descriptor_);
    }
}

bool ProcessEndWatch::hasEnded() const {
    if (descriptor_ < 0) {
        // Without a pidfd (no such process, or a kernel without them), only a look is left.
        return processId_ <= 0 || (kill(pid_t(processId_), 0) != 0 && errno == ESRCH);
    }
    pollfd ready{descriptor_, POLLIN, 0};
    return poll(&ready, 1, 0) > 0;
}

} // namespace pemroy
