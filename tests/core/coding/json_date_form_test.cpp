/*
 * Checks that dates written to JSON as seconds, counted from either 1970 or 2001, come back as the
 * same millisecond, and that unusable values throw in both directions. The round trip goes through
 * serialized text, so it also covers how the fractional number is printed and parsed.
 */
#include "core/coding/decoding_error.h"
#include "core/coding/json_date_form.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

TEST(JsonDateFormTest, TimesSurviveBothFormsToTheMillisecond) {
    // 978'307'200'000 is the start of 2001, the zero point of the secondsSince2001 form. The list
    // also has times on either side of it, one before 1970, and odd milliseconds that a careless
    // conversion through a double would shift by one.
    const std::vector<qint64> times = {
        0,
        978'307'200'000,
        978'307'200'001,
        1'700'000'000'123,
        1'733'011'199'999,
        -1'234'567'890'987,
        4'102'444'800'007,
    };
    for (const qint64 milliseconds : times) {
        const QDateTime date = QDateTime::fromMSecsSinceEpoch(milliseconds, Qt::UTC);
        for (const JsonDateForm form :
             {JsonDateForm::secondsSince2001, JsonDateForm::secondsSince1970}) {
            // Through the text form too, as the files and settings hold it.
            const QByteArray text = QJsonDocument(QJsonObject{{"t", toJson(date, form)}}).toJson();
            const QJsonValue reread = QJsonDocument::fromJson(text).object().value("t");
            EXPECT_EQ(dateFromJson(reread, form), date) << milliseconds;
        }
    }
}

TEST(JsonDateFormTest, ReadsOtherPrecisionsAndRejectsNonNumbers) {
    // A time written with microseconds is rounded to the nearest millisecond.
    EXPECT_EQ(dateFromJson(QJsonValue(1.0006), JsonDateForm::secondsSince1970),
              QDateTime::fromMSecsSinceEpoch(1001, Qt::UTC));
    // Half a second before the start of 2001: 978'307'200'000 - 500 = 978'307'199'500.
    EXPECT_EQ(dateFromJson(QJsonValue(-0.5), JsonDateForm::secondsSince2001),
              QDateTime::fromMSecsSinceEpoch(978'307'199'500, Qt::UTC));
    EXPECT_THROW(dateFromJson(QJsonValue(QStringLiteral("0")), JsonDateForm::secondsSince1970),
                 DecodingError);
    // A default QJsonValue is null, which is what a null entry in a file reads as.
    EXPECT_THROW(dateFromJson(QJsonValue(), JsonDateForm::secondsSince1970), DecodingError);
    // A number, but far too large for a count of milliseconds in 64 bits.
    EXPECT_THROW(dateFromJson(QJsonValue(1e300), JsonDateForm::secondsSince1970), DecodingError);
    // An invalid date is the caller's mistake and not bad stored data, hence a different exception
    // type from the reads above.
    EXPECT_THROW(toJson(QDateTime(), JsonDateForm::secondsSince1970), std::invalid_argument);
}

} // namespace
} // namespace pemroy
