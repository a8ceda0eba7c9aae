/*
 * Walks a text one UTF-16 unit at a time and collects what stands between newline characters.
 */
#include "core/processing/cleanup/contextual_correction_lines.h"

namespace pemroy {
namespace {

bool isNewline(QChar c) {
    const char16_t unit = c.unicode();
    return (unit >= 0x0A && unit <= 0x0D) || unit == 0x85 || unit == 0x2028 || unit == 0x2029;
}

} // namespace

QStringList nonEmptyAnswerLines(const QString& response) {
    QStringList lines;
    QString line;
    for (const QChar c : response) {
        if (isNewline(c)) {
            // CR LF needs no case of its own: the LF finds an empty line and adds nothing.
            if (!line.isEmpty()) {
                lines.append(line);
            }
            line.clear();
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty()) {
        lines.append(line);
    }
    return lines;
}

} // namespace pemroy
