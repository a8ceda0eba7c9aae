#pragma once

#include <QStyledItemDelegate>

namespace pemroy {

// One candidate row: git's badge (red for a deleted file, orange for an untracked one, blue
// otherwise), the file name, its folder elided at the front so its end stays visible, and a
// "staged" mark.
class MentionCandidateDelegate : public QStyledItemDelegate {
    Q_OBJECT

public:
    explicit MentionCandidateDelegate(QString stagedLabel, QObject* parent = nullptr);

    void setStagedLabel(QString label) { stagedLabel_ = std::move(label); }

    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

    static QColor badgeColor(const QString& badge, bool deleted);

private:
    QString stagedLabel_;
};

} // namespace pemroy
