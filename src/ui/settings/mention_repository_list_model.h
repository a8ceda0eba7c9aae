#pragma once

#include "core/models/registered_repository.h"

#include <QAbstractListModel>
#include <QList>

namespace pemroy {

// The registered repositories as rows of a list view: the name as the display text, the path
// and the identifier in their own roles. Reset whole when the list changes, which costs the
// same for one row as for a thousand.
class MentionRepositoryListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        pathRole = Qt::UserRole + 1,
        idRole,
    };

    explicit MentionRepositoryListModel(QObject* parent = nullptr);

    void setRepositories(const QList<RegisteredRepository>& repositories);
    const QList<RegisteredRepository>& repositories() const { return repositories_; }

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;

private:
    QList<RegisteredRepository> repositories_;
};

} // namespace pemroy
