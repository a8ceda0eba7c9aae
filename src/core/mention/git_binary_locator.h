#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>
#include <optional>

namespace pemroy {

// Finds the git program among candidate paths, tried in order. A found path is kept
// for the life of the locator; a search that finds nothing is not, so git installed while the
// program runs is found at the next request. Safe on any thread.
class GitBinaryLocator {
public:
    // Where Debian and a local installation put git, then "git" in each absolute directory of
    // `searchPath` (directories separated by colons, as in PATH), in order, without repeats.
    static QStringList defaultCandidates(const QString& searchPath = qEnvironmentVariable("PATH"));

    explicit GitBinaryLocator(QStringList candidates = defaultCandidates());

    std::optional<QString> locate();

private:
    const QStringList candidates_;
    std::mutex mutex_;
    std::optional<QString> found_;
};

} // namespace pemroy
