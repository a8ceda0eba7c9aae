/*
 * Paints a candidate row from the roles of the list model. Space is handed out in order: the badge
 * on the left, the staged mark on the right, then the file name, and the folder takes whatever
 * remains between them. The variable x is the moving left edge and advances past each piece drawn,
 * so the order of the blocks matters.
 */
#include "ui/mention/mention_candidate_delegate.h"

#include "ui/mention/mention_candidate_list_model.h"

#include <QApplication>
#include <QFontDatabase>
#include <QPainter>
#include <QPainterPath>

namespace pemroy {
namespace {

constexpr int kRowHeight = 28;
constexpr int kOuterPadding = 6;
constexpr int kInnerPadding = 12;
constexpr int kSpacing = 8;

// Takes the font by value, so the caller's font keeps its own size and weight.
QFont sized(QFont font, int pointSize, QFont::Weight weight = QFont::Normal) {
    font.setPointSize(pointSize);
    font.setWeight(weight);
    return font;
}

} // namespace

MentionCandidateDelegate::MentionCandidateDelegate(QString stagedLabel, QObject* parent)
    : QStyledItemDelegate(parent), stagedLabel_(std::move(stagedLabel)) {}

// Deletion is tested first, so it decides the colour whatever the badge text says.
QColor MentionCandidateDelegate::badgeColor(const QString& badge, bool deleted) {
    if (deleted) {
        return QColor(0xD7, 0x3A, 0x3A);
    }
    if (badge == QStringLiteral("??")) {
        return QColor(0xE0, 0x8A, 0x1E);
    }
    return QColor(0x2F, 0x6F, 0xDE);
}

QSize MentionCandidateDelegate::sizeHint(const QStyleOptionViewItem& option,
                                         const QModelIndex& /*index*/) const {
    return QSize(option.rect.width(), kRowHeight);
}

void MentionCandidateDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                     const QModelIndex& index) const {
    // The view uses one painter for many rows, so the pen, font and render hint are put back at
    // the end.
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    const QRect row = option.rect.adjusted(kOuterPadding, 1, -kOuterPadding, -1);
    // The highlight follows the model's own selection role, not the selected state the view passes
    // in option.
    if (index.data(MentionCandidateListModel::selectedRole).toBool()) {
        QPainterPath background;
        background.addRoundedRect(row, 6, 6);
        painter->fillPath(background, option.palette.highlight());
    }
    int x = row.left() + kInnerPadding;
    const int right = row.right() - kInnerPadding;
    const QFont base = option.font;

    const QVariant badgeValue = index.data(MentionCandidateListModel::badgeRole);
    // A candidate without a badge yields an invalid QVariant; no box is drawn and the name starts
    // at the left edge.
    if (badgeValue.isValid()) {
        const QString badge = badgeValue.toString();
        const QColor color =
            badgeColor(badge, index.data(MentionCandidateListModel::deletedRole).toBool());
        QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
        font = sized(font, 8, QFont::DemiBold);
        // Text 10 pixels wide would give 18 and is raised to the minimum of 22, so short badges
        // line up; text 20 wide gives 28.
        const int width = std::max(22, QFontMetrics(font).horizontalAdvance(badge) + 8);
        const QRect box(x, row.center().y() - 8, width, 16);
        QPainterPath shape;
        shape.addRoundedRect(box, 4, 4);
        QColor fill = color;
        // The box is a faint tint of the colour that the text has in full, so the two match.
        fill.setAlphaF(0.15);
        painter->fillPath(shape, fill);
        painter->setFont(font);
        painter->setPen(color);
        painter->drawText(box, Qt::AlignCenter, badge);
        x += width + kSpacing;
    }

    int stagedWidth = 0;
    const QFont stagedFont = sized(base, 7);
    // Measured before the name, because the mark's width limits how far the name may run. Without
    // a mark stagedWidth stays 0 and the name can use the row up to its right padding.
    if (index.data(MentionCandidateListModel::stagedRole).toBool()) {
        stagedWidth = QFontMetrics(stagedFont).horizontalAdvance(stagedLabel_);
        painter->setFont(stagedFont);
        painter->setPen(QColor(0x2E, 0x9E, 0x4F));
        painter->drawText(QRect(right - stagedWidth, row.top(), stagedWidth, row.height()),
                          Qt::AlignVCenter | Qt::AlignRight, stagedLabel_);
        stagedWidth += kSpacing;
    }

    const QFont nameFont = sized(base, 10, QFont::Medium);
    const QFontMetrics nameMetrics(nameFont);
    // With right at 300, a staged width of 40 including its gap, and x at 60, the name may take
    // 200 pixels.
    const int available = right - stagedWidth - x;
    const QString name = nameMetrics.elidedText(
        index.data(MentionCandidateListModel::fileNameRole).toString(), Qt::ElideRight, available);
    painter->setFont(nameFont);
    painter->setPen(option.palette.color(QPalette::Text));
    painter->drawText(QRect(x, row.top(), available, row.height()),
                      Qt::AlignVCenter | Qt::AlignLeft, name);
    // Advances by the width of the elided name, so the folder follows directly after what was
    // really drawn.
    x += nameMetrics.horizontalAdvance(name) + kSpacing;

    const QFont folderFont = sized(base, 8);
    const int folderWidth = right - stagedWidth - x;
    // A name that fills its space leaves zero or less here, and the folder is then left out.
    if (folderWidth > 0) {
        const QString folder =
            QFontMetrics(folderFont)
                .elidedText(index.data(MentionCandidateListModel::folderRole).toString(),
                            Qt::ElideLeft, folderWidth);
        painter->setFont(folderFont);
        painter->setPen(option.palette.color(QPalette::PlaceholderText));
        painter->drawText(QRect(x, row.top(), folderWidth, row.height()),
                          Qt::AlignVCenter | Qt::AlignLeft, folder);
    }
    painter->restore();
}

} // namespace pemroy
