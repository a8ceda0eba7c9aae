#include "ui/recorder_panel/line_elider.h"

#include <QFontMetrics>
#include <QStringList>
#include <QTextLayout>

namespace pemroy::line_elider {

QString elideToLines(const QString& original, const QFont& font, int width, int maxLines) {
    if (maxLines <= 0 || width <= 0) {
        return {};
    }
    // Line breaks of the message itself would count as lines of their own; run it together.
    const QString text = original.simplified();
    QTextLayout layout(text, font);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width);
        if (lines.size() == maxLines - 1) {
            // The last line allowed takes the whole rest, cut with an ellipsis if it is longer.
            const QString rest = text.mid(line.textStart()).simplified();
            lines.append(QFontMetrics(font).elidedText(rest, Qt::ElideRight, width));
            break;
        }
        lines.append(text.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines.join(QLatin1Char('\n'));
}

} // namespace pemroy::line_elider
