#pragma once

#include "core/localization/display_language.h"
#include "core/localization/localizer.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <optional>

// Qt's loop keyword macro would swallow the case name below. Qt headers are include-guarded,
// so the macro stays gone for the rest of every file that includes this one.
#undef forever

namespace pemroy {

// How long dictations stay in the history, stored under "historyRetentionDays" as the number
// of days (0 keeps them forever).
enum class HistoryRetentionPeriod {
    sevenDays,
    thirtyDays,
    ninetyDays,
    forever,
};

int toRaw(HistoryRetentionPeriod value);
// 7, 30, 90 and 0 give the four cases; every other number gives nothing.
std::optional<HistoryRetentionPeriod> historyRetentionPeriodFromRaw(qint64 raw);
// All cases in declaration order.
QList<HistoryRetentionPeriod> allHistoryRetentionPeriods();

// History older than the returned time is deleted; forever gives none. The period is counted
// in calendar days of the local time zone (or the given one), so the wall-clock time stays
// the same across a daylight-saving change.
std::optional<QDateTime> cutoffDate(HistoryRetentionPeriod period, const QDateTime& from);
std::optional<QDateTime> cutoffDate(HistoryRetentionPeriod period, const QDateTime& from,
                                    const QTimeZone& zone);

// The name of the period in the given display language.
QString historyRetentionPeriodLabel(const Localizer& localizer, HistoryRetentionPeriod period,
                                    DisplayLanguage language);

} // namespace pemroy
