/*
 * Compares approved correction rules and turns them into JSON objects and back. The optional
 * application survives the round trip by its absence: the writer leaves the member out and the
 * reader then gives an empty optional. The approval time takes the caller's `JsonDateForm` on both
 * sides, so a rule must be read with the form it was written in.
 */
#include "core/vocabulary/approved_correction_rule.h"

#include "core/coding/json_object_reader.h"
#include "core/coding/uuid_text.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"

namespace pemroy {

bool ApprovedCorrectionRule::operator==(const ApprovedCorrectionRule& other) const {
    // The identifier takes part, so two rules with the same texts but different identifiers are
    // unequal.
    return id == other.id && text::canonicallyEqual(phrase, other.phrase) &&
           text::canonicallyEqual(replacement, other.replacement) &&
           text::canonicallyEqual(profileKey, other.profileKey) &&
           canonicallyEqualTexts(targetAppBundleId, other.targetAppBundleId) &&
           text::canonicallyEqual(sttLocale, other.sttLocale) && approvedAt == other.approvedAt;
}

QJsonObject toJson(const ApprovedCorrectionRule& rule, JsonDateForm form) {
    QJsonObject object{
        {QStringLiteral("id"), uuidText(rule.id)},
        {QStringLiteral("phrase"), rule.phrase},
        {QStringLiteral("replacement"), rule.replacement},
        {QStringLiteral("profileKey"), rule.profileKey},
        {QStringLiteral("sttLocale"), rule.sttLocale},
        {QStringLiteral("approvedAt"), toJson(rule.approvedAt, form)},
    };
    // Only an absent optional leaves the member out; a present but empty identifier is written as
    // an empty string.
    if (rule.targetAppBundleId) {
        object.insert(QStringLiteral("targetAppBundleId"), *rule.targetAppBundleId);
    }
    return object;
}

ApprovedCorrectionRule approvedCorrectionRuleFromJson(const QJsonValue& value, JsonDateForm form) {
    const JsonObjectReader rule(value, QStringLiteral("ApprovedCorrectionRule"));
    return ApprovedCorrectionRule{
        rule.requiredUuid(QLatin1String("id")),
        rule.requiredString(QLatin1String("phrase")),
        rule.requiredString(QLatin1String("replacement")),
        rule.requiredString(QLatin1String("profileKey")),
        rule.optionalString(QLatin1String("targetAppBundleId")),
        rule.requiredString(QLatin1String("sttLocale")),
        dateFromJson(rule.requiredValue(QLatin1String("approvedAt")), form),
    };
}

} // namespace pemroy
