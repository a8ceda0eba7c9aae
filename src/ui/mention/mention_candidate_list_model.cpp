/*
 * Presents the palette's candidates to a Qt view as a flat list. It holds no copy of them: rows
 * and roles are read from the palette on request, and the palette's signals become a model reset
 * or a repaint of the rows concerned.
 */
#include "ui/mention/mention_candidate_list_model.h"

namespace pemroy {

MentionCandidateListModel::MentionCandidateListModel(MentionPaletteModel& palette, QObject* parent)
    : QAbstractListModel(parent), palette_(palette) {
    connect(&palette_, &MentionPaletteModel::candidatesChanged, this,
            &MentionCandidateListModel::reload);
    connect(&palette_, &MentionPaletteModel::selectedIndexChanged, this,
            &MentionCandidateListModel::selectionMoved);
}

// A list has no children, so a valid parent has zero rows.
int MentionCandidateListModel::rowCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : int(palette_.candidates().size());
}

QVariant MentionCandidateListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= palette_.candidates().size()) {
        return {};
    }
    const MentionPaletteModel::Candidate& candidate = palette_.candidates()[index.row()];
    // For "src/ui/a.cpp" slash is 6, giving the name "a.cpp" and the folder "src/ui". Without a
    // slash it is -1, so mid(0) returns the whole path and the folder is empty.
    const qsizetype slash = candidate.path.lastIndexOf(QLatin1Char('/'));
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        return candidate.path;
    case fileNameRole:
        return candidate.path.mid(slash + 1);
    case folderRole:
        return slash < 0 ? QString() : candidate.path.left(slash);
    case badgeRole:
        return candidate.badge ? QVariant(*candidate.badge) : QVariant();
    case stagedRole:
        return candidate.isStaged;
    case deletedRole:
        return candidate.isDeleted;
    case selectedRole:
        return index.row() == palette_.selectedIndex();
    default:
        return {};
    }
}

void MentionCandidateListModel::reload() {
    beginResetModel();
    // Renewed with the reset, so that the next selection move starts from a row of the new list.
    paintedSelection_ = palette_.selectedIndex();
    endResetModel();
}

// The palette reports just the new index, so the old one is remembered here to clear its
// highlight. A move from 2 to 3 repaints rows 2 and 3; an index outside the list is skipped.
void MentionCandidateListModel::selectionMoved() {
    const int previous = paintedSelection_;
    paintedSelection_ = palette_.selectedIndex();
    for (const int row : {previous, paintedSelection_}) {
        if (row >= 0 && row < rowCount()) {
            emit dataChanged(index(row), index(row), {selectedRole});
        }
    }
}

} // namespace pemroy
