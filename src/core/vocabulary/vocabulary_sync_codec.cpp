#include "core/vocabulary/vocabulary_sync_codec.h"

#include "core/coding/decoding_error.h"
#include "core/vocabulary/vocabulary_document_validator.h"
#include "core/vocabulary/vocabulary_sync_error.h"
#include "platform/support/strict_json.h"

#include <QJsonDocument>

namespace pemroy::VocabularySyncCodec {
namespace {

constexpr JsonDateForm kFileDateForm = JsonDateForm::secondsSince1970;

VocabularyDocument parsed(const QByteArray& data) {
    const std::optional<QJsonDocument> json = StrictJson::parse(data);
    if (!json || !json->isObject()) {
        throw VocabularySyncError::invalidJSON();
    }
    try {
        return vocabularyDocumentFromJson(json->object(), kFileDateForm);
    } catch (const DecodingError&) {
        // The user is told the file cannot be read; which member failed is of no use to them.
        throw VocabularySyncError::invalidJSON();
    }
}

} // namespace

QByteArray encode(const VocabularyDocument& document) {
    const VocabularyDocument valid = VocabularyDocumentValidator::validate(document);
    // QJsonObject keeps its members sorted by name, so the file needs no sorting of its own.
    return QJsonDocument(toJson(valid, kFileDateForm)).toJson(QJsonDocument::Indented);
}

VocabularyDocument decode(const QByteArray& data) {
    return VocabularyDocumentValidator::validate(parsed(data));
}

VocabularyDocumentValidator::ValidatedDocument decodeCounting(const QByteArray& data) {
    return VocabularyDocumentValidator::validateCounting(parsed(data));
}

} // namespace pemroy::VocabularySyncCodec
