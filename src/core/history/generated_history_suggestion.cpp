/*
 * Builds the JSON schema for a model's answer and reads such an answer back into suggestions. Both
 * directions use the same key constants, so the names asked for and the names looked up stay in
 * step. Reading is all or nothing: the first member that is missing or of the wrong JSON type
 * throws a DecodingError, and no partial list is returned. The checks here cover JSON types alone,
 * so an empty string is accepted.
 */
#include "core/history/generated_history_suggestion.h"

#include "core/coding/decoding_error.h"

#include <QJsonArray>

namespace pemroy {
namespace {

const QString kSuggestions = QStringLiteral("suggestions");
const QString kKind = QStringLiteral("kind");
const QString kObservedForm = QStringLiteral("observedForm");
const QString kCanonicalForm = QStringLiteral("canonicalForm");
const QString kEvidenceIds = QStringLiteral("evidenceIDs");
const QString kRationale = QStringLiteral("rationale");

QJsonObject stringSchema() {
    return {{QStringLiteral("type"), QStringLiteral("string")}};
}

QJsonObject arraySchema(const QJsonObject& items) {
    return {{QStringLiteral("type"), QStringLiteral("array")}, {QStringLiteral("items"), items}};
}

// Every property required, nothing else allowed; the order of the properties is the order the
// model is to write them in.
QJsonObject objectSchema(const QString& title,
                         const QList<std::pair<QString, QJsonObject>>& properties) {
    QJsonObject described;
    // QJsonObject sorts its keys, so the given order survives only in this array. For a suggestion
    // the array starts with kind, while the object would list canonicalForm first.
    QJsonArray order;
    for (const auto& [name, schema] : properties) {
        described.insert(name, schema);
        order.append(name);
    }
    return {
        {QStringLiteral("title"), title},
        {QStringLiteral("type"), QStringLiteral("object")},
        {QStringLiteral("properties"), described},
        {QStringLiteral("required"), order},
        {QStringLiteral("x-order"), order},
        {QStringLiteral("additionalProperties"), false},
    };
}

// An absent key reads as an undefined value, which fails the same test as null or a number.
// Without the test, toString would turn each of these into a null string unnoticed.
QString requiredString(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    if (!value.isString()) {
        throw DecodingError(
            QStringLiteral("GeneratedHistorySuggestion: \"%1\" is not a string").arg(name));
    }
    return value.toString();
}

QStringList requiredStrings(const QJsonObject& object, const QString& name) {
    const QJsonValue value = object.value(name);
    if (!value.isArray()) {
        throw DecodingError(
            QStringLiteral("GeneratedHistorySuggestion: \"%1\" is not an array").arg(name));
    }
    QStringList strings;
    // An empty array gives an empty list, but one bad item rejects the whole array: ["a", 3]
    // throws and does not yield just "a".
    for (const QJsonValue& item : value.toArray()) {
        if (!item.isString()) {
            throw DecodingError(
                QStringLiteral("GeneratedHistorySuggestion: \"%1\" holds a non-string").arg(name));
        }
        strings.append(item.toString());
    }
    return strings;
}

} // namespace

QJsonObject generatedHistorySuggestionsSchema() {
    const QJsonObject suggestion = objectSchema(QStringLiteral("GeneratedHistorySuggestion"),
                                                {{kKind, stringSchema()},
                                                 {kObservedForm, stringSchema()},
                                                 {kCanonicalForm, stringSchema()},
                                                 {kEvidenceIds, arraySchema(stringSchema())},
                                                 {kRationale, stringSchema()}});
    return objectSchema(QStringLiteral("GeneratedEnvelope"),
                        {{kSuggestions, arraySchema(suggestion)}});
}

// An empty suggestions array is a valid answer and gives an empty list. Keys other than those read
// here are ignored.
QList<GeneratedHistorySuggestion> generatedHistorySuggestionsFromJson(const QJsonObject& answer) {
    const QJsonValue suggestions = answer.value(kSuggestions);
    if (!suggestions.isArray()) {
        throw DecodingError(QStringLiteral("GeneratedEnvelope: \"suggestions\" is not an array"));
    }
    QList<GeneratedHistorySuggestion> generated;
    for (const QJsonValue& item : suggestions.toArray()) {
        if (!item.isObject()) {
            throw DecodingError(QStringLiteral("GeneratedEnvelope: a suggestion is not an object"));
        }
        const QJsonObject object = item.toObject();
        // A braced list is evaluated from left to right, so when several members are bad, the
        // error names the first in this order.
        generated.append({requiredString(object, kKind), requiredString(object, kObservedForm),
                          requiredString(object, kCanonicalForm),
                          requiredStrings(object, kEvidenceIds),
                          requiredString(object, kRationale)});
    }
    return generated;
}

} // namespace pemroy
