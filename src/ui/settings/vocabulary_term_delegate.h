#pragma once

#include <QStyledItemDelegate>

namespace pemroy {

// Edits a term cell with a line edit that hands over every keystroke, so the row is saved
// while it is typed and not only when the editor closes.
class VocabularyTermDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    using QStyledItemDelegate::QStyledItemDelegate;

    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                          const QModelIndex& index) const override;
    void setEditorData(QWidget* editor, const QModelIndex& index) const override;
    void setModelData(QWidget* editor, QAbstractItemModel* model,
                      const QModelIndex& index) const override;
};

} // namespace pemroy
