/*
 * Carries each edit of a term cell straight to the model: a typed character makes the editor emit
 * commitData, the view answers by calling setModelData(), and the model stores the text. A
 * resulting change may come back through setEditorData(), which leaves an editor that already
 * shows that text alone.
 */
#include "ui/settings/vocabulary_term_delegate.h"

#include <QLineEdit>

namespace pemroy {

QWidget* VocabularyTermDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                              const QModelIndex& index) const {
    auto* editor = new QLineEdit(parent);
    editor->setFrame(false);
    editor->setAccessibleName(index.data(Qt::AccessibleDescriptionRole).toString());
    // textEdited fires for the user's typing but not for setText(), so filling the editor from the
    // model commits nothing. The cast is needed because createEditor() is const and the signal is
    // not.
    connect(editor, &QLineEdit::textEdited, this,
            [this, editor] { emit const_cast<VocabularyTermDelegate*>(this)->commitData(editor); });
    return editor;
}

void VocabularyTermDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
    auto* line = static_cast<QLineEdit*>(editor);
    const QString stored = index.data(Qt::EditRole).toString();
    // Writing the same text back would move the caret to the end while the user types.
    if (line->text() != stored) {
        line->setText(stored);
    }
}

void VocabularyTermDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                          const QModelIndex& index) const {
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

} // namespace pemroy
