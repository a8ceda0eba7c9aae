/*
 * Checks how an approved correction rule is written to JSON, read back and compared. The tests
 * start from one fully populated sample, vary it and compare the outcome with the sample, so they
 * lean on the rule's equality operator. Dates travel as seconds since 2001 or since 1970, and
 * writer and reader must be given the same form. The reader reports bad input by throwing
 * DecodingError.
 */
#include "core/coding/decoding_error.h"
#include "core/vocabulary/approved_correction_rule.h"

#include <QJsonDocument>

#include <gtest/gtest.h>

namespace pemroy {
namespace {

// Every field is filled, so a member lost in writing or reading shows up as an inequality. The odd
// 123 ms exercise the fractional part of a date stored in seconds.
ApprovedCorrectionRule sampleRule() {
    return ApprovedCorrectionRule{
        QUuid::fromString(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")),
        QStringLiteral("ぎっと"),
        QStringLiteral("git"),
        QStringLiteral("p"),
        QStringLiteral("com.example.editor"),
        QStringLiteral("ja-JP"),
        QDateTime::fromMSecsSinceEpoch(1'700'000'000'123, Qt::UTC),
    };
}

// Text that does not parse to an object gives an empty QJsonObject, so a typing slip in a literal
// would look like missing members.
QJsonObject parsed(const char* json) {
    return QJsonDocument::fromJson(QByteArray(json)).object();
}

TEST(ApprovedCorrectionRuleTest, WritesMembersInEitherDateForm) {
    const ApprovedCorrectionRule rule = sampleRule();
    const QJsonObject stored = toJson(rule);
    EXPECT_EQ(stored.value(QStringLiteral("id")).toString(),
              QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF"));
    EXPECT_EQ(stored.value(QStringLiteral("targetAppBundleId")).toString(),
              QStringLiteral("com.example.editor"));
    // The default form counts from the start of 2001 UTC, 978,307,200 s after the Unix epoch:
    // 1,700,000,000.123 - 978,307,200 = 721,692,800.123.
    EXPECT_DOUBLE_EQ(stored.value(QStringLiteral("approvedAt")).toDouble(), 721'692'800.123);
    EXPECT_DOUBLE_EQ(
        toJson(rule, JsonDateForm::secondsSince1970).value(QStringLiteral("approvedAt")).toDouble(),
        1'700'000'000.123);

    ApprovedCorrectionRule everywhere = rule;
    everywhere.targetAppBundleId.reset();
    // A rule without an application leaves the member out instead of writing null.
    EXPECT_FALSE(toJson(everywhere).contains(QStringLiteral("targetAppBundleId")));

    for (const JsonDateForm form :
         {JsonDateForm::secondsSince2001, JsonDateForm::secondsSince1970}) {
        EXPECT_EQ(approvedCorrectionRuleFromJson(toJson(rule, form), form), rule);
        EXPECT_EQ(approvedCorrectionRuleFromJson(toJson(everywhere, form), form), everywhere);
    }
}

TEST(ApprovedCorrectionRuleTest, ReadsRuleObjects) {
    // Lower-case hex digits give the same id, null counts as no application, and the unknown
    // member x is ignored.
    const ApprovedCorrectionRule lowerCaseId = approvedCorrectionRuleFromJson(parsed(
        R"({"id":"6f9619ff-8b86-d011-b42d-00c04fc964ff","phrase":"a","replacement":"b",)"
        R"("profileKey":"","sttLocale":"","approvedAt":0.5,"targetAppBundleId":null,"x":1})"));
    EXPECT_EQ(lowerCaseId.id, sampleRule().id);
    EXPECT_EQ(lowerCaseId.targetAppBundleId, std::nullopt);
    // 0.5 s after the start of 2001 is 978,307,200,000 + 500 ms.
    EXPECT_EQ(lowerCaseId.approvedAt, QDateTime::fromMSecsSinceEpoch(978'307'200'500, Qt::UTC));

    struct Case {
        const char* name;
        const char* json;
    };
    // Each object has a single fault, so the exception can be put down to it. The malformed id has
    // all 32 digits but lacks the hyphens.
    const std::vector<Case> failures = {
        {"missing id",
         R"({"phrase":"a","replacement":"b","profileKey":"","sttLocale":"","approvedAt":0})"},
        {"malformed id",
         R"({"id":"6F9619FF8B86D011B42D00C04FC964FF","phrase":"a","replacement":"b",)"
         R"("profileKey":"","sttLocale":"","approvedAt":0})"},
        {"date as text",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phrase":"a","replacement":"b",)"
         R"("profileKey":"","sttLocale":"","approvedAt":"2024-01-01T00:00:00Z"})"},
        {"missing profile key",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phrase":"a","replacement":"b",)"
         R"("sttLocale":"","approvedAt":0})"},
        {"application of the wrong type",
         R"({"id":"6F9619FF-8B86-D011-B42D-00C04FC964FF","phrase":"a","replacement":"b",)"
         R"("profileKey":"","sttLocale":"","approvedAt":0,"targetAppBundleId":3})"},
    };
    for (const Case& c : failures) {
        EXPECT_THROW(approvedCorrectionRuleFromJson(parsed(c.json)), DecodingError) << c.name;
    }
}

TEST(ApprovedCorrectionRuleTest, EqualityComparesEveryFieldExactly) {
    const ApprovedCorrectionRule rule = sampleRule();
    ApprovedCorrectionRule decomposed = rule;
    // Base letter plus combining mark U+3099 is canonically equivalent to the sample's single code
    // point, so a comparison by code units would fail here.
    decomposed.phrase = QStringLiteral("き\u3099っと");
    EXPECT_EQ(decomposed, rule);

    std::vector<std::pair<const char*, ApprovedCorrectionRule>> changed(6, {"", rule});
    changed[0].first = "id";
    changed[0].second.id = QUuid::createUuid();
    changed[1].first = "replacement";
    changed[1].second.replacement = QStringLiteral("Git");
    changed[2].first = "no application";
    changed[2].second.targetAppBundleId.reset();
    changed[3].first = "empty application";
    // An empty string still fills the optional, unlike the reset one above.
    changed[3].second.targetAppBundleId = QString();
    changed[4].first = "locale";
    changed[4].second.sttLocale = QStringLiteral("system");
    changed[5].first = "one millisecond later";
    changed[5].second.approvedAt = rule.approvedAt.addMSecs(1);
    for (const auto& [name, other] : changed) {
        EXPECT_NE(other, rule) << name;
    }
}

} // namespace
} // namespace pemroy
