/*
 * Keeps the palette's candidate rows in step with the latest snapshot, the tab and the query.
 * Changing the tab or query, or applying a matching snapshot, leads to recomputeCandidates(),
 * which searches the index of the current tab, bounds the selected row and refreshes the preview.
 * Previews load asynchronously and are matched to the current selection by a generation number.
 * The assign functions store a value before they emit its signal, so a slot reads the new state.
 * beginSession() or selectRepository() leaves the model loading until one of the apply() overloads
 * delivers a result.
 */
#include "core/mention/mention_palette_model.h"

#include "platform/support/async/main_thread.h"

#include <QPointer>

#include <algorithm>

namespace pemroy {
namespace {

MentionPaletteModel::Candidate changedCandidate(const ChangedFile& file) {
    const QString letters = QString(file.indexStatus) + file.worktreeStatus;
    return MentionPaletteModel::Candidate{
        .path = file.path,
        .badge = letters.trimmed(),
        .isStaged = file.indexStatus != QLatin1Char(' ') && file.indexStatus != QLatin1Char('?'),
        .isDeleted =
            file.indexStatus == QLatin1Char('D') || file.worktreeStatus == QLatin1Char('D'),
    };
}

} // namespace

MentionPaletteModel::MentionPaletteModel(const Localizer& localizer,
                                         MentionFilePreviewLoader& previewLoader, QObject* parent)
    : QObject(parent), localizer_(localizer), previewLoader_(previewLoader) {}

std::optional<RegisteredRepository> MentionPaletteModel::selectedRepository() const {
    if (repositories_.isEmpty()) {
        return std::nullopt;
    }
    for (const RegisteredRepository& repository : repositories_) {
        if (selectedRepositoryId_ && repository.id == *selectedRepositoryId_) {
            return repository;
        }
    }
    return repositories_.first();
}

// The bounds check covers an empty list, where the selected index rests at 0, and an index set
// from outside, which setSelectedIndex() does not clamp.
std::optional<MentionPaletteModel::Candidate> MentionPaletteModel::selectedCandidate() const {
    if (selectedIndex_ < 0 || selectedIndex_ >= candidates_.size()) {
        return std::nullopt;
    }
    return candidates_[selectedIndex_];
}

void MentionPaletteModel::beginSession(const QList<RegisteredRepository>& repositories,
                                       const std::optional<QUuid>& initialRepositoryId) {
    if (repositories_ != repositories) {
        repositories_ = repositories;
        emit repositoriesChanged();
    }
    // An initial id that is not in the list is ignored in favour of the first repository; an empty
    // list leaves nothing selected.
    std::optional<QUuid> selected;
    for (const RegisteredRepository& repository : repositories) {
        if (initialRepositoryId && repository.id == *initialRepositoryId) {
            selected = repository.id;
            break;
        }
    }
    if (!selected && !repositories.isEmpty()) {
        selected = repositories.first().id;
    }
    if (selectedRepositoryId_ != selected) {
        selectedRepositoryId_ = selected;
        emit selectedRepositoryIdChanged();
    }
    // These setters still search the previous session's snapshot if there is one. It is dropped
    // further down, and the last setSelectedIndex(0) renews the preview generation, so a read
    // started on the way cannot show its result.
    setQuery(QString());
    setTab(Tab::changes);
    setPreviewVisible(false);
    assignPreviewState(MentionPreviewState{});
    assignErrorMessage(std::nullopt);
    snapshot_.reset();
    assignCandidates({});
    setSelectedIndex(0);
    assignLoading(true);
}

void MentionPaletteModel::selectRepository(const QUuid& id) {
    if (selectedRepositoryId_ == id) {
        return;
    }
    selectedRepositoryId_ = id;
    emit selectedRepositoryIdChanged();
    snapshot_.reset();
    assignCandidates({});
    assignErrorMessage(std::nullopt);
    assignLoading(true);
}

// A snapshot that arrives after the user has moved to another repository is ignored, and the
// loading flag stays as it is for the one now selected.
void MentionPaletteModel::apply(const RepositorySnapshot& snapshot) {
    const std::optional<RegisteredRepository> selected = selectedRepository();
    if (!selected || selected->id != snapshot.repository.id) {
        return;
    }
    snapshot_ = snapshot;
    assignErrorMessage(std::nullopt);
    assignLoading(false);
    // candidates_ still holds the rows from before this snapshot. The switch to all files
    // therefore happens only when nothing was listed, nothing has changed in the repository and
    // nothing has been typed; otherwise the tab stays and the selected row is kept where possible.
    if (candidates_.isEmpty() && tab_ == Tab::changes && snapshot.changedFiles.isEmpty() &&
        query_.isEmpty()) {
        setTab(Tab::allFiles);
    } else {
        recomputeCandidates(false);
    }
}

// The error names no repository, so the caller must pass on only errors that concern the selected
// one. The text is translated here and stored, so a later language change does not alter it.
void MentionPaletteModel::apply(const MentionSourceError& error) {
    assignErrorMessage(error.message(localizer_));
    assignLoading(false);
    snapshot_.reset();
    assignCandidates({});
}

void MentionPaletteModel::moveSelection(int step) {
    if (candidates_.isEmpty()) {
        return;
    }
    // The sum is taken in 64 bits so that a large step cannot overflow before the clamp. With 5
    // rows and row 3 selected, a step of 4 gives 7, which is held at 4.
    const qint64 moved = qint64(selectedIndex_) + step;
    setSelectedIndex(int(std::clamp<qint64>(moved, 0, candidates_.size() - 1)));
}

void MentionPaletteModel::setTab(Tab tab) {
    if (tab_ != tab) {
        tab_ = tab;
        emit tabChanged();
    }
    // Runs even when the tab is unchanged, so setting the same tab again still returns the
    // selection to the first row.
    recomputeCandidates(true);
}

void MentionPaletteModel::setQuery(const QString& query) {
    if (query_ != query) {
        query_ = query;
        emit queryChanged();
    }
    recomputeCandidates(true);
}

void MentionPaletteModel::setSelectedIndex(int index) {
    assignSelectedIndex(index);
    refreshPreview();
}

void MentionPaletteModel::setPreviewVisible(bool visible) {
    if (previewVisible_ != visible) {
        previewVisible_ = visible;
        emit previewVisibleChanged();
    }
    refreshPreview();
}

void MentionPaletteModel::recomputeCandidates(bool resetSelection) {
    QList<Candidate> candidates;
    if (snapshot_) {
        if (tab_ == Tab::allFiles) {
            const FileSearchIndex& index = *snapshot_->allFilesIndex;
            for (const int i : index.searchIndexes(query_, FileSearchIndex::kResultLimit)) {
                candidates.append(Candidate{.path = index.paths()[i]});
            }
        } else {
            const FileSearchIndex& index = *snapshot_->changedFilesIndex;
            for (const int i : index.searchIndexes(query_, FileSearchIndex::kResultLimit)) {
                // The search returns positions in the index, which are valid for changedFiles too
                // because RepositorySnapshot::make() builds the index from that list in the same
                // order.
                candidates.append(changedCandidate(snapshot_->changedFiles[i]));
            }
        }
    }
    assignCandidates(std::move(candidates));
    if (resetSelection) {
        assignSelectedIndex(0);
    }
    // Holds the row inside the new list: row 7 with 3 candidates becomes 2, and an empty list
    // gives 0 rather than -1.
    assignSelectedIndex(std::min(selectedIndex_, std::max(0, int(candidates_.size()) - 1)));
    refreshPreview();
}

// The generation is renewed before the early returns, so hiding the preview or selecting a deleted
// file also invalidates a read still under way.
void MentionPaletteModel::refreshPreview() {
    const quint64 generation = ++previewGeneration_;
    const std::optional<Candidate> candidate = selectedCandidate();
    const std::optional<RegisteredRepository> repository = selectedRepository();
    if (!previewVisible_ || !candidate || !repository) {
        assignPreviewState(MentionPreviewState{});
        return;
    }
    if (candidate->isDeleted) {
        assignPreviewState(MentionPreviewState::of(MentionPreviewState::Kind::deleted));
        return;
    }
    assignPreviewState(MentionPreviewState::of(MentionPreviewState::Kind::loading));
    const QPointer<MentionPaletteModel> self(this);
    const QString path = repository->path + QLatin1Char('/') + candidate->path;
    startMainTask(self, [self, generation, path, root = repository->path]() -> QCoro::Task<void> {
        const MentionPreviewState state = co_await self->previewLoader_.load(path, root);
        // The model may have been destroyed during the wait, so self is tested before its
        // generation is read. A differing generation means a newer refresh already owns the
        // preview state.
        if (self && self->previewGeneration_ == generation) {
            self->assignPreviewState(state);
        }
    });
}

void MentionPaletteModel::assignCandidates(QList<Candidate> candidates) {
    if (candidates_ != candidates) {
        candidates_ = std::move(candidates);
        emit candidatesChanged();
    }
}

void MentionPaletteModel::assignPreviewState(MentionPreviewState state) {
    if (previewState_ != state) {
        previewState_ = std::move(state);
        emit previewStateChanged();
    }
}

void MentionPaletteModel::assignErrorMessage(std::optional<QString> message) {
    if (errorMessage_ != message) {
        errorMessage_ = std::move(message);
        emit errorMessageChanged();
    }
}

void MentionPaletteModel::assignLoading(bool loading) {
    if (loading_ != loading) {
        loading_ = loading;
        emit loadingChanged();
    }
}

void MentionPaletteModel::assignSelectedIndex(int index) {
    if (selectedIndex_ != index) {
        selectedIndex_ = index;
        emit selectedIndexChanged();
    }
}

} // namespace pemroy
