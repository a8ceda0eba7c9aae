/*
 * Compares vocabulary documents, picks the correction rules that hold for one context and converts
 * documents to and from JSON. Selection filters by profile, locale and application, sorts by
 * precedence, then keeps the first rule for each phrase, so the sort order decides which of
 * several rules for a phrase survives. The JSON functions pass the caller's date form to the parts
 * that contain dates, and reading has to use the same form as writing.
 */
#include "core/models/vocabulary_document.h"

#include "core/models/json_object_reader.h"
#include "core/models/uuid_text.h"
#include "core/text/canonical_string_set.h"
#include "core/text/canonical_text.h"
#include "core/text/text_measure.h"

#include <QJsonArray>

#include <algorithm>

namespace pemroy {
namespace {

// An empty profile key or locale, or an absent application, is a wildcard in the rule. It works
// one way: a rule bound to an application does not match when the target is unknown.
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

// Sort keys computed once per rule, with a pointer into the document's own list; it stays valid
// because the document is not changed during the selection.
struct Candidate {
    const ApprovedCorrectionRule* rule = nullptr;
    int phraseLength = 0;
    bool forTarget = false;
};

// Decodes in array order; an exception from decode passes through, so no shortened list is
// returned.
template <typename T, typename Decode>
QList<T> decodedArray(const JsonObjectReader& object, const char* key, Decode decode) {
    QList<T> values;
    for (const QJsonValue& element : object.requiredArray(QLatin1String(key))) {
        values.append(decode(element));
    }
    return values;
}

} // namespace

bool VocabularyDocument::operator==(const VocabularyDocument& other) const {
    return schemaVersion == other.schemaVersion && documentID == other.documentID &&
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
    // Longer phrases come first, then rules for the target application, then earlier approvals;
    // the stable sort leaves full ties in document order. Of two rules for one phrase, a general
    // one approved first and one for the target approved later, the target's is put ahead.
    std::stable_sort(candidates.begin(), candidates.end(),
                     [](const Candidate& a, const Candidate& b) {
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
        // A phrase already in the set is passed over: its first candidate had the higher
        // precedence.
        if (phrases.insert(candidate.rule->phrase)) {
            selected.append(*candidate.rule);
        }
    }
    return selected;
}

QJsonObject toJson(const VocabularyDocument& document, JsonDateForm form) {
    QJsonArray lists;
    for (const AppVocabularyList& list : document.appVocabularies) {
        // Application lists take no date form, unlike the rules and updatedAt.
        lists.append(toJson(list));
    }
    QJsonArray rules;
    for (const ApprovedCorrectionRule& rule : document.approvedCorrectionRules) {
        rules.append(toJson(rule, form));
    }
    return QJsonObject{
        {QStringLiteral("schemaVersion"), document.schemaVersion},
        {QStringLiteral("documentID"), uuidText(document.documentID)},
        {QStringLiteral("revision"), document.revision},
        {QStringLiteral("globalVocabulary"), QJsonArray::fromStringList(document.globalVocabulary)},
        {QStringLiteral("appVocabularies"), lists},
        {QStringLiteral("approvedCorrectionRules"), rules},
        {QStringLiteral("updatedAt"), toJson(document.updatedAt, form)},
    };
}

VocabularyDocument vocabularyDocumentFromJson(const QJsonValue& value, JsonDateForm form) {
    const JsonObjectReader document(value, QStringLiteral("VocabularyDocument"));
    // Filled by position, so the order must follow the fields of VocabularyDocument.
    return VocabularyDocument{
        document.requiredInteger(QLatin1String("schemaVersion")),
        document.requiredUuid(QLatin1String("documentID")),
        document.requiredInteger(QLatin1String("revision")),
        document.requiredStringList(QLatin1String("globalVocabulary")),
        decodedArray<AppVocabularyList>(document, "appVocabularies", appVocabularyListFromJson),
        decodedArray<ApprovedCorrectionRule>(
            document, "approvedCorrectionRules",
            [form](const QJsonValue& rule) { return approvedCorrectionRuleFromJson(rule, form); }),
        dateFromJson(document.requiredValue(QLatin1String("updatedAt")), form),
    };
}

} // namespace pemroy
