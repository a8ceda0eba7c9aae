#pragma once

#include "core/mention/git_binary_locator.h"
#include "core/mention/repository_snapshot.h"
#include "platform/support/async/cancellation_token.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QStringList>
#include <QThread>

#include <chrono>

namespace pemroy {

class GitSnapshotWorker;

// Lists a registered repository's files for the mention palette, through the git program. git
// runs, and its output is read and made searchable, on the service's own thread; callers on
// the main thread await the finished snapshot or one of four errors. One service serves the
// whole program. Cancelling a caller's token kills its git.
class GitRepositoryService {
public:
    // `gitCandidates`: where the git program is looked for, in order.
    explicit GitRepositoryService(
        QStringList gitCandidates = GitBinaryLocator::defaultCandidates());
    // `commandTimeout`: how long one git command may run (a test on a loaded machine hands in
    // a longer one than the program's own).
    GitRepositoryService(QStringList gitCandidates, std::chrono::milliseconds commandTimeout);
    ~GitRepositoryService();
    GitRepositoryService(const GitRepositoryService&) = delete;
    GitRepositoryService& operator=(const GitRepositoryService&) = delete;

    // The repository's listing; never throws. A cancelled token answers with a failure that the
    // caller drops.
    QCoro::Task<SnapshotResult> snapshot(RegisteredRepository repository,
                                         CancellationToken cancellation = {});

private:
    GitBinaryLocator locator_;
    QThread thread_;
    QPointer<GitSnapshotWorker> worker_;
};

} // namespace pemroy
