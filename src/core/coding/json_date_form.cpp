#include "core/coding/json_date_form.h"

#include "core/coding/decoding_error.h"

#include <cmath>
#include <stdexcept>

namespace pemroy {
namespace {

// 2001-01-01T00:00:00Z in milliseconds since 1970.
constexpr qint64 kMillisecondsFrom1970To2001 = 978'307'200'000;
// About three million years either way: far beyond any real time, and small enough that the
// milliseconds fit in 64 bits.
constexpr double kMaximumMagnitudeSeconds = 1e14;

qint64 epochOffsetMilliseconds(JsonDateForm form) {
    return form == JsonDateForm::secondsSince2001 ? kMillisecondsFrom1970To2001 : 0;
}

} // namespace

QJsonValue toJson(const QDateTime& date, JsonDateForm form) {
    if (!date.isValid()) {
        throw std::invalid_argument("invalid date");
    }
    const qint64 milliseconds = date.toMSecsSinceEpoch() - epochOffsetMilliseconds(form);
    return QJsonValue(static_cast<double>(milliseconds) / 1000.0);
}

QDateTime dateFromJson(const QJsonValue& value, JsonDateForm form) {
    if (!value.isDouble()) {
        throw DecodingError(QStringLiteral("a date must be a number of seconds"));
    }
    const double seconds = value.toDouble();
    if (!std::isfinite(seconds) || std::fabs(seconds) > kMaximumMagnitudeSeconds) {
        throw DecodingError(QStringLiteral("date out of range"));
    }
    const qint64 milliseconds = std::llround(seconds * 1000.0) + epochOffsetMilliseconds(form);
    return QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
}

} // namespace pemroy
