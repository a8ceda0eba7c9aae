#pragma once

#include "core/mention/git_binary_locator.h"
#include "core/mention/git_command_runner.h"
#include "core/mention/repository_snapshot.h"
#include "platform/support/logger.h"

#include <QHash>
#include <QObject>
#include <QProcessEnvironment>
#include <QPromise>
#include <QUuid>

#include <chrono>
#include <memory>
#include <optional>

namespace pemroy {

// The git side of the repository service, on the service's own thread: runs the two listings
// of a repository one after the other, reads them and builds the snapshot with its search
// forms, so the main thread only receives the finished snapshot. git runs with an environment
// of our own making: the user's git variables (GIT_DIR, GIT_INDEX_FILE, ...) removed, so it
// lists the registered folder and nothing else; the C locale, so its messages can be read;
// no repository search above the registered folder; no fsmonitor program from the
// repository's configuration; and no optional locks, so the user's own commit is not refused
// while we read.
class GitSnapshotWorker : public QObject {
    Q_OBJECT

public:
    // How long one git command may run.
    static constexpr std::chrono::milliseconds kCommandTimeout{3000};

    explicit GitSnapshotWorker(GitBinaryLocator& locator,
                               std::chrono::milliseconds commandTimeout = kCommandTimeout);

    // Starts a snapshot; the promise gets its result. This thread only.
    void start(const QUuid& jobId, const RegisteredRepository& repository,
               std::shared_ptr<QPromise<SnapshotResult>> promise);
    // Ends the job's running command; its promise gets a failure. This thread only.
    void cancel(const QUuid& jobId);

    // The environment git runs in for a repository at `repositoryPath`.
    static QProcessEnvironment commandEnvironment(const QProcessEnvironment& inherited,
                                                  const QStringList& gitLocalVariables,
                                                  const QString& repositoryPath);
    // What `git rev-parse --local-env-vars` named in git 2.39, for when asking fails.
    static QStringList knownGitLocalVariables();

private:
    struct Job;

    void withLocalVariables(const QString& git, std::function<void()> then);
    void runStatus(const std::shared_ptr<Job>& job);
    void runFileList(const std::shared_ptr<Job>& job, QByteArray statusOutput);
    void finish(const std::shared_ptr<Job>& job, SnapshotResult result);
    std::optional<MentionSourceError> failureOf(const GitCommandRunner::Outcome& outcome) const;
    SnapshotResult makeSnapshot(const RegisteredRepository& repository,
                                const QByteArray& statusOutput, const QByteArray& fileListOutput);

    GitBinaryLocator& locator_;
    const std::chrono::milliseconds commandTimeout_;
    GitCommandRunner runner_;
    std::optional<QStringList> gitLocalVariables_;
    QHash<QUuid, std::shared_ptr<Job>> jobs_;
    Logger logger_{QStringLiteral("GitRepositoryService")};
};

} // namespace pemroy
