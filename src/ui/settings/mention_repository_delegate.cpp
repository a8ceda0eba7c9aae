/*
 * Paints a repository row as a name above a smaller path with a round remove control at the right,
 * and handles the mouse over that control. The control is no widget: paint, editorEvent and
 * helpEvent all take its place from removeButtonRect, so the drawn circle and the area that reacts
 * stay the same. sizeHint and paint share the fonts and spacings, so a change to the text layout
 * must be made in both. A click only emits removeRequested; the receiver does the removing.
 */
#include "ui/settings/mention_repository_delegate.h"

#include "ui/settings/mention_repository_list_model.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QToolTip>

namespace pemroy {
namespace {

constexpr int kMargin = 6;
constexpr int kLineSpacing = 2;
constexpr int kButtonSize = 18;

} // namespace

MentionRepositoryDelegate::MentionRepositoryDelegate(QObject* parent)
    : QStyledItemDelegate(parent) {}

QFont MentionRepositoryDelegate::nameFont(const QFont& base) {
    QFont font = base;
    font.setWeight(QFont::Medium);
    return font;
}

// pointSizeF is -1 for a font sized in pixels, hence the fixed 8 points then. A 10 point base
// gives 8.5.
QFont MentionRepositoryDelegate::pathFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(base.pointSizeF() > 0 ? base.pointSizeF() * 0.85 : 8.0);
    return font;
}

// QRect::right() is left + width - 1, which the + 1 makes up for. In a row 200 wide and 40 high at
// the origin, the button starts at x = 199 - 6 - 18 + 1 = 176 and y = 19 - 9 + 1 = 11, leaving 6
// pixels free at the right and 11 above and below.
QRect MentionRepositoryDelegate::removeButtonRect(const QRect& rowRect) {
    return {rowRect.right() - kMargin - kButtonSize + 1, rowRect.center().y() - kButtonSize / 2 + 1,
            kButtonSize, kButtonSize};
}

// The index plays no part, so all rows of one font have one height, as the list's uniform item
// sizes require. Line heights of 17 and 14 give 17 + 2 + 14 + 12 = 45; the button sets a minimum
// of 18 + 12 = 30.
QSize MentionRepositoryDelegate::sizeHint(const QStyleOptionViewItem& option,
                                          const QModelIndex& index) const {
    static_cast<void>(index);
    const int height = QFontMetrics(nameFont(option.font)).height() + kLineSpacing +
                       QFontMetrics(pathFont(option.font)).height() + 2 * kMargin;
    return {200, std::max(height, kButtonSize + 2 * kMargin)};
}

void MentionRepositoryDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                      const QModelIndex& index) const {
    QStyleOptionViewItem background = option;
    initStyleOption(&background, index);
    // initStyleOption has filled in the display text. Without clearing it, the style would draw
    // the name a second time beneath the two lines painted here.
    background.text.clear();
    const QWidget* widget = option.widget;
    QStyle* style = widget != nullptr ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

    const QRect button = removeButtonRect(option.rect);
    // Keeps two margins between text and button: a row 200 wide leaves 200 - 6 - 36 = 158 pixels
    // for text, ending 12 pixels before the button.
    const QRect textRect =
        option.rect.adjusted(kMargin, kMargin, -(3 * kMargin + kButtonSize), -kMargin);
    const QFont name = nameFont(option.font);
    const QFont path = pathFont(option.font);
    const int nameHeight = QFontMetrics(name).height();

    // The view uses the same painter for other rows, so pen, font and antialiasing must be put
    // back afterwards.
    painter->save();
    painter->setPen(option.palette.color(QPalette::Text));
    painter->setFont(name);
    painter->drawText(QRect(textRect.left(), textRect.top(), textRect.width(), nameHeight),
                      Qt::AlignLeft | Qt::AlignVCenter, index.data(Qt::DisplayRole).toString());
    painter->setFont(path);
    painter->setPen(option.palette.color(QPalette::PlaceholderText));
    const QString fullPath = index.data(MentionRepositoryListModel::pathRole).toString();
    painter->drawText(QRect(textRect.left(), textRect.top() + nameHeight + kLineSpacing,
                            textRect.width(), QFontMetrics(path).height()),
                      Qt::AlignLeft | Qt::AlignVCenter,
                      QFontMetrics(path).elidedText(fullPath, Qt::ElideMiddle, textRect.width()));

    // A circled minus, as the remove control.
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(option.palette.color(QPalette::PlaceholderText), 1.5));
    painter->setBrush(Qt::NoBrush);
    // The inset keeps the outline, 1.5 wide, inside the button's rectangle.
    painter->drawEllipse(QRectF(button).adjusted(1.5, 1.5, -1.5, -1.5));
    const QPointF centre = QRectF(button).center();
    painter->drawLine(QPointF(centre.x() - kButtonSize / 4.0, centre.y()),
                      QPointF(centre.x() + kButtonSize / 4.0, centre.y()));
    painter->restore();
}

bool MentionRepositoryDelegate::editorEvent(QEvent* event, QAbstractItemModel* model,
                                            const QStyleOptionViewItem& option,
                                            const QModelIndex& index) {
    // Acts on release of the left button. Returning true marks the event as handled, so the base
    // class does not see it.
    if (event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton &&
            removeButtonRect(option.rect).contains(mouse->position().toPoint())) {
            emit removeRequested(index);
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(event, model, option, index);
}

bool MentionRepositoryDelegate::helpEvent(QHelpEvent* event, QAbstractItemView* view,
                                          const QStyleOptionViewItem& option,
                                          const QModelIndex& index) {
    // The hit test uses the position within the view, the same coordinates as option.rect, while
    // the tip is placed by the global one.
    if (event->type() == QEvent::ToolTip && removeButtonRect(option.rect).contains(event->pos())) {
        QToolTip::showText(event->globalPos(), removeTip_, view);
        return true;
    }
    return QStyledItemDelegate::helpEvent(event, view, option, index);
}

} // namespace pemroy
