/*
 * Reads the text line by line, collecting pairs only while the last header seen was exactly the
 * wanted one.
 */
#include "platform/support/desktop_entry.h"

namespace pemroy {

QHash<QString, QString> desktopEntryKeys(const QString& text) {
    QHash<QString, QString> keys;
    bool inEntryGroup = false;
    for (const QString& rawLine : text.split(QLatin1Char('\n'))) {
        const QString line = rawLine.trimmed();
        if (line.startsWith(QLatin1Char('['))) {
            inEntryGroup = line == kDesktopEntryGroup;
            continue;
        }
        const qsizetype equals = line.indexOf(QLatin1Char('='));
        // An index of -1 means no '=', and 0 an empty key. Only the first '=' splits, so "Exec=a
        // b=c" gives "Exec" and "a b=c".
        if (!inEntryGroup || line.startsWith(QLatin1Char('#')) || equals <= 0) {
            continue;
        }
        const QString key = line.left(equals).trimmed();
        if (!keys.contains(key)) {
            keys.insert(key, line.mid(equals + 1).trimmed());
        }
    }
    return keys;
}

} // namespace pemroy
