/*
 * Turns vocabulary data into compact JSON bytes and back, either as a whole document or as
 * separate lists of application vocabularies and correction rules. Decoding parses the bytes,
 * checks that the top level is the expected object or array, and then decodes the contents. Syntax
 * errors and a wrong top level are both thrown as DecodingError.
 */
#include "core/models/vocabulary_stored_form.h"

#include "core/models/decoding_error.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace pemroy::VocabularyStoredForm {
namespace {

// Shared by the encoders and decoders: a different form on one side would misread or refuse the
// dates of data already stored.
constexpr JsonDateForm kStoredDateForm = JsonDateForm::secondsSince2001;

QJsonDocument parsed(const QByteArray& data) {
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(data, &error);
    if (error.error != QJsonParseError::NoError) {
        throw DecodingError(error.errorString());
    }
    return document;
}

QJsonArray parsedArray(const QByteArray& data) {
    const QJsonDocument document = parsed(data);
    // array() answers an empty array for a document that holds something else, so without this
    // check a stored object would pass for an empty list.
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
    // Without this check an array would turn into an empty object and be reported as a missing
    // member.
    if (!document.isObject()) {
        throw DecodingError(QStringLiteral("expected a JSON object"));
    }
    return vocabularyDocumentFromJson(document.object(), kStoredDateForm);
}

QByteArray encodeAppVocabularies(const QList<AppVocabularyList>& lists) {
    QJsonArray array;
    for (const AppVocabularyList& list : lists) {
        array.append(toJson(list));
    }
    return compact(array);
}

QList<AppVocabularyList> decodeAppVocabularies(const QByteArray& data) {
    QList<AppVocabularyList> lists;
    for (const QJsonValue& element : parsedArray(data)) {
        lists.append(appVocabularyListFromJson(element));
    }
    return lists;
}

QByteArray encodeApprovedCorrectionRules(const QList<ApprovedCorrectionRule>& rules) {
    QJsonArray array;
    for (const ApprovedCorrectionRule& rule : rules) {
        array.append(toJson(rule, kStoredDateForm));
    }
    return compact(array);
}

QList<ApprovedCorrectionRule> decodeApprovedCorrectionRules(const QByteArray& data) {
    QList<ApprovedCorrectionRule> rules;
    for (const QJsonValue& element : parsedArray(data)) {
        rules.append(approvedCorrectionRuleFromJson(element, kStoredDateForm));
    }
    return rules;
}

} // namespace pemroy::VocabularyStoredForm
