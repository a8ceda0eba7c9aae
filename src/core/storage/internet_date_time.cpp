#include "core/storage/internet_date_time.h"

#include <QTimeZone>

namespace pemroy {
namespace {

// The decimal value of text[from, from + count), or -1 when it is not all ASCII digits.
int digitsAt(QStringView text, qsizetype from, qsizetype count) {
    int value = 0;
    for (qsizetype i = from; i < from + count; ++i) {
        const char16_t c = text[i].unicode();
        if (c < u'0' || c > u'9') {
            return -1;
        }
        value = value * 10 + (c - u'0');
    }
    return value;
}

bool hasAt(QStringView text, qsizetype index, char16_t expected) {
    return text[index].unicode() == expected;
}

// Seconds east of UTC of the zone designator at the end of the text, or none when it is not
// "Z" or "+hh:mm" / "-hh:mm".
std::optional<int> offsetSeconds(QStringView zone) {
    if (zone == u"Z") {
        return 0;
    }
    if (zone.size() != 6 || !(hasAt(zone, 0, u'+') || hasAt(zone, 0, u'-')) ||
        !hasAt(zone, 3, u':')) {
        return std::nullopt;
    }
    const int hours = digitsAt(zone, 1, 2);
    const int minutes = digitsAt(zone, 4, 2);
    if (hours < 0 || minutes < 0 || hours > 23 || minutes > 59) {
        return std::nullopt;
    }
    const int seconds = hours * 3600 + minutes * 60;
    return hasAt(zone, 0, u'-') ? -seconds : seconds;
}

} // namespace

QString internetDateTimeText(const QDateTime& date) {
    const QDateTime utc = date.toUTC();
    return utc.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss'Z'"));
}

std::optional<QDateTime> internetDateTimeFromText(QStringView text) {
    // "yyyy-MM-ddTHH:mm:ss" and a zone designator.
    constexpr qsizetype kDateTimeLength = 19;
    if (text.size() < kDateTimeLength + 1 || !hasAt(text, 4, u'-') || !hasAt(text, 7, u'-') ||
        !hasAt(text, 10, u'T') || !hasAt(text, 13, u':') || !hasAt(text, 16, u':')) {
        return std::nullopt;
    }
    const int year = digitsAt(text, 0, 4);
    const QDate day(year, digitsAt(text, 5, 2), digitsAt(text, 8, 2));
    const int hour = digitsAt(text, 11, 2);
    const int minute = digitsAt(text, 14, 2);
    const int second = digitsAt(text, 17, 2);
    const std::optional<int> offset = offsetSeconds(text.mid(kDateTimeLength));
    if (year < 0 || !day.isValid() || !QTime::isValid(hour, minute, second) || !offset) {
        return std::nullopt;
    }
    const QDateTime written(day, QTime(hour, minute, second), QTimeZone(*offset));
    return written.toUTC();
}

} // namespace pemroy
