/*
 * Serves a list of repositories to a view as flat, read-only rows. setRepositories swaps the whole
 * list inside a model reset, and rowCount and data answer from that copy.
 */
#include "ui/settings/mention_repository_list_model.h"

namespace pemroy {

MentionRepositoryListModel::MentionRepositoryListModel(QObject* parent)
    : QAbstractListModel(parent) {}

void MentionRepositoryListModel::setRepositories(const QList<RegisteredRepository>& repositories) {
    // An equal list causes no reset, so the view keeps its scroll position.
    if (repositories == repositories_) {
        return;
    }
    beginResetModel();
    repositories_ = repositories;
    endResetModel();
}

int MentionRepositoryListModel::rowCount(const QModelIndex& parent) const {
    // Rows have no children, so a valid parent has none.
    return parent.isValid() ? 0 : static_cast<int>(repositories_.size());
}

QVariant MentionRepositoryListModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid() || index.row() >= repositories_.size()) {
        return {};
    }
    const RegisteredRepository& repository = repositories_.at(index.row());
    switch (role) {
    case Qt::DisplayRole:
        return repository.name;
    case pathRole:
        return repository.path;
    case idRole:
        return repository.id;
    default:
        return {};
    }
}

} // namespace pemroy
