/*
 * Bridges callers to a worker object that lives on its own thread. snapshot() creates a job id and
 * a promise, queues the job to the worker and suspends until the promise is finished; cancellation
 * travels through the same queue. Once moved, the worker is reached only through queued or
 * blocking calls, so its state needs no lock.
 */
#include "core/mention/git_repository_service.h"

#include "core/mention/git_snapshot_worker.h"

#include <QCoro/QCoroFuture>
#include <QFuture>
#include <QPromise>
#include <QUuid>

namespace pemroy {

GitRepositoryService::GitRepositoryService(QStringList gitCandidates)
    : GitRepositoryService(std::move(gitCandidates), GitSnapshotWorker::kCommandTimeout) {}

GitRepositoryService::GitRepositoryService(QStringList gitCandidates,
                                           std::chrono::milliseconds commandTimeout)
    : locator_(std::move(gitCandidates)) {
    thread_.setObjectName(QStringLiteral("GitRepositoryService"));
    // No parent, because an object with one cannot be moved to another thread.
    auto* worker = new GitSnapshotWorker(locator_, commandTimeout);
    worker->moveToThread(&thread_);
    worker_ = worker;
    thread_.start();
}

GitRepositoryService::~GitRepositoryService() {
    GitSnapshotWorker* worker = worker_.data();
    // Deleted on its own thread, where its processes live; every waiting caller is answered.
    QMetaObject::invokeMethod(
        worker, [worker] { delete worker; }, Qt::BlockingQueuedConnection);
    // The blocking delete above needs a running event loop, so the thread quits only afterwards.
    thread_.quit();
    thread_.wait();
}

QCoro::Task<SnapshotResult> GitRepositoryService::snapshot(RegisteredRepository repository,
                                                           CancellationToken cancellation) {
    const auto promise = std::make_shared<QPromise<SnapshotResult>>();
    QFuture<SnapshotResult> future = promise->future();
    promise->start();
    const QUuid jobId = QUuid::createUuid();
    GitSnapshotWorker* worker = worker_.data();
    // Queued before the cancel handler is registered, so the worker sees start before cancel and
    // finds the job by its id.
    QMetaObject::invokeMethod(
        worker, [worker, jobId, repository, promise] { worker->start(jobId, repository, promise); },
        Qt::QueuedConnection);
    const CancellationToken::Registration cancelJob = cancellation.onCancel([worker = worker_,
                                                                             jobId] {
        if (worker) {
            QMetaObject::invokeMethod(
                worker.data(), [worker, jobId] { worker->cancel(jobId); }, Qt::QueuedConnection);
        }
    });
    co_await future;
    // A promise destroyed unfinished cancels the future and leaves no result to read.
    if (future.isCanceled() || future.resultCount() == 0) {
        co_return MentionSourceError::failed(QStringLiteral("cancelled"));
    }
    co_return future.result();
}

} // namespace pemroy
