#pragma once

#include <QDateTime>
#include <QJsonValue>

namespace pemroy {

// How a point in time is written in JSON: a number of seconds (with a fraction) counted from
// an epoch. Times are kept at millisecond precision, and a time read back is rounded to the
// millisecond, so that a time survives any number of trips through either form unchanged.
enum class JsonDateForm {
    // Seconds since 1 January 2001 00:00:00 UTC: the form of stored settings.
    secondsSince2001,
    // Seconds since 1 January 1970 00:00:00 UTC: the form of exported files.
    secondsSince1970,
};

// Throws std::invalid_argument for an invalid date.
QJsonValue toJson(const QDateTime& date, JsonDateForm form);
// The date in UTC; throws DecodingError when the value is not a number or lies beyond any
// representable date.
QDateTime dateFromJson(const QJsonValue& value, JsonDateForm form);

} // namespace pemroy
