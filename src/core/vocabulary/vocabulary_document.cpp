/*
 * Compares vocabulary documents, converts them to and from JSON, and picks the correction rules
 * for one dictation. The picking filters by profile, locale and application, sorts by precedence,
 * then keeps the first rule for each phrase, so the sort order also decides which of two competing
 * rules survives. The JSON conversion hands lists and rules to their own converters and passes the
 * date form on to the rules.
 */
#include "core/vocabulary/vocabulary_document.h"

#include "core/coding/json_array_coding.h"
#include "core/coding/json_object_reader.h"
#include "core/coding/uuid_text.h"
#include "core/text/canonical_string_set.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"

#include <QJsonArray>

#include <algorithm>

namespace pemroy {
namespace {

// The wildcard works on the rule's side only: an empty `profileKey` argument matches just the
// rules without a profile, and a dictation without a target application takes no rule tied to one.
bool appliesTo(const ApprovedCorrectionRule& rule, const QString& profileKey,
               const std::optional<QString>& targetAppBundleId, const QString& sttLocale) {
    const bool profileMatches =
        rule.profileKey.isEmpty() || text::canonicallyEqual(rule.profileKey, profileKey);
    const bool localeMatches =
        rule.sttLocale.isEmpty() || text::canonicallyEqual(rule.sttLocale, sttLocale);
    const bool appMatches =
        !rule.targetAppBundleId ||
        (targetAppBundleId && text::canonicallyEqual(*rule.targetAppBundleId, *targetAppBundleId));
    return profileMatches && localeMatches && appMatches;
}

// `rule` points into the document's own list, so a candidate must not outlive that list or a
// change to it. `phraseLength` is kept here so that the sort need not measure phrases at each
// comparison.
struct Candidate {
    const ApprovedCorrectionRule* rule = nullptr;
    int phraseLength = 0;
    bool forTarget = false;
};

} // namespace

bool VocabularyDocument::operator==(const VocabularyDocument& other) const {
    return schemaVersion == other.schemaVersion && documentId == other.documentId &&
           revision == other.revision &&
           canonicallyEqualTexts(globalVocabulary, other.globalVocabulary) &&
           appVocabularies == other.appVocabularies &&
           approvedCorrectionRules == other.approvedCorrectionRules && updatedAt == other.updatedAt;
}

QList<ApprovedCorrectionRule>
approvedCorrectionRules(const VocabularyDocument& document, const QString& profileKey,
                        const std::optional<QString>& targetAppBundleId, const QString& sttLocale) {
    std::vector<Candidate> candidates;
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        if (appliesTo(rule, profileKey, targetAppBundleId, sttLocale)) {
            // After the filter, a rule with an application is a rule of the target.
            candidates.push_back(
                {&rule, text::characterCount(rule.phrase), rule.targetAppBundleId.has_value()});
        }
    }
    // Stable, so rules equal in length, target and approval time keep the document's order.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
                         // Length outranks the target: a general rule of 12 characters goes before
                         // a target rule of 5. This way a short phrase cannot first replace a part
                         // of a longer one.
                         if (a.phraseLength != b.phraseLength) {
                             return a.phraseLength > b.phraseLength;
                         }
                         if (a.forTarget != b.forTarget) {
                             return a.forTarget;
                         }
                         return a.rule->approvedAt < b.rule->approvedAt;
                     });
    QList<ApprovedCorrectionRule> selected;
    CanonicalStringSet phrases;
    for (const Candidate& candidate : candidates) {
        // The first rule for a phrase wins. Of a general and a target rule for the same phrase,
        // the target's is kept even if it was approved later.
        if (phrases.insert(candidate.rule->phrase)) {
            selected.append(*candidate.rule);
        }
    }
    return selected;
}

QJsonObject toJson(const VocabularyDocument& document, JsonDateForm form) {
    const QJsonArray lists = json::arrayToJson(
        document.appVocabularies, [](const AppVocabularyList& list) { return toJson(list); });
    const QJsonArray rules = json::arrayToJson(
        document.approvedCorrectionRules,
        [form](const ApprovedCorrectionRule& rule) { return toJson(rule, form); });
    // The identifier's member is spelled `documentID`, unlike the field `documentId`; the reader
    // below asks for the same spelling.
    return QJsonObject{
        {QStringLiteral("schemaVersion"), document.schemaVersion},
        {QStringLiteral("documentID"), uuidText(document.documentId)},
        {QStringLiteral("revision"), document.revision},
        {QStringLiteral("globalVocabulary"), QJsonArray::fromStringList(document.globalVocabulary)},
        {QStringLiteral("appVocabularies"), lists},
        {QStringLiteral("approvedCorrectionRules"), rules},
        {QStringLiteral("updatedAt"), toJson(document.updatedAt, form)},
    };
}

VocabularyDocument vocabularyDocumentFromJson(const QJsonValue& value, JsonDateForm form) {
    const JsonObjectReader document(value, QStringLiteral("VocabularyDocument"));
    // The schema version is passed on as read, not compared with the current one;
    // `validateCounting` does that.
    return VocabularyDocument{
        document.requiredInteger(QLatin1String("schemaVersion")),
        document.requiredUuid(QLatin1String("documentID")),
        document.requiredInteger(QLatin1String("revision")),
        document.requiredStringList(QLatin1String("globalVocabulary")),
        json::arrayFromJson(document.requiredArray(QLatin1String("appVocabularies")),
                            appVocabularyListFromJson, "AppVocabularyList list"),
        json::arrayFromJson(
            document.requiredArray(QLatin1String("approvedCorrectionRules")),
            [form](const QJsonValue& rule) { return approvedCorrectionRuleFromJson(rule, form); },
            "ApprovedCorrectionRule list"),
        dateFromJson(document.requiredValue(QLatin1String("updatedAt")), form),
    };
}

} // namespace pemroy
