/*
 * Compares approved correction rules and converts them to and from JSON. A rule must be read with
 * the date form it was written with, and the two conversions must keep the same member names.
 */
#include "core/history_learning/approved_correction_rule.h"

#include "core/models/json_member_reading.h"
#include "core/processing/canonical_text.h"
#include "core/text/text_measure.h"

namespace pemroy {

// The text members go through canonical comparison instead of plain string equality, while id and
// approvedAt must match exactly.
bool ApprovedCorrectionRule::operator==(const ApprovedCorrectionRule& other) const {
    return id == other.id && text::canonicallyEqual(phrase, other.phrase) &&
           text::canonicallyEqual(replacement, other.replacement) &&
           text::canonicallyEqual(profileKey, other.profileKey) &&
           canonicallyEqualOptionals(targetAppBundleId, other.targetAppBundleId) &&
           text::canonicallyEqual(sttLocale, other.sttLocale) && approvedAt == other.approvedAt;
}

QJsonObject toJson(const ApprovedCorrectionRule& rule, JsonDateForm form) {
    QJsonObject object{
        {QStringLiteral("id"), jsonmembers::uuidString(rule.id)},
        {QStringLiteral("phrase"), rule.phrase},
        {QStringLiteral("replacement"), rule.replacement},
        {QStringLiteral("profileKey"), rule.profileKey},
        {QStringLiteral("sttLocale"), rule.sttLocale},
        {QStringLiteral("approvedAt"), toJson(rule.approvedAt, form)},
    };
    // Without a target app the member is left out altogether, not written as null.
    if (rule.targetAppBundleId) {
        object.insert(QStringLiteral("targetAppBundleId"), *rule.targetAppBundleId);
    }
    return object;
}

ApprovedCorrectionRule approvedCorrectionRuleFromJson(const QJsonValue& value, JsonDateForm form) {
    using namespace jsonmembers;
    const QJsonObject rule = object(value, "approvedCorrectionRule");
    // The values are positional and must follow the order of the struct's members; several are
    // strings, so two swapped ones would still compile.
    return ApprovedCorrectionRule{
        uuid(rule, "id"),
        string(rule, "phrase"),
        string(rule, "replacement"),
        string(rule, "profileKey"),
        optionalString(rule, "targetAppBundleId"),
        string(rule, "sttLocale"),
        dateFromJson(required(rule, "approvedAt"), form),
    };
}

} // namespace pemroy
