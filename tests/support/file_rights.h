#pragma once

#include <QFile>
#include <QString>

#include <linux/capability.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace pemroy::test {

// While it lives, the calling thread obeys the rights of files as a user's process does, also
// when the tests run as root, whose threads pass over them by their capabilities: a file made
// read-only is then read-only to the code under test. Only the thread's effective capabilities
// change, and they come back with the object.
class ObeyFileRights {
public:
    ObeyFileRights() {
        header_.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &header_, saved_) != 0) {
            return;
        }
        __user_cap_data_struct lowered[2] = {saved_[0], saved_[1]};
        for (const int capability : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER}) {
            lowered[capability / 32].effective &= ~(1u << (capability % 32));
        }
        lowered_ = ::syscall(SYS_capset, &header_, lowered) == 0;
    }
    ~ObeyFileRights() {
        if (lowered_) {
            ::syscall(SYS_capset, &header_, saved_);
        }
    }
    ObeyFileRights(const ObeyFileRights&) = delete;
    ObeyFileRights& operator=(const ObeyFileRights&) = delete;

private:
    __user_cap_header_struct header_{};
    __user_cap_data_struct saved_[2]{};
    bool lowered_ = false;
};

// Makes the file readable by everyone and writable by no one.
inline bool makeReadOnly(const QString& path) {
    return ::chmod(QFile::encodeName(path).constData(), 0444) == 0;
}

} // namespace pemroy::test
