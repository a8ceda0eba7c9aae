#include "core/mention/git_binary_locator.h"

#include <QDir>
#include <QFileInfo>

namespace pemroy {

QStringList GitBinaryLocator::defaultCandidates(const QString& searchPath) {
    QStringList candidates{QStringLiteral("/usr/bin/git"), QStringLiteral("/usr/local/bin/git")};
    for (const QString& directory : searchPath.split(QLatin1Char(':'), Qt::SkipEmptyParts)) {
        // An empty or relative entry is relative to wherever the program was started: a git
        // found there is one nobody installed, and may be one planted in a checkout.
        if (!QDir::isAbsolutePath(directory)) {
            continue;
        }
        const QString candidate = QDir::cleanPath(directory + QStringLiteral("/git"));
        if (!candidates.contains(candidate)) {
            candidates.append(candidate);
        }
    }
    return candidates;
}

GitBinaryLocator::GitBinaryLocator(QStringList candidates) : candidates_(std::move(candidates)) {}

std::optional<QString> GitBinaryLocator::locate() {
    const std::lock_guard lock(mutex_);
    if (found_) {
        return found_;
    }
    for (const QString& candidate : candidates_) {
        const QFileInfo info(candidate);
        if (info.isFile() && info.isExecutable()) {
            found_ = candidate;
            return found_;
        }
    }
    return std::nullopt;
}

} // namespace pemroy
