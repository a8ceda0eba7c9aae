#include "support/write_confinement.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <linux/capability.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <vector>

namespace pemroy::test {
namespace {

const QString kTemporary = QStringLiteral("/tmp");

// The file systems the kernel makes up (processes, devices, control groups): nothing of the
// machine's lies there, and remounting them read-only would take the run its devices.
const QStringList kMadeUp = {QStringLiteral("/proc"), QStringLiteral("/sys"),
                             QStringLiteral("/dev")};

QString failure(const char* step, const QString& path = {}) {
    const QString where = path.isEmpty() ? QString() : QStringLiteral(" ") + path;
    return QString::fromLatin1(step) + where + QStringLiteral(": ") +
           QString::fromLocal8Bit(std::strerror(errno));
}

bool within(const QString& path, const QString& folder) {
    return path == folder || path.startsWith(folder + QLatin1Char('/'));
}

// A descriptor closed with the object.
class Descriptor {
public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    Descriptor& operator=(Descriptor&&) = delete;

    bool valid() const { return fd_ >= 0; }
    int fd() const { return fd_; }
    // A path that leads to what the descriptor holds, wherever it now lies.
    QByteArray path() const { return "/proc/self/fd/" + QByteArray::number(fd_); }

private:
    int fd_;
};

Descriptor folderDescriptor(const QString& path) {
    return Descriptor(::open(QFile::encodeName(path).constData(), O_PATH | O_DIRECTORY));
}

// The process's own mapping of itself into a new user namespace: the same user and group.
bool mapIdentity(uid_t user, gid_t group) {
    const auto write = [](const char* file, const QByteArray& line) {
        QFile map(QString::fromLatin1(file));
        return map.open(QIODevice::WriteOnly) && map.write(line) == line.size();
    };
    const QByteArray userLine = QByteArray::number(user) + ' ' + QByteArray::number(user) + " 1";
    const QByteArray groupLine = QByteArray::number(group) + ' ' + QByteArray::number(group) + " 1";
    // setgroups must be denied before an unprivileged process may write its group map.
    return write("/proc/self/setgroups", "deny") && write("/proc/self/uid_map", userLine) &&
           write("/proc/self/gid_map", groupLine);
}

// A mount namespace of the process's own: as root, directly; else (or where root may not) in a
// user namespace of its own, which `ownUserNamespace` then tells.
QString unshareMounts(bool& ownUserNamespace) {
    const uid_t user = ::geteuid();
    const gid_t group = ::getegid();
    if (user == 0 && ::unshare(CLONE_NEWNS) == 0) {
        return {};
    }
    if (::unshare(CLONE_NEWUSER | CLONE_NEWNS) != 0) {
        return failure("no mount namespace");
    }
    ownUserNamespace = true;
    if (!mapIdentity(user, group)) {
        return failure("no identity in the user namespace");
    }
    return {};
}

// In a user namespace of its own the process holds every capability there, over its user's own
// files too: they are given up once the mounts are made, so that a file its user made unreadable
// is unreadable to it, as to every program of the user's.
void dropCapabilities() {
    __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct none[2]{};
    ::syscall(SYS_capset, &header, none);
}

// The flags a remount must keep: a user namespace may not lift them, and the rest of the
// mount's options should not change.
unsigned long keptFlags(const QString& mountPoint) {
    struct statvfs status {};
    if (::statvfs(QFile::encodeName(mountPoint).constData(), &status) != 0) {
        return 0;
    }
    unsigned long flags = 0;
    const std::pair<unsigned long, unsigned long> kept[] = {
        {ST_NOSUID, MS_NOSUID},   {ST_NODEV, MS_NODEV},           {ST_NOEXEC, MS_NOEXEC},
        {ST_NOATIME, MS_NOATIME}, {ST_NODIRATIME, MS_NODIRATIME}, {ST_RELATIME, MS_RELATIME},
    };
    for (const auto& [stat, mount] : kept) {
        if ((status.f_flag & stat) != 0) {
            flags |= mount;
        }
    }
    return flags;
}

bool remount(const QString& mountPoint, bool readOnly) {
    const unsigned long flags =
        keptFlags(mountPoint) | MS_REMOUNT | MS_BIND | (readOnly ? MS_RDONLY : 0);
    return ::mount(nullptr, QFile::encodeName(mountPoint).constData(), nullptr, flags, nullptr) ==
           0;
}

bool bind(const Descriptor& source, const QString& target, bool readOnly) {
    return ::mount(source.path().constData(), QFile::encodeName(target).constData(), nullptr,
                   MS_BIND | MS_REC, nullptr) == 0 &&
           remount(target, readOnly);
}

bool mountMemory(const QString& target) {
    return ::mount("tmpfs", QFile::encodeName(target).constData(), "tmpfs", MS_NOSUID | MS_NODEV,
                   "mode=1777") == 0;
}

// /proc/self/mountinfo writes a space, tab, newline or backslash in a path as \ooo.
QString unescaped(const QByteArray& field) {
    QByteArray path;
    for (int i = 0; i < field.size(); ++i) {
        if (field[i] == '\\' && i + 3 < field.size()) {
            path.append(char(field.mid(i + 1, 3).toInt(nullptr, 8)));
            i += 3;
        } else {
            path.append(field[i]);
        }
    }
    return QFile::decodeName(path);
}

struct Mount {
    QString point;
    QByteArray type;
};

std::vector<Mount> mounts() {
    std::vector<Mount> found;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    if (!table.open(QIODevice::ReadOnly)) {
        return found;
    }
    // "36 35 98:0 /mnt1 /mnt2 rw,noatime master:1 - ext3 /dev/root rw,errors=continue"
    for (const QByteArray& line : table.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        const qsizetype separator = fields.indexOf(QByteArrayLiteral("-"));
        if (fields.size() < 5 || separator < 0 || separator + 1 >= fields.size()) {
            continue;
        }
        found.push_back({unescaped(fields[4]), fields[separator + 1]});
    }
    return found;
}

// The entries of the machine's /tmp that hold what the run reads.
QStringList shownEntries(const QStringList& shown) {
    QStringList entries;
    for (const QString& path : shown) {
        const QString canonical = QFileInfo(path).canonicalFilePath();
        if (!canonical.startsWith(kTemporary + QLatin1Char('/'))) {
            continue;
        }
        const QString entry = canonical.section(QLatin1Char('/'), 2, 2);
        if (!entry.isEmpty() && !entries.contains(entry)) {
            entries.append(entry);
        }
    }
    return entries;
}

// Every file system but the made-up ones and the run's own places, read-only. One that cannot be
// remounted stays as it was (a file system of another user's, which root cannot reach) and is
// watched by the check as any writable place is.
void makeTheRestReadOnly(const QStringList& own) {
    for (const Mount& mount : mounts()) {
        const bool madeUp = std::any_of(kMadeUp.cbegin(), kMadeUp.cend(),
                                        [&](const QString& f) { return within(mount.point, f); });
        if (madeUp || mount.type == "autofs" || own.contains(mount.point)) {
            continue;
        }
        remount(mount.point, true);
    }
}

// Undoes the mounts made, the last first, when the confinement cannot be completed.
void undo(const QStringList& made) {
    for (auto point = made.crbegin(); point != made.crend(); ++point) {
        ::umount2(QFile::encodeName(*point).constData(), MNT_DETACH);
    }
}

// The run's view of the file system, in its own mount namespace: its /tmp and /dev/shm, what it
// reads of the machine's /tmp, its writable folders, the rest read-only.
QString mountTheRunsView(const QStringList& shown, const QStringList& writableFolders,
                         const QString& workingFolder) {
    // Nothing the run mounts reaches the machine's namespace.
    if (::mount(nullptr, "/", nullptr, MS_REC | MS_SLAVE, nullptr) != 0) {
        return failure("the mounts stay shared");
    }
    // What is to stay reachable, taken before /tmp is covered (and in the run's namespace: a
    // mount is bound only from the namespace it is in).
    const Descriptor machineTemporary = folderDescriptor(kTemporary);
    std::vector<std::pair<QString, Descriptor>> entries;
    for (const QString& entry : shownEntries(shown)) {
        entries.emplace_back(
            kTemporary + QLatin1Char('/') + entry,
            Descriptor(::openat(machineTemporary.fd(), QFile::encodeName(entry).constData(),
                                O_PATH | O_DIRECTORY | O_NOFOLLOW)));
    }
    std::vector<std::pair<QString, Descriptor>> writable;
    for (const QString& folder : writableFolders) {
        writable.emplace_back(folder, folderDescriptor(folder));
    }
    QStringList made;
    if (!mountMemory(kTemporary)) {
        return failure("no /tmp of the run's own");
    }
    made.append(kTemporary);
    // X servers put their sockets here, and every user may.
    const QByteArray sockets = QFile::encodeName(kTemporary + QStringLiteral("/.X11-unix"));
    if (::mkdir(sockets.constData(), 0700) != 0 || ::chmod(sockets.constData(), 01777) != 0) {
        const QString reason = failure("no folder for X sockets");
        undo(made);
        return reason;
    }
    for (const auto& [path, descriptor] : entries) {
        if (!descriptor.valid() || ::mkdir(QFile::encodeName(path).constData(), 0700) != 0 ||
            !bind(descriptor, path, true)) {
            const QString reason = failure("the machine's", path);
            undo(made);
            return reason;
        }
        made.append(path);
    }
    QStringList own{kTemporary};
    for (const auto& [path, descriptor] : writable) {
        if (!descriptor.valid() || !bind(descriptor, path, false)) {
            const QString reason = failure("no writable", path);
            undo(made);
            return reason;
        }
        made.append(path);
        own.append(path);
    }
    // Programs share memory through files here (firefox's processes): the run's own, too.
    if (mountMemory(QStringLiteral("/dev/shm"))) {
        own.append(QStringLiteral("/dev/shm"));
    }
    makeTheRestReadOnly(own);
    // The working folder as it is now reached (through /tmp's entry, when it lies there), not the
    // machine's folder below the run's /tmp.
    if (::chdir(QFile::encodeName(workingFolder).constData()) != 0) {
        ::chdir("/");
    }
    qputenv("TMPDIR", QFile::encodeName(kTemporary));
    return {};
}

} // namespace

QStringList WriteConfinement::placesOfThisProcess() {
    QStringList places{
        QFileInfo(QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath()).absolutePath(),
        QDir::currentPath()};
    places += qEnvironmentVariable("PATH").split(QLatin1Char(':'), Qt::SkipEmptyParts);
    return places;
}

QString WriteConfinement::enter(const Places& places) {
    if (!QFileInfo(kTemporary).isDir() || QFileInfo(kTemporary).isSymLink()) {
        return QStringLiteral("/tmp is not a folder");
    }
    const QString workingFolder = QDir::currentPath();
    QStringList shown = places.shown;
    QStringList writableFolders;
    for (const QString& folder : places.writable) {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (canonical.isEmpty()) {
            return QStringLiteral("no folder ") + folder;
        }
        writableFolders.append(canonical);
        shown.append(canonical);
    }

    bool ownUserNamespace = false;
    QString reason = unshareMounts(ownUserNamespace);
    if (reason.isEmpty()) {
        reason = mountTheRunsView(shown, writableFolders, workingFolder);
    }
    if (ownUserNamespace) {
        dropCapabilities();
    }
    return reason;
}

} // namespace pemroy::test
