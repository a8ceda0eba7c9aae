#pragma once

#include "core/mention/mention_palette_model.h"

#include <QAbstractListModel>

namespace pemroy {

// The palette's candidate files as rows of a list view; follows the palette model's list and
// its selected row (painted by the row delegate, not the view's own selection).
class MentionCandidateListModel : public QAbstractListModel {
    Q_OBJECT

public:
    enum Role {
        fileNameRole = Qt::UserRole + 1,
        folderRole,
        badgeRole,
        stagedRole,
        deletedRole,
        selectedRole,
    };

    explicit MentionCandidateListModel(MentionPaletteModel& palette, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    void reload();
    void selectionMoved();

    MentionPaletteModel& palette_;
    int paintedSelection_ = 0;
};

} // namespace pemroy
