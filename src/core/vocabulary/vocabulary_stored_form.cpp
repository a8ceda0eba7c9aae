/*
 * Turns the vocabulary document and the two older lists into compact JSON bytes and back. Each
 * decoder sends its bytes through parsed(), checks that the top level is the object or array it
 * expects, and only then calls the converters of the single types.
 */
#include "core/vocabulary/vocabulary_stored_form.h"

#include "core/coding/decoding_error.h"
#include "core/coding/json_array_coding.h"
#include "platform/support/strict_json.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pemroy::VocabularyStoredForm {
namespace {

// Encoders and decoders must share this form: a stored 0 means the start of 2001, but would be
// read as the start of 1970, 978307200 seconds earlier, under the form the sync codec uses.
constexpr JsonDateForm kStoredDateForm = JsonDateForm::secondsSince2001;

QJsonDocument parsed(const QByteArray& data) {
    std::optional<QJsonDocument> document = StrictJson::parse(data);
    if (!document) {
        throw DecodingError(QStringLiteral("not JSON"));
    }
    return *std::move(document);
}

QJsonArray parsedArray(const QByteArray& data) {
    const QJsonDocument document = parsed(data);
    // QJsonDocument::array() gives an empty array for an object, so without this check stored
    // bytes of {} would pass for an empty list.
    if (!document.isArray()) {
        throw DecodingError(QStringLiteral("expected a JSON array"));
    }
    return document.array();
}

QByteArray compact(const QJsonArray& array) {
    return QJsonDocument(array).toJson(QJsonDocument::Compact);
}

} // namespace

QByteArray encodeDocument(const VocabularyDocument& document) {
    return QJsonDocument(toJson(document, kStoredDateForm)).toJson(QJsonDocument::Compact);
}

VocabularyDocument decodeDocument(const QByteArray& data) {
    const QJsonDocument document = parsed(data);
    // The same trap as in parsedArray(): object() on an array gives an empty object instead of
    // failing.
    if (!document.isObject()) {
        throw DecodingError(QStringLiteral("expected a JSON object"));
    }
    return vocabularyDocumentFromJson(document.object(), kStoredDateForm);
}

QByteArray encodeAppVocabularies(const QList<AppVocabularyList>& lists) {
    return compact(
        json::arrayToJson(lists, [](const AppVocabularyList& list) { return toJson(list); }));
}

QList<AppVocabularyList> decodeAppVocabularies(const QByteArray& data) {
    return json::arrayFromJson(parsedArray(data), appVocabularyListFromJson,
                               "AppVocabularyList list");
}

QByteArray encodeApprovedCorrectionRules(const QList<ApprovedCorrectionRule>& rules) {
    return compact(json::arrayToJson(
        rules, [](const ApprovedCorrectionRule& rule) { return toJson(rule, kStoredDateForm); }));
}

QList<ApprovedCorrectionRule> decodeApprovedCorrectionRules(const QByteArray& data) {
    return json::arrayFromJson(
        parsedArray(data),
        [](const QJsonValue& rule) {
            return approvedCorrectionRuleFromJson(rule, kStoredDateForm);
        },
        "ApprovedCorrectionRule list");
}

} // namespace pemroy::VocabularyStoredForm
