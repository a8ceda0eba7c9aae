#pragma once

#include "core/localization/localizer.h"
#include "core/mention/mention_file_preview_loader.h"
#include "core/mention/mention_preview_state.h"
#include "core/mention/mention_source_error.h"
#include "core/mention/repository_snapshot.h"
#include "core/models/registered_repository.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <optional>

namespace pemroy {

// The whole state of the mention palette: the repositories and the one shown, the two tabs,
// the query, the candidate files with the selected row, the preview of that row, the loading
// flag and the error text. The coordinator starts each opening and hands it snapshots; the
// palette's view shows it and writes the query, the tab and the selected row; the panel's keys
// move the selection and toggle the preview. Every property announces an assignment only when
// the value changes. Kept for every opening of the palette. Main thread only.
class MentionPaletteModel : public QObject {
    Q_OBJECT

public:
    enum class Tab { changes = 0, allFiles = 1 };

    struct Candidate {
        QString path{};
        // On the changes tab: git's two letters, spaces trimmed ("M", "MM", "??").
        std::optional<QString> badge{};
        bool isStaged = false;
        bool isDeleted = false;
        bool operator==(const Candidate&) const = default;
    };

    MentionPaletteModel(const Localizer& localizer, MentionFilePreviewLoader& previewLoader,
                        QObject* parent = nullptr);

    // ---- What the coordinator calls ----
    void beginSession(const QList<RegisteredRepository>& repositories,
                      const std::optional<QUuid>& initialRepositoryId);
    void selectRepository(const QUuid& id);
    void apply(const RepositorySnapshot& snapshot);
    void apply(const MentionSourceError& error);
    // The view calls it when the user picks another repository; the coordinator, told by
    // repositoryPicked(), selects it and loads it.
    void pickRepository(const QUuid& id) { emit repositoryPicked(id); }

    // ---- What the keys do ----
    // Moves the selected row by `step`, held within the list (no wrap-around).
    void moveSelection(int step);

    // ---- State ----
    const QList<RegisteredRepository>& repositories() const { return repositories_; }
    std::optional<QUuid> selectedRepositoryId() const { return selectedRepositoryId_; }
    // The repository with the selected id, else the first; none without repositories.
    std::optional<RegisteredRepository> selectedRepository() const;
    Tab tab() const { return tab_; }
    void setTab(Tab tab);
    const QString& query() const { return query_; }
    void setQuery(const QString& query);
    const QList<Candidate>& candidates() const { return candidates_; }
    int selectedIndex() const { return selectedIndex_; }
    void setSelectedIndex(int index);
    std::optional<Candidate> selectedCandidate() const;
    bool isPreviewVisible() const { return previewVisible_; }
    void setPreviewVisible(bool visible);
    const MentionPreviewState& previewState() const { return previewState_; }
    const std::optional<QString>& errorMessage() const { return errorMessage_; }
    bool isLoading() const { return loading_; }

signals:
    void repositoryPicked(const QUuid& id);
    void repositoriesChanged();
    void selectedRepositoryIdChanged();
    void tabChanged();
    void queryChanged();
    void candidatesChanged();
    void selectedIndexChanged();
    void previewVisibleChanged();
    void previewStateChanged();
    void errorMessageChanged();
    void loadingChanged();

private:
    void recomputeCandidates(bool resetSelection);
    void refreshPreview();
    void assignCandidates(QList<Candidate> candidates);
    void assignPreviewState(MentionPreviewState state);
    void assignErrorMessage(std::optional<QString> message);
    void assignLoading(bool loading);
    void assignSelectedIndex(int index);

    const Localizer& localizer_;
    MentionFilePreviewLoader& previewLoader_;
    QList<RegisteredRepository> repositories_;
    std::optional<QUuid> selectedRepositoryId_;
    Tab tab_ = Tab::changes;
    QString query_;
    QList<Candidate> candidates_;
    int selectedIndex_ = 0;
    bool previewVisible_ = false;
    MentionPreviewState previewState_;
    std::optional<QString> errorMessage_;
    bool loading_ = false;
    std::optional<RepositorySnapshot> snapshot_;
    // Each refresh renews it; a preview read for an older one is dropped.
    quint64 previewGeneration_ = 0;
};

} // namespace pemroy
