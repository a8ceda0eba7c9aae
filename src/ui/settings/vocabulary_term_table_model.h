#pragma once

#include "core/localization/localizer.h"
#include "core/settings/vocabulary_settings.h"

#include <QAbstractTableModel>

namespace pemroy {

// The rows of the selected vocabulary scope as a table: the term, the misheard form and a
// remove cell. Reads and writes through the vocabulary settings, so every edit is saved as it
// is made; one changed field repaints one row, a load resets the table.
class VocabularyTermTableModel : public QAbstractTableModel {
    Q_OBJECT

public:
    enum Column { termColumn = 0, misheardColumn = 1, removeColumn = 2, columnCount_ = 3 };

    VocabularyTermTableModel(VocabularySettings& settings, const Localizer& localizer,
                             QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = QModelIndex()) const override;
    int columnCount(const QModelIndex& parent = QModelIndex()) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Removes the row shown at `row`.
    void removeRowAt(int row);
    // The row of the entry with that identifier; -1 when none.
    int rowOf(const QUuid& id) const;

private:
    VocabularySettings& settings_;
    const Localizer& localizer_;
};

} // namespace pemroy
