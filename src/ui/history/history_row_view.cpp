/*
 * Paints one dictation of the history list as a custom-drawn button and tells layouts how much
 * room it needs. The size hint reserves a caption line and a fixed number of preview lines, and
 * painting fills that same space from top to bottom with the same fonts and paddings, so the two
 * must be changed together. The preview is wrapped afresh at each paint for the current width.
 */
#include "ui/history/history_row_view.h"

#include "ui/history/history_style.h"

#include <QPainter>
#include <QTextLayout>

namespace pemroy {
namespace {

// Shared by the wrapping and the height in sizeHint, so that the lines drawn fit the row.
constexpr int kPreviewLines = 2;

// The preview wrapped to the width, at most two lines, the last one elided when more remains.
QStringList previewLines(const QString& preview, const QFont& font, int width) {
    // Line breaks of the dictation break the preview's lines too.
    QString text = preview;
    // QTextLayout breaks a line at a line separator but not at '\n'. The swap is one character for
    // one, so positions in the layout match positions in text.
    text.replace(QLatin1Char('\n'), QChar::LineSeparator);
    QStringList lines;
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        // The width has to be set before textLength is read, since setting it decides how much
        // text the line takes.
        line.setLineWidth(width);
        // The last permitted line takes all the remaining text, not just what the layout fits, so
        // that elidedText can see that more follows. With three dictated lines a, b and c, the
        // result is "a" and "b c".
        if (lines.size() == kPreviewLines - 1) {
            QString rest = text.mid(line.textStart());
            rest.replace(QChar::LineSeparator, QLatin1Char(' '));
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).remove(QChar::LineSeparator));
    }
    layout.endLayout();
    return lines;
}

} // namespace

HistoryRowView::HistoryRowView(HistoryRowTexts texts, bool alternate, QWidget* parent)
    : QAbstractButton(parent), texts_(std::move(texts)), alternate_(alternate) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(texts_.date + QStringLiteral(", ") + texts_.appName + QStringLiteral(", ") +
                      texts_.preview);
}

QSize HistoryRowView::sizeHint() const {
    const QFontMetrics caption(history_style::captionFont(font()));
    const QFontMetrics body(font());
    // Room for both preview lines is kept even when the preview is shorter, so rows with the same
    // font have equal heights.
    return {320,
            kPadding + caption.height() + kSpacing + kPreviewLines * body.lineSpacing() + kPadding};
}

QSize HistoryRowView::minimumSizeHint() const {
    return {120, sizeHint().height()};
}

void HistoryRowView::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    const QPalette& colors = palette();
    QColor background = colors.color(alternate_ ? QPalette::AlternateBase : QPalette::Base);
    // Pressed wins over hovered; hovering darkens whichever base colour the row alternates to.
    if (isDown()) {
        background = colors.color(QPalette::Midlight);
    } else if (underMouse()) {
        background = background.darker(104);
    }
    painter.fillRect(rect(), background);

    const QRect content =
        rect().adjusted(kHorizontalPadding, kPadding, -kHorizontalPadding, -kPadding);
    const QFont caption = history_style::captionFont(font());
    const QFontMetrics captionMetrics(caption);
    painter.setFont(caption);
    painter.setPen(history_style::secondaryColor(colors));
    const QRect firstLine(content.left(), content.top(), content.width(), captionMetrics.height());
    painter.drawText(firstLine, Qt::AlignLeft | Qt::AlignVCenter, texts_.date);
    // The date is drawn whole and the name gets what is left, less a gap. The clamp keeps the
    // width from going negative in a very narrow row.
    const int nameWidth =
        std::max(0, content.width() - captionMetrics.horizontalAdvance(texts_.date) -
                        2 * kHorizontalPadding);
    painter.drawText(firstLine, Qt::AlignRight | Qt::AlignVCenter,
                     captionMetrics.elidedText(texts_.appName, Qt::ElideRight, nameWidth));

    painter.setFont(font());
    painter.setPen(colors.color(QPalette::Text));
    const QFontMetrics body(font());
    // QRect::bottom() is top + height - 1, hence the + 1 to reach the first pixel below the
    // caption.
    int top = firstLine.bottom() + 1 + kSpacing;
    for (const QString& line : previewLines(texts_.preview, font(), content.width())) {
        painter.drawText(QRect(content.left(), top, content.width(), body.lineSpacing()),
                         Qt::AlignLeft | Qt::AlignVCenter, line);
        top += body.lineSpacing();
    }
}

} // namespace pemroy
