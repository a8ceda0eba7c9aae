/*
 * Presents the settings' term entries as a flat table without keeping a copy of them. Reads go
 * straight to the settings, and edits and removals are passed on to them; the views hear of a
 * change only when the settings signal it and the constructor's connections translate that into
 * model signals. Row numbers are positions in the current entry list, so they hold only until that
 * list changes.
 */
#include "ui/settings/vocabulary_term_table_model.h"

namespace pemroy {

// Settings and localizer are held by reference and must outlive the model.
VocabularyTermTableModel::VocabularyTermTableModel(VocabularySettings& settings,
                                                   const Localizer& localizer, QObject* parent)
    : QAbstractTableModel(parent), settings_(settings), localizer_(localizer) {
    // The settings tell after the fact; a reset is the one change a view takes that way.
    connect(&settings_, &VocabularySettings::termEntriesReset, this, [this] {
        // Nothing stands between the two calls because the entries have already been replaced. The
        // pair makes views drop their indexes and editors and read everything again.
        beginResetModel();
        endResetModel();
    });
    // Both fields at once: a change of exactly one cell would make the view write the stored
    // text back into the editor being typed in.
    connect(&settings_, &VocabularySettings::termEntryChanged, this, [this](qsizetype row) {
        // A change in row 2 reports the cells (2, 0) to (2, 1); the remove cell shows nothing that
        // depends on the entry.
        emit dataChanged(index(static_cast<int>(row), termColumn),
                         index(static_cast<int>(row), misheardColumn));
    });
}

int VocabularyTermTableModel::rowCount(const QModelIndex& parent) const {
    // A table has no child rows: a valid parent is a cell, and Qt expects 0 for it.
    return parent.isValid() ? 0 : static_cast<int>(settings_.termEntries().size());
}

int VocabularyTermTableModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : columnCount_;
}

QVariant VocabularyTermTableModel::data(const QModelIndex& index, int role) const {
    if (!index.isValid()) {
        return {};
    }
    const int row = index.row();
    switch (index.column()) {
    case termColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            return settings_.termAt(row);
        }
        // The column's title doubles as the description of its cells; the term delegate reads this
        // role to name its line editor for screen readers.
        if (role == Qt::AccessibleDescriptionRole) {
            return localizer_.text(QStringLiteral("settings.vocabulary.column.term"));
        }
        break;
    case misheardColumn:
        if (role == Qt::DisplayRole || role == Qt::EditRole) {
            return settings_.misheardAt(row);
        }
        if (role == Qt::AccessibleDescriptionRole) {
            return localizer_.text(QStringLiteral("settings.vocabulary.column.misheard"));
        }
        break;
    case removeColumn:
        if (role == Qt::DisplayRole) {
            return QStringLiteral("\u2296");
        }
        // The cell shows just a symbol, so the tooltip and the accessible text carry its meaning
        // in words.
        if (role == Qt::ToolTipRole || role == Qt::AccessibleTextRole) {
            return localizer_.text(QStringLiteral("settings.vocabulary.removeTerm"));
        }
        if (role == Qt::TextAlignmentRole) {
            return QVariant::fromValue(Qt::AlignCenter);
        }
        break;
    default:
        break;
    }
    return {};
}

// Emits no dataChanged itself: that follows from the settings' termEntryChanged. True means the
// text was handed to the settings, not that it differed from the stored one.
bool VocabularyTermTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (!index.isValid() || role != Qt::EditRole) {
        return false;
    }
    if (index.column() == termColumn) {
        settings_.setTermAt(index.row(), value.toString());
        return true;
    }
    if (index.column() == misheardColumn) {
        settings_.setMisheardAt(index.row(), value.toString());
        return true;
    }
    return false;
}

Qt::ItemFlags VocabularyTermTableModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    // Enabled lets the cell take clicks; without the selectable and editable flags it never joins
    // a selection or opens an editor.
    if (index.column() == removeColumn) {
        return Qt::ItemIsEnabled;
    }
    return Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsEditable;
}

QVariant VocabularyTermTableModel::headerData(int section, Qt::Orientation orientation,
                                              int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) {
        return {};
    }
    switch (section) {
    case termColumn:
        return localizer_.text(QStringLiteral("settings.vocabulary.column.term"));
    case misheardColumn:
        return localizer_.text(QStringLiteral("settings.vocabulary.column.misheard"));
    default:
        return QString();
    }
}

// Translates the row into the entry's identifier, which is what the settings remove by. A row
// outside the list, such as -1 from rowOf(), is ignored.
void VocabularyTermTableModel::removeRowAt(int row) {
    if (row >= 0 && row < settings_.termEntries().size()) {
        settings_.removeTermEntry(settings_.termEntries().at(row).id);
    }
}

// Searches from the top on each call, so the answer fits the list as it is now and should not be
// kept across changes.
int VocabularyTermTableModel::rowOf(const QUuid& id) const {
    const QList<TermEntry>& entries = settings_.termEntries();
    for (qsizetype i = 0; i < entries.size(); ++i) {
        if (entries.at(i).id == id) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

} // namespace pemroy
