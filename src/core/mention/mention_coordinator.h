#pragma once

#include "core/mention/git_repository_service.h"
#include "core/mention/mention_palette_panel.h"
#include "core/mention/repository_snapshot.h"
#include "core/storage/settings_store.h"
#include "platform/support/async/cancellation_token.h"
#include "platform/support/logger.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QUuid>

#include <optional>

namespace pemroy {

// Runs the mention palette for the dictation, one session at a time: opens it on the
// repository used last, fills it from a per-repository cache of snapshots at once and from git
// behind it, warms that cache when a recording starts, and remembers which repository the last
// committed mention came from. The cache outlives palettes and recordings. Main thread only.
class MentionCoordinator : public QObject {
    Q_OBJECT

public:
    MentionCoordinator(GitRepositoryService& gitService, MentionPalettePanel& panel,
                       SettingsStore& settings, QObject* parent = nullptr);

    // Opens the palette; it ends with committed() or cancelled() when the user closes it.
    void present(const QList<RegisteredRepository>& repositories);
    // Loads the last used repository (else the first) into the cache in the background.
    void prewarm(const QList<RegisteredRepository>& repositories);
    // Stops the load feeding the open palette (and its git); the prewarm runs on.
    void cancelLoad();

    MentionPalettePanel& panel() { return panel_; }
    std::optional<RepositorySnapshot> cachedSnapshot(const QUuid& repositoryId) const;

signals:
    // The user chose a file; its repository is already remembered as the last one used.
    void committed(const FileMention& mention);
    // The user closed the palette without a file.
    void cancelled();

private:
    void rememberRepositoryOf(const FileMention& mention);
    void loadSnapshot(const std::optional<RegisteredRepository>& repository);
    QCoro::Task<void> runLoad(RegisteredRepository repository, CancellationToken cancellation);
    QCoro::Task<void> runPrewarm(RegisteredRepository repository, CancellationToken cancellation);

    GitRepositoryService& gitService_;
    MentionPalettePanel& panel_;
    SettingsStore& settings_;
    QHash<QUuid, RepositorySnapshot> snapshotCache_;
    std::optional<CancellationToken> loadTask_;
    std::optional<CancellationToken> prewarmTask_;
    Logger logger_{QStringLiteral("MentionCoordinator")};
};

} // namespace pemroy
