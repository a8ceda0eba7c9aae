/*
 * Converts retention periods to day counts and back, to a cutoff time and to a localized name. One
 * table serves both number conversions and the list of periods, while the names come from a
 * separate switch that needs its own case for a new period. The shorter cutoff overload passes the
 * system time zone to the longer one, which takes its days from the table.
 */
#include "core/storage/history_retention_period.h"

#include <array>
#include <utility>

namespace pemroy {
namespace {

constexpr std::array<std::pair<HistoryRetentionPeriod, int>, 4> kRawValues{{
    {HistoryRetentionPeriod::sevenDays, 7},
    {HistoryRetentionPeriod::thirtyDays, 30},
    {HistoryRetentionPeriod::ninetyDays, 90},
    {HistoryRetentionPeriod::forever, 0},
}};

} // namespace

int toRaw(HistoryRetentionPeriod value) {
    for (const auto& [candidate, raw] : kRawValues) {
        if (candidate == value) {
            return raw;
        }
    }
    return 0;
}

std::optional<HistoryRetentionPeriod> historyRetentionPeriodFromRaw(qint64 raw) {
    for (const auto& [candidate, days] : kRawValues) {
        // The int is widened to 64 bits here, so 4294967303 matches nothing instead of being cut
        // down to 7.
        if (days == raw) {
            return candidate;
        }
    }
    return std::nullopt;
}

QList<HistoryRetentionPeriod> allHistoryRetentionPeriods() {
    QList<HistoryRetentionPeriod> result;
    for (const auto& [value, raw] : kRawValues) {
        result.append(value);
    }
    return result;
}

std::optional<QDateTime> cutoffDate(HistoryRetentionPeriod period, const QDateTime& from) {
    return cutoffDate(period, from, QTimeZone::systemTimeZone());
}

std::optional<QDateTime> cutoffDate(HistoryRetentionPeriod period, const QDateTime& from,
                                    const QTimeZone& zone) {
    // Without this exit the raw value 0 would make `from` itself the cutoff, and all history older
    // than that would count as expired.
    if (period == HistoryRetentionPeriod::forever) {
        return std::nullopt;
    }
    // Converting first makes addDays step through the zone's own calendar: 10 March 09:00 there
    // with sevenDays gives 3 March 09:00.
    return from.toTimeZone(zone).addDays(-toRaw(period));
}

QString historyRetentionPeriodLabel(const Localizer& localizer, HistoryRetentionPeriod period,
                                    DisplayLanguage language) {
    switch (period) {
    case HistoryRetentionPeriod::sevenDays:
        return localizer.text(QStringLiteral("settings.privacy.retention.sevenDays"), language);
    case HistoryRetentionPeriod::thirtyDays:
        return localizer.text(QStringLiteral("settings.privacy.retention.thirtyDays"), language);
    case HistoryRetentionPeriod::ninetyDays:
        return localizer.text(QStringLiteral("settings.privacy.retention.ninetyDays"), language);
    case HistoryRetentionPeriod::forever:
        return localizer.text(QStringLiteral("settings.privacy.retention.forever"), language);
    }
    return QString();
}

} // namespace pemroy
