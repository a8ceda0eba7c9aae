#pragma once

#include <QStyledItemDelegate>

namespace pemroy {

// One registered repository per row: its name over its path (one line, elided in the
// middle), and a remove button at the end of the row whose tip is the given text.
class MentionRepositoryDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit MentionRepositoryDelegate(QObject* parent = nullptr);

    void setRemoveTip(const QString& tip) { removeTip_ = tip; }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override;
    bool helpEvent(QHelpEvent* event, QAbstractItemView* view, const QStyleOptionViewItem& option,
                   const QModelIndex& index) override;

    // Where a row's remove button is drawn.
    static QRect removeButtonRect(const QRect& rowRect);

signals:
    void removeRequested(const QModelIndex& index);

private:
    static QFont nameFont(const QFont& base);
    static QFont pathFont(const QFont& base);

    QString removeTip_;
};

} // namespace pemroy
