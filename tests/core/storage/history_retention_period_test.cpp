/*
 * Checks how a retention period turns into a stored number, a cutoff date and a label. The raw
 * number must map back to the same period, and numbers outside the set must give no period.
 * Cutoffs are taken in an explicit zone, mostly Berlin with fixed dates, so the results do not
 * depend on the machine; one check uses the machine's own zone. Expected values are written out by
 * hand instead of being computed with the code under test.
 */
#include "core/storage/history_retention_period.h"
#include "support/scoped_platform.h"

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(HistoryRetentionPeriodTest, RawValuesInCaseOrder) {
    QList<int> raws;
    for (HistoryRetentionPeriod period : allHistoryRetentionPeriods()) {
        raws.append(toRaw(period));
        EXPECT_EQ(historyRetentionPeriodFromRaw(toRaw(period)), period);
    }
    // The list is compared in order, so moving a period in the enumeration fails here even when
    // its raw value is unchanged. Forever is 0 and comes last.
    EXPECT_EQ(raws, (QList<int>{7, 30, 90, 0}));
    // 0x100000000 is 2^32, whose low 32 bits are 0. Narrowing it to int before the lookup would
    // turn it into 0 and read it as forever.
    for (qint64 other : {1LL, 14LL, 31LL, -30LL, 0x100000000LL}) {
        EXPECT_FALSE(historyRetentionPeriodFromRaw(other).has_value()) << other;
    }
}

// Calendar days keep the wall-clock time, so across a daylight-saving change the cutoff is an
// hour more or less than a multiple of 24 hours away.
TEST(HistoryRetentionPeriodTest, CutoffCountsCalendarDaysInTheZone) {
    const QTimeZone berlin("Europe/Berlin");
    ASSERT_TRUE(berlin.isValid());
    struct Case {
        const char* name;
        HistoryRetentionPeriod period;
        QDateTime from;
        QDateTime expected;
        qint64 expectedSeconds;
    };
    constexpr qint64 day = 24 * 60 * 60;
    const auto at = [&](int y, int m, int d, int h, int min) {
        return QDateTime(QDate(y, m, d), QTime(h, min), berlin);
    };
    // Berlin skips an hour on 31 March 2024, so 15 April 12:00 back to 16 March 12:00 is 30 *
    // 86400 - 3600 = 2588400 seconds. The UTC row is the same instant: 10:00 UTC is 12:00 in
    // Berlin, so the days must be counted after converting to the zone.
    const std::vector<Case> cases = {
        {"spring forward", HistoryRetentionPeriod::thirtyDays, at(2024, 4, 15, 12, 0),
         at(2024, 3, 16, 12, 0), 30 * day - 3600},
        {"week over the change", HistoryRetentionPeriod::sevenDays, at(2024, 4, 3, 8, 0),
         at(2024, 3, 27, 8, 0), 7 * day - 3600},
        {"fall back", HistoryRetentionPeriod::ninetyDays, at(2024, 11, 10, 9, 30),
         at(2024, 8, 12, 9, 30), 90 * day + 3600},
        {"no change in between", HistoryRetentionPeriod::thirtyDays, at(2024, 7, 31, 23, 59),
         at(2024, 7, 1, 23, 59), 30 * day},
        {"from given in UTC", HistoryRetentionPeriod::thirtyDays,
         QDateTime(QDate(2024, 4, 15), QTime(10, 0), Qt::UTC), at(2024, 3, 16, 12, 0),
         30 * day - 3600},
    };
    for (const Case& c : cases) {
        const std::optional<QDateTime> cutoff = cutoffDate(c.period, c.from, berlin);
        ASSERT_TRUE(cutoff.has_value()) << c.name;
        EXPECT_EQ(*cutoff, c.expected) << c.name;
        // QDateTime equality compares instants, so the cutoff is converted to Berlin before its
        // clock time is read.
        EXPECT_EQ(cutoff->toTimeZone(berlin).time(), c.expected.time()) << c.name;
        EXPECT_EQ(c.from.toSecsSinceEpoch() - cutoff->toSecsSinceEpoch(), c.expectedSeconds)
            << c.name;
    }
}

TEST(HistoryRetentionPeriodTest, CutoffOnAMissingHourIsStillATime) {
    // 02:30 on the last Sunday of March does not exist in Berlin.
    const QTimeZone berlin("Europe/Berlin");
    // Thirty days before 30 April is 31 March, the day on which 02:30 is skipped. The test pins
    // the date and validity but leaves open which clock time replaces the missing one.
    const QDateTime from(QDate(2024, 4, 30), QTime(2, 30), berlin);
    const std::optional<QDateTime> cutoff =
        cutoffDate(HistoryRetentionPeriod::thirtyDays, from, berlin);
    ASSERT_TRUE(cutoff.has_value());
    EXPECT_TRUE(cutoff->isValid());
    EXPECT_EQ(cutoff->toTimeZone(berlin).date(), QDate(2024, 3, 31));
}

TEST(HistoryRetentionPeriodTest, ForeverHasNoCutoff) {
    const QDateTime now = QDateTime::currentDateTime();
    EXPECT_FALSE(cutoffDate(HistoryRetentionPeriod::forever, now).has_value());
    EXPECT_FALSE(
        cutoffDate(HistoryRetentionPeriod::forever, now, QTimeZone("Europe/Berlin")).has_value());
    // Without a zone argument the days are counted in local time. Only the date is compared below,
    // because the machine's zone may shift the clock time across a daylight-saving change.
    const std::optional<QDateTime> local = cutoffDate(HistoryRetentionPeriod::sevenDays, now);
    ASSERT_TRUE(local.has_value());
    EXPECT_EQ(local->toLocalTime().date(), now.date().addDays(-7));
}

TEST(HistoryRetentionPeriodTest, LabelsFollowTheGivenLanguage) {
    test::ScopedPlatform platform;
    const Localizer localizer(*platform->resources, *platform->defaults, *platform->languages);
    struct Case {
        HistoryRetentionPeriod period;
        const char* japanese;
        const char* english;
    };
    const std::vector<Case> cases = {
        {HistoryRetentionPeriod::sevenDays, "7日間", "7 days"},
        {HistoryRetentionPeriod::thirtyDays, "30日間", "30 days"},
        {HistoryRetentionPeriod::ninetyDays, "90日間", "90 days"},
        {HistoryRetentionPeriod::forever, "無期限", "Forever"},
    };
    // The language is passed in with each call, so one localizer must give both texts without any
    // change to the stored display language.
    for (const Case& c : cases) {
        EXPECT_EQ(historyRetentionPeriodLabel(localizer, c.period, DisplayLanguage::japanese),
                  QString::fromUtf8(c.japanese));
        EXPECT_EQ(historyRetentionPeriodLabel(localizer, c.period, DisplayLanguage::english),
                  QString::fromUtf8(c.english));
    }
    EXPECT_EQ(historyRetentionPeriodLabel(localizer, HistoryRetentionPeriod::forever,
                                          DisplayLanguage::korean),
              QStringLiteral("무기한"));
}

} // namespace
} // namespace pemroy
