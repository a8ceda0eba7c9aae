#include "core/mention/git_binary_locator.h"

#include <QFileInfo>

namespace pemroy {

QStringList GitBinaryLocator::defaultCandidates() {
    return {QStringLiteral("/usr/bin/git"), QStringLiteral("/usr/local/bin/git")};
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
