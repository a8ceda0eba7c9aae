/*
 * Feeds the palette from two sources: the snapshot cache, shown at once when it has the
 * repository, and a fresh listing from the git service, applied when it arrives. A load for the
 * open palette and a background prewarm run as separate tasks with separate tokens, and both write
 * to the cache. Each checks after awaiting the service that the coordinator still exists and its
 * token is not cancelled before touching members.
 */
#include "core/mention/mention_coordinator.h"

#include "platform/support/async/main_thread.h"

#include <QPointer>

namespace pemroy {

MentionCoordinator::MentionCoordinator(GitRepositoryService& gitService, MentionPalettePanel& panel,
                                       SettingsStore& settings, QObject* parent)
    : QObject(parent), gitService_(gitService), panel_(panel), settings_(settings) {
    connect(&panel_.model(), &MentionPaletteModel::repositoryPicked, this, [this](const QUuid& id) {
        // Selected first, because loadSnapshot() is given whatever the model then reports as
        // selected.
        panel_.model().selectRepository(id);
        loadSnapshot(panel_.model().selectedRepository());
    });
    connect(&panel_, &MentionPalettePanel::committed, this,
            &MentionCoordinator::rememberRepositoryOf);
    connect(&panel_, &MentionPalettePanel::cancelled, this, &MentionCoordinator::cancelled);
}

void MentionCoordinator::rememberRepositoryOf(const FileMention& mention) {
    if (const std::optional<RegisteredRepository> repository =
            panel_.model().selectedRepository()) {
        settings_.setMentionLastRepositoryId(repository->id);
    }
    emit committed(mention);
}

void MentionCoordinator::present(const QList<RegisteredRepository>& repositories) {
    MentionPaletteModel& model = panel_.model();
    model.beginSession(repositories, settings_.mentionLastRepositoryId());
    panel_.present();
    loadSnapshot(model.selectedRepository());
}

void MentionCoordinator::loadSnapshot(const std::optional<RegisteredRepository>& repository) {
    if (!repository) {
        return;
    }
    const auto cached = snapshotCache_.constFind(repository->id);
    if (cached != snapshotCache_.constEnd()) {
        // A cached listing does not end the load: git is still asked below, and its newer answer
        // replaces this one.
        panel_.model().apply(*cached);
    }
    // One load feeds the palette at a time; picking A and then B cancels A's token, so A's late
    // answer is dropped.
    cancelLoad();
    const CancellationToken cancellation;
    loadTask_ = cancellation;
    const QPointer<MentionCoordinator> self(this);
    startMainTask(self, [self, repository = *repository, cancellation]() -> QCoro::Task<void> {
        co_await self->runLoad(repository, cancellation);
    });
}

QCoro::Task<void> MentionCoordinator::runLoad(RegisteredRepository repository,
                                              CancellationToken cancellation) {
    const QPointer<MentionCoordinator> self(this);
    if (cancellation.isCancelled()) {
        co_return;
    }
    const SnapshotResult result = co_await gitService_.snapshot(repository, cancellation);
    // self goes first: once the coordinator is gone no member may be read. Cancellation is checked
    // too, or an abandoned load could overwrite the listing of the repository chosen after it.
    if (!self || cancellation.isCancelled()) {
        co_return;
    }
    if (const auto* snapshot = std::get_if<RepositorySnapshot>(&result)) {
        snapshotCache_.insert(repository.id, *snapshot);
        panel_.model().apply(*snapshot);
        logger_.debug(
            QStringLiteral("Mention palette listed files=%{public}ld changes=%{public}ld"),
            qint64(snapshot->allFiles().size()), qint64(snapshot->changedFiles.size()));
        co_return;
    }
    const MentionSourceError& error = std::get<MentionSourceError>(result);
    logger_.error(QStringLiteral("Repository snapshot failed: %{private}s"), error.description());
    // With a cached listing the failure is only logged, and the palette is not switched to the
    // error.
    if (!snapshotCache_.contains(repository.id)) {
        panel_.model().apply(error);
    }
}

void MentionCoordinator::prewarm(const QList<RegisteredRepository>& repositories) {
    if (repositories.isEmpty()) {
        return;
    }
    const std::optional<QUuid> last = settings_.mentionLastRepositoryId();
    // The first repository stands unless the remembered id is in the list: with A, B, C and C
    // remembered the target is C; with an id no longer listed it is A.
    RegisteredRepository target = repositories.first();
    for (const RegisteredRepository& repository : repositories) {
        if (last && repository.id == *last) {
            target = repository;
            break;
        }
    }
    if (prewarmTask_) {
        prewarmTask_->cancel();
    }
    const CancellationToken cancellation;
    prewarmTask_ = cancellation;
    const QPointer<MentionCoordinator> self(this);
    startMainTask(self, [self, target, cancellation]() -> QCoro::Task<void> {
        co_await self->runPrewarm(target, cancellation);
    });
}

QCoro::Task<void> MentionCoordinator::runPrewarm(RegisteredRepository repository,
                                                 CancellationToken cancellation) {
    const QPointer<MentionCoordinator> self(this);
    const SnapshotResult result = co_await gitService_.snapshot(repository, cancellation);
    if (!self || cancellation.isCancelled()) {
        co_return;
    }
    // A failure is dropped without touching the palette; the cache keeps whatever it held.
    if (const auto* snapshot = std::get_if<RepositorySnapshot>(&result)) {
        snapshotCache_.insert(repository.id, *snapshot);
    }
}

void MentionCoordinator::cancelLoad() {
    if (loadTask_) {
        loadTask_->cancel();
        loadTask_.reset();
    }
}

std::optional<RepositorySnapshot>
MentionCoordinator::cachedSnapshot(const QUuid& repositoryId) const {
    // Returns a copy, so a later load that replaces the cache entry leaves the caller's snapshot
    // alone.
    const auto found = snapshotCache_.constFind(repositoryId);
    return found != snapshotCache_.constEnd() ? std::optional(*found) : std::nullopt;
}

} // namespace pemroy
